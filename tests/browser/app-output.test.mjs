// The output dialog against the real program: printing through the print
// page (with printing itself stubbed), saving as PDF, opening the folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { api, launches, planRecord, toastText, until, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-08", { accept: true, stubPrint: true, prepare });

// A plan with a learner and two participants; the page is reloaded onto it.
async function prepare() {
  await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "ברכות",
      learner: "דוד",
      group: ["ראובן", "שמעון"],
      items: [{ kind: "bavli", name: "ברכות", from: 4, to: 128 }],
      target: "2025-03-02",
    }),
  );
  await app.page.reload();
  await app.page.locator("#vPlan .phead").waitFor();
}

test("the group action shows with two participants and opens its sheet's dialog", async () => {
  await app.page.click("#vPlan .acts button:has-text('👥 חלוקה לסיום משותף (2)')");
  assert.equal(await app.page.textContent("#oT"), "👥 חלוקה לסיום משותף");
  assert.match(await app.page.textContent("#oP"), /^טבלה עם כל משתתף/);
  await app.page.click("#outDlg [data-close]");
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
});

test("print: the dialog closes and the print page opens in a new window and prints", async () => {
  await app.page.click("#vPlan .acts button:has-text('🖨️ לוח לימוד להדפסה')");
  assert.equal(await app.page.textContent("#oT"), "🖨️ לוח לימוד");
  const [popup] = await Promise.all([app.page.waitForEvent("popup"), app.page.click("#oPrint")]);
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  assert.match(popup.url(), /\/print\?k=[^&]+&auto=1$/);
  // Both pages carry the emblem as their icon.
  for (const p of [app.page, popup]) {
    assert.match(await p.$eval("link[rel=icon]", (l) => l.href), /^data:image\/png;base64,/);
  }
  await until("the print", () => app.printed > 0, 10000);
  assert.equal(app.printed, 1);
  if (!popup.isClosed()) await popup.close();
});

test("print windows: a portrait sheet's, and the wider one of the landscape certificate", async () => {
  for (const [action, size] of [
    ["🖨️ לוח לימוד להדפסה", [900, 900]],
    ["🎓 תעודת סיום", [1180, 860]],
  ]) {
    await app.page.click(`#vPlan .acts button:has-text('${action}')`);
    const [popup] = await Promise.all([app.page.waitForEvent("popup"), app.page.click("#oPrint")]);
    await popup.waitForLoadState();
    assert.deepEqual(await popup.evaluate(() => [innerWidth, innerHeight]), size, action);
    if (!popup.isClosed()) await popup.close();
  }
});

test("PDF: busy while it is made, then a toast that opens the file or the folder", async () => {
  const state = await api(app.page, "/api/state");
  await app.page.click("#vPlan .acts button:has-text('🎓 תעודת סיום')");
  assert.equal(await app.page.textContent("#oT"), "🎓 תעודת סיום");

  await app.page.click("#oFolder");
  assert.ok(await app.page.locator("#outDlg").isVisible(), "the folder button keeps the dialog");

  const reply = app.page.waitForResponse((r) => r.url().endsWith("/api/pdf"), { timeout: 90000 });
  await app.page.click("#oPdf");
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  assert.ok(await app.page.locator("#busy").isVisible());
  assert.equal(await app.page.textContent("#busyText"), "יוצרים PDF…");
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const { name, path } = await res.json();
  assert.equal(await toastText(app.page), "נשמר: " + name);
  assert.equal(await app.page.locator("#busy").isVisible(), false);
  assert.equal(readFileSync(path).subarray(0, 5).toString(), "%PDF-");
  assert.deepEqual(await app.page.locator("#toastBtns button").allTextContents(), [
    "פתיחה",
    "פתיחת התיקייה",
  ]);
  // The buttons keep their labels on one line and stay inside the toast, in
  // a wide window and a narrow one.
  for (const width of [1280, 600, 400]) {
    await app.page.setViewportSize({ width, height: 860 });
    const fit = await app.page.evaluate(() => {
      const toast = document.querySelector("#toast").getBoundingClientRect();
      return [...document.querySelectorAll("#toastBtns button")].map((b) => {
        const r = b.getBoundingClientRect();
        const line = parseFloat(getComputedStyle(b).lineHeight);
        return (
          b.textContent +
          ": " +
          (r.height - 12 < 2 * line) +
          " " +
          (r.left >= toast.left && r.right <= toast.right)
        );
      });
    });
    assert.deepEqual(fit, ["פתיחה: true true", "פתיחת התיקייה: true true"], width + " px");
  }
  await app.page.setViewportSize({ width: 1280, height: 860 });

  await app.page.click("#toastBtns button:has-text('פתיחה')");
  await app.page.click("#toastBtns button:has-text('פתיחת התיקייה')");
  const opened = () => launches(app.home).filter((l) => l.startsWith("open "));
  await until("three files and folders to be opened", () => opened().length >= 3, 5000);
  assert.deepEqual(
    opened().sort(),
    ["open " + state.folder, "open " + state.folder, "open " + path].sort(),
  );
  assert.deepEqual(app.page.errors, []);
});
