// First run, the editor and restarts, against the real program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { URL, api, launches, openHolding, toastText, useApp } from "./kolvane.mjs";

const TODAY = "2025-09-23";
// The page is opened by the first test, which sees every request it makes.
const app = useApp(TODAY, { open: false });

const visible = (sel) => app.page.locator(sel).isVisible();

test("first run: the terms must be accepted once; the empty home shows; nothing leaves the machine", async () => {
  const requests = [];
  app.context.on("request", (r) => requests.push(r.url()));
  app.page = await app.open();

  assert.ok(
    launches(app.home).some((l) => l.startsWith("--app=" + URL)),
    "the window opener ran",
  );
  assert.equal(await app.page.title(), "Kolvane | Orvanta");
  assert.equal(await app.page.getAttribute("html", "dir"), "rtl");
  assert.equal(await app.page.getAttribute("html", "translate"), "no");

  // First-run mode: no way out but accepting.
  assert.ok(await visible("#about"));
  assert.ok(await visible("#firstRun"));
  assert.equal(await visible("#aboutX"), false);
  assert.ok(await app.page.locator("#start1").isDisabled());
  await app.page.keyboard.press("Escape");
  assert.ok(await visible("#about"), "Escape does not close the first-run dialog");
  await app.page.check("#agree");
  assert.ok(await app.page.locator("#start1").isEnabled());
  await app.page.uncheck("#agree");
  assert.ok(await app.page.locator("#start1").isDisabled());
  await app.page.check("#agree");
  // A failed acceptance keeps the dialog, ticked, and shows the reply's text.
  await app.page.route("**/api/accept", (r) =>
    r.fulfill({ status: 400, body: "  לא הצלחנו לשמור\n" }),
  );
  await app.page.click("#start1");
  assert.equal(await toastText(app.page), "לא הצלחנו לשמור");
  assert.ok(await visible("#about"));
  assert.ok(await app.page.isChecked("#agree"));
  await app.page.click("#toastX");
  assert.equal(await visible("#toast"), false);
  await app.page.unroute("**/api/accept");
  await app.page.click("#start1");
  await app.page.locator("#about").waitFor({ state: "hidden" });

  const state = await api(app.page, "/api/state");
  assert.equal(state.accepted, true);
  assert.equal(await app.page.textContent("#vHome .greet"), "היום, " + state.todayHebrew);
  assert.equal(await app.page.textContent("#vHome .empty h2"), "מה לומדים ועד מתי?");
  // The focus went to the greeting by a click: no ring on it.
  assert.deepEqual(
    await app.page.evaluate(() => [
      document.activeElement.className,
      getComputedStyle(document.activeElement).outlineStyle,
    ]),
    ["greet quietfocus", "none"],
  );
  // The home view's boxes, each as wide as the view and in line with it.
  await app.page.locator("#vHome .cycles").waitFor();
  const edges = await app.page.evaluate(() =>
    ["#vHome", "#vHome .cycles", "#vHome .empty", "#vHome .keep"].map((sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.right)];
    }),
  );
  assert.deepEqual(new Set(edges.map(String)).size, 1, JSON.stringify(edges));
  for (const id of ["#vEdit", "#vPlan", "#toast", "#busy", "#confetti", "#ask", "#outDlg"]) {
    assert.equal(await visible(id), false, id + " hidden");
  }
  // The licence line carries the title and the version.
  assert.match(await app.page.textContent("#about .lic"), /^Kolvane גרסה 1\.0\.0/);

  const stored = await app.page.evaluate(async () => ({
    local: localStorage.length,
    session: sessionStorage.length,
    cookie: document.cookie,
    idb: (await indexedDB.databases()).length,
  }));
  assert.deepEqual(stored, { local: 0, session: 0, cookie: "", idb: 0 });
  assert.deepEqual(
    requests.filter((u) => !u.startsWith(URL) && !u.startsWith("data:")),
    [],
  );

  // Normal mode from the "?" button: × and Escape close it.
  await app.page.click("#aboutBtn");
  assert.equal(await visible("#firstRun"), false);
  await app.page.keyboard.press("Escape");
  assert.equal(await visible("#about"), false);
});

