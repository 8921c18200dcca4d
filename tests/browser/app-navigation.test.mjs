// Replies that come late, the celebration's certificate, the window's first
// scroll, an editor that keeps its work, header buttons pressed before
// start-up's state, and a program that has gone, against the real program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { URL, api, openHolding, planRecord, sleep, toastText, useApp } from "./kolvane.mjs";

const TODAY = "2025-01-08";
const app = useApp(TODAY, { accept: true, stubPrint: true });

// Mishnah Berakhot (9 chapters) from the given start, one chapter a day, no
// days off.
const berakhot = (name, start, target) =>
  planRecord({
    name,
    start,
    target,
    items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
  });

// Holds every reply of one endpoint back by ms.
async function slow(path, ms) {
  await app.page.route("**" + path, async (r) => {
    await sleep(ms);
    await r.continue().catch(() => {});
  });
}

// Goes home and opens the plan of that name from its card.
async function openPlanCard(name) {
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome").waitFor();
  const exact = new RegExp("^" + name + "$");
  await app.page
    .locator("#vHome .pcard")
    .filter({ has: app.page.locator("h3", { hasText: exact }) })
    .click();
  await app.page.locator("#vPlan .phead h2", { hasText: exact }).waitFor();
  await sleep(200); // past the first scroll to today's row
}

test("a plan reply that comes after the user went elsewhere is neither shown nor remembered", async () => {
  const saved = await api(
    app.page,
    "/api/plan/save",
    berakhot("ברכות", "2025-01-02", "2025-01-20"),
  );
  // The home view forgets the last plan; the editor leaves it as it was.
  const cases = [
    { button: "#homeBtn", view: "#vHome", last: "" },
    { button: "#newBtn", view: "#vEdit", last: saved.plan.id },
  ];
  const remembered = [];
  app.page.on("request", (r) => {
    if (r.url().endsWith("/api/remember")) remembered.push(JSON.parse(r.postData()).id);
  });
  for (const { button, view, last } of cases) {
    await api(app.page, "/api/remember", { id: saved.plan.id });
    await slow("/api/plan", 1500);
    remembered.length = 0;
    const asked = app.page.waitForRequest((r) => r.url().endsWith("/api/plan"));
    await app.page.goto(URL);
    await asked;
    await app.page.click(button);
    await app.page.waitForResponse((r) => r.url().endsWith("/api/plan"));
    await sleep(300);
    await app.page.unroute("**/api/plan");
    assert.ok(await app.page.locator(view).isVisible(), button + ": the user's view stays");
    assert.equal(await app.page.locator("#vPlan").isVisible(), false);
    assert.ok(!remembered.includes(saved.plan.id), button + ": the late plan is not remembered");
    assert.equal((await api(app.page, "/api/state")).last, last);
  }
});

test("a tick whose reply comes after the user left the plan does not bring it back", async () => {
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").click();
  await app.page.locator("#vPlan .phead").waitFor();
  await slow("/api/plan/check", 800);
  await app.page.click('#vPlan .tick[data-date="2025-01-02"]');
  await app.page.click("#homeBtn");
  await app.page.waitForResponse((r) => r.url().endsWith("/api/plan/check"));
  await sleep(300);
  await app.page.unroute("**/api/plan/check");
  assert.ok(await app.page.locator("#vHome").isVisible());
  assert.equal(await app.page.locator("#vPlan").isVisible(), false);
  const stored = await api(app.page, "/api/plan", {
    id: (await api(app.page, "/api/plans"))[0].id,
  });
  assert.equal(stored.plan.done["2025-01-02"], true, "the tick itself was stored");
});

