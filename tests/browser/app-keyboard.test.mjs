// The page with the keyboard alone, against the real program: the first-run
// dialog, creating a plan, ticking days with Space and Tab, re-planning, the
// output, about and delete dialogs. Every step is a key press; the mouse is
// never used. The tests run in order on one page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, sleep, toastText, useApp, USUAL_OFF } from "./kolvane.mjs";

const TODAY = "2025-01-08";
const app = useApp(TODAY, { stubPrint: true });

// What has the keyboard focus: its id, data-key, text, the dialog it is in,
// and whether it is the heading of a view.
const focused = () =>
  app.page.evaluate(() => {
    const e = document.activeElement;
    return {
      id: e.id,
      key: e.dataset.key || "",
      text: (e.textContent || "").trim(),
      tag: e.tagName,
      dialog: e.closest(".ov")?.id || "",
      view: e.closest("#vHome, #vEdit, #vPlan")?.id || "",
      heading: e.tagName === "H2",
    };
  });

// Presses Tab (or Shift+Tab) until the focus is where match says, at most
// `most` times; answers what has the focus then.
async function tabTo(match, { back = false, most = 120 } = {}) {
  for (let i = 0; i < most; i++) {
    await app.page.keyboard.press(back ? "Shift+Tab" : "Tab");
    const f = await focused();
    if (match(f)) return f;
  }
  throw new Error("Tab never reached the control");
}

// Waits for the toast to show the text (an earlier toast may still show).
const toastIs = (text) =>
  app.page.waitForFunction(
    (t) =>
      !document.querySelector("#toast").hidden &&
      document.querySelector("#toastText").textContent === t,
    text,
  );

// Where the focus goes over `presses` presses of Tab and then of Shift+Tab.
async function tabWalk(presses) {
  const seen = [];
  for (const key of ["Tab", "Shift+Tab"]) {
    for (let i = 0; i < presses; i++) {
      await app.page.keyboard.press(key);
      seen.push(await focused());
    }
  }
  return seen;
}

test("first run: the dialog holds the keyboard until the terms are accepted", async () => {
  assert.ok(await app.page.locator("#about").isVisible());
  assert.equal((await focused()).id, "agree");
  // Tab and Shift+Tab go round inside the dialog; nothing behind it takes
  // the focus, not even the header's buttons.
  const walk = await tabWalk(4);
  assert.deepEqual([...new Set(walk.map((f) => f.dialog))], ["about"]);
  assert.ok(
    await app.page.evaluate(
      () => document.querySelector("header").inert && document.querySelector("main").inert,
    ),
  );
  await app.page.focus("#newBtn");
  await app.page.keyboard.press("Enter");
  assert.equal(
    await app.page.locator("#vEdit").isVisible(),
    false,
    "the editor does not open behind the dialog",
  );
  await app.page.keyboard.press("Escape");
  assert.ok(
    await app.page.locator("#about").isVisible(),
    "Escape does not close the first-run dialog",
  );

  await tabTo((f) => f.id === "agree");
  await app.page.keyboard.press("Space");
  await tabTo((f) => f.id === "start1");
  await app.page.keyboard.press("Enter");
  await app.page.locator("#about").waitFor({ state: "hidden" });
  // Nothing opened the dialog, so the focus goes to the view's heading.
  assert.deepEqual(await focused(), {
    id: "",
    key: "",
    text: "היום, " + (await api(app.page, "/api/state")).todayHebrew,
    tag: "H2",
    dialog: "",
    view: "vHome",
    heading: true,
  });
  // The keyboard brought it there: its ring shows, around the words only.
  const ring = await app.page.evaluate(() => {
    const head = document.activeElement;
    const words = document.createRange();
    words.selectNodeContents(head);
    return {
      outline: getComputedStyle(head).outlineStyle,
      width: head.getBoundingClientRect().width,
      words: words.getBoundingClientRect().width,
    };
  });
  assert.equal(ring.outline, "solid");
  assert.ok(ring.width - ring.words < 2, JSON.stringify(ring));
  assert.equal(await app.page.evaluate(() => document.querySelector("header").inert), false);
});

test("about: the dialog opened from the header gives the focus back to its button", async () => {
  await tabTo((f) => f.id === "aboutBtn", { back: true });
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).id, "aboutX");
  const walk = await tabWalk(3);
  assert.deepEqual(
    [...new Set(walk.map((f) => f.id))],
    ["aboutX"],
    "the × is the dialog's one control",
  );
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#about").isVisible(), false);
  assert.equal((await focused()).id, "aboutBtn");
});