test("editor: defaults, adders, automatic names, one preview per burst, validation message, save", async () => {
  const previews = [];
  let inflight = 0;
  app.page.on("request", (r) => {
    if (!r.url().endsWith("/api/preview")) return;
    previews.push(JSON.parse(r.postData()));
    inflight++;
  });
  const finished = (r) => {
    if (r.url().endsWith("/api/preview")) inflight--;
  };
  app.page.on("requestfinished", finished);
  app.page.on("requestfailed", finished);
  // Waits until the pending preview has been sent and answered.
  const settled = async () => {
    await app.page.waitForTimeout(250);
    while (inflight > 0) await app.page.waitForTimeout(20);
    await app.page.waitForTimeout(50);
  };
  const state = await api(app.page, "/api/state");
  await app.page.click("text=＋ תוכנית ראשונה");
  assert.ok(await visible("#vEdit"));
  assert.equal(await app.page.textContent("#vEdit h2"), "תוכנית חדשה");
  await settled();
  assert.equal(await app.page.textContent("#sum"), "התוכניתבחרו קודם מה לומדים.");
  assert.equal(await app.page.getByLabel("מתחילים ב-").inputValue(), TODAY);
  assert.equal(await app.page.getByLabel("או תאריך אחר").inputValue(), state.goals[2].date);
  const ticked = await app.page.$$eval("#vEdit .checks input", (xs) => xs.map((x) => x.checked));
  assert.deepEqual(ticked, [true, true, false, true, false, false, false, false, false, false]);
  assert.ok(await app.page.getByLabel("🇮🇱 ארץ ישראל (יום טוב אחד)").isChecked());

  // A refused range, then dafim 2 to 10 of Berakhot.
  await app.page.getByLabel("מדף").selectOption({ label: "דף י'" });
  await app.page.getByLabel("עד דף").selectOption({ label: "דף ב'" });
  await app.page.click("#vEdit button:has-text('＋ הוספה')");
  assert.equal(await toastText(app.page), "הדף האחרון לפני הראשון");
  assert.ok(await app.page.locator("#toast").evaluate((t) => t.classList.contains("bad")));
  assert.equal(await app.page.locator("#vEdit .chip.item").count(), 0);
  await app.page.getByLabel("מדף").selectOption({ label: "דף ב'" });
  await app.page.getByLabel("עד דף").selectOption({ label: "דף י'" });
  await app.page.click("#vEdit button:has-text('＋ הוספה')");
  assert.equal(await app.page.textContent("#vEdit .chip.item"), "מסכת ברכות ב'–י'×");
  await settled();
  assert.ok(await app.page.locator("#sum button.btn--gold").isVisible());
  assert.deepEqual(previews.at(-1).items, [{ kind: "bavli", name: "ברכות", from: 4, to: 21 }]);
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "מסכת ברכות ב'–י'");

  // Quick choices replace the list and name the plan.
  await app.page.click("#vEdit .quick button:has-text('סדר מועד')");
  assert.equal(await app.page.locator("#vEdit .chip.item").count(), 12);
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "סדר מועד");
  await app.page.click("#vEdit .quick button:has-text('כל הש\"ס')");
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), 'כל הש"ס');
  await app.page.click("#vEdit [role=tab]:has-text('משניות')");
  assert.equal(await app.page.textContent("#vEdit .chips.sub2"), "עדיין לא נבחר כלום");
  await app.page.click("#vEdit .quick button:has-text('סדר טהרות')");
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "משניות סדר טהרות");
  await app.page.click("#vEdit .quick button:has-text('כל המשניות')");
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "כל המשניות");

  // A custom book: typing is one preview 200 ms after the last key; the
  // number is cut to a whole number of at most 100000.
  await app.page.click("#vEdit [role=tab]:has-text('ספר אחר')");
  await settled();
  assert.equal(await app.page.textContent("#sum"), "התוכניתבחרו קודם מה לומדים.");
  const before = previews.length;
  await app.page.getByLabel("שם הספר").pressSequentially("קיצור שולחן ערוך", { delay: 30 });
  await app.page.getByLabel("כמה יש בו").pressSequentially("250000.7", { delay: 30 });
  await settled();
  assert.equal(previews.length, before + 1);
  assert.deepEqual(previews.at(-1).items, [
    { kind: "custom", name: "קיצור שולחן ערוך", from: 1, to: 100000, unitName: "פרקים" },
  ]);
  assert.equal(await app.page.getByLabel("שם התוכנית").inputValue(), "קיצור שולחן ערוך");
  // With a fixed amount a day, the amount's label names the unit as it is
  // typed, and "חלקים" while there is none.
  await app.page.click("#vEdit input[data-key='mode pace']");
  assert.equal(await app.page.textContent("#paceLabel"), "כמה ביום (פרקים)");
  for (const [typed, label] of [
    ["סימנים", "כמה ביום (סימנים)"],
    ["", "כמה ביום (חלקים)"],
  ]) {
    await app.page.getByLabel("של מה").fill(typed);
    assert.equal(await app.page.textContent("#paceLabel"), label);
  }
  await app.page.click("#vEdit input[data-key='mode date']");

  // Back to a Mishnah tractate; a target before the start shows the
  // server's message in place of the save button.
  await app.page.click("#vEdit [role=tab]:has-text('משניות')");
  await app.page.click("#vEdit button:has-text('＋ הוספה')");
  await settled();
  await app.page.getByLabel("או תאריך אחר").fill("2020-01-01");
  await settled();
  assert.ok((await app.page.textContent("#sum .err")).length > 0);
  assert.equal(await app.page.locator("#sum button").count(), 0);
  await app.page.locator("#vEdit .panel .chip").first().click();
  await settled();
  assert.equal(await app.page.getByLabel("או תאריך אחר").inputValue(), state.goals[0].date);
  // "כ" (about) only when the days differ: a chapter every day is exact.
  assert.equal(await app.page.textContent("#sum .fig"), "פרק אחד ביום");

  // Learner and group do not ask for a preview; the save carries them.
  const n = previews.length;
  await app.page.getByLabel("שם הלומד").fill("שרה");
  await app.page.getByLabel(/סיום משותף/).fill("ראובן\n\n  שמעון \n");
  await settled();
  assert.equal(previews.length, n);
  await app.page.click("#sum button:has-text('✓ יצירת התוכנית')");
  await app.page.locator("#vPlan").waitFor();
  assert.equal(await toastText(app.page), "התוכנית נוצרה. בהצלחה! 📖");
  assert.equal(await app.page.textContent("#vPlan h2"), "משניות ברכות");
  assert.equal(await app.page.textContent("#vPlan .phead .who"), "שרה");
  assert.equal(await app.page.locator("#vPlan .acts button:has-text('חלוקה')").count(), 1);
  const saved = (await api(app.page, "/api/plans"))[0];
  const plan = (await api(app.page, "/api/plan", { id: saved.id })).plan;
  assert.deepEqual(plan.group, ["ראובן", "שמעון"]);
  assert.equal(plan.target, state.goals[0].date);
  assert.deepEqual(app.page.errors, []);
});

