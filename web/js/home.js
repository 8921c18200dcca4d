// Home: the home view. A greeting with today's Hebrew date, the card of
// today's public cycles, a card per plan (or the invitation to a first
// plan) and the panel under the plans; and its outline, which start-up
// shows while the first view is on its way.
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
  const { $, h, call, fail, showView, bar, navigate, isCurrent, STATUS } = Frame;

  // Given by start(): the other parts' entry points, and today's Hebrew
  // date for the greeting.
  let others = null;
  let todayHebrew = "";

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

  function drawHome(plans) {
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

  function card(p) {
    const pct = percent(p.done, p.total);
    let day;
    if (p.status === "done") {
      day = h("b", null, "סיימתם! מזל טוב 🎉");
    } else if (p.today) {
      day = [h("span", { class: "small" }, "היום לומדים"), h("b", null, p.today)];
    } else {
      day = [h("span", { class: "small" }, "היום"), h("span", null, "אין לימוד היום")];
    }
    const open = () => others.openPlan(p.id);
    return h(
      "div",
      {
        class: "box pcard",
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
        h("h3", null, p.name),
        h("span", { class: "badge " + p.status }, STATUS[p.status] || p.status),
      ),
      p.learner ? h("div", { class: "who" }, p.learner) : null,
      bar(pct),
      others.sparkline(p),
      h("div", { class: "daybox" }, day),
      h("div", { class: "foot" }, "סיום: " + p.end + " · " + pct + "%"),
    );
  }

  return {
    showHome,
    drawHome,
    drawHomeOutline,
    clearHomeOutline,
    connect: (given) => {
      others = given;
    },
    setToday: (hebrew) => {
      todayHebrew = hebrew;
    },
  };
})();
