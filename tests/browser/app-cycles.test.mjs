// The public cycles on the page, against the real program: the home card of
// today's Daf Yomi and Amud Yomi, and the editor's three quick choices.
// Today is 2026-12-15: Arakhin 28 of the Daf Yomi's cycle 14, Sukkah 30b of
// the Amud Yomi.
import { test } from "node:test";
import assert from "node:assert/strict";
import { api, useApp } from "./kolvane.mjs";

const app = useApp("2026-12-15", { accept: true });

async function restartOn(today) {
  await app.restart(today);
  // Start-up shows the plan last on screen or the home view. Only from a
  // plan does the header's button bring the home view: pressed while
  // start-up's home view is on its way, it would draw that view again
  // under a test already using it.
  await app.page
    .locator("#vHome:not([hidden]) .cycles, #vPlan:not([hidden]) .phead")
    .first()
    .waitFor();
  if (await app.page.locator("#vPlan").isVisible()) {
    await app.page.click("#homeBtn");
    await app.page.locator("#vHome .cycles").waitFor();
  }
}

// The label and value lines of the home card or the editor's summary.
const lines = (sel) =>
  app.page.$$eval(sel + " .ln", (ls) =>
    ls.map((l) => [l.children[0].textContent, l.children[1].textContent]),
  );

// Waits for the editor's summary to show a preview of the plan named `name`.
async function summaryOf(name) {
  await app.page.locator("#sum h3", { hasText: name }).waitFor();
  await app.page.locator("#sum button.btn--gold").waitFor();
  return Object.fromEntries(await lines("#sum"));
}

// The Talmud adder's tractate box.
const tractate = () => app.page.locator("#vEdit .row4 select").first();
const items = () =>
  app.page.$$eval("#vEdit .chip.item", (cs) => cs.map((c) => c.firstChild.textContent));

test("the home card shows today's Daf Yomi and Amud Yomi", async () => {
  await app.page.locator("#vHome .cycles .ln").first().waitFor();
  assert.equal(await app.page.textContent("#vHome .cycles h2"), "היום במחזורים");
  assert.deepEqual(await lines("#vHome .cycles"), [
    ["דף יומי", 'ערכין דף כ"ח'],
    ["עמוד יומי", "סוכה ל' ע\"ב"],
  ]);
});

test("learning with the Daf Yomi and with the Amud Yomi", async () => {
  await app.page.click("#newBtn");
  // From the keyboard; the redrawn editor keeps the focus on the choice.
  await app.page.locator("#vEdit button:has-text('📅 לומדים עם הדף היומי')").focus();
  await app.page.keyboard.press("Enter");
  const sum = await summaryOf("דף יומי – מחזור 14");
  assert.equal(
    await app.page.evaluate(() => document.activeElement.textContent),
    "📅 לומדים עם הדף היומי",
  );
  assert.equal(sum["ימי לימוד"], "175");
  assert.equal(sum["מאחרים היום"], undefined);
  const list = await items();
  assert.equal(list[0], 'מסכת ערכין כ"ח–ל"ד');
  assert.equal(list.at(-1), "מסכת נידה");
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "דף יומי – מחזור 14");
  assert.equal(await app.page.getByLabel("מתחילים ב-").inputValue(), "2026-12-15");
  assert.equal(await app.page.getByLabel("או תאריך אחר").inputValue(), "2027-06-07");
  assert.ok(await app.page.getByLabel("להציג בדפים").isChecked());
  assert.deepEqual(
    await app.page.$$eval("#vEdit .checks input", (xs) => xs.filter((x) => x.checked).length),
    0,
  );

  // Saved, it is an ordinary plan whose day is today's Daf Yomi.
  await app.page.click("#sum button:has-text('✓ יצירת התוכנית')");
  await app.page.locator("#vPlan").waitFor();
  const saved = (await api(app.page, "/api/plans"))[0];
  assert.equal(saved.name, "דף יומי – מחזור 14");
  assert.equal(saved.today, 'ערכין דף כ"ח');
  const reply = await api(app.page, "/api/plan", { id: saved.id });
  const days = reply.sched.days;
  assert.equal(days.length, 175);
  assert.equal(days[1].text, 'ערכין דף כ"ט');
  assert.equal(days.at(-1).text, 'נידה ע"ג ע"א');

  await app.page.click("#newBtn");
  await app.page.click("#vEdit button:has-text('📅 לומדים עם העמוד היומי')");
  const amud = await summaryOf("עמוד יומי");
  assert.equal(amud["ימי לימוד"], "4250");
  assert.equal((await items())[0], "מסכת סוכה ל'–נ\"ו");
  assert.ok(await app.page.getByLabel("להציג בעמודים").isChecked());
  assert.deepEqual(app.page.errors, []);
});

