// Ticking today's portion from the home view: each card of a plan with a
// portion today has a toggle named with the portion and the date, the card
// then says "✓ נלמד היום", the list says how many of today's portions are
// learnt, and the cards keep their order and the focus its tick.
//
// Today is Monday 2025-01-13. Two plans learn a chapter of Mishnah
// Berakhot today; a third starts in Shevat and has nothing today.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-13", { accept: true, prepare });
const ids = {};
let todayHebrew = "";

async function prepare() {
  const save = async (fields) =>
    (await api(app.page, "/api/plan/save", planRecord(fields))).plan.id;
  const items = [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }];
  ids.later = await save({ name: "שבט", items, start: "2025-02-02", target: "2025-03-02" });
  ids.second = await save({ name: "שנייה", items, start: "2025-01-09", target: "2025-01-17" });
  ids.first = await save({ name: "ראשונה", items, start: "2025-01-05", target: "2025-01-13" });
  todayHebrew = (await api(app.page, "/api/state")).todayHebrew;
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .hometick").first().waitFor();
}

// Each card as the page shows it: its name, its day box, and its tick's
// name and state (null without a tick).
function cards() {
  return app.page.$$eval("#vHome .pitem", (all) =>
    all.map((c) => {
      const b = c.querySelector(".hometick");
      return [
        c.querySelector("h3").textContent,
        c.querySelector(".daybox").textContent,
        b && [b.getAttribute("aria-label"), b.getAttribute("aria-pressed")],
      ];
    }),
  );
}

const line = () => app.page.textContent("#vHome .todayline");
const stored = async (id) => (await api(app.page, "/api/plan", { id })).plan.done;

test("a card ticks today's portion and untick it, by pointer and keyboard, in place", async () => {
  const name = (portion) => "✓ למדתי היום: " + portion + ", " + todayHebrew;
  assert.deepEqual(await cards(), [
    ["ראשונה", "היום לומדיםברכות פרק ט'", [name("ברכות פרק ט'"), "false"]],
    ["שנייה", "היום לומדיםברכות פרק ה'", [name("ברכות פרק ה'"), "false"]],
    ["שבט", "היוםאין לימוד היום", null],
  ]);
  assert.equal(await line(), "הלימוד של היום: 0 מתוך 2 תוכניות נלמדו.");

  // The second card's tick: it moves to the top of the stored order (its
  // change is the latest) but stays where it is on screen, focus on it.
  await app.page.click(`#vHome [data-key="tick ${ids.second}"]`);
  await app.page.locator(`#vHome [data-key="tick ${ids.second}"][aria-pressed=true]`).waitFor();
  assert.deepEqual(await cards(), [
    ["ראשונה", "היום לומדיםברכות פרק ט'", [name("ברכות פרק ט'"), "false"]],
    ["שנייה", "✓ נלמד היוםברכות פרק ה'", [name("ברכות פרק ה'"), "true"]],
    ["שבט", "היוםאין לימוד היום", null],
  ]);
  assert.equal(
    await app.page.evaluate(() => document.activeElement.dataset.key),
    "tick " + ids.second,
  );
  assert.deepEqual(await stored(ids.second), { "2025-01-13": true });
  assert.equal(await line(), "הלימוד של היום: 1 מתוך 2 תוכניות נלמדו.");

  // The keyboard: Shift+Tab back over the second card to the first tick.
  await app.page.keyboard.press("Shift+Tab");
  await app.page.keyboard.press("Shift+Tab");
  assert.equal(
    await app.page.evaluate(() => document.activeElement.dataset.key),
    "tick " + ids.first,
  );
  await app.page.keyboard.press("Space");
  await app.page.locator(`#vHome [data-key="tick ${ids.first}"][aria-pressed=true]`).waitFor();
  assert.equal(await line(), "✓ כל הלימוד של היום נלמד, בכל 2 התוכניות.");
  assert.equal(await app.page.locator("#vHome .pitem.learnt").count(), 2);

  // Untick: the day box asks for today's portion again.
  await app.page.click(`#vHome [data-key="tick ${ids.second}"]`);
  await app.page.locator(`#vHome [data-key="tick ${ids.second}"][aria-pressed=false]`).waitFor();
  assert.deepEqual(await stored(ids.second), {});
  assert.equal(
    await app.page.textContent(`#vHome .pitem:has([data-key="tick ${ids.second}"]) .daybox`),
    "היום לומדיםברכות פרק ה'",
  );
  assert.deepEqual(app.page.errors, []);
});

test("the card itself still opens its plan", async () => {
  await app.page.click(`#vHome .pitem:has([data-key="tick ${ids.second}"]) .pcard`);
  await app.page.locator('#vPlan .phead h2:text-is("שנייה")').waitFor();
});
