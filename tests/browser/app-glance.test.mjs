// Progress at a glance against the real program: the plan view's chart of
// the material done against the material planned, its sentence and its
// table, the streaks and this week's study days; a re-plan in the planned
// line, with the plan as first made kept faint; the axis's ends; the home
// cards' small line.
//
// Today is Monday 2025-01-13. The main plan: Mishnah Berakhot (9 chapters)
// from Sunday 2025-01-05 to 2025-01-19 with Shabbat off, a chapter a day on
// 01-05 … 01-10 and 01-12 … 01-14, nothing after; 01-08, 01-09, 01-10 and
// 01-12 are ticked.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { api, openPlan, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-13", { accept: true, prepare });
const ids = {};
const BERAKHOT = [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }];
const SHABBAT = {
  shabbat: true,
  yomtov: false,
  cholHamoed: false,
  tishaBav: false,
  weekdays: [],
  dates: [],
};

// The three plans and the main plan's ticks; the page is reloaded onto the
// main plan.
async function prepare() {
  const save = async (fields) =>
    (await api(app.page, "/api/plan/save", planRecord(fields))).plan.id;
  ids.later = await save({
    name: "מתחילים בשבט",
    items: BERAKHOT,
    start: "2025-02-02",
    target: "2025-03-02",
  });
  ids.late = await save({
    name: "מאחרים",
    items: BERAKHOT,
    start: "2025-01-06",
    target: "2025-01-19",
  });
  ids.main = await save({ name: "ברכות", items: BERAKHOT, target: "2025-01-19", off: SHABBAT });
  for (const date of ["2025-01-08", "2025-01-09", "2025-01-10", "2025-01-12"]) {
    await api(app.page, "/api/plan/check", { id: ids.main, date, done: true });
  }
  await app.page.reload();
  await app.page.locator("#vPlan .glance").waitFor();
}

async function open(id, name) {
  await openPlan(app.page, id);
  await app.page.waitForFunction(
    (n) => document.querySelector("#vPlan .phead h2")?.textContent === n,
    name,
  );
}

// The panel as the page shows it: the tiles' lines, the sentence, the
// table's rows (once idle time has put the table in), and the chart's lines
// as [x, y] pairs in its 600 × 180 box: the planned line's pieces one after
// another, and the faint line of the plan as first made (null without one).
async function panel() {
  await app.page.locator("#vPlan .glance table").waitFor({ state: "attached" });
  return app.page.evaluate(() => {
    const g = document.querySelector("#vPlan .glance");
    const svg = g.querySelector("svg");
    const points = (sel) =>
      svg
        .querySelector(sel)
        .getAttribute("points")
        .trim()
        .split(" ")
        .map((p) => p.split(",").map(Number));
    const pieces = [...svg.querySelectorAll(".planned")].map((l) =>
      l
        .getAttribute("points")
        .trim()
        .split(" ")
        .map((p) => p.split(",").map(Number)),
    );
    const now = svg.querySelector(".now");
    return {
      tiles: [...g.querySelectorAll(".tile")].map((t) => [...t.children].map((c) => c.textContent)),
      sentence: g.querySelector("figcaption").textContent,
      svgName: document.getElementById(svg.getAttribute("aria-labelledby"))?.textContent,
      role: svg.getAttribute("role"),
      rows: [...g.querySelectorAll("tbody tr")].map((r) =>
        [...r.children].map((c) => c.textContent),
      ),
      heads: [...g.querySelectorAll("thead th")].map((c) => c.textContent),
      planned: pieces.flat(),
      pieces: pieces.length,
      first: svg.querySelector(".first") ? points(".first") : null,
      ends: [...g.querySelectorAll(".ends span")].map((s) => s.textContent),
      done: points(".done"),
      now: now ? Number(now.getAttribute("x1")) : null,
      tag: g.querySelector(".nowtag")?.textContent ?? null,
    };
  });
}

const chapters = (n) => (n === 1 ? "פרק אחד" : n + " פרקים");

