// The forecast in the progress panel: when the learner will finish at their
// own pace against the target, in words that describe the chart, and on
// the chart as a dotted line from today's figure to the whole material with
// a mark down from the finish day; a plan with nothing ticked says why
// there is no forecast and draws none.
//
// Today is Monday 2025-01-13. Both plans learn Mishnah Berakhot (9
// chapters) from 2025-01-05 to the target 2025-01-19, a chapter a day from
// 01-05 to 01-13; the first has 01-05 … 01-10 ticked.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, openPlan, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-13", { accept: true, prepare });
const ids = {};

async function prepare() {
  const save = async (name) =>
    (
      await api(
        app.page,
        "/api/plan/save",
        planRecord({
          name,
          items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
          target: "2025-01-19",
        }),
      )
    ).plan.id;
  ids.idle = await save("בלי סימונים");
  ids.main = await save("ברכות");
  for (const date of ["2025-01-05", "2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09"]) {
    await api(app.page, "/api/plan/check", { id: ids.main, date, done: true });
  }
  await api(app.page, "/api/plan/check", { id: ids.main, date: "2025-01-10", done: true });
}

async function forecast(id, name) {
  await openPlan(app.page, id);
  await app.page.locator(`#vPlan .phead h2:text-is("${name}")`).waitFor();
  return app.page.evaluate(() => {
    const g = document.querySelector("#vPlan .glance");
    const svg = g.querySelector("svg");
    const described = svg.getAttribute("aria-describedby");
    return {
      text: g.querySelector("p.forecast")?.textContent ?? null,
      description: described ? document.getElementById(described)?.textContent : null,
      lines: [...svg.querySelectorAll("line.forecast")].map((l) =>
        ["x1", "y1", "x2", "y2"].map((a) => Number(l.getAttribute(a))),
      ),
      legend: [...g.querySelectorAll(".legend .key")].map((k) => k.textContent),
    };
  });
}

test("at the learner's pace: the finish against the target, in words and on the chart", async () => {
  // Six chapters over the eight days up to yesterday: the three left take
  // four days from today, to 01-16, three days before the target.
  const text = 'בקצב שלכם תסיימו בט"ז בטבת תשפ"ה, 3 ימים לפני היעד (י"ט בטבת תשפ"ה).';
  const f = await forecast(ids.main, "ברכות");
  assert.equal(f.text, text + "לפי מה שסימנתם מאז ההתחלה");
  assert.equal(f.description, f.text, "the sentence describes the chart");
  // The chart's box is 600 × 180 over 15 days, time running right to left:
  // today ends at x 240 with 6 of 9 chapters (y 60); the finish day ends
  // at x 120 with all of them, and its mark goes down to the axis.
  assert.deepEqual(f.lines, [
    [240, 60, 120, 0],
    [120, 0, 120, 180],
  ]);
  assert.deepEqual(f.legend, ["לפי התוכנית", "נלמד", "בקצב שלכם"]);
  assert.deepEqual(app.page.errors, []);
});

test("nothing ticked: no pace, so no forecast on the chart, and the reason in words", async () => {
  const f = await forecast(ids.idle, "בלי סימונים");
  assert.equal(f.text, "עוד לא סימנתם לימוד, ולכן אין עדיין קצב שלפיו אפשר לומר מתי תסיימו.");
  assert.deepEqual(f.lines, []);
  assert.deepEqual(f.legend, ["לפי התוכנית", "נלמד"]);
});
