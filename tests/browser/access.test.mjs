// Every screen of the page and the three print sheets under axe-core,
// against the real program, and the plan view and the editor in a narrow
// window. The plan view and the home card show progress at a glance (the
// chart, its table, the streaks, the small line) while axe looks.
//
// axe is put into the page by the test only; the page itself loads nothing.
// Set KOLVANE_SHOTS to a folder to keep the screenshots of the narrow-window
// check for a look.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { api, openPlan, planRecord, URL, useApp, USUAL_OFF } from "./kolvane.mjs";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const app = useApp("2025-01-08");
let planId = "";

// axe's findings on the page as it is now, as "rule: element, ..." lines.
// Every rule runs, the experimental ones too (a link's visible text must be
// part of its name). Findings of minor impact are left out.
async function findings(on = app.page) {
  if (!(await on.evaluate(() => "axe" in window))) await on.addScriptTag({ content: AXE });
  return on.evaluate(async () => {
    const rules = axe.getRules(["experimental"]).map((r) => r.ruleId);
    const result = await axe.run(document, {
      resultTypes: ["violations"],
      rules: Object.fromEntries(rules.map((id) => [id, { enabled: true }])),
    });
    return result.violations
      .filter((v) => v.impact !== "minor")
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

// Each test looks at its screens and then asserts that none had findings,
// so that one report names them all.
let found = {};
async function look(screen, on = app.page) {
  const f = await findings(on);
  if (f.length) found[screen] = f;
}
function noFindings() {
  const all = found;
  found = {};
  assert.deepEqual(all, {});
}

test("axe: first run, home, editor, plan view and every dialog", async () => {
  await app.page.locator("#firstRun").waitFor();
  await look("first-run dialog");
  await app.page.check("#agree");
  await app.page.click("#start1");
  await app.page.locator("#about").waitFor({ state: "hidden" });
  await look("home without plans");

  await app.page.click("#newBtn");
  await app.page.locator("#sum p").waitFor();
  await look("editor, new plan");
  await app.page.click("#vEdit [data-key='tab mishnah']");
  await app.page.click("#vEdit [data-key='count mishnayot']");
  await app.page.locator("#vEdit [data-key='count mishnayot']:checked").waitFor();
  await look("editor, the Mishnah by mishnah");
  await app.page.click("#vEdit [data-key='tab rambam']");
  await app.page.locator("#vEdit [data-key='tab rambam'][aria-selected=true]").waitFor();
  await look("editor, the Mishneh Torah");

  // A late plan with days off, a learner and a group of two.
  const reply = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "ברכות",
      learner: "משה",
      group: ["ראובן", "שמעון"],
      items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
      off: USUAL_OFF,
    }),
  );
  planId = reply.plan.id;
  await api(app.page, "/api/plan/check", { id: planId, date: "2025-01-05", done: true });
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard svg.spark").waitFor();
  await look("home with a plan");
  await app.page.click("#vHome .keep button:has-text('גיבוי כל התוכניות')");
  await app.page.locator("#toastBtns button").first().waitFor();
  await look("home, the backup's toast");

  await app.page.click("#vHome .pcard");
  await app.page.locator("#vPlan .phead").waitFor();
  await app.page.check("#vPlan .showoff input");
  await app.page.locator("#vPlan .day.off").first().waitFor();
  assert.equal(await app.page.locator("#vPlan .glance svg[role=img]").count(), 1);
  assert.equal(await app.page.locator("#vPlan .glance .tile").count(), 3);
  await app.page.locator("#vPlan .glance table").waitFor({ state: "attached" });
  assert.equal(await app.page.locator("#vPlan .glance tbody tr").count(), 15);
  await look("plan view, days off shown");
  // In a narrow window the streaks go under the chart, side by side.
  await app.page.setViewportSize({ width: 600, height: 860 });
  await look("plan view at 600 px");
  await app.page.setViewportSize({ width: 1280, height: 860 });
  // axe cannot measure text over a gradient and leaves it out, so look again
  // with every panel painted in the lighter end of its gradient, over the
  // brightest part of the page's glow.
  const solid = await app.page.addStyleTag({
    content: `
    html, body { background: rgb(17, 49, 123) !important; }
    .box { background: rgba(16, 38, 90, .92) !important; }
    .cal h3 { background: #0e2355 !important; }`,
  });
  await look("plan view, days off shown, on solid panels");
  await solid.evaluate((e) => e.remove());

  await app.page.click("#vPlan .alert button");
  await app.page.locator("#ask").waitFor();
  await look("confirmation dialog");
  await app.page.click("#askNo");

  await app.page.click("#vPlan .acts button >> nth=0");
  await app.page.locator("#outDlg").waitFor();
  await look("output dialog");
  await app.page.keyboard.press("Escape");
  await app.page.click("#vPlan .acts button[data-key=ics]");
  await app.page.locator("#oIcs").waitFor();
  await look("calendar file dialog");
  await app.page.fill("#oRemind", "06:45");
  await app.page.locator("#oRemind").focus();
  await look("calendar file dialog, a reminder time typed");
  await app.page.keyboard.press("Escape");

  await app.page.click("#aboutBtn");
  await app.page.locator("#about").waitFor();
  await look("about dialog");
  await app.page.click("#aboutX");

  await app.page.click("#vPlan .acts button:has-text('עריכת')");
  await app.page.locator("#sum .btn").first().waitFor();
  await look("editor, existing plan");
  noFindings();
});

