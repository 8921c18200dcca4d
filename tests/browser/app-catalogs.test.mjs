// The editor's adders of the Jerusalem Talmud, the Tanakh, the Mishneh
// Torah and the Mishnah by mishnah, and plans of each kind through the
// page: saved, ticked, printed. With KOLVANE_SHOTS set to a folder, the
// tests leave a screenshot of each adder and of the print sheets of a
// Mishneh Torah plan there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { URL, api, openPlan, planRecord, useApp } from "./kolvane.mjs";

const TODAY = "2025-01-05";
const app = useApp(TODAY, { accept: true });
const SHOTS = process.env.KOLVANE_SHOTS || "";

async function shot(page, name) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, name + ".png"), fullPage: true });
}

// A print sheet as it prints (the page without auto=1 is the PDF export's,
// which lays the calendar out for print only).
async function printShot(page, name) {
  await page.emulateMedia({ media: "print" });
  await shot(page, name);
  await page.emulateMedia({ media: "screen" });
}

// The editor's items after act, read back through the preview that the
// page asks for 200 ms after a change.
async function previewedItems(page, act) {
  await page.waitForTimeout(250); // the preview of an earlier change is on its way
  const asked = page.waitForRequest((r) => r.url().endsWith("/api/preview"));
  await act();
  return JSON.parse((await asked).postData()).items;
}

const chips = (page) => page.$$eval("#vEdit .chip.item", (xs) => xs.map((x) => x.firstChild.data));
const planName = (page) => page.getByLabel("שם התוכנית").inputValue();
const rows = (page) => page.locator("#vEdit select[data-key=tractate]");
const quick = (page, label) => page.click(`#vEdit .quick button:text-is('${label}')`);