test("editing an existing plan: its name stays, cancel reopens it, a save updates it", async () => {
  await app.page.click("#vPlan .acts button:has-text('✏️ עריכת התוכנית')");
  assert.equal(await app.page.textContent("#vEdit h2"), "עריכת התוכנית");
  await app.page.locator("#sum button:has-text('ביטול')").waitFor();
  await app.page.click("#vEdit .quick button:has-text('סדר זרעים')");
  assert.equal(
    await app.page.getByLabel("שם התוכנית").inputValue(),
    "משניות ברכות",
    "automatic naming is off",
  );
  await app.page.locator("#sum button:has-text('💾 שמירת השינויים')").waitFor();
  await app.page.click("#sum button:has-text('ביטול')");
  await app.page.locator("#vPlan").waitFor();
  assert.equal(await app.page.textContent("#vPlan .phead h2"), "משניות ברכות");

  await app.page.click("#vPlan .acts button:has-text('✏️ עריכת התוכנית')");
  await app.page.getByLabel("שם התוכנית").fill("");
  await app.page.getByLabel("שם התוכנית").fill("ברכות עם שרה");
  await app.page.locator("#sum button:has-text('💾 שמירת השינויים')").click();
  await app.page.locator("#vPlan").waitFor();
  assert.equal(await toastText(app.page), "התוכנית עודכנה");
  assert.equal(await app.page.textContent("#vPlan .phead h2"), "ברכות עם שרה");
});