test("axe: the three print sheets", async () => {
  for (const kind of ["calendar", "certificate", "group"]) {
    const { url } = await api(app.page, "/api/print", { id: planId, kind });
    const sheet = await app.context.newPage();
    await sheet.goto(new globalThis.URL(url.replace(/&auto=1$/, ""), URL).href);
    await sheet.locator("#sheet > *").first().waitFor();
    await look(kind + " sheet", sheet);
    await sheet.close();
  }
  noFindings();
});

test("narrow and wide windows: the plan view and the editor fit the window", async () => {
  const shots = process.env.KOLVANE_SHOTS;
  if (shots) mkdirSync(shots, { recursive: true });
  // Nothing runs past the window's sides: no sideways scrolling, and every
  // control and text block of the view lies within the width.
  const fits = (view) =>
    app.page.evaluate((v) => {
      const width = document.documentElement.clientWidth;
      const out = [];
      if (document.documentElement.scrollWidth > width) out.push("page scrolls sideways");
      for (const e of document.querySelectorAll(
        `${v} button, ${v} input, ${v} select, ${v} h2, ${v} h3, ${v} h4, ${v} p, ${v} .day, ${v} figure, ${v} .tile`,
      )) {
        const r = e.getBoundingClientRect();
        if (!r.width) continue;
        if (r.left < -0.5 || r.right > width + 0.5)
          out.push(`${e.tagName} "${e.textContent.slice(0, 30)}" ${r.left}–${r.right}`);
        if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX === "hidden")
          out.push(`${e.tagName} "${e.textContent.slice(0, 30)}" cut`);
      }
      return out;
    }, view);
  for (const width of [900, 1280]) {
    await app.page.setViewportSize({ width, height: 860 });
    await app.page.click("#vHome .pcard, #homeBtn").catch(() => {});
    await openPlan(app.page, planId);
    await app.page.locator("#vPlan .phead").waitFor();
    await app.page.waitForTimeout(150); // the centring scroll
    assert.deepEqual(await fits("#vPlan"), [], `plan view at ${width} px`);
    if (shots) {
      await app.page.evaluate(() => window.scrollTo(0, 0));
      await app.page.screenshot({ path: join(shots, `plan-${width}.png`), fullPage: true });
    }

    await app.page.click("#vPlan .acts button:has-text('עריכת')");
    await app.page.locator("#sum .btn").first().waitFor();
    assert.deepEqual(await fits("#vEdit"), [], `editor at ${width} px`);
    if (shots)
      await app.page.screenshot({ path: join(shots, `editor-${width}.png`), fullPage: true });
  }
});