test("catching up with the Daf Yomi by a date or at a pace, and a learner who is already there", async () => {
  // The plan of the test before is left unsaved.
  await app.page.click("#newBtn");
  await app.page.click("#askYes");
  const toggle = app.page.locator("#vEdit button:has-text('🏃 משלימים את הדף היומי')");
  assert.equal(await toggle.getAttribute("aria-expanded"), "false");
  await toggle.click();
  assert.equal(await toggle.getAttribute("aria-expanded"), "true");
  assert.equal(await app.page.getByLabel("עד מתי להשלים?").inputValue(), "2027-01-14");

  // Already at today's daf, or ahead of it: no plan.
  await tractate().selectOption({ label: "ערכין" });
  await app.page.getByLabel("מדף").selectOption({ label: "דף ל'" });
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  await app.page.locator("#vEdit .catchup .msg", { hasText: "אתם כבר עם הדף היומי" }).waitFor();
  assert.deepEqual(await items(), []);

  // Eighteen dafim behind, to be with everyone by 2027-01-14, and then on
  // with the Daf Yomi to the end of its cycle.
  await app.page.getByLabel("מדף").selectOption({ label: "דף י'" });
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  const sum = await summaryOf("השלמת הדף היומי");
  assert.equal(
    await app.page.evaluate(() => document.activeElement.textContent),
    "בונים תוכנית השלמה",
  );
  assert.equal(
    await app.page.getByLabel("מדף").inputValue(),
    "10",
    "the adder keeps the learner's place",
  );
  assert.equal(sum["מאחרים היום"], "18 דפים");
  assert.equal(sum["ימי לימוד"], "175");
  assert.equal(sum["סיום מתוכנן"], "ב' בסיוון תשפ\"ז");
  const list = await items();
  assert.deepEqual(list.slice(0, 2), ["מסכת ערכין י'–ל\"ד", "מסכת תמורה"]);
  assert.equal(list.at(-1), "מסכת נידה");
  assert.equal(await app.page.getByLabel("או תאריך אחר").inputValue(), "2027-06-07");
  assert.equal(await app.page.textContent("#sum .fig"), "כ-1.6 דפים ביום עד ההשלמה");
  assert.equal(
    await app.page.textContent("#sum .note"),
    "עד ו' בשבט תשפ\"ז כ-1.6 דפים ביום, ומשם עם הדף היומי",
  );

  // A day off takes the plan off the Daf Yomi, which learns every day: it
  // becomes a plan of its own, and the catch-up's lines go.
  await app.page.locator("#vEdit").getByLabel("שבתות", { exact: true }).check();
  await app.page.locator("#sum .ln", { hasText: "מאחרים היום" }).waitFor({ state: "detached" });
  assert.equal(await app.page.locator("#sum .note").count(), 0);

  // Any other change of what is learnt drops the line too.
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  await app.page.locator("#sum .ln", { hasText: "מאחרים היום" }).waitFor();
  assert.equal((await summaryOf("השלמת הדף היומי"))["מאחרים היום"], "18 דפים");
  assert.equal(
    await app.page.locator("#vEdit").getByLabel("שבתות", { exact: true }).isChecked(),
    false,
  );
  await app.page.click("#vEdit .chip.item >> nth=1 >> button");
  await app.page.locator("#sum .ln", { hasText: "מאחרים היום" }).waitFor({ state: "detached" });

  // At six dafim a day at most (5.5 over four days): a lot; the summary says
  // so, and the plan can still be made.
  await app.page.click("#vEdit [data-key='catch-up way pace']");
  assert.equal(await app.page.getByLabel("כמה דפים ביום?").inputValue(), "2");
  await app.page.getByLabel("כמה דפים ביום?").fill("6");
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  await app.page.locator("#sum .note.heavy").waitFor();
  assert.match(
    await app.page.textContent("#sum .note.heavy"),
    /^עד ח' בטבת תשפ"ז כ-5\.5 דפים ביום, ומשם עם הדף היומי\. זה הרבה: יותר מ-5 דפים ביום/,
  );
  assert.equal(await app.page.textContent("#sum .fig"), "כ-5.5 דפים ביום עד ההשלמה");
  // Two a day learn two of the Daf Yomi's dafim each day, no "about".
  await app.page.getByLabel("כמה דפים ביום?").fill("2");
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  await app.page.waitForFunction(
    () => document.querySelector("#sum .fig")?.textContent === "2 דפים ביום עד ההשלמה",
  );
  await app.page.click("#vEdit [data-key='catch-up way date']");
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  await app.page.locator("#sum .note:not(.heavy)").waitFor();

  // Saved: the day of the target ends with its Daf Yomi, and from the next
  // day on the plan learns the Daf Yomi's own daf, to the end of the cycle.
  await summaryOf("השלמת הדף היומי");
  await app.page.click("#sum button:has-text('✓ יצירת התוכנית')");
  await app.page.locator("#vPlan").waitFor();
  const saved = (await api(app.page, "/api/plans"))[0];
  const reply = await api(app.page, "/api/plan", { id: saved.id });
  assert.equal(reply.sched.end, "2027-06-07");
  assert.equal(reply.plan.cycle.kind, "daf");
  const byDate = Object.fromEntries(reply.sched.days.map((d) => [d.date, d]));
  const cycles = await api(app.page, "/api/cycles", { date: "2027-01-14" });
  assert.ok(byDate["2027-01-14"].text.endsWith(cycles.dafYomi.text.replace(/^.* דף /, "")));
  for (const date of ["2027-01-15", "2027-01-16", "2027-03-01", "2027-06-06"]) {
    assert.equal(
      byDate[date].text,
      (await api(app.page, "/api/cycles", { date })).dafYomi.text,
      date,
    );
  }
  assert.deepEqual(app.page.errors, []);
});