test("the new adders: a row and a range, the quick choices and their names, by keyboard", async () => {
  const page = app.page;
  await page.click("text=＋ תוכנית ראשונה");
  await page.locator("#vEdit").waitFor();

  // The Tanakh: a book and its chapters; the parts and the whole at once.
  await page.click("#vEdit [role=tab]:has-text('תנ\"ך')");
  assert.equal(
    await page.getAttribute("#vEdit [role=tab][data-key='tab tanakh']", "aria-selected"),
    "true",
  );
  assert.equal(await page.textContent("#vEdit .row4 label span"), "ספר");
  await rows(page).selectOption({ label: "יונה (4 פרקים)" });
  await page.getByLabel("מפרק").selectOption({ label: "פרק ב'" });
  let items = await previewedItems(page, () => page.click("#vEdit button:has-text('＋ הוספה')"));
  assert.deepEqual(items, [{ kind: "tanakh", name: "יונה", from: 2, to: 4 }]);
  assert.deepEqual(await chips(page), ["יונה ב'–ד'"]);
  assert.equal(await planName(page), "יונה ב'–ד'");
  await shot(page, "adder-tanakh");
  for (const [label, count, first, last] of [
    ["תורה", 5, "בראשית", "דברים"],
    ["נביאים", 21, "יהושע", "מלאכי"],
    ["כתובים", 13, "תהלים", "דברי הימים ב'"],
    ['נ"ך', 34, "יהושע", "דברי הימים ב'"],
    ['כל התנ"ך', 39, "בראשית", "דברי הימים ב'"],
  ]) {
    items = await previewedItems(page, () => quick(page, label));
    assert.equal(items.length, count, label);
    assert.equal(items[0].name, first, label);
    assert.equal(items.at(-1).name, last, label);
    assert.equal(await planName(page), label);
  }
  assert.equal(
    items.reduce((n, it) => n + it.to - it.from + 1, 0),
    929,
  );

  // The Mishneh Torah: by book, and a set of hilchot from its list.
  await page.click("#vEdit [role=tab]:has-text('משנה תורה')");
  assert.deepEqual(await chips(page), [], "another kind's items go");
  items = await previewedItems(page, () => quick(page, "ספר המדע"));
  assert.deepEqual(
    items.map((it) => [it.name, it.to]),
    [
      ["הלכות יסודי התורה", 10],
      ["הלכות דעות", 7],
      ["הלכות תלמוד תורה", 7],
      ["הלכות עבודה זרה וחוקות הגויים", 12],
      ["הלכות תשובה", 10],
    ],
  );
  assert.equal(await planName(page), "ספר המדע");
  items = await previewedItems(page, () => quick(page, "כל משנה תורה"));
  assert.equal(
    items.reduce((n, it) => n + it.to - it.from + 1, 0),
    1018,
  );
  assert.equal(await planName(page), "כל משנה תורה");
  assert.deepEqual(items[0], { kind: "rambam", name: 'הקדמת הרמב"ם', from: 1, to: 3 });
  await page.click("#vEdit .chip.item .cx"); // the introduction goes
  assert.notEqual(await planName(page), "כל משנה תורה");
  await quick(page, "ספר המדע");
  await rows(page).selectOption({ label: "הלכות תשובה (10 פרקים)" });
  await page.getByLabel("עד פרק").selectOption({ label: "פרק ג'" });
  items = await previewedItems(page, () => page.click("#vEdit button:has-text('＋ הוספה')"));
  assert.deepEqual(items.at(-1), { kind: "rambam", name: "הלכות תשובה", from: 1, to: 3 });
  assert.equal((await chips(page)).at(-1), "הלכות תשובה א'–ג'");
  await shot(page, "adder-rambam");

  // The Jerusalem Talmud: its tractates under their orders, by daf.
  await page.click("#vEdit [role=tab]:has-text('ירושלמי')");
  const groups = await page.$$eval("#vEdit select[data-key=tractate] optgroup", (gs) =>
    gs.map((g) => [g.label, g.children.length]),
  );
  assert.deepEqual(groups, [
    ["סדר זרעים", 11],
    ["סדר מועד", 12],
    ["סדר נשים", 7],
    ["סדר נזיקין", 8],
    ["סדר טהרות", 1],
  ]);
  await rows(page).selectOption({ label: "שקלים (33 דפים)" });
  await page.getByLabel("עד דף").selectOption({ label: "דף ה'" });
  items = await previewedItems(page, () => page.click("#vEdit button:has-text('＋ הוספה')"));
  assert.deepEqual(items, [{ kind: "yerushalmi", name: "שקלים", from: 1, to: 5 }]);
  assert.equal(await planName(page), "ירושלמי שקלים א'–ה'");
  await shot(page, "adder-yerushalmi");
  items = await previewedItems(page, () => quick(page, "כל הירושלמי"));
  assert.equal(items.length, 39);

  // The Mishnah counts chapters unless asked to count mishnayot; the choice
  // is a radio group that the arrow keys move.
  await page.click("#vEdit [role=tab]:has-text('משניות')");
  assert.ok(await page.getByLabel("לפי פרקים").isChecked());
  await page.getByLabel("לפי פרקים").focus();
  await page.keyboard.press("ArrowLeft");
  await page.locator("#vEdit input[data-key='count mishnayot']:checked").waitFor();
  assert.equal(await page.getByLabel("ממשנה").count(), 1);
  await rows(page).selectOption({ label: "ברכות (57 משניות)" });
  await page.getByLabel("ממשנה").selectOption({ label: "פרק א' משנה ה'" });
  await page.getByLabel("עד משנה").selectOption({ label: "פרק ב' משנה ג'" });
  items = await previewedItems(page, () => page.click("#vEdit button:has-text('＋ הוספה')"));
  assert.deepEqual(items, [{ kind: "mishnayot", name: "ברכות", from: 5, to: 8 }]);
  assert.deepEqual(await chips(page), ["משניות ברכות א', ה' – ב', ג'"]);
  await page.getByLabel("ממשנה").selectOption({ label: "פרק ג' משנה ב'" });
  await page.getByLabel("עד משנה").selectOption({ label: "פרק ג' משנה ד'" });
  await page.click("#vEdit button:has-text('＋ הוספה')");
  assert.deepEqual(await chips(page), ["משניות ברכות א', ה' – ב', ג'", "משניות ברכות ג', ב'–ד'"]);
  await page.click("#vEdit input[data-key='mode pace']");
  assert.equal(await page.textContent("#paceLabel"), "כמה ביום (משניות)");
  await shot(page, "adder-mishnayot");
  items = await previewedItems(page, () => quick(page, "כל המשניות"));
  assert.equal(
    items.reduce((n, it) => n + it.to - it.from + 1, 0),
    4192,
  );
  await page.getByLabel("לפי פרקים").check();
  assert.deepEqual(await chips(page), [], "chapters and mishnayot are not mixed");
  assert.deepEqual(page.errors, []);
});

