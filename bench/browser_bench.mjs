// The program as a person meets it: the real page in Debian's headless
// Chromium through playwright-core (the browser's own requests and
// headers), the real program on port 47828, and the longest plan there is
// (bench/largest-plan.json): the whole Talmud by amud, by date over 4,393
// days, with Shabbat, festivals, Chol HaMoed and Tisha B'Av off and a year
// ticked off.
// Prints medians of several runs:
//   - opening the remembered plan: from navigation to the first drawn view
//     and to today's row drawn, against the floor of the smallest page the
//     program serves;
//   - a tick of today's row: from the click to the row's new state drawn,
//     against the floor of a row flipped after the ping's round trip;
//   - the plan view alone, with the days-off box on: from the plan reply in
//     hand to the next painted frame when the plan is opened (every month
//     built anew) and when the same reply is drawn again (months reused),
//     and a tick through the API: the server's round trip and its reply to
//     drawn;
//   - PDF export through the output dialog (click to the "saved" toast) of
//     the certificate, the group sheet, a one-year calendar and the
//     4,393-day calendar, each as a ratio to a bare headless print of a
//     one-line Hebrew page by the same browser binary, timed in the same run
//     in turn with that sheet's exports (median over median); and that
//     bare floor beside the same print with the switch the export adds;
//   - the export browser: those exports print in it, warm since the
//     dialog first opened; the first PDF after opening the dialog with no
//     export browser running (dialog opened to the "saved" toast) against
//     the floor; and the memory (PSS) of the program with its export
//     browser while it is warm, and before and after it closes.
// The program binds 127.0.0.1:47828, so run it where that port is free, for
// example in a private network namespace:
//   unshare -n bash -c 'ip link set lo up; node bench/browser_bench.mjs'
// KOLVANE_BIN names the program (else build/kolvane, which scripts/bench
// builds, or build-check/kolvane), RUNS the number of runs (default 7),
// PDF_DIR a folder to keep the last PDF of each sheet in.
import { spawn } from "node:child_process";
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  CHROMIUM,
  URL,
  api,
  launchBrowser,
  makeHome,
  planRecord,
  removeHome,
  startProgram,
  stopProgram,
} from "../tests/browser/kolvane.mjs";

const RUNS = Number(process.env.RUNS || 7);
// A switch the PDF export gives its browser, set against the bare floor.
const EXPORT_SWITCH =
  "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup";
const PDF_DIR = process.env.PDF_DIR || "";
const TODAY = "2026-01-05";
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => x.toFixed(0) + " ms";
const list = (xs) => xs.map((x) => x.toFixed(0)).join(" ");

// The largest plan, as the C++ benchmarks and the tests have it too.
const { about, ...LARGEST } = JSON.parse(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), "largest-plan.json"), "utf8"),
);

// Ticks every study day before today in the plan's file, as a year of use
// would have left it.
function tickThePast(home, reply) {
  const file = join(home, ".local", "share", "Kolvane", "plans", reply.plan.id + ".json");
  const plan = JSON.parse(readFileSync(file, "utf8"));
  plan.done = {};
  for (const d of reply.sched.days) if (d.to > d.from && d.date < TODAY) plan.done[d.date] = true;
  writeFileSync(file, JSON.stringify(plan, null, 2));
}

