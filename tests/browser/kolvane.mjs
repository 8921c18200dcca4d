// Shared harness of the browser tests: starts the real program in a
// throwaway home folder with a fixed date, and drives its page in Debian's
// headless Chromium through playwright-core. A test file takes its program,
// browser and page from useApp, which starts and ends them around its tests.
//
// The program's window opener finds a browser on PATH; the tests' stand-in
// is put first on its PATH as microsoft-edge. It records every argument list
// and exits, except for headless runs (the PDF export), which it hands to the
// real Chromium. As xdg-open it records what the program asks to open.
import { spawn } from "node:child_process";
import {
  accessSync,
  chmodSync,
  constants,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, dirname, join } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PORT, base, portAnswers, tokenIn, until } from "../support.mjs";

// The port, and the shared waits for the tests' own.
export { PORT, sleep, until } from "../support.mjs";
export const URL = base + "/";
const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

function onPath(name) {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    if (!dir) continue;
    const p = join(dir, name);
    try {
      accessSync(p, constants.X_OK);
      return p;
    } catch {}
  }
  return "";
}

export const CHROMIUM =
  process.env.CHROMIUM || onPath("chromium") || onPath("chromium-browser") || "/usr/bin/chromium";

// KOLVANE_BIN, else the program of scripts/run's build or of scripts/test's.
function programPath() {
  if (process.env.KOLVANE_BIN) return process.env.KOLVANE_BIN;
  for (const b of ["build", "build-check"]) {
    const p = join(root, b, "kolvane");
    if (existsSync(p)) return p;
  }
  throw new Error("kolvane binary not found; set KOLVANE_BIN");
}

// A fresh home folder with the tests' stand-in (tests/stand-in-browser.sh)
// in its bin folder as microsoft-edge and as xdg-open.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "kolvane-app-"));
  const bin = join(home, "bin");
  mkdirSync(bin);
  for (const name of ["microsoft-edge", "xdg-open"]) {
    copyFileSync(join(root, "tests", "stand-in-browser.sh"), join(bin, name));
    chmodSync(join(bin, name), 0o755);
  }
  writeFileSync(join(bin, "real-browser"), CHROMIUM + "\n");
  return home;
}

// The stand-ins' starts, one line each: the browser's arguments joined by
// spaces, or "open " and what xdg-open was asked to open.
export function launches(home) {
  const starts = (name, prefix) => {
    const f = join(home, "bin", name + ".log");
    if (!existsSync(f)) return [];
    const lines = readFileSync(f, "utf8").split("\n");
    const out = [];
    for (let args = [], i = 0; i < lines.length; i++) {
      if (lines[i] === "--end") {
        out.push(prefix + args.join(" "));
        args = [];
      } else if (i < lines.length - 1) {
        args.push(lines[i]);
      }
    }
    return out;
  };
  return [...starts("microsoft-edge", ""), ...starts("xdg-open", "open ")];
}

// Starts the program on the given home folder, with more environment
// variables when given (the program's test hooks); resolves once it serves.
export async function startProgram(home, today, more = {}) {
  if (await portAnswers()) throw new Error(`port ${PORT} is already taken`);
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: home,
    TMPDIR: home,
    PATH: [join(home, "bin"), "/usr/local/bin", "/usr/bin", "/bin"].join(delimiter),
    KOLVANE_TODAY: today,
    ...more,
  };
  for (const k of ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG"])
    if (process.env[k]) env[k] = process.env[k];
  const proc = spawn(programPath(), [], { env, stdio: "ignore" });
  const exited = new Promise((r) => proc.once("exit", (code, signal) => r({ code, signal })));
  proc.exited = exited;
  let gone = false;
  exited.then(() => {
    gone = true;
  });
  await until("the program to serve", async () => gone || portAnswers(), 15000);
  if (gone) throw new Error("the program ended at start-up");
  return proc;
}

// Ends the program and waits until the port is free again.
export async function stopProgram(proc) {
  if (!proc) return;
  if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
  const t = setTimeout(() => proc.kill("SIGKILL"), 5000);
  await proc.exited;
  clearTimeout(t);
  await until("the port to be free", async () => !(await portAnswers()), 5000);
}

