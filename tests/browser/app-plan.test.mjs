// The plan view against the real program: status, ticks, re-plan, the
// days-off box, the celebration and delete.
//
// The plan: Mishnah Berakhot (9 chapters) from Sunday 2025-01-05 to
// 2025-01-19 with Shabbat off, today 2025-01-08. One chapter a day falls on
// 01-05 … 01-10 and 01-12 … 01-14; three days have passed unticked.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, openPlan, planRecord, toastText, useApp, USUAL_OFF } from "./kolvane.mjs";

const app = useApp("2025-01-08", { accept: true, prepare });
const NAME = "ברכות <b>לעילוי</b> נשמת & <script>x</script>";

// The plan, saved through the API; the page is reloaded onto it.
async function prepare() {
  await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: NAME,
      group: ["לבד"],
      items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
      off: USUAL_OFF,
    }),
  );
  await app.page.reload();
  await app.page.locator("#vPlan .phead").waitFor();
}

const text = (sel) => app.page.locator(sel).first().textContent();
const status = () => text("#vPlan .phead .badge");
const alertText = () => text("#vPlan .alert p");

// Ticks a day through its row and waits for the redrawn row.
async function tick(date) {
  const sel = `#vPlan .tick[data-date="${date}"]`;
  const was = await app.page.getAttribute(sel, "aria-pressed");
  await app.page.locator(sel).dispatchEvent("click");
  await app.page.waitForFunction(
    ([s, w]) => document.querySelector(s)?.getAttribute("aria-pressed") !== w,
    [sel, was],
  );
}

test("a late plan: status, rows, day card; a tick keeps the scroll position", async () => {
  assert.equal(await text("#vPlan .phead h2"), NAME, "server values are shown as text");
  assert.equal(await app.page.locator("#vPlan b:has-text('לעילוי'), #vPlan script").count(), 0);
  assert.equal(await status(), "⏰ מאחרים");
  assert.match(
    await alertText(),
    /^אתם מאחרים ב-3 פרקים\. כדי לסיים בזמן צריך מעכשיו 9 פרקים ב-10 ימי לימוד\.$/,
  );
  assert.equal(await app.page.locator("#vPlan .alert button").textContent(), "↻ פריסה מחדש מהיום");
  assert.equal(await app.page.locator("#vPlan .day").count(), 9, "learning days only");
  assert.equal(await app.page.locator("#vPlan .day.miss").count(), 3);
  assert.equal(await app.page.getAttribute("#todayRow", "class"), "day now");
  assert.equal(await text("#todayRow .end"), "היום");
  assert.equal(await text("#vPlan .today .what"), "ברכות פרק ד'");
  assert.equal(await text("#vPlan .today button"), "✓ למדתי היום");
  assert.equal(
    await app.page.locator("#vPlan .acts button:has-text('חלוקה')").count(),
    0,
    "one participant: no group sheet",
  );
  const month = await app.page.locator("#vPlan .cal h3").allTextContents();
  assert.deepEqual(month, ['טבת תשפ"ה']);

  await app.page.setViewportSize({ width: 1280, height: 420 });
  await app.page.evaluate(() => window.scrollTo(0, 260));
  await tick("2025-01-05");
  assert.equal(await app.page.evaluate(() => window.scrollY), 260);
  await app.page.setViewportSize({ width: 1280, height: 860 });
  const row = app.page.locator("#vPlan .day", {
    has: app.page.locator('.tick[data-date="2025-01-05"]'),
  });
  assert.equal(await row.getAttribute("class"), "day donepast");
  assert.equal(await row.locator(".tick").textContent(), "✓");
  // The tick names its day.
  assert.equal(
    await row.locator(".tick").getAttribute("aria-label"),
    "ביטול סימון ברכות פרק א', יום ראשון, ה' בטבת",
  );
  assert.equal(await status(), "⏰ מאחרים");
});