// Watches the page from its first moment: when a view first has content,
// and when today's row is first there, each taken after the frame that
// drew it.
function watchStartUp() {
  const seen = {};
  window.__startUp = seen;
  const afterFrame = (key) =>
    setTimeout(() => {
      seen[key] = performance.now();
    }, 0);
  const look = () => {
    if (!seen.view && !seen.viewAt) {
      for (const id of ["vHome", "vPlan", "vEdit"]) {
        const v = document.getElementById(id);
        if (v && !v.hidden && v.childElementCount > 0) {
          seen.viewAt = id;
          afterFrame("view");
          break;
        }
      }
    }
    if (!seen.todayRowAt && document.getElementById("todayRow")) {
      seen.todayRowAt = true;
      afterFrame("todayRow");
    }
    if (!seen.todayRowAt) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// The floor of an opening: navigation to the first frame with content of
// the least page the program serves (its smallest script module, shown as
// text), timed as the opening is.
async function openFloor(context) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    const look = () => {
      if (document.body && document.body.childElementCount > 0) {
        setTimeout(() => (window.__floor = performance.now()), 0);
      } else {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
  });
  await page.goto(URL + "js/keep.js");
  await page.waitForFunction(() => window.__floor);
  const t = await page.evaluate(() => window.__floor);
  await page.close();
  return t;
}

async function measureOpening(context) {
  const view = [];
  const todayRow = [];
  const afterLoad = [];
  const floor = [];
  for (let i = 0; i < RUNS; i++) {
    floor.push(await openFloor(context));
    const page = await context.newPage();
    await page.addInitScript(watchStartUp);
    await page.goto(URL);
    await page.waitForFunction(() => window.__startUp.todayRow && window.__startUp.view, null, {
      timeout: 60000,
    });
    const t = await page.evaluate(() => ({
      ...window.__startUp,
      loaded: performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd,
    }));
    view.push(t.view);
    todayRow.push(t.todayRow);
    afterLoad.push(t.view - t.loaded);
    await page.close();
  }
  return { view, todayRow, afterLoad, floor };
}

// The floor of a tick: a page of the program's own origin with one row and
// a button, whose click awaits the ping's reply from the program (a few
// bytes) and flips the row's class; timed as a tick is, from the click
// event to the frame that drew it.
async function tickFloorPage(context) {
  const page = await context.newPage();
  await page.goto(URL);
  // The page is left to settle (the plan it opens, all its days) first.
  await page.locator("#todayRow").waitFor();
  await new Promise((r) => setTimeout(r, 3000));
  await page.evaluate(async () => {
    const { Frame } = await import("/js/frame.js");
    const row = document.createElement("div");
    row.className = "day";
    row.textContent = "שורה";
    const button = document.createElement("button");
    button.id = "floor";
    button.textContent = "✓";
    document.body.replaceChildren(row, button);
    button.addEventListener("click", async (e) => {
      const at = e.timeStamp;
      await Frame.call("/api/ping");
      row.classList.toggle("done");
      requestAnimationFrame(() => setTimeout(() => window.__floorDone(performance.now() - at), 0));
    });
  });
  // A page behind another draws its frames once a second: the page
  // measured comes to the front first.
  return async () => {
    await page.bringToFront();
    await page.evaluate(() => {
      window.__floorTick = new Promise((resolve) => (window.__floorDone = resolve));
    });
    await page.click("#floor");
    return page.evaluate(() => window.__floorTick);
  };
}

// Ticks and unticks today's row by clicks; each sample runs from the click
// event to the frame that drew the row's new state. With `floor`, a floor
// sample is taken after each tick.
async function measureTicks(page, floor) {
  const floors = [];
  await page.evaluate(() => {
    document.addEventListener(
      "click",
      (e) => {
        if (e.target.closest && e.target.closest(".tick")) window.__clickAt = e.timeStamp;
      },
      true,
    );
  });
  const samples = [];
  for (let i = 0; i < 2 * RUNS; i++) {
    const want =
      (await page.getAttribute("#todayRow .tick", "aria-pressed")) === "true" ? "false" : "true";
    await page.evaluate((w) => {
      window.__tick = new Promise((resolve) => {
        const look = () => {
          const b = document.querySelector("#todayRow .tick");
          if (b && b.getAttribute("aria-pressed") === w) {
            setTimeout(() => resolve(performance.now() - window.__clickAt), 0);
          } else {
            requestAnimationFrame(look);
          }
        };
        requestAnimationFrame(look);
      });
    }, want);
    await page.bringToFront();
    await page.click("#todayRow .tick");
    samples.push(await page.evaluate(() => window.__tick));
    if (floor) floors.push(await floor());
  }
  return { samples, floors };
}

// The least any export through the browser costs: the same binary prints a
// page of one Hebrew line, headless, with a profile kept between runs. The
// floor the ratios are taken against is this bare print; with `extra`, the
// same print with more of the browser's switches.
function makeFloor(dir, extra = []) {
  const html = join(dir, "line.html");
  writeFileSync(
    html,
    '<!doctype html><html lang="he" dir="rtl"><meta charset="utf-8"><title>שורה</title><body><p>לוח לימוד</p></body></html>',
  );
  const profile = join(dir, "floor-profile");
  mkdirSync(profile, { recursive: true });
  return async () => {
    const out = join(dir, "floor.pdf");
    const args = [
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      ...extra,
      "--user-data-dir=" + profile,
      "--print-to-pdf=" + out,
    ];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    args.push("file://" + html);
    const t0 = performance.now();
    await new Promise((resolve, reject) => {
      const p = spawn(CHROMIUM, args, { stdio: "ignore" });
      p.once("error", reject);
      p.once("exit", resolve);
    });
    return { ms: performance.now() - t0, file: out };
  };
}

// One export as the user makes it: the action button, then "save as PDF"
// in the output dialog; timed in the page from the click event to the frame
// that drew the "saved" toast.
async function exportOnce(page, action) {
  // A tab behind another has its frames and timers held back to one a
  // second: the page measured is the one in front.
  await page.bringToFront();
  await page.click(`#vPlan .acts button:has-text("${action}")`);
  await page.locator("#outDlg").waitFor({ state: "visible" });
  await page.evaluate(() => {
    window.__saved = new Promise((resolve) => {
      let clickAt = 0;
      document.getElementById("oPdf").addEventListener(
        "click",
        (e) => {
          clickAt = e.timeStamp;
        },
        { capture: true, once: true },
      );
      const look = () => {
        const toast = document.getElementById("toast");
        if (
          clickAt &&
          !toast.hidden &&
          document.getElementById("toastText").textContent.startsWith("נשמר")
        ) {
          setTimeout(() => resolve(performance.now() - clickAt), 0);
        } else {
          requestAnimationFrame(look);
        }
      };
      requestAnimationFrame(look);
    });
  });
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/pdf"), { timeout: 120000 });
  await page.click("#oPdf");
  const t = await page.evaluate(() => window.__saved);
  const file = (await (await reply).json()).path;
  await page.click("#toastX");
  return { ms: t, file };
}

// The plan view of the plan `id` with the days-off box on, timed in the
// page from the plan reply in hand to the next painted frame: opening it
// with every month built anew, drawing the same reply again, and a tick
// through the API (the server's round trip, then its reply to drawn).
// Leaves today's row ticked or not as the number of runs falls.
async function measurePlanView(page, id) {
  await page.bringToFront();
  return page.evaluate(
    async ([id, runs]) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const { Frame } = await import("/js/frame.js");
      const { PlanView } = await import("/js/planview.js");
      const r = await Frame.call("/api/plan", { id });
      PlanView.showPlan(r);
      document.querySelector("#vPlan .showoff input").click(); // the days-off box on
      // Drawing a calendar of no days in between empties the month cache, so
      // that every month is built anew, as on a first opening.
      const empty = { ...r, sched: { ...r.sched, days: [] } };
      const open = [];
      const redraw = [];
      const tickRound = [];
      for (let i = 0; i < runs; i++) {
        PlanView.showPlan(empty);
        Frame.showView("vHome");
        await frame();
        let t0 = performance.now();
        PlanView.showPlan(r);
        await frame();
        open.push(performance.now() - t0);

        t0 = performance.now();
        PlanView.showPlan(r);
        await frame();
        redraw.push(performance.now() - t0);
      }
      const day = r.sched.days.find((d) => d.today);
      let done = day.done;
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        done = !done;
        const tick = await Frame.call("/api/plan/check", { id, date: day.date, done });
        const t1 = performance.now();
        PlanView.showTick(tick);
        await frame();
        tickRound.push([t1 - t0, performance.now() - t1]);
      }
      // The months off screen are filled in idle time; wait for all of them.
      const months = () => [...document.querySelectorAll("#vPlan .mon")];
      while (months().some((g) => !g.filled)) await new Promise((res) => setTimeout(res, 50));
      return { rows: document.querySelectorAll("#vPlan .day").length, open, redraw, tickRound };
    },
    [id, RUNS],
  );
}

