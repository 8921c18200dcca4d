// The export browser kept warm, against the real program and Debian's
// Chromium: opening the output dialog starts one headless browser on a
// DevTools pipe, which prints export after export; it closes after the
// idle time (cut to a few seconds here), and an export whose browser dies
// under it is printed the one-shot way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { api, launches, planRecord, sleep, toastText, until, useApp } from "./kolvane.mjs";

const IDLE_MS = 10000;
const app = useApp("2025-01-08", {
  accept: true,
  env: { KOLVANE_PDF_IDLE_MS: String(IDLE_MS) },
  prepare,
});

// A plan with two participants, and the largest plan, whose calendar
// takes a while to print.
const { about, ...LARGEST } = JSON.parse(
  readFileSync(
    join(dirname(fileURLToPath(import.meta.url)), "..", "..", "bench", "largest-plan.json"),
    "utf8",
  ),
);
let long;
async function prepare() {
  const plan = (fields) => api(app.page, "/api/plan/save", planRecord(fields));
  await plan({
    name: "ברכות",
    group: ["ראובן", "שמעון"],
    items: [{ kind: "bavli", name: "ברכות", from: 4, to: 128 }],
    target: "2025-03-02",
  });
  long = await plan(LARGEST);
  await app.page.reload();
  await app.page.locator("#vPlan .phead").waitFor();
}

// The export browsers of this test's program now running: the process
// ids of the headless browsers on a pipe with the program's profile
// (their own helper processes left out).
function pipeBrowsers() {
  const profile = "--user-data-dir=" + join(app.home, ".local", "share", "Kolvane", "pdf");
  const found = [];
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    let args;
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    if (
      args.includes("--remote-debugging-pipe") &&
      args.includes(profile) &&
      !args.some((a) => a.startsWith("--type="))
    ) {
      found.push(Number(pid));
    }
  }
  return found;
}

const oneShots = () => launches(app.home).filter((l) => l.includes("--print-to-pdf="));

// Opens the output dialog of the plan view's action, saves as PDF and
// answers the saved file's path once the toast says so.
async function exportPdf(action, whileMade = async () => {}) {
  await app.page.click(`#vPlan .acts button:has-text('${action}')`);
  await app.page.locator("#outDlg").waitFor({ state: "visible" });
  const reply = app.page.waitForResponse((r) => r.url().endsWith("/api/pdf"), { timeout: 90000 });
  await app.page.click("#oPdf");
  await whileMade();
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const { name, path } = await res.json();
  assert.equal(await toastText(app.page), "נשמר: " + name);
  await app.page.click("#toastX");
  assert.equal(readFileSync(path).subarray(0, 5).toString(), "%PDF-");
  return path;
}

test("two exports in a row print in one warm browser, which closes once idle", async () => {
  await exportPdf("תעודת סיום");
  const [browser] = pipeBrowsers();
  assert.ok(browser, "an export browser runs after the first export");
  await exportPdf("חלוקה לסיום משותף");
  assert.deepEqual(pipeBrowsers(), [browser], "the second export used the same browser");
  assert.deepEqual(oneShots(), [], "no one-shot print");
  const warmStarts = launches(app.home).filter((l) => l.includes("--remote-debugging-pipe"));
  assert.equal(warmStarts.length, 1, warmStarts.join("\n"));
  assert.ok(!warmStarts[0].includes("--remote-debugging-port"), "no port is opened");

  const idleFrom = Date.now();
  await until("the export browser to close", () => pipeBrowsers().length === 0, IDLE_MS + 10000);
  assert.ok(Date.now() - idleFrom >= IDLE_MS - 1500, "not closed before its idle time");
  assert.deepEqual(app.page.errors, []);
});

test("an export whose browser is killed mid-way is printed the one-shot way", async () => {
  await app.page.evaluate(
    async (id) => (await import("/js/planview.js")).PlanView.openPlan(id),
    long.plan.id,
  );
  await app.page.waitForFunction(
    (name) => document.querySelector("#vPlan h2")?.textContent === name,
    long.plan.name,
  );
  // The browser is killed a moment after it has started, while it loads
  // or prints the 4,393-day calendar.
  const path = await exportPdf("לוח לימוד להדפסה", async () => {
    await until("the export browser", () => pipeBrowsers().length === 1, 30000);
    await sleep(1000);
    for (const pid of pipeBrowsers()) process.kill(pid, "SIGKILL");
  });
  assert.equal(oneShots().length, 1, launches(app.home).join("\n"));
  assert.ok(readFileSync(path).length > 1000);
  // The next dialog starts a browser anew.
  await exportPdf("תעודת סיום");
  assert.equal(pipeBrowsers().length, 1);
  assert.equal(oneShots().length, 1);
  assert.deepEqual(app.page.errors, []);
});