test("creating a plan with the keyboard; the focus stays on each control that redraws the editor", async () => {
  await tabTo((f) => f.text === "＋ תוכנית ראשונה");
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vEdit").waitFor();
  assert.deepEqual(await focused(), {
    id: "",
    key: "",
    text: "תוכנית חדשה",
    tag: "H2",
    dialog: "",
    view: "vEdit",
    heading: true,
  });

  // Switching the tab keeps the focus on the tab.
  await tabTo((f) => f.key === "tab mishnah");
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).key, "tab mishnah");
  assert.equal(await app.page.getAttribute("[data-key='tab mishnah']", "aria-selected"), "true");
  await tabTo((f) => f.key === "tab bavli", { back: true });
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).key, "tab bavli");

  // The third tractate, dafim from the second to the last: the adder keeps
  // the tractate once it is added, and the focus stays on "＋ הוספה".
  await tabTo((f) => f.key === "tractate");
  await app.page.keyboard.press("ArrowDown");
  await app.page.keyboard.press("ArrowDown");
  const tractate = await app.page.$eval(
    "[data-key=tractate]",
    (s) => s.selectedOptions[0].textContent,
  );
  await tabTo((f) => f.key === "from");
  await app.page.keyboard.press("ArrowDown");
  await tabTo((f) => f.key === "add");
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vEdit .chip.item").waitFor();
  assert.equal((await focused()).key, "add");
  assert.equal(
    await app.page.$eval("[data-key=tractate]", (s) => s.selectedOptions[0].textContent),
    tractate,
  );
  assert.match(
    await app.page.textContent("#vEdit .chip.item"),
    new RegExp("^מסכת " + tractate + " "),
  );

  // A second item, then removing it: the focus goes to the remaining item's ×.
  await app.page.keyboard.press("Enter");
  assert.equal(await app.page.locator("#vEdit .chip.item").count(), 2);
  // The Tab right after an addition reaches the summary's save; the next
  // ones go on as usual.
  await app.page.locator("#sum [data-key=save]").waitFor();
  await app.page.keyboard.press("Tab");
  assert.equal((await focused()).key, "save");
  await app.page.keyboard.press("Tab");
  assert.equal((await focused()).key, "cancel");
  await tabTo((f) => f.key === "remove 1");
  await app.page.keyboard.press("Enter");
  assert.equal(await app.page.locator("#vEdit .chip.item").count(), 1);
  assert.equal((await focused()).key, "remove 0");

  // A mode card chosen with the arrow keys keeps the focus; so does a
  // milestone chip.
  await tabTo((f) => f.key === "mode date");
  await app.page.keyboard.press("ArrowLeft");
  assert.equal((await focused()).key, "mode pace");
  assert.ok(await app.page.locator("[data-key=pace]").isVisible());
  await app.page.keyboard.press("ArrowRight");
  assert.equal((await focused()).key, "mode date");
  const goal = await tabTo((f) => f.key.startsWith("goal "));
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).key, goal.key);
  assert.equal(await app.page.getAttribute(`[data-key="${goal.key}"]`, "aria-pressed"), "true");

  // Enter twice on the save button saves one plan: the first press makes
  // the page inert until the reply.
  let saves = 0;
  app.page.on("request", (r) => {
    if (r.url().endsWith("/api/plan/save")) saves++;
  });
  await app.page.route("**/api/plan/save", async (r) => {
    await sleep(500);
    await r.continue();
  });
  await app.page.locator("#sum [data-key=save]").waitFor();
  await tabTo((f) => f.key === "save");
  await app.page.keyboard.press("Enter");
  assert.ok(await app.page.locator("#busy").isVisible());
  assert.ok(
    await app.page.evaluate(() =>
      ["header", "main", "footer", "#toast"].every((s) => document.querySelector(s).inert),
    ),
  );
  await app.page.keyboard.press("Enter");
  await app.page.keyboard.press("Tab");
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vPlan .phead").waitFor();
  await app.page.unroute("**/api/plan/save");
  assert.equal(saves, 1);
  assert.equal((await api(app.page, "/api/plans")).length, 1);
  assert.equal(await toastText(app.page), "התוכנית נוצרה. בהצלחה! 📖");
  const f = await focused();
  assert.ok(f.heading && f.view === "vPlan", "the focus is on the plan's heading");
});

test("a plan card opens with Space as with Enter", async () => {
  for (const key of ["Space", "Enter"]) {
    await tabTo((f) => f.id === "homeBtn", { back: true });
    await app.page.keyboard.press("Enter");
    await app.page.locator("#vHome .pcard").waitFor();
    await tabTo((f) => f.view === "vHome" && f.tag === "DIV");
    await app.page.keyboard.press(key);
    await app.page.locator("#vPlan .phead").waitFor();
    assert.equal(await app.page.locator("#vHome").isVisible(), false);
  }
});