// For the first export after opening the dialog, the export browser closes
// this long after its last export, so that each run starts without one.
const FIRST_IDLE_MS = 3000;

// The process ids under pid, from /proc.
function descendants(pid) {
  const parents = new Map();
  for (const p of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      parents.set(Number(p), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const found = [];
  for (let i = -1, at = pid; i < found.length; at = found[++i]) {
    for (const [child, parent] of parents) if (parent === at) found.push(child);
  }
  return found;
}

const isExportBrowser = (pid) => {
  try {
    const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    return args.includes("--remote-debugging-pipe");
  } catch {
    return false;
  }
};

// The program's memory with every process it started (its export
// browser), as proportional set size, so that shared pages count once.
function memoryMb(pid) {
  let kb = 0;
  for (const p of [pid, ...descendants(pid)]) {
    try {
      kb += Number(readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);
    } catch {}
  }
  return kb / 1024;
}

// The first export after the dialog opens with no export browser running:
// timed in the page from the click that opens the dialog to the frame
// that drew the "saved" toast.
async function firstExport(page, action) {
  await page.bringToFront();
  await page.evaluate(() => {
    window.__saved = new Promise((resolve) => {
      let openAt = 0;
      document.addEventListener(
        "click",
        (e) => {
          openAt = e.timeStamp;
        },
        { capture: true, once: true },
      );
      const look = () => {
        const toast = document.getElementById("toast");
        if (
          openAt &&
          !toast.hidden &&
          document.getElementById("toastText").textContent.startsWith("נשמר")
        ) {
          setTimeout(() => resolve(performance.now() - openAt), 0);
        } else {
          requestAnimationFrame(look);
        }
      };
      requestAnimationFrame(look);
    });
  });
  await page.click(`#vPlan .acts button:has-text("${action}")`);
  await page.locator("#outDlg").waitFor({ state: "visible" });
  await page.click("#oPdf");
  const t = await page.evaluate(() => window.__saved);
  await page.click("#toastX");
  return t;
}

function pdfPages(file) {
  return new Promise((resolve) => {
    const p = spawn("pdfinfo", [file], { stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    p.stdout.on("data", (d) => {
      out += d;
    });
    p.once("error", () => resolve("?"));
    p.once("exit", () => resolve((out.match(/^Pages:\s+(\d+)/m) || [])[1] || "?"));
  });
}

const home = makeHome();
const scratch = mkdtempSync(join(tmpdir(), "kolvane-bench-"));
let proc = await startProgram(home, TODAY);
const context = await launchBrowser();
try {
  console.log(
    `browser benchmark: ${RUNS} runs each, today ${TODAY}, load average ${loadavg()
      .map((x) => x.toFixed(2))
      .join(" ")}`,
  );
  const first = await context.newPage();
  await first.goto(URL);
  await api(first, "/api/accept");
  const state = await api(first, "/api/state");
  const bavli = (rows) =>
    rows.map((t) => ({ kind: "bavli", name: t.name, from: t.first, to: t.end }));
  const largest = await api(first, "/api/plan/save", planRecord(LARGEST));
  const year = await api(
    first,
    "/api/plan/save",
    planRecord({
      name: "סדר מועד בשנה",
      learner: LARGEST.learner,
      start: "2025-06-01",
      mode: "date",
      target: "2026-05-31",
      showDaf: true,
      items: bavli(state.bavli.slice(1, 5)),
      off: LARGEST.off,
      group: LARGEST.group,
    }),
  );
  tickThePast(home, largest);
  tickThePast(home, year);
  await api(first, "/api/remember", { id: largest.plan.id });
  await first.close();
  console.log(
    `largest plan: ${largest.sched.days.length} days, ${largest.sched.learning} study days; one-year plan: ${year.sched.days.length} days`,
  );

  // Opening the remembered plan.
  const open = await measureOpening(context);
  console.log(
    `open, navigation to first view drawn: median ${ms(median(open.view))}  (${list(open.view)})`,
  );
  console.log(
    `open, first view drawn after DOMContentLoaded: median ${ms(median(open.afterLoad))}  (${list(open.afterLoad)})`,
  );
  console.log(
    `open, navigation to today's row drawn: median ${ms(median(open.todayRow))}  (${list(open.todayRow)})`,
  );
  console.log(
    `open floor (the smallest page the program serves, navigation to first frame): median ${ms(median(open.floor))}  (${list(open.floor)})`,
  );
  console.log(
    `open, today's row ÷ floor: ${(median(open.todayRow) / median(open.floor)).toFixed(2)}x`,
  );

  // Ticks on the page a person has open, each beside a floor sample.
  const page = await context.newPage();
  await page.goto(URL);
  await page.locator("#todayRow").waitFor();
  const floorPage = await tickFloorPage(context);
  const { samples: ticks, floors: tickFloors } = await measureTicks(page, floorPage);
  console.log(`tick, click to row drawn: median ${ms(median(ticks))}  (${list(ticks)})`);
  console.log(
    `tick floor (a row's class flipped after the ping's reply): median ${ms(median(tickFloors))}  (${list(tickFloors)})`,
  );
  console.log(`tick ÷ floor: ${(median(ticks) / median(tickFloors)).toFixed(2)}x`);

  // PDF export against the floor.
  const floor = makeFloor(scratch);
  await floor(); // the floor's profile is made once, as the program's is
  const sheets = [
    { name: "certificate", plan: largest.plan.id, action: "תעודת סיום" },
    { name: "group", plan: largest.plan.id, action: "חלוקה לסיום משותף" },
    { name: "calendar-1y", plan: year.plan.id, action: "לוח לימוד להדפסה" },
    { name: "calendar-4393", plan: largest.plan.id, action: "לוח לימוד להדפסה" },
  ];
  const floors = [];
  let shownPlan = largest.plan.id;
  await exportOnce(page, sheets[0].action); // the program's PDF profile, made once
  if (PDF_DIR) mkdirSync(PDF_DIR, { recursive: true });
  const results = [];
  for (const sheet of sheets) {
    if (sheet.plan !== shownPlan) {
      await page.evaluate(
        async (id) => (await import("/js/planview.js")).PlanView.openPlan(id),
        sheet.plan,
      );
      await page.waitForFunction(
        (name) => document.querySelector("#vPlan h2")?.textContent === name,
        sheet.plan === year.plan.id ? year.plan.name : largest.plan.name,
      );
      shownPlan = sheet.plan;
    }
    const times = [];
    const sheetFloors = [];
    let file = "";
    for (let i = 0; i < RUNS; i++) {
      const f = await floor();
      sheetFloors.push(f.ms);
      const e = await exportOnce(page, sheet.action);
      times.push(e.ms);
      file = e.file;
    }
    floors.push(...sheetFloors);
    results.push({ sheet, times, floors: sheetFloors, pages: await pdfPages(file) });
    if (PDF_DIR) {
      copyFileSync(file, join(PDF_DIR, sheet.name + ".pdf"));
      copyFileSync(join(scratch, "floor.pdf"), join(PDF_DIR, "floor.pdf"));
    }
  }
  // Each sheet against the floors printed between its own exports, so that
  // a change in the machine's load during the run touches both alike.
  console.log(
    `pdf floor (one Hebrew line, bare headless print): median ${ms(median(floors))} over the whole run`,
  );
  for (const r of results) {
    const m = median(r.times);
    const f = median(r.floors);
    console.log(
      `pdf ${r.sheet.name} (${r.pages} pages): median ${ms(m)}, floor beside it ${ms(f)}: ${(m / f).toFixed(2)}x floor  (${list(r.times)} | ${list(r.floors)})`,
    );
  }
  console.log("pdf exports above: printed in the export browser, warm since the dialog opened");

  // The bare floor against the same print with the export's own switch
  // that keeps the browser from loading its omnibox popup's pages.
  const lean = makeFloor(scratch, [EXPORT_SWITCH]);
  const bare = [];
  const leaner = [];
  for (let i = 0; i < RUNS; i++) {
    bare.push((await floor()).ms);
    leaner.push((await lean()).ms);
  }
  console.log(
    `pdf floor with the export's ${EXPORT_SWITCH}: median ${ms(median(leaner))}, bare beside it ${ms(median(bare))}  (${list(leaner)} | ${list(bare)})`,
  );

  // The plan view alone.
  const view = await measurePlanView(page, largest.plan.id);
  console.log(`plan view: ${view.rows} rows drawn`);
  console.log(
    `plan view, open (reply to drawn): median ${ms(median(view.open))}  (${list(view.open)})`,
  );
  console.log(
    `plan view, redraw of the same reply (months reused): median ${ms(median(view.redraw))}  (${list(view.redraw)})`,
  );
  console.log(
    `plan view, tick: server round trip median ${ms(median(view.tickRound.map((x) => x[0])))}; reply to drawn median ${ms(median(view.tickRound.map((x) => x[1])))}`,
  );
  // The first export with no export browser running, and the memory
  // around it: the program again, on the same home, with an idle time
  // that closes the export browser between the runs.
  await stopProgram(proc);
  proc = await startProgram(home, TODAY, { KOLVANE_PDF_IDLE_MS: String(FIRST_IDLE_MS) });
  await page.goto(URL);
  await page.locator("#todayRow").waitFor();
  const browserUp = () => descendants(proc.pid).some(isExportBrowser);
  const waitClosed = async () => {
    const until = Date.now() + FIRST_IDLE_MS + 30000;
    while (browserUp() && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
  };
  const firsts = [];
  const firstFloors = [];
  const idleMb = [];
  const warmMb = [];
  const closedMb = [];
  for (let i = 0; i < RUNS; i++) {
    await waitClosed();
    idleMb.push(memoryMb(proc.pid));
    firstFloors.push((await floor()).ms);
    firsts.push(await firstExport(page, "תעודת סיום"));
    warmMb.push(memoryMb(proc.pid));
    await waitClosed();
    closedMb.push(memoryMb(proc.pid));
  }
  console.log(
    `pdf first certificate after opening the dialog (no export browser before): median ${ms(median(firsts))}, floor beside it ${ms(median(firstFloors))}: ${(median(firsts) / median(firstFloors)).toFixed(2)}x floor  (${list(firsts)} | ${list(firstFloors)})`,
  );
  console.log(
    `memory (PSS, program and the processes it started): idle ${median(idleMb).toFixed(0)} MB, export browser warm ${median(warmMb).toFixed(0)} MB, after it closed ${median(closedMb).toFixed(0)} MB  (${list(idleMb)} | ${list(warmMb)} | ${list(closedMb)})`,
  );
  await page.close();
} finally {
  await context.close();
  await stopProgram(proc);
  removeHome(home);
  rmSync(scratch, { recursive: true, force: true });
}
