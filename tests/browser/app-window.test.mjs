// Opening a long plan against the real program: the page asks for the plan
// beside the state, gets the days around today first and the rest later,
// and ends with the whole calendar: every study day in its row, the first
// and the last in reach by scrolling, any date found by the browser's
// search, and the rows on screen never moved by the days that come in.
//
// The plan: Bavli Shabbat to Shekalim by amud from 2024-06-01 to 2025-12-31
// (579 days, every one a study day), today 2025-06-01.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-06-01", { accept: true, prepare });
let whole = null;

async function prepare() {
  const state = await api(app.page, "/api/state");
  const saved = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "סדר מועד",
      items: state.bavli.slice(1, 5).map((t) => ({
        kind: "bavli",
        name: t.name,
        from: t.first,
        to: t.end,
      })),
      start: "2024-06-01",
      target: "2025-12-31",
    }),
  );
  whole = await api(app.page, "/api/plan", { id: saved.plan.id });
}

// The study days' dates in the calendar, once every month is in and filled.
const rowDates = () =>
  app.page.evaluate(() =>
    [...document.querySelectorAll("#vPlan .tick")].map((b) => b.dataset.date),
  );
const complete = (count) =>
  app.page.waitForFunction(
    (n) => {
      const groups = [...document.querySelectorAll("#vPlan .mon")];
      return (
        groups.every((g) => g.filled) && document.querySelectorAll("#vPlan .tick").length === n
      );
    },
    count,
    { timeout: 20000 },
  );

test("a long plan opens with the days around today, then the whole calendar", async () => {
  const study = whole.sched.days.filter((d) => d.to > d.from);
  const seen = [];
  let plan = null;
  app.page.on("request", (r) => {
    if (r.url().endsWith("/api/plan")) {
      seen.push("plan asked");
      plan = r;
    }
  });
  app.page.on("response", (r) => {
    if (r.url().endsWith("/api/state")) seen.push("state in");
  });
  // The rest of the days are held back until today's row is scrolled to.
  let release = () => {};
  const held = new Promise((r) => (release = r));
  await app.page.route("**/api/plan/days", async (route) => {
    await held;
    await route.continue();
  });
  await app.page.reload();
  await app.page.locator("#todayRow").waitFor();
  assert.deepEqual(seen, ["plan asked", "state in"], "the plan is asked for beside the state");
  const first = await (await plan.response()).json();
  assert.equal(first.window.count, whole.sched.days.length);
  assert.ok(first.sched.days.length <= 91, "the days around today first");
  assert.equal(first.plan.done, undefined, "no ticks map");
  const top = await app.page.evaluate(() => {
    const row = document.getElementById("todayRow");
    row.scrollIntoView({ block: "center" });
    return row.getBoundingClientRect().top;
  });
  release();
  await complete(study.length);
  await app.page.unroute("**/api/plan/days");
  assert.deepEqual(
    await rowDates(),
    study.map((d) => d.date),
  );
  const now = await app.page.evaluate(
    () => document.getElementById("todayRow").getBoundingClientRect().top,
  );
  assert.ok(Math.abs(now - top) < 1, `the rows on screen stay where they were: ${top}, ${now}`);

  // The first and the last day, scrolled to; a date far from today, found
  // by the browser's search.
  for (const d of [study[0], study[study.length - 1]]) {
    const row = app.page.locator("#vPlan .day", {
      has: app.page.locator(`.tick[data-date="${d.date}"]`),
    });
    await row.scrollIntoViewIfNeeded();
    assert.ok(await row.isVisible());
    assert.equal(await row.locator(".txt").textContent(), d.text);
  }
  const far = study[study.length - 3];
  assert.ok(
    await app.page.evaluate((greg) => {
      window.scrollTo(0, 0);
      getSelection().removeAllRanges();
      return window.find(greg) && !!getSelection().anchorNode.parentElement.closest(".day");
    }, far.greg),
  );
});

test("a tick far from today, once the calendar is whole, and the editor's preview keep the ticks", async () => {
  const day = whole.sched.days.filter((d) => d.to > d.from)[5];
  const tick = app.page.locator(`#vPlan .tick[data-date="${day.date}"]`);
  await tick.scrollIntoViewIfNeeded();
  await tick.click();
  await app.page.waitForFunction(
    (d) => document.querySelector(`#vPlan .tick[data-date="${d}"]`).dataset.done === "1",
    day.date,
  );
  // The page holds the plan without its ticks; the preview takes them from
  // the stored plan.
  const shown = await app.page.evaluate(async (id) => {
    const { Frame } = await import("/js/frame.js");
    const r = await Frame.call("/api/plan", { id, window: 45 });
    return Frame.call("/api/preview", r.plan);
  }, whole.plan.id);
  const stored = await api(app.page, "/api/preview", { ...whole.plan, done: { [day.date]: true } });
  assert.deepEqual(shown, stored);
});