test("re-plan asks first, then spreads the rest from today", async () => {
  await app.page.click("#vPlan .alert button");
  assert.ok(await app.page.locator("#ask").isVisible());
  assert.equal(await text("#askT"), "פריסה מחדש");
  assert.equal(await text("#askYes"), "לפרוס מחדש");
  assert.equal(await app.page.evaluate(() => document.activeElement.id), "askNo");
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#ask").isVisible(), false);
  assert.equal(await status(), "⏰ מאחרים");

  await app.page.click("#vPlan .alert button");
  // The toast of the tick before (with its undo) is put away first.
  await app.page.evaluate(async () => (await import("/js/frame.js")).Frame.hideToast());
  await app.page.click("#askYes");
  assert.equal(await toastText(app.page), "התוכנית נפרסה מחדש מהיום ✓");
  await app.page.waitForFunction(
    () => document.querySelector("#vPlan .phead .badge").textContent === "✓ לפי התוכנית",
  );
  assert.equal(await alertText(), "אתם בדיוק לפי התוכנית. ככה ממשיכים!");
  assert.equal(await app.page.locator("#vPlan .day.miss").count(), 0);
});

test("a late plan whose end has passed offers a new end date in place of the re-plan", async () => {
  const first = (await api(app.page, "/api/plans"))[0].id;
  const ended = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "שבת",
      items: [{ kind: "mishnah", name: "שבת", from: 1, to: 24 }],
      start: "2024-12-01",
      target: "2024-12-31",
    }),
  );
  await openPlan(app.page, ended.plan.id);
  await app.page.waitForFunction(
    () => document.querySelector("#vPlan .phead h2")?.textContent === "שבת",
  );
  assert.equal(await status(), "⏰ מאחרים");
  assert.equal(await app.page.locator("#vPlan .alert button").count(), 1);
  assert.equal(await text("#vPlan .alert button"), "✏️ קביעת תאריך סיום חדש");
  // The server refuses the re-plan too, and changes nothing.
  const refusal =
    "אין ימי לימוד מהיום ועד תאריך הסיום. כדי לפרוס מחדש, קבעו תאריך סיום חדש בעריכת התוכנית.";
  await assert.rejects(api(app.page, "/api/plan/rebase", { id: ended.plan.id }), (e) =>
    e.message.includes(refusal),
  );
  await app.page.click("#vPlan .alert button");
  await app.page.locator("#vEdit #sum .btn").first().waitFor();
  assert.ok(await app.page.locator("#vEdit").isVisible());
  assert.equal(
    await app.page
      .locator("#vEdit input[type=date]")
      .evaluateAll((fields) => fields.some((f) => f.value === "2024-12-31")),
    true,
    "the editor holds this plan",
  );

  await openPlan(app.page, first);
  await app.page.waitForFunction(
    (name) => document.querySelector("#vPlan .phead h2")?.textContent === name,
    NAME,
  );
  await api(app.page, "/api/plan/delete", { id: ended.plan.id });
});

test("ticking today keeps the plan on time; a day ahead makes it ahead", async () => {
  await app.page.click("#vPlan .today button");
  await app.page.waitForFunction(
    () => document.querySelector("#vPlan .today button").textContent === "✓ למדתי (לחצו לביטול)",
  );
  assert.equal(await status(), "✓ לפי התוכנית");
  await tick("2025-01-09");
  assert.equal(await status(), "⭐ מקדימים");
  assert.match(await alertText(), /^כל הכבוד! אתם מקדימים את התוכנית ב.+\.$/);
});

test("the days-off box shows free days with their reason and no tick, up to the last study day", async () => {
  await app.page.check("#vPlan .showoff input");
  await app.page.waitForFunction(() => document.querySelectorAll("#vPlan .day").length > 9);
  // The days after the last chapter up to the target are not the plan's:
  // the last row is a study day.
  const rows = app.page.locator("#vPlan .day");
  const shown = await rows.count();
  assert.ok(shown < 15, "not every day through the target");
  assert.equal(await rows.last().locator(".tick").count(), 1);
  const shabbat = app.page.locator("#vPlan .day.off", { hasText: "11.1.2025" });
  assert.ok((await shabbat.locator(".txt").textContent()).length > 0);
  assert.equal(await shabbat.locator(".tick").count(), 0);
  // The box stays on across a redraw from a tick.
  await tick("2025-01-09");
  assert.equal(await app.page.locator("#vPlan .day").count(), shown);
  await tick("2025-01-09");
  await app.page.uncheck("#vPlan .showoff input");
  assert.equal(await app.page.locator("#vPlan .day").count(), 9);
});

