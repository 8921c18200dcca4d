// The plan view's and the editor's words where a plan stands apart: a pace
// whose end falls in a later Hebrew year names that year; a plan past its
// end with material left says how much and offers a new end date; a plan
// that starts later says when, in place of "on time".
//
// Today is Monday 2025-01-13 (13 Tevet 5785).
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, openPlan, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-13", { accept: true, prepare });
const ids = {};
const BERAKHOT = [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }];
const SHOTS = process.env.KOLVANE_SHOTS || "";

async function prepare() {
  const save = async (fields) =>
    (await api(app.page, "/api/plan/save", planRecord(fields))).plan.id;
  ids.past = await save({
    name: "עבר הסיום",
    items: BERAKHOT,
    start: "2025-01-05",
    target: "2025-01-10",
  });
  ids.later = await save({
    name: "מתחילים בשבט",
    items: BERAKHOT,
    start: "2025-02-02",
    target: "2025-03-02",
  });
  await api(app.page, "/api/plan/check", { id: ids.past, date: "2025-01-05", done: true });
}

async function open(id, name) {
  await openPlan(app.page, id);
  await app.page.locator(`#vPlan .phead h2:text-is("${name}")`).waitFor();
}

async function shot(name) {
  if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: false });
}

test("a pace whose end is in a later Hebrew year names the year; one in this year does not", async () => {
  const cases = [
    // 400 parts, one a day: the end falls in 5786.
    { items: [{ kind: "custom", name: "ספר", from: 1, to: 400, unitName: "" }], later: true },
    { items: BERAKHOT, later: false },
  ];
  for (const c of cases) {
    const plan = planRecord({
      name: "קצב",
      items: c.items,
      start: "2025-01-13",
      mode: "pace",
      pace: 1,
    });
    const { sched } = await api(app.page, "/api/preview", plan);
    await app.page.evaluate(async (p) => (await import("/js/editor.js")).Editor.open(p), plan);
    const cut = sched.endHebrew.slice(0, sched.endHebrew.lastIndexOf(" "));
    const want = "סיום ב" + (c.later ? sched.endHebrew : cut);
    await app.page.waitForFunction(
      (w) => document.querySelector("#vEdit .fig")?.textContent === w,
      want,
    );
    assert.equal(sched.endHebrew.endsWith(c.later ? 'תשפ"ו' : 'תשפ"ה'), true, sched.endHebrew);
    if (c.later) await shot("pace-end-year");
  }
  assert.deepEqual(app.page.errors, []);
});

test("a plan past its end: how much is left, and a new end date in the editor", async () => {
  await open(ids.past, "עבר הסיום");
  const { sched, late } = await api(app.page, "/api/plan", { id: ids.past });
  assert.equal(late, "8 פרקים"); // 9 chapters, one ticked
  const card = app.page.locator("#vPlan .today");
  assert.equal(await card.locator(".what").textContent(), "נשארו עוד 8 פרקים ללמוד");
  assert.equal(await card.locator("p.small").textContent(), `התוכנית הסתיימה ב${sched.endHebrew}.`);
  await shot("past-end");
  await card.locator("button").click();
  await app.page.locator("#vEdit").waitFor();
  const focused = await app.page.evaluate(() => document.activeElement?.dataset.key);
  assert.equal(focused, "target");
  assert.equal(await app.page.inputValue('#vEdit [data-key="target"]'), "2025-01-10");
  assert.deepEqual(app.page.errors, []);
});

test("a plan that starts later says when, not that it is on time", async () => {
  await open(ids.later, "מתחילים בשבט");
  const { sched } = await api(app.page, "/api/plan", { id: ids.later });
  const first = sched.days[0].hebrew; // "ד' בשבט תשפ"ה": this year, left out
  const when = "מתחילים ב" + first.slice(0, first.lastIndexOf(" "));
  assert.equal(await app.page.textContent("#vPlan .phead .badge"), "⏳ " + when);
  assert.equal(await app.page.textContent("#vPlan .phead .alert"), when + ". עד אז אין מה לסמן.");
  assert.equal(await app.page.locator("#vPlan .phead:has-text('לפי התוכנית')").count(), 0);
  await shot("not-started");
  assert.deepEqual(app.page.errors, []);
});