test("a restart reopens the plan on screen; after the home view it opens the home view", async () => {
  await app.restart();
  assert.ok(await visible("#vPlan"));
  assert.equal(await visible("#about"), false, "the acceptance outlived the run");
  assert.equal(await app.page.textContent("#vPlan .phead h2"), "ברכות עם שרה");
  // Past the time the home view's outline would stand in, nothing of it is
  // left behind the plan.
  await app.page.waitForTimeout(300);
  assert.equal(await app.page.locator("#vHome > *").count(), 0);
  assert.equal(await app.page.getAttribute("#vHome", "aria-busy"), null);

  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").waitFor();
  assert.equal(await app.page.textContent("#vHome .sechead"), "התוכניות שלי");
  assert.match(await app.page.textContent("#vHome .pcard"), /^ברכות עם שרה/);
  await app.restart();
  assert.ok(await visible("#vHome"));
  assert.equal(await app.page.locator("#vHome .pcard").count(), 1);

  // Enter on a focused card opens its plan.
  await app.page.focus("#vHome .pcard");
  await app.page.keyboard.press("Enter");
  await app.page.locator("#vPlan").waitFor();
  assert.deepEqual(app.page.errors, []);
});

test("layout: in one column (980 px and below) the day card, the actions and the editor's summary come first; reduced motion stops every style animation", async () => {
  // An element's box in page coordinates.
  const box = (sel) =>
    app.page
      .locator(sel)
      .first()
      .evaluate((e) => {
        const r = e.getBoundingClientRect();
        return { top: r.top + scrollY, bottom: r.bottom + scrollY, left: r.left, right: r.right };
      });
  // The order of the document is the order of Tab and of a screen reader.
  const inOrder = (...sels) =>
    app.page.evaluate(
      (list) =>
        list
          .map((s) => document.querySelector(s))
          .every(
            (e, i, all) =>
              i === 0 ||
              !!(all[i - 1].compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING),
          ),
      sels,
    );
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1, `${what}: ${a} and ${b}`);

  const PLAN = [
    "#vPlan .phead",
    "#vPlan .today",
    "#vPlan .acts",
    "#vPlan .glance",
    "#vPlan .pv__cal",
  ];
  assert.ok(
    await inOrder(...PLAN, "#vPlan .tick"),
    "the day card, the actions and progress at a glance before the calendar's ticks",
  );
  for (const width of [1280, 980, 900, 600]) {
    await app.page.setViewportSize({ width, height: 860 });
    const [head, today, acts, glance, cal] = await Promise.all(PLAN.map(box));
    if (width > 980) {
      // Two columns: the day card and the actions on the left of the plan,
      // its progress and its calendar, from the top.
      near(today.top, head.top, "the side column starts beside the head");
      assert.ok(
        today.right < head.left && acts.right < glance.left && acts.right < cal.left,
        "the side column on the left",
      );
      near(glance.top, head.bottom + 16, "progress at a glance right under the head");
      near(cal.top, glance.bottom + 16, "the calendar right under it");
    } else {
      for (const [a, b, what] of [
        [head, today, "head, day card"],
        [today, acts, "day card, actions"],
        [acts, glance, "actions, progress"],
        [glance, cal, "progress, calendar"],
      ]) {
        assert.ok(a.bottom <= b.top, `${what} at ${width} px: one under the other`);
        near(a.left, b.left, `${what} at ${width} px: one column`);
      }
    }
  }
  // A calendar shorter than the side column leaves the head and progress at
  // a glance as they are (a longer side column stands in for more actions).
  await app.page.setViewportSize({ width: 1280, height: 860 });
  await app.page.$eval("#vPlan .cal", (e) => {
    e.hidden = true;
  });
  await app.page.$eval("#vPlan .acts", (e) => {
    e.style.paddingBottom = "600px";
  });
  const [head, glance, acts, cal] = await Promise.all(
    ["#vPlan .phead", "#vPlan .glance", "#vPlan .acts", "#vPlan .pv__cal"].map(box),
  );
  assert.ok(acts.bottom > cal.bottom, "the side column is the longer one");
  near(glance.top, head.bottom + 16, "progress at a glance right under the head");
  near(cal.top, glance.bottom + 16, "the calendar right under it");
  await app.page.$eval("#vPlan .cal", (e) => {
    e.hidden = false;
  });
  await app.page.$eval("#vPlan .acts", (e) => {
    e.style.paddingBottom = "";
  });

  // The editor: the summary and its save button before the four steps.
  await app.page.click("#vPlan .acts button:has-text('✏️ עריכת התוכנית')");
  await app.page.locator("#sum button:has-text('💾 שמירת השינויים')").waitFor();
  assert.ok(
    await inOrder("#vEdit h2", "#sum", "#sum .btn--gold", "#vEdit .step"),
    "heading, summary, steps",
  );
  assert.equal(await app.page.locator("#vEdit .step").count(), 4);
  for (const width of [1280, 980, 900, 600]) {
    await app.page.setViewportSize({ width, height: 860 });
    await app.page.evaluate(() => window.scrollTo(0, 0));
    const [title, sum, firstStep] = await Promise.all(
      ["#vEdit h2", "#sum", "#vEdit .step"].map(box),
    );
    const position = await app.page.$eval("#sum", (e) => getComputedStyle(e).position);
    if (width > 980) {
      assert.equal(position, "sticky");
      assert.ok(
        sum.top < firstStep.top && sum.right < firstStep.left,
        "the summary beside the steps, from the top",
      );
      // It stays in view below the header down to the last step.
      await app.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const save = await app.page.locator("#sum .btn--gold").boundingBox();
      assert.ok(
        save.y >= 90 && save.y + save.height <= 860 - 84,
        `the save button in view: ${save.y}`,
      );
    } else {
      assert.equal(position, "static");
      assert.ok(
        title.bottom <= sum.top && sum.bottom <= firstStep.top,
        `heading, summary, steps at ${width} px: one under the other`,
      );
      near(sum.left, firstStep.left, `one column at ${width} px`);
      // The form's four-cell rows fall to two cells.
      assert.equal(
        (
          await app.page.$eval("#vEdit .row4", (e) => getComputedStyle(e).gridTemplateColumns)
        ).split(" ").length,
        2,
      );
    }
  }
  await app.page.setViewportSize({ width: 1280, height: 860 });

  // The hidden attribute wins over the overlays' own display.
  assert.equal(await app.page.$eval("#busy", (e) => getComputedStyle(e).display), "none");
  assert.equal(await app.page.$eval("#toast", (e) => getComputedStyle(e).display), "none");
  const motion = () =>
    app.page.evaluate(() => ({
      ring: getComputedStyle(document.querySelector("#busy .ring")).animationName,
      btn: getComputedStyle(document.querySelector("#newBtn")).transitionDuration,
    }));
  let m = await motion();
  assert.equal(m.ring, "spin");
  assert.match(m.btn, /^0\.15s/);
  await app.page.emulateMedia({ reducedMotion: "reduce" });
  m = await motion();
  assert.equal(m.ring, "none");
  assert.match(m.btn, /^0s(, 0s)*$/);
  await app.page.emulateMedia({ reducedMotion: null });
});

