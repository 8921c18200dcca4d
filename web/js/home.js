// Home: the home view. A greeting with today's Hebrew date, the card of
// today's public cycles, a card per plan (or the invitation to a first
// plan) and the panel under the plans; and its outline, which start-up
// shows while the first view is on its way. A plan with a portion today
// is ticked off from its card, and the list says how many of today's
// portions are learnt.
//   Offers: showHome(), which asks for the plans and shows the home view;
//     drawHome(plans); drawHomeOutline() and clearHomeOutline(); and, to
//     start(), connect and setToday.
//   Needs: Frame's tools; through connect(): openPlan(id), which opens a
//     plan in the plan view, openEditor(), which opens the editor on a new
//     plan, cyclesCard(), the home view's card of today's Daf Yomi and Amud
//     Yomi, sparkline(row), a plan card's small progress line or null, and
//     homeTools(hasPlans), the panel under the plans (backup and restore).
import { Frame } from "./frame.js";

export const Home = (() => {
  const {
    $,
    h,
    call,
    fail,
    offerUndo,
    showView,
    bar,
    navigate,
    here,
    isCurrent,
    STATUS,
    drawKeepingFocus,
    unbroken,
    nameParts,
  } = Frame;

  // Given by start(): the other parts' entry points, and today's date (its
  // Hebrew form for the greeting).
  let others = null;
  let todayDate = "";
  let todayHebrew = "";
  // The ids of the cards on screen, in their order: a tick from a card
  // changes the plan's time of change, and the list keeps its order
  // rather than move the card away from under the pointer.
  let order = [];
  // The rows drawn last, in their order.
  let rows = [];

  // Progress in whole percent; a plan of no units is at 0%.
  function percent(done, total) {
    return Math.round((done / Math.max(1, total)) * 100);
  }

  function showHome() {
    const n = navigate();
    call("/api/remember", { id: "" }).catch(() => {});
    call("/api/plans")
      .then((plans) => {
        if (!isCurrent(n)) return;
        drawHome(plans || []);
        showView("vHome");
      })
      .catch((err) => {
        if (isCurrent(n)) fail(err);
      });
  }

  // keepOrder: the cards stay where they are (a redraw after a tick).
  function drawHome(plans, keepOrder) {
    if (keepOrder) {
      const at = (p) => {
        const i = order.indexOf(p.id);
        return i < 0 ? -1 : i;
      };
      plans = plans.slice().sort((a, b) => at(a) - at(b));
    }
    order = plans.map((p) => p.id);
    rows = plans;
    const parts = [h("h2", { class: "greet" }, "היום, " + todayHebrew), others.cyclesCard()];
    if (!plans.length) {
      parts.push(
        h(
          "div",
          { class: "box empty" },
          h("div", { class: "big", "aria-hidden": "true" }, "📖"),
          h("h2", null, "מה לומדים ועד מתי?"),
          h(
            "p",
            null,
            "בוחרים מסכת, משניות או כל ספר אחר, ואת התאריך שעד אליו רוצים לסיים – למשל ערב פסח. התוכנה מחלקת את הלימוד לימים, מדלגת על שבתות וחגים, ומראה בכל יום מה לומדים.",
          ),
          h(
            "button",
            { type: "button", class: "btn btn--gold", onclick: () => others.openEditor() },
            "＋ תוכנית ראשונה",
          ),
        ),
      );
    } else {
      parts.push(h("h2", { class: "sechead" }, "התוכניות שלי"));
      parts.push(todayLine(plans));
      parts.push(h("div", { class: "grid" }, plans.map(card)));
    }
    $("vHome").removeAttribute("aria-busy");
    if (others.homeTools) parts.push(others.homeTools(plans.length > 0));
    $("vHome").replaceChildren(...parts);
  }

  // The home view's outline, without any data: what start-up shows while
  // the state or the remembered plan is still on its way. It stands in only
  // for an empty home view on screen, and goes once another view is shown.
  function drawHomeOutline() {
    if ($("vHome").hidden || $("vHome").firstChild) return;
    const line = (width) => h("i", { style: "width: " + width });
    const blank = () =>
      h("div", { class: "box skel" }, line("55%"), line("35%"), line("100%"), line("80%"));
    $("vHome").setAttribute("aria-busy", "true");
    $("vHome").replaceChildren(
      h(
        "div",
        { class: "skel", "aria-hidden": "true" },
        h("div", { class: "greet" }, line("40%")),
        h("div", { class: "grid" }, blank(), blank()),
      ),
    );
  }

  function clearHomeOutline() {
    if (!$("vHome").hasAttribute("aria-busy")) return;
    $("vHome").removeAttribute("aria-busy");
    $("vHome").replaceChildren();
  }

  // How many of today's portions are learnt, over the plans that have one.
  function todayLine(plans) {
    const due = plans.filter((p) => p.today && p.status !== "done");
    if (!due.length) return null;
    const learnt = due.filter((p) => p.todayDone).length;
    const text =
      learnt === due.length
        ? due.length === 1
          ? "✓ הלימוד של היום נלמד."
          : "✓ כל הלימוד של היום נלמד, בכל " + due.length + " התוכניות."
        : "הלימוד של היום: " + learnt + " מתוך " + due.length + " תוכניות נלמדו.";
    return h("p", { class: "todayline" + (learnt === due.length ? " all" : "") }, unbroken(text));
  }

  // A plan's card: the card itself opens the plan; the tick for today's
  // portion stands beside it in the same box, a control of its own.
  function card(p) {
    const pct = percent(p.done, p.total);
    const due = p.status !== "done" && !!p.today;
    let day;
    if (p.status === "done") {
      day = h("b", null, "סיימתם! מזל טוב 🎉");
    } else if (due && p.todayDone) {
      day = [h("b", null, "✓ נלמד היום"), h("span", { class: "small" }, p.today)];
    } else if (due) {
      day = [h("span", { class: "small" }, "היום לומדים"), h("b", null, p.today)];
    } else {
      day = [h("span", { class: "small" }, "היום"), h("span", null, "אין לימוד היום")];
    }
    const open = () => others.openPlan(p.id);
    const inner = h(
      "div",
      {
        class: "pcard",
        tabIndex: 0,
        role: "button",
        onclick: open,
        onkeydown: (e) => {
          if (e.key !== "Enter" && e.key !== " ") return;
          e.preventDefault();
          if (!e.repeat) open();
        },
      },
      h(
        "div",
        { class: "pcard__top" },
        h("h3", null, nameParts(p.name)),
        h("span", { class: "badge " + p.status }, STATUS[p.status] || p.status),
      ),
      p.learner ? h("div", { class: "who" }, p.learner) : null,
      bar(pct),
      others.sparkline(p),
      h("div", { class: "daybox" }, day),
      h("div", { class: "foot" }, unbroken("סיום מתוכנן: " + p.end + " · " + pct + "%")),
    );
    return h(
      "div",
      { class: "box pitem" + (due && p.todayDone ? " learnt" : "") },
      inner,
      due ? tick(p) : null,
    );
  }

  // Today's tick on a card: a toggle named with the portion and the date.
  function tick(p) {
    return h(
      "button",
      {
        type: "button",
        class: "btn hometick" + (p.todayDone ? "" : " btn--gold"),
        "aria-pressed": p.todayDone ? "true" : "false",
        "aria-label": "✓ למדתי היום: " + p.today + ", " + todayHebrew,
        "data-key": "tick " + p.id,
        onclick: () => check(p, !p.todayDone),
      },
      "✓ למדתי היום",
    );
  }

  // Ticks or unticks today's portion of a plan, then draws the list again
  // in the same order with the plan's new row from the reply, the focus
  // kept on the tick; the toast offers the undo.
  function check(p, done) {
    const n = here();
    call("/api/plan/check", { id: p.id, date: todayDate, done })
      .then((reply) => {
        offerUndo(
          done ? "✓ סומן כנלמד: " + p.name + " – " + p.today : "הסימון של היום הוסר: " + p.name,
          reply.undo,
          () => redraw(n),
        );
        if (!isCurrent(n) || $("vHome").hidden) return;
        const now = rows.map((r) => (r.id === reply.home.id ? reply.home : r));
        drawKeepingFocus($("vHome"), () => drawHome(now, true));
      })
      .catch((err) => {
        if (isCurrent(n)) fail(err);
      });
  }

  // The list again, while the home view of navigation n is on screen.
  function redraw(n) {
    return call("/api/plans").then((plans) => {
      if (!isCurrent(n) || $("vHome").hidden) return;
      drawKeepingFocus($("vHome"), () => drawHome(plans || [], true));
    });
  }

  return {
    showHome,
    drawHome,
    drawHomeOutline,
    clearHomeOutline,
    connect: (given) => {
      others = given;
    },
    setToday: (date, hebrew) => {
      todayDate = date;
      todayHebrew = hebrew;
    },
  };
})();
