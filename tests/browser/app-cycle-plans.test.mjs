// Plans that learn with a public cycle, in the plan view against the real
// program: where the learner stands against the Daf Yomi, the catch-up that
// takes the re-plan's place (by pace or by date, with its warning), the same
// plan going on with the Daf Yomi once the learner meets it, and the Amud
// Yomi plan that the longest plan cuts short. Today is 2026-12-15: Arakhin
// 28 of the Daf Yomi.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, openPlan, toastText, useApp } from "./kolvane.mjs";

const app = useApp("2026-12-15", { accept: true });
const SHOTS = process.env.KOLVANE_SHOTS || "";

const text = (sel) => app.page.textContent(sel);
const shot = async (name) => {
  if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/${name}.png` });
};

// The catch-up panel's line, once it says something other than `not`.
async function noteAfter(not) {
  const note = app.page.locator("#vPlan .catchup .note");
  await app.page.waitForFunction(
    ([n]) => {
      const e = document.querySelector("#vPlan .catchup .note");
      return e && e.textContent && e.textContent !== n;
    },
    [not],
  );
  return {
    text: await note.textContent(),
    heavy: (await note.getAttribute("class")).includes("heavy"),
  };
}

test("a Daf Yomi plan ten dafim behind: its standing, and a catch-up in place that goes on with the cycle", async () => {
  // Begun ten days ago at Arakhin 18, nothing ticked.
  const follow = (await api(app.page, "/api/cycles/plan", { kind: "daf" })).plan;
  follow.start = "2026-12-05";
  follow.items[0].from = 36;
  const saved = await api(app.page, "/api/plan/save", follow);
  await openPlan(app.page, saved.plan.id);
  await app.page.locator("#vPlan .phead .cyc").waitFor();
  assert.equal(await text("#vPlan .phead .cyc"), "📅 10 דפים אחרי הדף היומי");
  assert.equal(
    await app.page.locator("#vPlan [data-key='rebase']").count(),
    0,
    "no re-plan for a cycle plan",
  );

  // The catch-up asks first: two dafim a day unless told otherwise, a
  // warning above five, and a date in place of a pace.
  const open = app.page.locator("#vPlan .alert [data-key='catch-up']");
  assert.equal(await open.textContent(), "🏃 משלימים את הדף היומי");
  await open.click();
  assert.equal(await app.page.getByLabel("כמה דפים ביום?").inputValue(), "2");
  let note = await noteAfter("");
  assert.match(note.text, /^עד \S+ בטבת תשפ"ז 2 דפים ביום, ומשם עם הדף היומי$/);
  assert.equal(note.heavy, false);
  await app.page.getByLabel("כמה דפים ביום?").fill("12");
  note = await noteAfter(note.text);
  assert.match(
    note.text,
    /^עד ה' בטבת תשפ"ז 11 דפים ביום, ומשם עם הדף היומי\. זה הרבה: יותר מ-5 דפים ביום/,
  );
  assert.equal(note.heavy, true);
  await shot("catch-up-heavy");
  await app.page.click("#vPlan [data-key='plan catch-up way date']");
  await app.page.getByLabel("עד מתי להשלים?").fill("2026-12-24");
  note = await noteAfter(note.text);
  assert.match(note.text, /^עד \S+ בטבת תשפ"ז 2 דפים ביום, ומשם עם הדף היומי$/);
  await app.page.click("#vPlan [data-key='plan catch-up way pace']");
  await app.page.getByLabel("כמה דפים ביום?").fill("3");
  note = await noteAfter(note.text);

  // Made: five days of three dafim, then the Daf Yomi's own daf every day
  // to the end of the cycle, in the same plan.
  await app.page.click("#vPlan [data-key='catch-up make']");
  assert.equal(await toastText(app.page), "התוכנית משלימה את הדף היומי ✓");
  const reply = await api(app.page, "/api/plan", { id: saved.plan.id });
  assert.deepEqual(reply.plan.cycle.catchUps, [
    { date: "2026-12-15", units: 0, meet: "2026-12-20", learnt: [], kept: [] },
  ]);
  assert.equal((await api(app.page, "/api/plans")).length, 1, "one plan, not two");
  await app.page.locator("#vPlan .today .what", { hasText: "ערכין י\"ח–כ'" }).waitFor();
  const byDate = Object.fromEntries(reply.sched.days.map((d) => [d.date, d]));
  for (const date of ["2026-12-20", "2026-12-22", "2027-02-01", "2027-06-06"]) {
    assert.equal(
      byDate[date].text,
      (await api(app.page, "/api/cycles", { date })).dafYomi.text,
      date,
    );
  }
  assert.equal(reply.sched.end, "2027-06-07");

  // With the five days learnt, the learner is with the Daf Yomi on the
  // meeting day.
  for (const date of ["2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18", "2026-12-19"]) {
    await api(app.page, "/api/plan/check", { id: saved.plan.id, date, done: true });
  }
  await app.restart("2026-12-20");
  await app.page.locator("#vPlan .phead .cyc").waitFor();
  assert.equal(await text("#vPlan .phead .cyc"), "📅 עם הדף היומי");
  assert.equal(
    await text("#vPlan .today .what"),
    (await api(app.page, "/api/cycles", {})).dafYomi.text,
  );
  await shot("cycle-with");
  assert.deepEqual(app.page.errors, []);
});

test("the Amud Yomi from early in its cycle: the longest plan cuts it short, it says so, and offers the plan that goes on", async () => {
  await app.restart("2023-10-16");
  await app.page.click("#newBtn");
  await app.page.click("#vEdit button:has-text('📅 לומדים עם העמוד היומי')");
  const note = app.page.locator("#sum .note");
  await note.waitFor();
  const cut =
    'התוכנית מגיעה עד כ"ב בתשרי תשצ"ו, שתים-עשרה שנים מתחילתה, והעמוד היומי ממשיך עד ב\' באב תשצ"ח.';
  assert.equal(await note.textContent(), cut);
  await app.page.locator("#sum button:has-text('✓ יצירת התוכנית')").click();
  await app.page.locator("#vPlan .phead .cut").waitFor();
  assert.equal(await text("#vPlan .phead .cut"), cut);
  assert.equal(await text("#vPlan .phead .cyc"), "📅 עם העמוד היומי");
  assert.equal(await app.page.locator("#vPlan [data-key='cycle next']").count(), 0);

  // Past its last day, the plan offers the one that goes on from today.
  await app.restart("2035-10-26");
  const next = app.page.locator("#vPlan [data-key='cycle next']");
  await next.waitFor();
  assert.equal(await next.textContent(), "📅 ממשיכים עם העמוד היומי");
  await shot("amud-continues");
  await next.click();
  await app.page.locator("#vEdit").waitFor();
  assert.equal(await app.page.getByLabel("מתחילים ב-").inputValue(), "2035-10-26");
  assert.equal(await app.page.getByLabel("או תאריך אחר").inputValue(), "2038-08-03");
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "עמוד יומי");
  await app.page.locator("#sum button:has-text('✓ יצירת התוכנית')").waitFor();
  assert.equal(await app.page.locator("#sum .note").count(), 0, "this one reaches the cycle's end");
  assert.deepEqual(app.page.errors, []);
});
