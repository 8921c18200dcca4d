// The output dialog against the real program: printing through the print
// page (with printing itself stubbed), saving as PDF, opening the folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { api, launches, openApp, planRecord, startApp, stopApp, toastText } from "./kolvane.mjs";

let home;
let proc;
let context;
let page;
let printed = 0;

before(async () => {
  ({ home, proc, context } = await startApp("2025-01-08"));
  await context.exposeBinding("__printCalled", () => { printed++; });
  await context.addInitScript(() => { window.print = () => { window.__printCalled(); }; });
  page = await openApp(context);
  await api(page, "/api/accept");
  await api(page, "/api/plan/save", planRecord({
    name: "ברכות", learner: "דוד", group: ["ראובן", "שמעון"],
    items: [{ kind: "bavli", name: "ברכות", from: 4, to: 128 }], target: "2025-03-02",
  }));
  await page.reload();
  await page.locator("#vPlan .phead").waitFor();
});

after(() => stopApp({ home, proc, context }));

test("the group action shows with two participants and opens its sheet's dialog", async () => {
  await page.click("#vPlan .acts button:has-text('👥 חלוקה לסיום משותף (2)')");
  assert.equal(await page.textContent("#oT"), "👥 חלוקה לסיום משותף");
  assert.match(await page.textContent("#oP"), /^טבלה עם כל משתתף/);
  await page.click("#outDlg [data-close]");
  assert.equal(await page.locator("#outDlg").isVisible(), false);
});

test("print: the dialog closes and the print page opens in a new window and prints", async () => {
  await page.click("#vPlan .acts button:has-text('🖨️ לוח לימוד להדפסה')");
  assert.equal(await page.textContent("#oT"), "🖨️ לוח לימוד");
  const [popup] = await Promise.all([page.waitForEvent("popup"), page.click("#oPrint")]);
  assert.equal(await page.locator("#outDlg").isVisible(), false);
  assert.match(popup.url(), /\/print\?k=[^&]+&auto=1$/);
  // Both pages carry the emblem as their icon.
  for (const p of [page, popup]) {
    assert.match(await p.$eval("link[rel=icon]", (l) => l.href), /^data:image\/png;base64,/);
  }
  const until = Date.now() + 10000;
  while (printed === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  assert.equal(printed, 1);
  if (!popup.isClosed()) await popup.close();
});

test("PDF: busy while it is made, then a toast that opens the file or the folder", async () => {
  const state = await api(page, "/api/state");
  await page.click("#vPlan .acts button:has-text('🎓 תעודת סיום')");
  assert.equal(await page.textContent("#oT"), "🎓 תעודת סיום");

  await page.click("#oFolder");
  assert.ok(await page.locator("#outDlg").isVisible(), "the folder button keeps the dialog");

  const reply = page.waitForResponse((r) => r.url().endsWith("/api/pdf"), { timeout: 90000 });
  await page.click("#oPdf");
  assert.equal(await page.locator("#outDlg").isVisible(), false);
  assert.ok(await page.locator("#busy").isVisible());
  assert.equal(await page.textContent("#busyText"), "יוצרים PDF…");
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const { name, path } = await res.json();
  assert.equal(await toastText(page), "נשמר: " + name);
  assert.equal(await page.locator("#busy").isVisible(), false);
  assert.equal(readFileSync(path).subarray(0, 5).toString(), "%PDF-");
  assert.deepEqual(await page.locator("#toastBtns button").allTextContents(), ["פתיחה", "פתיחת התיקייה"]);
  // The buttons keep their labels on one line and stay inside the toast, in
  // a wide window and a narrow one.
  for (const width of [1280, 600, 400]) {
    await page.setViewportSize({ width, height: 860 });
    const fit = await page.evaluate(() => {
      const toast = document.querySelector("#toast").getBoundingClientRect();
      return [...document.querySelectorAll("#toastBtns button")].map((b) => {
        const r = b.getBoundingClientRect();
        const line = parseFloat(getComputedStyle(b).lineHeight);
        return b.textContent + ": " + (r.height - 12 < 2 * line) + " " + (r.left >= toast.left && r.right <= toast.right);
      });
    });
    assert.deepEqual(fit, ["פתיחה: true true", "פתיחת התיקייה: true true"], width + " px");
  }
  await page.setViewportSize({ width: 1280, height: 860 });

  await page.click("#toastBtns button:has-text('פתיחה')");
  await page.click("#toastBtns button:has-text('פתיחת התיקייה')");
  const until = Date.now() + 5000;
  const opened = () => launches(home).filter((l) => l.startsWith("open "));
  while (opened().length < 3 && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(opened().sort(), ["open " + state.folder, "open " + state.folder, "open " + path].sort());
  assert.deepEqual(page.errors, []);
});