export async function launchBrowser() {
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  const profile = mkdtempSync(join(tmpdir(), "kolvane-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args,
    viewport: { width: 1280, height: 860 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// Opens the app page and waits until start-up has drawn its view (not the
// home view's outline, which may stand in for it meanwhile).
export async function openApp(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  await page.goto(URL);
  await drawn(page);
  return page;
}

// Opens a fresh app page in place of app.page with the requests that match
// `pattern` held back; answers the function that lets them go. It does not
// wait for start-up's view, which may wait on them.
export async function openHolding(app, pattern) {
  await app.page.close();
  app.page = await app.context.newPage();
  app.page.errors = [];
  app.page.on("pageerror", (e) => app.page.errors.push(String(e)));
  let release;
  const held = new Promise((r) => {
    release = r;
  });
  await app.page.route(pattern, async (route) => {
    await held;
    await route.continue();
  });
  await app.page.goto(URL);
  return release;
}

// Reloads the app page and waits for its view as openApp does.
async function reloadApp(page) {
  await page.reload();
  await drawn(page);
}

function drawn(page) {
  return page.waitForFunction(() => {
    const home = document.querySelector("#vHome");
    return (
      (home.childElementCount > 0 && !home.hasAttribute("aria-busy")) ||
      document.querySelector("#vPlan").childElementCount > 0
    );
  });
}

// Calls the API from inside the page, with its token, through the page's
// own request function.
export function api(page, path, body) {
  return page.evaluate(
    async ([p, b]) => (await import("/js/frame.js")).Frame.call(p, b),
    [path, body],
  );
}

// Shows a plan in the page's plan view, as its card on the home view does.
export function openPlan(page, id) {
  return page.evaluate(async (i) => (await import("/js/planview.js")).PlanView.openPlan(i), id);
}

// The days off most test plans take: Shabbat, festivals and Tisha B'Av,
// with Chol HaMoed learnt.
export const USUAL_OFF = {
  shabbat: true,
  yomtov: true,
  cholHamoed: false,
  tishaBav: true,
  weekdays: [],
  dates: [],
};

// A plan record as the editor would send it.
export function planRecord(fields) {
  return {
    id: "",
    name: "",
    learner: "",
    items: [],
    start: "2025-01-05",
    mode: "date",
    target: "2025-01-19",
    pace: 2,
    showDaf: true,
    off: {
      shabbat: false,
      yomtov: false,
      cholHamoed: false,
      tishaBav: false,
      weekdays: [],
      dates: [],
    },
    israel: true,
    group: [],
    ...fields,
  };
}

export function removeHome(home) {
  rmSync(home, { recursive: true, force: true });
}

// A test file's program, browser and page. useApp registers the file's
// before and after hooks: before its tests, the real program on a new home
// folder with KOLVANE_TODAY=today, a browser (unless browser is false), and
// the app page opened in it (unless open is false), with the terms accepted
// through the API and the page reloaded when accept is set; with stubPrint,
// window.print in every page of the browser only counts its calls, in
// app.printed. Last, prepare(app) runs, for the file's own set-up such as
// its plans: in the same hook, since Node runs a file's top-level before
// hooks side by side, not one after another. env: more environment
// variables for the program. After the tests, whatever had started is
// ended and the home folder removed.
//
// The answer is filled in by the hook, so tests read its fields when they
// run: app.page, app.context (the browser), app.program (the process, null
// once stopped), app.home, app.token and app.printed.
export function useApp(
  today,
  { accept = false, stubPrint = false, open = true, browser = true, env = {}, prepare } = {},
) {
  const app = {
    home: "",
    program: null,
    context: null,
    page: null,
    token: "",
    printed: 0,
    // A new page of the app in the test browser, once drawn.
    open: () => openApp(app.context),
    // Ends the program; a page left open finds it gone.
    async stop() {
      await stopProgram(app.program);
      app.program = null;
    },
    // Closes the page, starts the program afresh on the same home, on day
    // `on` (the file's today unless given), and opens a new page.
    async restart(on = today) {
      await app.page?.close();
      await app.stop();
      app.program = await startProgram(app.home, on, env);
      app.page = await app.open();
      return app.page;
    },
  };
  before(async () => {
    app.home = makeHome();
    app.program = await startProgram(app.home, today, env);
    app.token = tokenIn(await (await fetch(URL)).text());
    if (browser) {
      app.context = await launchBrowser();
      if (stubPrint) {
        await app.context.exposeBinding("__printCalled", () => {
          app.printed++;
        });
        await app.context.addInitScript(() => {
          window.print = () => {
            window.__printCalled();
          };
        });
      }
      if (open) {
        app.page = await app.open();
        if (accept) {
          await api(app.page, "/api/accept");
          await reloadApp(app.page);
        }
      }
    }
    await prepare?.(app);
  });
  after(async () => {
    await app.context?.close();
    await stopProgram(app.program);
    if (app.home) removeHome(app.home);
  });
  return app;
}

export async function toastText(page) {
  await page.locator("#toast").waitFor({ state: "visible" });
  return page.locator("#toastText").textContent();
}