test("the chart, its words and its table; the streaks and the week, before and after today's tick", async () => {
  const reply = await api(app.page, "/api/plan", { id: ids.main });
  const hebrew = reply.sched.days.map((d) => d.hebrew);
  assert.equal(hebrew.length, 15, "date plans keep every day through the target");
  let p = await panel();
  assert.deepEqual(p.tiles, [
    ["רצף נוכחי", "4 ימים"], // 01-12, 01-10, 01-09, 01-08 over Shabbat; today not ticked yet
    ["הרצף הארוך ביותר", "4 ימים"],
    ["ימי הלימוד השבוע", "1 מתוך 3", "פרק אחד מתוך 3 פרקים"],
  ]);
  const sentence = "למדתם עד עכשיו 4 פרקים מתוך 9 פרקים. לפי התוכנית, עד סוף היום: 8 פרקים.";
  assert.equal(p.sentence, sentence);
  assert.equal(p.role, "img");
  assert.equal(p.svgName, sentence, "the chart is named by its sentence");
  assert.deepEqual(p.heads, ["תאריך", "לפי התוכנית", "נלמד"]);
  // Every day (a short plan), planned by the end of each day; done up to
  // today only.
  const planned = [1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 9, 9, 9, 9, 9];
  const done = [0, 0, 0, 1, 2, 3, 3, 4, 4];
  const rows = (doneNow) =>
    hebrew.map((date, i) => [
      date,
      chapters(planned[i]),
      i < doneNow.length ? chapters(doneNow[i]) : "",
    ]);
  assert.deepEqual(p.rows, rows(done));
  // Time runs right to left: from nothing at the right edge, one step of
  // 40 a day, the end of the material at the top; done ends at today's mark.
  assert.deepEqual(p.planned, [
    [600, 180],
    ...planned.map((u, i) => [600 - (i + 1) * 40, Number((180 - u * 20).toFixed(1))]),
  ]);
  assert.deepEqual(p.done, [[600, 180], ...done.map((u, i) => [600 - (i + 1) * 40, 180 - u * 20])]);
  assert.equal(p.now, 240);
  assert.equal(p.tag, "היום");
  // The axis runs to the target, past the last chapter (01-14).
  assert.deepEqual(p.ends, [hebrew[0], hebrew[14]]);
  assert.notEqual(reply.sched.endHebrew, hebrew[14]);
  assert.equal(p.first, null);
  assert.equal(p.pieces, 1);

  // Today's tick through the day card.
  await app.page.click("#vPlan .today button");
  await app.page.waitForFunction(
    () => document.querySelector("#vPlan .tile dd").textContent === "5 ימים",
  );
  p = await panel();
  assert.deepEqual(p.tiles, [
    ["רצף נוכחי", "5 ימים"],
    ["הרצף הארוך ביותר", "5 ימים"],
    ["ימי הלימוד השבוע", "2 מתוך 3", "2 פרקים מתוך 3 פרקים"],
  ]);
  assert.equal(
    p.sentence,
    "למדתם עד עכשיו 5 פרקים מתוך 9 פרקים. לפי התוכנית, עד סוף היום: 8 פרקים.",
  );
  assert.deepEqual(p.rows, rows([0, 0, 0, 1, 2, 3, 3, 4, 5]));
  assert.deepEqual(p.done.at(-1), [240, 80]);
  assert.deepEqual(app.page.errors, []);
});

test("a re-plan: a new planned line from what was done, the first plan kept faint, and the days it took away still count as asked", async () => {
  await open(ids.late, "מאחרים");
  // A chapter a day from Monday 01-06; nothing ticked, seven days behind.
  let p = await panel();
  const original = p.planned;
  assert.deepEqual(
    p.rows.slice(5, 8).map((r) => r[1]),
    ["6 פרקים", "7 פרקים", "8 פרקים"],
  );
  await app.page.click("#vPlan .alert button");
  await app.page.click("#askYes");
  await app.page.locator("#vPlan .phead .badge:has-text('לפי התוכנית')").waitFor();
  p = await panel();
  // From today the 9 chapters go over the 7 days left: 1, 1, 1, 2, 1, 1, 2.
  assert.deepEqual(
    p.rows.map((r) => r[1]),
    [...[1, 2, 3, 4, 5, 6, 7].map(chapters), ...[1, 2, 3, 5, 6, 7, 9].map(chapters)],
  );
  assert.ok(p.planned[8][1] > p.planned[7][1], "the line goes down at today");
  // The re-plan's line begins at the start of today (the end of 01-12,
  // x = 600 - 7 × 600 / 14) at nothing done; the first plan stays whole.
  assert.equal(p.pieces, 2);
  assert.deepEqual(p.planned[8], [300, 180]);
  assert.deepEqual(p.first, original);
  await app.page.locator("#vPlan .legend .key.first").waitFor();
  if (process.env.KOLVANE_SHOTS)
    await app.page
      .locator("#vPlan .glance")
      .screenshot({ path: process.env.KOLVANE_SHOTS + "/replanned-chart.png" });
  assert.equal(
    p.sentence,
    "למדתם עד עכשיו 0 פרקים מתוך 9 פרקים. לפי התוכנית, עד סוף היום: פרק אחד.",
  );
  // Sunday 01-12 lost its chapter to the re-plan, yet it was a study day.
  assert.deepEqual(p.tiles, [
    ["רצף נוכחי", "0 ימים"],
    ["הרצף הארוך ביותר", "0 ימים"],
    ["ימי הלימוד השבוע", "0 מתוך 7", "0 פרקים מתוך 8 פרקים"],
  ]);
});

test("a plan that has not started: the planned line only, no mark for today, no study days this week", async () => {
  await open(ids.later, "מתחילים בשבט");
  const p = await panel();
  const { sched } = await api(app.page, "/api/plan", { id: ids.later });
  assert.equal(
    p.sentence,
    `התוכנית מתחילה ביום ${sched.days[0].hebrew}. לפי התוכנית: 9 פרקים עד ${sched.endHebrew}.`,
  );
  assert.equal(p.now, null);
  assert.equal(p.tag, null);
  assert.deepEqual(p.done, [[600, 180]]);
  assert.ok(p.rows.every((r) => r[2] === ""));
  assert.deepEqual(p.tiles, [
    ["רצף נוכחי", "0 ימים"],
    ["הרצף הארוך ביותר", "0 ימים"],
    ["ימי הלימוד השבוע", "אין ימי לימוד"],
  ]);
});