test("the celebration's certificate is the completed plan's, whichever plan is on screen", async () => {
  // Plan A lacks only today's tick; plan B is another plan.
  const a = await api(app.page, "/api/plan/save", berakhot("א", "2025-01-01", "2025-01-08"));
  for (const d of [
    "2025-01-01",
    "2025-01-02",
    "2025-01-03",
    "2025-01-04",
    "2025-01-05",
    "2025-01-06",
    "2025-01-07",
  ]) {
    await api(app.page, "/api/plan/check", { id: a.plan.id, date: d, done: true });
  }
  const b = await api(app.page, "/api/plan/save", berakhot("ב", "2025-01-08", "2025-01-30"));
  await openPlanCard("א");
  await app.page.focus("#vPlan .today button");
  await app.page.keyboard.press("Enter");
  assert.equal(await toastText(app.page), "🎉 מזל טוב! הדרן עלך!");
  // The day card's button went with the last day; the focus is on a control
  // next to it that is in view.
  const near = await app.page.evaluate(() => {
    const e = document.activeElement;
    const r = e.getBoundingClientRect();
    return { key: e.dataset.key, inView: r.top >= 0 && r.bottom <= innerHeight };
  });
  assert.ok(
    ["calendar", "tick 2025-01-08"].includes(near.key) && near.inView,
    JSON.stringify(near),
  );

  await openPlanCard("ב");
  await app.page.click("#toastBtns button:has-text('🎓 תעודת סיום')");
  assert.equal(await app.page.textContent("#oT"), "🎓 תעודת סיום");
  const [request, popup] = await Promise.all([
    app.page.waitForRequest((r) => r.url().endsWith("/api/print")),
    app.page.waitForEvent("popup"),
    app.page.click("#oPrint"),
  ]);
  await popup.close();
  assert.deepEqual(JSON.parse(request.postData()), { id: a.plan.id, kind: "certificate" });
  assert.notEqual(a.plan.id, b.plan.id);
});

test("opening a plan never leaves its heading partly under the sticky header", async () => {
  const cases = [
    { name: "starts today", start: TODAY, learner: "שרה" },
    { name: "today one day in", start: "2025-01-07" },
    { name: "today two days in", start: "2025-01-06" },
    { name: "today a month in", start: "2024-12-01" },
  ];
  for (const c of cases) {
    await api(
      app.page,
      "/api/plan/save",
      planRecord({
        name: c.name,
        learner: c.learner || "",
        start: c.start,
        target: "2025-02-28",
        items: [{ kind: "custom", name: "ספר", from: 1, to: 300, unitName: "סימנים" }],
      }),
    );
  }
  for (const width of [1280, 900]) {
    await app.page.setViewportSize({ width, height: 860 });
    for (const c of cases) {
      await openPlanCard(c.name);
      await app.page.locator("#todayRow").waitFor();
      await sleep(250);
      const at = await app.page.evaluate(() => {
        const cover = document.querySelector(".top").getBoundingClientRect().bottom;
        const head = document.querySelector("#vPlan .phead h2").getBoundingClientRect();
        const row = document.querySelector("#todayRow").getBoundingClientRect();
        return {
          cover,
          top: head.top,
          bottom: head.bottom,
          rowTop: row.top,
          rowBottom: row.bottom,
          height: innerHeight,
        };
      });
      const what = `${c.name} at ${width} px: ${JSON.stringify(at)}`;
      assert.ok(at.top >= at.cover || at.bottom <= 0, what);
      // Today's row is in view, unless bringing it there would take the
      // plan's head out of view: then the window stops with the heading
      // just below the header.
      const rowSeen = at.rowTop >= at.cover && at.rowBottom <= at.height - 84;
      assert.ok(
        rowSeen || (at.top >= at.cover && at.top - at.cover < 40),
        "today's row as near as the head allows: " + what,
      );
    }
  }
  await app.page.setViewportSize({ width: 1280, height: 860 });
});

// The plan on screen before the editor's tests, shown again after them.
let lastShown = "";