// A Mishnah plan from 2025-01-02 with nothing ticked: late by the days
// before today.
let late;
test("ticking three days in a row with Space and Tab", async () => {
  late = await api(app.page, "/api/plan/save", {
    id: "",
    name: "שבת",
    learner: "",
    items: [{ kind: "mishnah", name: "שבת", from: 1, to: 24 }],
    start: "2025-01-02",
    mode: "date",
    target: "2025-01-30",
    pace: 2,
    showDaf: true,
    off: USUAL_OFF,
    israel: true,
    group: ["ראובן", "שמעון"],
  });
  await tabTo((f) => f.id === "homeBtn", { back: true });
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vHome .pcard").first().waitFor();
  await tabTo((f) => f.view === "vHome" && f.text.startsWith("שבת"));
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vPlan .phead").waitFor();
  assert.equal(await app.page.textContent("#vPlan .phead h2"), "שבת");

  const first = await tabTo((f) => f.key.startsWith("tick "));
  const ticked = [];
  for (let i = 0; i < 3; i++) {
    const f =
      i === 0
        ? first
        : await (async () => {
            await app.page.keyboard.press("Tab");
            return focused();
          })();
    assert.match(f.key, /^tick /);
    await app.page.keyboard.press("Space");
    await app.page.waitForFunction(
      (k) => document.querySelector(`[data-key="${k}"]`)?.getAttribute("aria-pressed") === "true",
      f.key,
    );
    const after = await focused();
    assert.equal(after.key, f.key, "the focus stays on the tick just pressed");
    ticked.push(f.key.slice(5));
  }
  assert.deepEqual(
    ticked,
    ["2025-01-02", "2025-01-03", "2025-01-05"],
    "three learning days in a row",
  );
  const plan = (await api(app.page, "/api/plan", { id: late.plan.id })).plan;
  assert.deepEqual(Object.keys(plan.done).sort(), ticked);
});

test("re-planning with the keyboard: the question holds the focus, and gives it back", async () => {
  await tabTo((f) => f.key === "rebase", { back: true });
  await app.page.keyboard.press("Enter");
  assert.deepEqual(await focused(), {
    id: "askNo",
    key: "",
    text: "ביטול",
    tag: "BUTTON",
    dialog: "ask",
    view: "",
    heading: false,
  });
  const walk = await tabWalk(4);
  assert.deepEqual([...new Set(walk.map((f) => f.dialog))], ["ask"]);
  assert.deepEqual([...new Set(walk.map((f) => f.id))].sort(), ["askNo", "askX", "askYes"]);
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#ask").isVisible(), false);
  assert.equal((await focused()).key, "rebase", "Escape gives the focus back to the button");

  await app.page.keyboard.press("Enter");
  await tabTo((f) => f.id === "askYes");
  await app.page.keyboard.press("Enter");
  await toastIs("התוכנית נפרסה מחדש מהיום ✓");
  await app.page.waitForFunction(() => !document.querySelector("[data-key=rebase]"));
  // The button went with the lateness; the focus is on its neighbour.
  assert.equal((await focused()).key, "today");
});

test("the output dialog with the keyboard: print, PDF, ×, Escape; the focus comes back each time", async () => {
  const action = await tabTo((f) => f.key === "calendar");
  const open = async () => {
    await app.page.keyboard.press("Enter");
    assert.equal((await focused()).id, "oPrint");
    assert.equal(await app.page.textContent("#oT"), "🖨️ לוח לימוד");
  };
  await open();
  const walk = await tabWalk(5);
  assert.deepEqual([...new Set(walk.map((f) => f.dialog))], ["outDlg"]);
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  assert.equal((await focused()).key, action.key);

  await open();
  await tabTo((f) => f.dialog === "outDlg" && f.text === "×");
  await app.page.keyboard.press("Enter");
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  assert.equal((await focused()).key, action.key);

  await open();
  const [popup] = await Promise.all([
    app.page.waitForEvent("popup"),
    app.page.keyboard.press("Enter"),
  ]);
  assert.match(popup.url(), /\/print\?k=/);
  if (!popup.isClosed()) await popup.close();
  assert.equal((await focused()).key, action.key);

  // The PDF: busy and inert until the reply, then the focus is back and the
  // toast offers the file.
  let pdfs = 0;
  await app.page.route("**/api/pdf", async (r) => {
    pdfs++;
    await sleep(400);
    await r.fulfill({
      contentType: "application/json",
      body: JSON.stringify({ name: "לוח.pdf", path: "/x/לוח.pdf" }),
    });
  });
  await open();
  await app.page.keyboard.press("Shift+Tab");
  assert.equal((await focused()).id, "oPdf");
  await app.page.keyboard.press("Enter");
  assert.ok(await app.page.locator("#busy").isVisible());
  await app.page.keyboard.press("Enter");
  await app.page.keyboard.press("Shift+Tab");
  await app.page.keyboard.press("Enter");
  await toastIs("נשמר: לוח.pdf");
  await app.page.unroute("**/api/pdf");
  assert.equal(pdfs, 1);
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  assert.equal((await focused()).key, action.key);
});

test("delete: the question gives the focus back on cancel, and the home view takes it after", async () => {
  await tabTo((f) => f.key === "delete");
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).id, "askNo");
  await app.page.keyboard.press("Enter");
  assert.equal((await focused()).key, "delete");
  await app.page.keyboard.press("Enter");
  await tabTo((f) => f.id === "askYes", { back: true });
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vHome").waitFor();
  const f = await focused();
  assert.ok(f.heading && f.view === "vHome");
  assert.equal((await api(app.page, "/api/plans")).length, 1);
  assert.deepEqual(app.page.errors, []);
});