test("the last tick celebrates; unticking and ticking again celebrates again", async () => {
  for (const d of ["2025-01-10", "2025-01-12", "2025-01-13", "2025-01-14", "2025-01-15"])
    await tick(d);
  assert.equal(await app.page.locator("#confetti").isVisible(), false);
  await tick("2025-01-16");
  assert.ok(await app.page.locator("#confetti").isVisible());
  assert.equal(await toastText(app.page), "🎉 מזל טוב! הדרן עלך!");
  assert.equal(await status(), "🎉 סיימתם!");
  assert.equal(await alertText(), `🎉 מזל טוב! סיימתם את ${NAME}. הדרן עלך!`);
  assert.equal(await text("#vPlan .today .what"), "סיימתם! 🎉");
  assert.equal(await app.page.locator("#vPlan .today button").count(), 0);
  assert.equal(
    await app.page.locator("#vPlan .tick").count(),
    9,
    "done plans keep their tick buttons",
  );
  await app.page.locator("#confetti").waitFor({ state: "hidden", timeout: 8000 });

  // The toast's button leads to the certificate.
  await app.page.click("#toastBtns button:has-text('🎓 תעודת סיום')");
  assert.equal(await app.page.locator("#toast").isVisible(), false);
  assert.equal(await text("#oT"), "🎓 תעודת סיום");
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);

  // Redrawing a done plan does not celebrate; completing it again does.
  await app.page.check("#vPlan .showoff input");
  await app.page.uncheck("#vPlan .showoff input");
  assert.equal(await app.page.locator("#confetti").isVisible(), false);
  await tick("2025-01-16");
  assert.equal(await status(), "⭐ מקדימים");
  assert.equal(await app.page.locator("#confetti").isVisible(), false);
  await tick("2025-01-16");
  assert.ok(await app.page.locator("#confetti").isVisible());
  await app.page.locator("#confetti").waitFor({ state: "hidden", timeout: 8000 });

  // Opening a plan that is already done does not celebrate.
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").click();
  await app.page.locator("#vPlan .phead").waitFor();
  await app.page.waitForTimeout(200);
  assert.equal(await app.page.locator("#confetti").isVisible(), false);
});

test("delete asks first, then returns to the empty home", async () => {
  await app.page.click("#vPlan .acts button:has-text('🗑 מחיקה')");
  assert.equal(await text("#askP"), `"${NAME}" וכל הסימונים שלה יימחקו. קבצים ששמרתם לא יימחקו.`);
  await app.page.click("#askNo");
  assert.ok(await app.page.locator("#vPlan").isVisible());
  await app.page.click("#vPlan .acts button:has-text('🗑 מחיקה')");
  await app.page.click("#askYes");
  // The reply brings the home view and the toast together; the toast of the
  // celebration before may still show until then.
  await app.page.locator("#vHome .empty").waitFor();
  assert.equal(await toastText(app.page), "התוכנית נמחקה");
  assert.deepEqual(await api(app.page, "/api/plans"), []);
  assert.deepEqual(app.page.errors, []);
});

test("a long calendar: the window goes towards today's row at once as far as the head allows, every month filled in soon after", async () => {
  const mishnah = (await api(app.page, "/api/state")).mishnah;
  const saved = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "כל המשניות",
      start: "2024-01-01",
      target: "2025-12-31",
      items: mishnah.map((t) => ({ kind: "mishnah", name: t.name, from: 1, to: t.chapters })),
    }),
  );
  // Every day up to the last study day, with the days off shown.
  const days = saved.sched.days.findLastIndex((d) => d.to > d.from) + 1;
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").click();
  await app.page.locator("#todayRow").waitFor();
  await app.page.check("#vPlan .showoff input");
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").click();
  await app.page.locator("#todayRow").waitFor();
  await app.page.waitForTimeout(300);
  // Today's row is far down: the window goes towards it only as far as the
  // plan's head stays in view, its heading just below the sticky header.
  const at = await app.page.evaluate(() => ({
    cover: document.querySelector(".top").getBoundingClientRect().bottom,
    head: document.querySelector("#vPlan .phead h2").getBoundingClientRect().top,
  }));
  assert.ok(
    at.head >= at.cover && at.head - at.cover < 40,
    `the head stays in view (${JSON.stringify(at)})`,
  );
  await app.page.waitForFunction(
    (n) => document.querySelectorAll("#vPlan .day").length === n,
    days,
    { timeout: 20000 },
  );
  const rows = await app.page.locator("#vPlan .day").count();
  assert.equal(rows, days);
  // A tick far from today, in a month filled later, works like any other.
  await tick("2025-06-01");
  assert.equal(
    await app.page.getAttribute('#vPlan .tick[data-date="2025-06-01"]', "aria-pressed"),
    "true",
  );
  await app.page.uncheck("#vPlan .showoff input");
});