// The editor keeps its work: the header's buttons ask before they leave
// changes behind (and not otherwise), "ביטול" of a new plan goes home and
// stores nothing, and an edited plan is asked for too.
test("leaving an editor with changes asks first; a new plan's cancel leaves nothing", async () => {
  const plans = async () => (await api(app.page, "/api/plans")).length;
  const count = await plans();
  lastShown = (await api(app.page, "/api/state")).last;
  const shown = (view) => app.page.locator(view).waitFor({ state: "visible" });
  const asked = () => app.page.locator("#ask").isVisible();
  const addBerakhot = async () => {
    await app.page.click("#vEdit button:has-text('＋ הוספה')");
    await app.page.locator("#vEdit .chip.item").waitFor();
  };

  await app.page.click("#newBtn");
  await shown("#vEdit");
  await app.page.click("#homeBtn");
  await shown("#vHome");
  assert.equal(await asked(), false, "nothing changed, nothing asked");

  await app.page.click("#newBtn");
  await shown("#vEdit");
  await addBerakhot();
  for (const button of ["#homeBtn", "#newBtn"]) {
    await app.page.click(button);
    await shown("#ask");
    assert.equal(await app.page.textContent("#askT"), "לצאת בלי לשמור?");
    await app.page.click("#askNo");
    assert.ok(await app.page.locator("#vEdit").isVisible());
    assert.equal(await app.page.locator("#vEdit .chip.item").count(), 1);
  }
  await app.page.click("#newBtn");
  await app.page.click("#askYes");
  await app.page.waitForFunction(() => !document.querySelector("#vEdit .chip.item"));
  assert.ok(await app.page.locator("#vEdit").isVisible());

  await addBerakhot();
  await app.page.click("#vEdit #sum button[data-key=cancel]");
  await shown("#vHome");
  assert.equal(await asked(), false);
  assert.equal(await plans(), count);

  // A stored plan's edit: a changed name is asked for.
  await openPlanCard("ברכות");
  await app.page.click("#vPlan .acts button[data-key=edit]");
  await app.page.fill("#vEdit input[data-key=name]", "ברכות בעיון");
  await app.page.click("#homeBtn");
  await shown("#ask");
  await app.page.click("#askYes");
  await shown("#vHome");
  assert.equal(await app.page.locator("#vHome h3", { hasText: "ברכות בעיון" }).count(), 0);
  assert.deepEqual(app.page.errors, []);
});

// A header button pressed before start-up's state is in waits for it: the
// editor then opens with its catalogs and dates, in place of start-up's view.
test("the header's buttons wait for start-up's state; the new view takes the focus", async () => {
  const release = await openHolding(app, "**/api/state");
  await app.page.locator("#newBtn").focus();
  await app.page.keyboard.press("Enter");
  await sleep(300);
  assert.equal(await app.page.locator("#vEdit").isVisible(), false);
  release();
  await app.page.locator("#vEdit #sum").waitFor();
  assert.ok((await app.page.locator("#vEdit select option").count()) > 30, "the tractates are in");
  assert.equal(await app.page.getByLabel("מתחילים ב-").inputValue(), TODAY);
  assert.equal(await app.page.locator("#vPlan").isVisible(), false);
  assert.equal(await app.page.locator("#vHome").isVisible(), false);
  // Enter on the header's button brought the focus to the editor's heading.
  assert.equal(await app.page.evaluate(() => document.activeElement.textContent), "תוכנית חדשה");
  assert.deepEqual(app.page.errors, []);
  await api(app.page, "/api/remember", { id: lastShown });
});

test("a program that has gone: the ping says so in Hebrew once and stops; so does every action", async () => {
  const fresh = await app.context.newPage();
  // The page's own timer beats for the ping here (the worker that beats in a
  // window has its own clock, tested in app-alive), so the test's clock
  // drives it.
  await fresh.addInitScript(() => {
    delete window.Worker;
  });
  await fresh.clock.install();
  await fresh.goto(URL);
  await fresh.locator("#vPlan .phead").waitFor();
  const pings = [];
  fresh.on("request", (r) => {
    if (r.url().endsWith("/api/ping")) pings.push(r.url());
  });
  const answered = fresh.waitForEvent("requestfinished", (r) => r.url().endsWith("/api/ping"));
  await fresh.clock.fastForward(10_000);
  await answered;
  assert.equal(pings.length, 1);
  assert.equal(
    await fresh.locator("#toast").isVisible(),
    false,
    "a ping that is answered says nothing",
  );

  await app.stop();
  const gone = "אין חיבור לתוכנה. ייתכן שהיא נסגרה — פתחו אותה מחדש.";
  await fresh.clock.fastForward(10_000);
  assert.equal(await toastText(fresh), gone);
  assert.equal(pings.length, 2);
  await fresh.clock.runFor(60_000);
  assert.equal(pings.length, 2, "the ping is not sent again");
  assert.equal(await fresh.locator("#toast").isVisible(), false);

  await fresh.click("#homeBtn");
  assert.equal(await toastText(fresh), gone);
  assert.ok(await fresh.locator("#vPlan").isVisible());
  await fresh.close();
});