// One plan of each kind, a portion a day from 2025-01-05 (a Sunday) with
// Shabbat off, and its texts on the plan view, the tick and the print sheet.
const PLANS = [
  {
    items: [{ kind: "tanakh", name: "תהלים", from: 118, to: 121 }],
    name: "הלל",
    first: 'תהלים פרק קי"ח',
    unit: "פרק אחד",
  },
  {
    items: [
      { kind: "rambam", name: "הלכות חמץ ומצה", from: 8, to: 8 },
      { kind: "rambam", name: "נוסח ההגדה", from: 1, to: 1 },
      { kind: "rambam", name: "הלכות שופר וסוכה ולולב", from: 1, to: 2 },
    ],
    name: "לפסח ולסוכות",
    first: "הלכות חמץ ומצה פרק ח'",
    second: "נוסח ההגדה",
    unit: "פרק אחד",
    group: ["ראובן", "שמעון"],
  },
  {
    items: [{ kind: "mishnayot", name: "ראש השנה", from: 16, to: 21 }],
    pace: 2,
    name: "משניות ראש השנה",
    first: "ראש השנה ב', ז'–ח'",
    second: "ראש השנה ב', ט' – ג', א'",
    unit: "2 משניות",
  },
  {
    items: [{ kind: "yerushalmi", name: "שקלים", from: 30, to: 33 }],
    name: "ירושלמי שקלים",
    first: "שקלים דף ל'",
    unit: "דף אחד",
  },
];

test("a plan of each new kind: saved, its portions, ticked, printed", async () => {
  const page = app.page;
  for (const plan of PLANS) {
    const saved = await api(
      page,
      "/api/plan/save",
      planRecord({
        name: plan.name,
        learner: "שרה",
        items: plan.items,
        start: TODAY,
        mode: "pace",
        pace: plan.pace || 1,
        target: "",
        group: plan.group || [],
      }),
    );
    const id = saved.plan.id;
    await openPlan(page, id);
    await page.waitForFunction(
      (text) => document.querySelector("#vPlan .today")?.textContent.includes(text),
      plan.first,
    );
    const tick = page.locator(`#vPlan .tick[data-date='${TODAY}']`);
    await tick.click();
    await page.waitForFunction(
      (d) =>
        document.querySelector(`#vPlan .tick[data-date='${d}']`)?.getAttribute("aria-pressed") ===
        "true",
      TODAY,
    );
    const stored = await api(page, "/api/plan", { id });
    assert.equal(stored.plan.done[TODAY], true);
    assert.equal(stored.perDay, plan.unit);

    const print = await api(page, "/api/print", { id, kind: "calendar" });
    const sheet = await app.context.newPage();
    await sheet.goto(URL + print.url.slice(1).replace(/&auto=1$/, ""));
    const rows = await sheet.$$eval("tbody tr", (trs) => trs.map((tr) => tr.textContent));
    assert.ok(
      rows.some((r) => r.includes(plan.first)),
      plan.first,
    );
    if (plan.second)
      assert.ok(
        rows.some((r) => r.includes(plan.second)),
        plan.second,
      );
    if (plan.items[0].kind === "rambam") {
      await printShot(sheet, "print-rambam-calendar");
      for (const kind of ["certificate", "group"]) {
        const other = await api(page, "/api/print", { id, kind });
        await sheet.goto(URL + other.url.slice(1).replace(/&auto=1$/, ""));
        await printShot(sheet, "print-rambam-" + kind);
      }
    }
    await sheet.close();
  }
  assert.deepEqual(page.errors, []);
});
