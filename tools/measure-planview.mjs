// Measures how long the plan view takes to draw a plan of 4,393 days with
// the days-off box on: from the plan reply in hand to the next painted
// frame, for opening the plan and for the redraw after a tick. Prints the
// median of several runs.
//   node tools/measure-planview.mjs            (starts build-web/kolvane or KOLVANE_BIN)
import {
  api, launchBrowser, makeHome, openApp, planRecord, removeHome, startProgram, stopProgram,
} from "../tests/browser/kolvane.mjs";

const RUNS = Number(process.env.RUNS || 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const home = makeHome();
const proc = await startProgram(home, "2030-06-02");
const context = await launchBrowser();
try {
  const page = await openApp(context);
  await api(page, "/api/accept");
  // The whole Talmud from 2025-01-01 to the farthest target allowed
  // (start + 4392): every day of the longest schedule is drawn.
  const state = await api(page, "/api/state");
  const saved = await api(page, "/api/plan/save", planRecord({
    name: "כל הש\"ס", start: "2025-01-01", target: "2037-01-10", showDaf: true,
    items: state.bavli.map((t) => ({ kind: "bavli", name: t.name, from: t.first, to: t.end })),
    off: { shabbat: true, yomtov: true, cholHamoed: false, tishaBav: true, weekdays: [], dates: [] },
  }));
  console.log("days in the schedule:", saved.sched.days.length);

  const result = await page.evaluate(async ([id, runs]) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const { Frame } = await import("/js/frame.js");
    const { PlanView } = await import("/js/planview.js");
    const r = await Frame.call("/api/plan", { id });
    PlanView.showPlan(r);
    document.querySelector("#vPlan .showoff input").click();  // the days-off box on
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
    // A tick through the button: click to redrawn, server included.
    const day = r.sched.days.find((d) => d.today);
    let shown = r;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const done = !shown.sched.days.find((d) => d.date === day.date).done;
      shown = await Frame.call("/api/plan/check", { id, date: day.date, done });
      const t1 = performance.now();
      PlanView.showPlan(shown);
      await frame();
      tickRound.push([t1 - t0, performance.now() - t1]);
    }
    // The months off screen are filled in idle time; wait for all of them.
    while (document.querySelectorAll("#vPlan .mon").length !== [...document.querySelectorAll("#vPlan .mon")].filter((g) => g.filled).length) {
      await new Promise((res) => setTimeout(res, 50));
    }
    return { rows: document.querySelectorAll("#vPlan .day").length, open, redraw, tickRound };
  }, [saved.plan.id, RUNS]);

  const ms = (x) => x.toFixed(0) + " ms";
  console.log("rows drawn:", result.rows);
  console.log("open (reply to drawn), median:", ms(median(result.open)), " runs:", result.open.map(ms).join(", "));
  console.log("redraw of the same reply (months reused), median:", ms(median(result.redraw)));
  console.log("tick: server round trip, median:", ms(median(result.tickRound.map((x) => x[0]))),
    "; reply to drawn, median:", ms(median(result.tickRound.map((x) => x[1]))));
} finally {
  await context.close();
  await stopProgram(proc);
  removeHome(home);
}
