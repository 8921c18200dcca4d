// Opening a plan shows its head, against the real program: at start-up (the
// remembered plan), after a save and from the home view, at 1280, 900, 600
// and 400 px, the plan's name, its status and the day card are in view below
// the sticky header, today's row is brought as near as that allows, and the
// keyboard focus is on something in view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, planRecord, sleep, useApp } from "./kolvane.mjs";

const TODAY = "2025-01-08";
const app = useApp(TODAY, { accept: true });
const SHOTS = process.env.KOLVANE_SHOTS || "";

const WIDTHS = [1280, 900, 600, 400];

// What is where in the window, once the first scroll is over.
async function layout() {
  await app.page.locator("#vPlan .phead h2").waitFor();
  await sleep(250);
  return app.page.evaluate(() => {
    const box = (sel) => {
      const e = document.querySelector(sel);
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    };
    const focus = document.activeElement;
    const f = focus && focus !== document.body ? focus.getBoundingClientRect() : null;
    return {
      cover: document.querySelector(".top").getBoundingClientRect().bottom,
      height: innerHeight,
      name: box("#vPlan .phead h2"),
      status: box("#vPlan .phead .badge"),
      card: box("#vPlan .today"),
      row: box("#todayRow"),
      scrolled: scrollY,
      focus: f && { top: f.top, bottom: f.bottom, tag: focus.tagName },
    };
  });
}

function assertHeadInView(at, what) {
  const seen = (b) => b && b.top >= at.cover && b.bottom <= at.height;
  assert.ok(seen(at.name), "the name is in view: " + what);
  assert.ok(seen(at.status), "the status is in view: " + what);
  assert.ok(seen(at.card), "the day card is in view: " + what);
  assert.ok(
    at.focus && at.focus.top >= at.cover && at.focus.bottom <= at.height,
    "the focus is in view: " + what,
  );
}

const plan = (name, start) =>
  planRecord({
    name,
    start,
    target: "2025-03-28",
    learner: "שרה",
    items: [{ kind: "custom", name: "ספר", from: 1, to: 300, unitName: "סימנים" }],
  });

test("a new plan, from the home view and at start-up: its head is in view at every width", async () => {
  for (const width of WIDTHS) {
    await app.page.setViewportSize({ width, height: 860 });
    // After a save, from the editor.
    await app.page.click("#newBtn");
    await app.page.click("#vEdit [data-key='tab custom']");
    await app.page.fill("#vEdit [data-key='book']", "ספר " + width);
    await app.page.fill("#vEdit [data-key='count']", "300");
    await app.page.locator("#sum button:has-text('✓ יצירת התוכנית')").click();
    let at = await layout();
    assertHeadInView(at, `new plan at ${width} px: ${JSON.stringify(at)}`);
    if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/head-new-${width}.png` });

    // At start-up, the remembered plan.
    await app.restart();
    await app.page.setViewportSize({ width, height: 860 });
    await app.page.reload();
    at = await layout();
    assertHeadInView(at, `start-up at ${width} px: ${JSON.stringify(at)}`);
    if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/head-start-${width}.png` });
  }
  assert.deepEqual(app.page.errors, []);
});

test("from the home view, today's row comes as near as the head allows", async () => {
  const cases = [
    { name: "starts today", start: TODAY },
    { name: "two days in", start: "2025-01-06" },
    { name: "a month in", start: "2024-12-08" },
  ];
  for (const c of cases) await api(app.page, "/api/plan/save", plan(c.name, c.start));
  for (const width of WIDTHS) {
    await app.page.setViewportSize({ width, height: 860 });
    for (const c of cases) {
      await app.page.click("#homeBtn");
      await app.page
        .locator("#vHome .pcard h3", { hasText: new RegExp("^" + c.name + "$") })
        .click();
      await app.page.locator("#vPlan .phead h2", { hasText: c.name }).waitFor();
      const at = await layout();
      const what = `${c.name} at ${width} px: ${JSON.stringify(at)}`;
      assertHeadInView(at, what);
      // Either today's row is in view, or the window went as far as the
      // head lets it: the name just below the header.
      const rowSeen = at.row.top >= at.cover && at.row.bottom <= at.height;
      assert.ok(
        rowSeen || Math.abs(at.name.top - at.cover) < 40,
        "today's row as near as it may be: " + what,
      );
    }
  }
  await app.page.setViewportSize({ width: 1280, height: 860 });
});