test("early in a cycle, a place from the cycle before is refused", async () => {
  await restartOn("2027-06-20");
  await app.page.locator("#vHome .cycles .ln").first().waitFor();
  assert.deepEqual(await lines("#vHome .cycles"), [
    ["דף יומי", 'ברכות דף י"ד'],
    ["עמוד יומי", "ראש השנה ל' ע\"א"],
  ]);
  await app.page.click("#newBtn");
  await app.page.click("#vEdit button:has-text('🏃 משלימים את הדף היומי')");
  await tractate().selectOption({ label: "נידה" });
  await app.page.getByLabel("מדף").selectOption({ label: "דף ס'" });
  await app.page.click("#vEdit button:has-text('בונים תוכנית השלמה')");
  const message = app.page.locator("#vEdit .catchup .msg");
  await message.filter({ hasText: "מחזור" }).waitFor();
  assert.match(await message.textContent(), /שייך למחזור הקודם של הדף היומי.*\(מחזור 15\)/);
  assert.deepEqual(await items(), []);

  // Days before the Daf Yomi had none: the home card says so, and still
  // offers the choice of cycles.
  await restartOn("1970-01-01");
  await app.page.locator("#vHome .cycles .muted").waitFor();
  assert.deepEqual(await lines("#vHome .cycles"), []);
  assert.equal(
    await app.page.textContent("#vHome .cycles .lines"),
    "אין היום לימוד במחזורים שבחרתם",
  );
  assert.deepEqual(app.page.errors, []);
});

test("the learner chooses the cycles of the home card, and the choice stays", async (t) => {
  await restartOn("2026-12-15");
  const card = "#vHome .cycles";
  await app.page
    .locator(card + " .ln")
    .first()
    .waitFor();
  const choose = app.page.locator(card + " button[data-key='cycles choose']");
  assert.equal(await choose.getAttribute("aria-expanded"), "false");
  // By keyboard: open the choice, leave the Amud Yomi, take three others.
  await choose.focus();
  await app.page.keyboard.press("Enter");
  assert.equal(await choose.getAttribute("aria-expanded"), "true");
  const box = (name) => app.page.getByRole("checkbox", { name, exact: true });
  assert.ok(await box("עמוד יומי").isChecked());
  for (const name of ["עמוד יומי", "משנה יומית", 'רמב"ם – 3 פרקים', "ירושלמי יומי"]) {
    await box(name).focus();
    await app.page.keyboard.press("Space");
  }
  const today = await api(app.page, "/api/cycles", {});
  const want = [
    ["דף יומי", today.dafYomi.text],
    ["משנה יומית", today.mishnaYomit.text],
    ['רמב"ם – 3 פרקים', today.rambam3.text],
    ["ירושלמי יומי", today.yerushalmiYomi.text],
  ];
  assert.deepEqual(await lines(card), want);
  assert.ok(want.every(([, text]) => /[א-ת]/.test(text)));
  if (process.env.KOLVANE_SHOTS) {
    await app.page
      .locator(card)
      .screenshot({ path: process.env.KOLVANE_SHOTS + "/home-cycles.png" });
  }
  // Kept in the settings: after a restart the card shows the same four.
  await app.page.waitForTimeout(300);
  await restartOn("2026-12-15");
  await app.page
    .locator(card + " .ln")
    .first()
    .waitFor();
  assert.deepEqual(await lines(card), want);
  assert.deepEqual((await api(app.page, "/api/cycles", {})).chosen, [
    "dafYomi",
    "mishnaYomit",
    "rambam3",
    "yerushalmiYomi",
  ]);
  assert.deepEqual(app.page.errors, []);
});

