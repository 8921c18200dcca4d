// start(): the one place where the parts meet. It gives each part the entry
// points it needs from the others, wires the page's fixed controls, keeps
// the program alive with a ping every 10 seconds, and once the server's
// state is in, hands each part its share of it and opens the first view:
// the plan that was on screen last time (asked for beside the state, not
// after it), or the home view (unless the user has already gone
// somewhere). A ping that finds the program gone says so once and stops:
// the program does not come back for this page. The page calls start()
// with its token once the document is parsed.
import { Cycles } from "./cycles.js";
import { Editor } from "./editor.js";
import { Frame } from "./frame.js";
import { Glance } from "./glance.js";
import { Home } from "./home.js";
import { Keep } from "./keep.js";
import { PlanView } from "./planview.js";

export function start(token) {
  Frame.setToken(token);
  Frame.connect({
    showHome: Home.showHome,
    clearHomeOutline: Home.clearHomeOutline,
    openEditor: Editor.open,
  });
  Home.connect({
    openPlan: PlanView.openPlan,
    openEditor: Editor.open,
    cyclesCard: Cycles.homeCard,
    sparkline: Glance.sparkline,
    homeTools: Keep.homeTools,
  });
  PlanView.connect({
    showHome: Home.showHome,
    openEditor: Editor.open,
    glance: Glance.panel,
    openCopy: Editor.openCopy,
    openCalendar: Keep.openCalendar,
    calendarButtons: Keep.calendarButtons,
  });
  Editor.connect({
    openPlan: PlanView.openPlan,
    showHome: Home.showHome,
    showPlan: PlanView.showPlan,
    cycleChoices: Cycles.choices,
    calendarButtons: Keep.calendarButtons,
  });
  Keep.connect({
    showHome: Home.showHome,
    calendarSaved: PlanView.calendarSaved,
  });
  Frame.wire();
  PlanView.wireOutput();
  Keep.wire();
  keepAlive();

  // Start-up's view is shown only while the user stays where the page began:
  // a view the user asks for meanwhile is never replaced, and a remembered
  // plan that comes after it is neither shown nor remembered again (the plan
  // view drops a reply that comes after the user moved on). Until start-up's
  // view is there, the home view's outline stands in for it from 200 ms on,
  // so the window is never left blank for long (Home draws it only over an
  // empty home view on screen).
  let ours = Frame.here();
  const stayed = () => Frame.isCurrent(ours);
  const outline = setTimeout(() => {
    if (stayed()) Home.drawHomeOutline();
  }, 200);
  // The plan last on screen is asked for at once, beside the state.
  const last = PlanView.askLast();
  last.catch(() => {});
  Frame.call("/api/state")
    .then((state) => {
      const plans = state.plans || [];
      Home.setToday(state.today, state.todayHebrew);
      Keep.setLimit(state.restoreLimit);
      PlanView.setToday(state.today, state.todayHebrew);
      Cycles.setToday(state.today);
      Editor.setCatalog({
        bavli: state.bavli || [],
        mishnah: state.mishnah || [],
        yerushalmi: state.yerushalmi || [],
        tanakh: state.tanakh || [],
        rambam: state.rambam || [],
        goals: state.goals || [],
        today: state.today,
        todayHebrew: state.todayHebrew,
      });
      // A header button pressed meanwhile acts now, in place of start-up's view.
      if (Frame.started()) clearTimeout(outline);
      if (stayed() && state.last && plans.some((p) => p.id === state.last)) {
        PlanView.openPlan(state.last, last);
        ours = Frame.here(); // opening the plan counts as start-up's own move
      } else if (stayed()) {
        clearTimeout(outline);
        Home.drawHome(plans);
        Frame.showView("vHome");
      }
      if (!state.accepted) Frame.openAbout(true);
    })
    .catch((err) => {
      clearTimeout(outline);
      if (stayed()) Home.clearHomeOutline();
      Frame.fail(err);
    });
}

// Pings the program every 10 seconds for as long as the page is open; the
// program ends itself 45 seconds after the last request. The beat comes
// from a worker: a minimized or hidden window slows its own timers to once
// a minute after five minutes, but not a worker's, and the message it
// posts is not held back.
function keepAlive() {
  let stop = () => {};
  // A program that has gone is said once, and the beat stops.
  const ping = () => {
    Frame.call("/api/ping").catch((err) => {
      if (!Frame.isOffline(err)) return;
      stop();
      Frame.fail(err);
    });
  };
  try {
    const beat = new Worker("data:text/javascript,setInterval(() => postMessage(0), 10000);");
    beat.onmessage = ping;
    stop = () => beat.terminate();
  } catch {
    const timer = setInterval(ping, 10000);
    stop = () => clearInterval(timer);
  }
}
