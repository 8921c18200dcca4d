// The page keeps the program alive while its window is minimized or hidden,
// against the real program.
//
// Chromium runs the timers of a page hidden for five minutes at most once a
// minute, while the program ends 45 seconds after the last request. Here the
// page's own timers are held to that minute from the start, as a hidden
// window's would be; the ping must keep its 10-second beat regardless.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useApp } from "./kolvane.mjs";

// The test holds the page's timers back before it opens the page.
const app = useApp("2025-01-08", { open: false });

test("the ping keeps its 10 s beat when the page's own timers run once a minute", async () => {
  await app.context.addInitScript(() => {
    for (const name of ["setTimeout", "setInterval"]) {
      const real = window[name];
      window[name] = (fn, ms, ...args) => real.call(window, fn, Math.max(ms || 0, 60000), ...args);
    }
  });
  const pings = [];
  app.context.on("request", (r) => {
    if (r.url().endsWith("/api/ping")) pings.push(Date.now());
  });
  const page = await app.open();
  const opened = Date.now();
  await page.waitForTimeout(25000);
  assert.ok(pings.length >= 2, `${pings.length} pings in 25 s`);
  const gaps = pings.map((t, i) => t - (i ? pings[i - 1] : opened));
  assert.ok(
    gaps.every((g) => g < 12000),
    `gaps between pings: ${gaps} ms`,
  );
  assert.equal(app.program.exitCode, null, "the program still runs");
});