test("a remembered plan that answers late: the home outline stands in; a view the user asks for meanwhile stays", async () => {
  // Opens the page with /api/plan held back until the returned function is
  // called; resolves once the home view's outline stands in for the plan.
  const openHeld = async () => {
    const release = await openHolding(app, "**/api/plan");
    await app.page.locator("#vHome .skel").first().waitFor();
    assert.equal(await app.page.getAttribute("#vHome", "aria-busy"), "true");
    assert.equal(await visible("#vPlan"), false);
    return release;
  };
  const afterFrame = () =>
    app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

  // The user waits: the remembered plan replaces the outline.
  let release = await openHeld();
  release();
  await app.page.locator("#vPlan .phead").waitFor();
  assert.equal(await visible("#vHome"), false);
  const id = (await api(app.page, "/api/state")).last;
  assert.match(id, /^[0-9a-f]{16}$/);

  // The user goes to the home view meanwhile: the late plan is neither shown
  // nor remembered.
  release = await openHeld();
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").waitFor();
  const late = app.page.waitForResponse("**/api/plan");
  release();
  await late;
  await afterFrame();
  assert.ok(await visible("#vHome"));
  assert.equal(await visible("#vPlan"), false);
  assert.equal(await app.page.getAttribute("#vHome", "aria-busy"), null);
  assert.equal((await api(app.page, "/api/state")).last, "");

  // The same for a new plan opened in the editor, with the plan remembered
  // again first.
  await api(app.page, "/api/remember", { id });
  release = await openHeld();
  await app.page.click("#newBtn");
  await app.page.locator("#vEdit").waitFor();
  const late2 = app.page.waitForResponse("**/api/plan");
  release();
  await late2;
  await afterFrame();
  assert.ok(await visible("#vEdit"));
  assert.equal(await visible("#vPlan"), false);
  assert.equal(
    (await api(app.page, "/api/state")).last,
    id,
    "the editor leaves the remembered plan as it was",
  );
  assert.deepEqual(app.page.errors, []);
});
