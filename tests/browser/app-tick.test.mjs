// A tick in the plan view against the real program: the reply says what
// changed and the page draws it in place. After every tick, untick and
// re-plan the plan view is the same as the plan opened afresh, and the
// keyboard focus stays on the control that ticked.
//
// The plan: Mishnah Berakhot (9 chapters) from Sunday 2025-01-05 to
// 2025-01-19 with Shabbat off, today 2025-01-08; three days have passed
// unticked.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, openPlan, planRecord, useApp, USUAL_OFF } from "./kolvane.mjs";

const app = useApp("2025-01-08", { accept: true, prepare });
let id = "";

async function prepare() {
  const saved = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "ברכות",
      items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
      off: USUAL_OFF,
    }),
  );
  id = saved.plan.id;
  await app.page.reload();
  await app.page.locator("#vPlan .phead").waitFor();
}

// The plan view as markup, without the screen reader's table, which comes
// in idle time.
const view = () =>
  app.page.evaluate(() => {
    const copy = document.querySelector("#vPlan").cloneNode(true);
    for (const e of copy.querySelectorAll(".sr")) e.replaceChildren();
    return copy.innerHTML;
  });

// Runs act, which changes the plan, and waits until the plan view is drawn
// again (its head is new after every change).
async function redrawn(act) {
  await app.page.evaluate(() => (document.querySelector("#vPlan .phead").dataset.old = "1"));
  await act();
  await app.page.waitForFunction(() => !document.querySelector("#vPlan .phead[data-old]"));
}

// What the page shows after a change is what the plan opened afresh shows.
async function sameAsOpenedAfresh(what) {
  const shown = await view();
  await redrawn(() => openPlan(app.page, id));
  assert.equal(shown, await view(), what);
}

// Presses a control with the keyboard; the focus stays on it.
async function press(key, what) {
  const sel = `#vPlan [data-key="${key}"]`;
  await app.page.focus(sel);
  await redrawn(() => app.page.keyboard.press("Space"));
  assert.equal(
    await app.page.evaluate(() => document.activeElement.dataset.key),
    key,
    what + ": the focus stays",
  );
  await sameAsOpenedAfresh(what);
}

test("ticks and unticks draw what changed, as the plan opened afresh shows it", async () => {
  await press("tick 2025-01-06", "a past day ticked");
  assert.equal(await app.page.locator("#vPlan .day.miss").count(), 2);
  await press("today", "today ticked from the day card");
  assert.equal(await app.page.getAttribute('[data-key="today"]', "aria-pressed"), "true");
  await press("tick 2025-01-09", "a day ahead ticked");
  await press("tick 2025-01-06", "a past day unticked");
  await press("today", "today unticked from the day card");
  assert.equal(await app.page.locator("#vPlan .day.miss").count(), 3);
});

test("after a re-plan, and with the days off shown, ticks draw what changed", async () => {
  await redrawn(async () => {
    await app.page.click('#vPlan [data-key="rebase"]');
    await app.page.click("#askYes");
  });
  await sameAsOpenedAfresh("re-planned");
  assert.equal(await app.page.locator('#vPlan [data-key="tick 2025-01-05"]').count(), 0);
  await press("tick 2025-01-12", "a day of the new spread ticked");
  await press("tick 2025-01-08", "today ticked in its row");
  await press("tick 2025-01-12", "a day of the new spread unticked");
  await redrawn(() => app.page.check("#vPlan .showoff input"));
  await press("tick 2025-01-13", "a day ticked among the days off");
  await press("tick 2025-01-08", "today unticked among the days off");
  await redrawn(() => app.page.uncheck("#vPlan .showoff input"));
});