test("home cards: a small line for each plan that has started, none for one that has not", async () => {
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").first().waitFor();
  const cards = await app.page.$$eval("#vHome .pcard", (all) =>
    all.map((c) => {
      const s = c.querySelector("svg.spark");
      const points = (sel) =>
        s
          .querySelector(sel)
          .getAttribute("points")
          .trim()
          .split(" ")
          .map((p) => p.split(",").map(Number));
      return [
        c.querySelector("h3").textContent,
        s && {
          hidden: s.getAttribute("aria-hidden"),
          planned: points(".planned"),
          done: points(".done"),
        },
      ];
    }),
  );
  const byName = Object.fromEntries(cards);
  assert.equal(byName["מתחילים בשבט"], null);
  const main = byName["ברכות"];
  assert.equal(main.hidden, "true", "the card says it in words already");
  // 15 days in a 300 × 40 box: done ends at the end of today (day 9) with
  // 5 of 9 chapters; planned at the top-left corner.
  assert.deepEqual(main.done.at(-1), [120, 17.8]);
  assert.deepEqual(main.planned.at(-1), [0, 0]);
  assert.equal(main.planned.length, 16);
  assert.ok(byName["מאחרים"]);
  assert.deepEqual(app.page.errors, []);
});

// The runs of pattern in the text of the elements that selector finds, each
// as [text, the number of lines it lies on].
function linesOfRuns(selector, pattern) {
  return app.page.evaluate(
    ([sel, source]) => {
      const out = [];
      for (const el of document.querySelectorAll(sel)) {
        if (!el.getClientRects().length) continue;
        const nodes = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        let text = "";
        while (walker.nextNode()) {
          nodes.push([walker.currentNode, text.length]);
          text += walker.currentNode.data;
        }
        const at = (i) => {
          const [node, start] = nodes.findLast(([, s]) => s <= i);
          return [node, i - start];
        };
        for (const m of text.matchAll(new RegExp(source, "g"))) {
          const range = document.createRange();
          range.setStart(...at(m.index));
          range.setEnd(...at(m.index + m[0].length - 1));
          range.setEnd(range.endContainer, range.endOffset + 1);
          const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.bottom)));
          out.push([m[0], tops.size]);
        }
      }
      return out;
    },
    [selector, pattern.source],
  );
}

test("at narrow widths a number stays on the line of its word, and a cycle's name breaks only at its dash", async () => {
  const page = app.page;
  const largest = JSON.parse(
    readFileSync(new URL("../../bench/largest-plan.json", import.meta.url), "utf8"),
  );
  delete largest.about;
  const whole = (
    await api(page, "/api/plan/save", {
      ...largest,
      name: "כל התלמוד",
      start: "2024-02-04",
      target: "2035-12-30",
    })
  ).plan.id;
  for (const date of ["2025-01-09", "2025-01-12"]) {
    await api(page, "/api/plan/check", { id: whole, date, done: true });
  }
  const daf = (await api(page, "/api/cycles/plan", { kind: "daf" })).plan;
  const dafId = (await api(page, "/api/plan/save", daf)).plan.id;
  // A number, maybe after a prefix ("כ-0.9"), with the word after it or a
  // count against another; a cycle's number with its word.
  const PAIR = /[^\s\d]*\d[\d,.]*%?( מתוך \d[\d,.]*| [\u0590-\u05ff"']+)/;
  const split = (runs) => runs.filter(([, lines]) => lines > 1).map(([t]) => t);
  try {
    for (let width = 380; width <= 420; width += 4) {
      await page.setViewportSize({ width, height: 900 });
      await open(whole, "כל התלמוד");
      await page.locator("#vPlan .glance p.forecast").waitFor();
      const runs = await linesOfRuns(
        "#vPlan .glance figcaption, #vPlan .glance p.forecast, #vPlan .glance dd, #vPlan .phead .endl, #vPlan .phead .prog, #vPlan .phead .alert p",
        PAIR,
      );
      assert.ok(runs.length >= 8, "the panel's numbers are found");
      assert.deepEqual(split(runs), [], "at " + width + " px");

      await open(dafId, daf.name);
      const name = await linesOfRuns("#vPlan .phead h2", /מחזור \d+/);
      assert.deepEqual(name, [[/מחזור \d+/.exec(daf.name)[0], 1]], "at " + width + " px");
      // Its two parts each whole, on one line or two.
      for (const part of daf.name.split(" – ")) {
        assert.deepEqual(
          split(await linesOfRuns("#vPlan .phead h2", new RegExp(part))),
          [],
          "at " + width + " px",
        );
      }
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
    await api(page, "/api/plan/delete", { id: whole });
    await api(page, "/api/plan/delete", { id: dafId });
  }
  assert.deepEqual(page.errors, []);
});