test("learning with the Rambam of three chapters a day, and catching up with it", async () => {
  await restartOn("2026-12-15");
  const state = await api(app.page, "/api/state", {});
  const today = (await api(app.page, "/api/cycles", {})).rambam3;
  const openRambam = async () => {
    await app.page.click("#newBtn");
    await app.page.click("#vEdit [role=tab][data-key='tab rambam']");
  };
  await openRambam();
  await app.page.click("#vEdit button:has-text('📅 לומדים עם הרמב\"ם היומי – 3 פרקים')");
  await summaryOf('רמב"ם יומי, שלושה פרקים – מחזור ' + today.cycle);
  await app.page.click("#sum button:has-text('✓ יצירת התוכנית')");
  await app.page.locator("#vPlan").waitFor();
  const follow = (await api(app.page, "/api/plans")).find((p) => p.name.startsWith("רמב"));
  assert.equal(follow.today, today.text);
  const followed = await api(app.page, "/api/plan", { id: follow.id });
  assert.equal(followed.plan.cycle.kind, "rambam3");
  assert.equal(followed.cycle.text, 'עם הרמב"ם היומי');

  // Twelve days behind: the learner's next chapter begins that day's
  // portion; six chapters a day until the meeting, then with the cycle.
  const place = (await api(app.page, "/api/cycles", { date: "2026-12-03" })).rambam3.items[0];
  await openRambam();
  await app.page
    .locator("#vEdit select[data-key=tractate]")
    .selectOption(String(state.rambam.findIndex((row) => row.name === place.name)));
  await app.page.getByLabel("מפרק").selectOption(String(place.from));
  await app.page.click("#vEdit button:has-text('🏃 משלימים את הרמב\"ם היומי – 3 פרקים')");
  const panel = app.page.locator("#vEdit .catchup:visible");
  await panel.locator("[data-key='catch-up way pace']").check();
  assert.equal(await panel.locator("label.f span").last().textContent(), "כמה פרקים ביום?");
  await panel.locator("[data-key='catch-up pace']").fill("6");
  await panel.locator("button:has-text('בונים תוכנית השלמה')").click();
  const sum = await summaryOf('השלמת הרמב"ם היומי');
  assert.equal(sum["מאחרים היום"], "36 פרקים");
  assert.match(await app.page.textContent("#sum .note"), /ביום, ומשם עם הרמב"ם היומי$/);
  assert.deepEqual((await items())[0].startsWith(place.name), true);
  if (process.env.KOLVANE_SHOTS) {
    await app.page.screenshot({ path: process.env.KOLVANE_SHOTS + "/catch-up-rambam3.png" });
  }
  await app.page.click("#sum button:has-text('✓ יצירת התוכנית')");
  await app.page.locator("#vPlan").waitFor();
  const caught = (await api(app.page, "/api/plans")).find((p) => p.name.startsWith("השלמת"));
  const reply = await api(app.page, "/api/plan", { id: caught.id });
  assert.equal(reply.cycle.text, '36 פרקים אחרי הרמב"ם היומי');
  const meet = reply.sched.days.findIndex((d) => d.from === d.to || d.to - d.from <= 3);
  assert.ok(meet > 0, "the catch-up days come first");
  for (const d of reply.sched.days.slice(0, meet)) assert.ok(d.to - d.from <= 6, d.date);
  const met = (await api(app.page, "/api/cycles", { date: reply.sched.days[meet].date })).rambam3;
  assert.equal(reply.sched.days[meet].text, met.text);
  if (process.env.KOLVANE_SHOTS) {
    await app.page.screenshot({ path: process.env.KOLVANE_SHOTS + "/plan-rambam3.png" });
  }
  assert.deepEqual(app.page.errors, []);
});
