// Cycles: the public cycles of Talmud study on the page. The home card shows
// today's Daf Yomi and Amud Yomi; the Talmud adder's quick choices make a
// plan that learns with the Daf Yomi or the Amud Yomi, or one that catches up
// with the Daf Yomi. What each cycle learns on which day, and the plans, come
// from the server (/api/cycles, /api/cycles/plan); the page only shows them.
//   Offers: homeCard(), the card for the home view; choices(adder), the quick
//     choices for the Talmud adder; wayChoice(chosen, onchange, key), the
//     choice between catching up by a date and at a pace; and, to start(),
//     setToday.
//   Needs: Frame's tools.
import { Frame } from "./frame.js";

export const Cycles = (() => {
  const { h, call, fail, here, isCurrent } = Frame;

  const ALREADY = "אתם כבר עם הדף היומי";

  // Everything the part keeps.
  const state = {
    today: "", // the page's today, from start()
    todays: null, // the promise of today's cycles, asked once per page
    catchUpOpen: false, // the catch-up panel is shown
    catchUpBy: "", // the date by which to catch up
    catchUpWay: "date", // catch up by that date, or at a pace ("pace")
    catchUpPace: 2, // dafim a day
  };

  function setToday(date) {
    state.today = date;
    state.catchUpBy = addDays(date, 30);
  }

  function addDays(date, n) {
    const t = Date.parse(date + "T00:00:00Z");
    return Number.isNaN(t) ? "" : new Date(t + n * 86400000).toISOString().slice(0, 10);
  }

  // ---- Home ----

  // The card "היום במחזורים", filled when the server answers; it stays
  // hidden when the answer fails or has neither cycle.
  function homeCard() {
    const card = h(
      "section",
      { class: "box cycles", "aria-labelledby": "cyclesHead" },
      h("h2", { id: "cyclesHead" }, "היום במחזורים"),
    );
    card.hidden = true;
    state.todays = state.todays || call("/api/cycles", {});
    state.todays
      .then((r) => {
        const line = (label, day) =>
          day && h("div", { class: "ln" }, h("span", null, label), h("b", null, day.text));
        const lines = [line("דף יומי", r.dafYomi), line("עמוד יומי", r.amudYomi)].filter(Boolean);
        card.append(...lines);
        card.hidden = !lines.length;
      })
      .catch(() => {
        state.todays = null;
      });
    return card;
  }

  // ---- Editor ----

  // The quick choices under the Talmud adder. adder: position() gives the
  // tractate and daf of the adder's boxes ({item, daf}); apply(reply) puts
  // the server's plan into the editor; dateField(label, key, value,
  // onchange) draws a date field as the editor does.
  function choices(adder) {
    const follow = (kind) => () => askPlan({ kind }, adder.apply, fail);
    const panel = catchUpPanel(adder);
    const toggle = h(
      "button",
      {
        type: "button",
        class: "chip",
        "aria-expanded": state.catchUpOpen ? "true" : "false",
        "data-key": "catch-up",
        onclick: () => {
          state.catchUpOpen = !state.catchUpOpen;
          toggle.setAttribute("aria-expanded", state.catchUpOpen ? "true" : "false");
          panel.hidden = !state.catchUpOpen;
        },
      },
      "🏃 משלימים את הדף היומי",
    );
    return [
      h(
        "div",
        { class: "quick" },
        h("span", { class: "lbl" }, "עם כולם:"),
        h(
          "button",
          { type: "button", class: "chip", "data-key": "cycle daf", onclick: follow("daf") },
          "📅 לומדים עם הדף היומי",
        ),
        h(
          "button",
          { type: "button", class: "chip", "data-key": "cycle amud", onclick: follow("amud") },
          "📅 לומדים עם העמוד היומי",
        ),
        toggle,
      ),
      panel,
    ];
  }

  // Where the learner stands is taken from the adder's boxes; the panel asks
  // by when to be with everyone, or how many dafim a day to learn until then.
  function catchUpPanel(adder) {
    const message = h("p", { class: "msg", role: "status" });
    const by = adder.dateField("עד מתי להשלים?", "catch-up by", state.catchUpBy, (v) => {
      state.catchUpBy = v;
    });
    const pace = h("input", {
      type: "number",
      min: 2,
      max: 100,
      value: String(state.catchUpPace),
      "data-key": "catch-up pace",
      oninput: () => {
        state.catchUpPace = Math.max(2, Math.floor(Number(pace.value)) || 2);
      },
    });
    const paceField = h("label", { class: "f" }, h("span", null, "כמה דפים ביום?"), pace);
    const way = wayChoice(
      state.catchUpWay,
      (w) => {
        state.catchUpWay = w;
        by.hidden = w !== "date";
        paceField.hidden = w !== "pace";
      },
      "catch-up way",
    );
    by.hidden = state.catchUpWay !== "date";
    paceField.hidden = state.catchUpWay !== "pace";
    const make = h(
      "button",
      {
        type: "button",
        class: "btn btn--gold",
        "data-key": "catch-up make",
        onclick: () => {
          message.textContent = "";
          const { item, daf } = adder.position();
          const body =
            state.catchUpWay === "pace"
              ? { kind: "catchUp", item, daf, pace: state.catchUpPace }
              : { kind: "catchUp", item, daf, target: state.catchUpBy };
          askPlan(body, adder.apply, (err) => {
            const text = (err && err.message) || "משהו השתבש";
            message.textContent = text;
            message.classList.toggle("good", text === ALREADY);
          });
        },
      },
      "בונים תוכנית השלמה",
    );
    const panel = h(
      "div",
      { class: "panel catchup" },
      h(
        "p",
        { class: "muted" },
        'בחרו למעלה את המסכת, וב"מדף" את הדף הבא שתלמדו. התוכנית תביא אתכם לדף היומי, ומשם תמשיך איתו עד סוף המחזור.',
      ),
      way,
      h("div", { class: "row" }, by, paceField, make),
      message,
    );
    panel.hidden = !state.catchUpOpen;
    return panel;
  }

  // Two radio pills: catch up by a date, or at a pace. key names the group.
  function wayChoice(chosen, onchange, key) {
    const pill = (w, label) =>
      h(
        "label",
        { class: "pill" },
        h("input", {
          type: "radio",
          name: key,
          checked: chosen === w,
          "data-key": key + " " + w,
          onchange: () => onchange(w),
        }),
        label,
      );
    return h(
      "div",
      { class: "radio", role: "radiogroup" },
      pill("date", "עד תאריך"),
      pill("pace", "כמה ביום"),
    );
  }

  // Asks the server for a plan of the quick choices; the answer counts only
  // while the user is still where they asked it.
  function askPlan(body, done, failed) {
    const asked = here();
    call("/api/cycles/plan", body)
      .then((reply) => {
        if (isCurrent(asked)) done(reply);
      })
      .catch((err) => {
        if (isCurrent(asked)) failed(err);
      });
  }

  return { homeCard, choices, setToday, wayChoice };
})();
