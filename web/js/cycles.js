// Cycles: the public cycles on the page. The home card shows today's
// portion of the cycles the learner chose (the Daf Yomi and the Amud Yomi
// until they choose), and lets them choose; the Talmud adder's quick
// choices make a plan that learns with the Daf Yomi or the Amud Yomi, or one
// that catches up with the Daf Yomi. What each cycle learns on which day, and the plans, come
// from the server (/api/cycles, /api/cycles/plan); the page only shows them.
//   Offers: homeCard(), the card for the home view; choices(adder), the quick
//     choices for the Talmud adder; wayChoice(chosen, onchange, key, group), the
//     choice between catching up by a date and at a pace; and, to start(),
//     setToday.
//   Needs: Frame's tools.
import { Frame } from "./frame.js";

export const Cycles = (() => {
  const { h, call, fail, here, isCurrent, nameParts } = Frame;

  // Everything the part keeps.
  const state = {
    today: "", // the page's today, from start()
    todays: null, // the promise of today's cycles, asked once per page
    catchUpOpen: "", // the kind of the cycle whose catch-up panel is shown
    catchUpBy: "", // the date by which to catch up
    catchUpWay: "date", // catch up by that date, or at a pace ("pace")
    catchUpPace: 2, // the amount a day, in the cycle's units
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

  // The public cycles the page knows, in their order, by their keys in
  // /api/cycles, with the names the home card gives them.
  const CYCLES = [
    ["dafYomi", "דף יומי"],
    ["amudYomi", "עמוד יומי"],
    ["mishnaYomit", "משנה יומית"],
    ["rambam3", 'רמב"ם – 3 פרקים'],
    ["rambam1", 'רמב"ם – פרק אחד'],
    ["nachYomi", 'נ"ך יומי'],
    ["yerushalmiYomi", "ירושלמי יומי"],
  ];

  // The card "היום במחזורים", filled when the server answers: a line for
  // each cycle the learner chose, and the choice itself behind a button; it
  // stays hidden when the answer fails.
  function homeCard() {
    const lines = h("div", { class: "lines" });
    const choose = h(
      "button",
      {
        type: "button",
        class: "chip",
        "aria-expanded": "false",
        "aria-controls": "cyclesChoice",
        "data-key": "cycles choose",
      },
      "⚙️ בחירת מחזורים",
    );
    const choice = h(
      "fieldset",
      { id: "cyclesChoice", class: "choice" },
      h("legend", null, "אילו מחזורים להציג כאן?"),
    );
    choice.hidden = true;
    choose.addEventListener("click", () => {
      choice.hidden = !choice.hidden;
      choose.setAttribute("aria-expanded", choice.hidden ? "false" : "true");
    });
    const card = h(
      "section",
      { class: "box cycles", "aria-labelledby": "cyclesHead" },
      h("h2", { id: "cyclesHead" }, "היום במחזורים"),
      lines,
      h("div", { class: "quick" }, choose),
      choice,
    );
    card.hidden = true;
    state.todays = state.todays || call("/api/cycles", {});
    state.todays
      .then((r) => {
        let chosen = new Set(r.chosen || []);
        const fill = () => {
          const shown = CYCLES.filter(([key]) => chosen.has(key) && r[key]).map(([key, label]) =>
            h("div", { class: "ln" }, h("span", null, label), h("b", null, r[key].text)),
          );
          lines.replaceChildren(
            ...(shown.length
              ? shown
              : [h("p", { class: "muted" }, "אין היום לימוד במחזורים שבחרתם")]),
          );
        };
        const save = () => {
          const keys = CYCLES.map(([key]) => key).filter((key) => chosen.has(key));
          call("/api/cycles/chosen", { cycles: keys.join(" ") })
            .then((saved) => {
              r.chosen = saved.chosen;
            })
            .catch(fail);
        };
        choice.append(
          ...CYCLES.map(([key, label]) =>
            h(
              "label",
              { class: "pill" },
              h("input", {
                type: "checkbox",
                checked: chosen.has(key),
                "data-key": "cycle shown " + key,
                onchange: (e) => {
                  if (e.target.checked) chosen.add(key);
                  else chosen.delete(key);
                  fill();
                  save();
                },
              }),
              label,
            ),
          ),
        );
        fill();
        card.hidden = false;
      })
      .catch(() => {
        state.todays = null;
      });
    return card;
  }

  // ---- Editor ----

  // What the editor's quick choices say of each cycle, by its kind: the
  // follow choice, the catch-up choice (cycles without one are only
  // followed), the question of the amount a day and its least answer, and
  // how to give one's place.
  const CHOICES = {
    daf: {
      follow: "📅 לומדים עם הדף היומי",
      catchUp: "🏃 משלימים את הדף היומי",
      many: "דפים",
      least: 2,
      help: 'בחרו למעלה את המסכת, וב"מדף" את הדף הבא שתלמדו. התוכנית תביא אתכם לדף היומי, ומשם תמשיך איתו עד סוף המחזור.',
    },
    amud: { follow: "📅 לומדים עם העמוד היומי" },
    mishnaYomit: {
      follow: "📅 לומדים עם המשנה היומית",
      catchUp: "🏃 משלימים את המשנה היומית",
      many: "משניות",
      least: 3,
      help: 'בחרו למעלה את המסכת, וב"ממשנה" את המשנה הבאה שתלמדו. התוכנית תביא אתכם למשנה היומית, ומשם תמשיך איתה עד סוף המחזור.',
    },
    rambam3: {
      follow: '📅 לומדים עם הרמב"ם היומי – 3 פרקים',
      catchUp: '🏃 משלימים את הרמב"ם היומי – 3 פרקים',
      many: "פרקים",
      least: 4,
      help: 'בחרו למעלה את ההלכות, וב"מפרק" את הפרק הבא שתלמדו. התוכנית תביא אתכם לרמב"ם היומי, ומשם תמשיך איתו עד סוף המחזור.',
    },
    rambam1: {
      follow: '📅 לומדים עם הרמב"ם היומי – פרק אחד',
      catchUp: '🏃 משלימים את הרמב"ם היומי – פרק אחד',
      many: "פרקים",
      least: 2,
      help: 'בחרו למעלה את ההלכות, וב"מפרק" את הפרק הבא שתלמדו. התוכנית תביא אתכם לרמב"ם היומי, ומשם תמשיך איתו עד סוף המחזור.',
    },
    nachYomi: {
      follow: '📅 לומדים עם הנ"ך היומי',
      catchUp: '🏃 משלימים את הנ"ך היומי',
      many: "פרקים",
      least: 2,
      help: 'בחרו למעלה את הספר, וב"מפרק" את הפרק הבא שתלמדו. התוכנית תביא אתכם לנ"ך היומי, ומשם תמשיך איתו עד סוף המחזור.',
    },
    yerushalmiYomi: {
      follow: "📅 לומדים עם הירושלמי היומי",
      catchUp: "🏃 משלימים את הירושלמי היומי",
      many: "דפים",
      least: 2,
      help: 'בחרו למעלה את המסכת, וב"מדף" את הדף הבא שתלמדו. התוכנית תביא אתכם לירושלמי היומי, ומשם תמשיך איתו עד סוף המחזור.',
    },
  };

  // The quick choices under an adder of a catalog that a cycle learns.
  // adder: cycles, the kinds of those cycles; position() gives the row and
  // the first unit of the adder's boxes ({item, daf} in the Talmud, else
  // {item, unit}); apply(reply) puts the server's plan into the editor;
  // dateField(label, key, value, onchange) draws a date field as the editor
  // does.
  function choices(adder) {
    const follow = (kind) => () => askPlan({ kind }, adder.apply, fail);
    const kinds = adder.cycles.filter((kind) => CHOICES[kind].catchUp);
    const panels = kinds.map((kind) => catchUpPanel(adder, kind));
    const toggles = kinds.map((kind, i) => {
      const toggle = h(
        "button",
        {
          type: "button",
          class: "chip",
          "aria-expanded": state.catchUpOpen === kind ? "true" : "false",
          "data-key": kind === "daf" ? "catch-up" : "catch-up " + kind,
          onclick: () => {
            state.catchUpOpen = state.catchUpOpen === kind ? "" : kind;
            toggles.forEach((t, j) => {
              t.setAttribute("aria-expanded", state.catchUpOpen === kinds[j] ? "true" : "false");
              panels[j].hidden = state.catchUpOpen !== kinds[j];
            });
          },
        },
        nameParts(CHOICES[kind].catchUp),
      );
      return toggle;
    });
    return [
      h(
        "div",
        { class: "quick" },
        h("span", { class: "lbl" }, "עם כולם:"),
        adder.cycles.map((kind) =>
          h(
            "button",
            { type: "button", class: "chip", "data-key": "cycle " + kind, onclick: follow(kind) },
            nameParts(CHOICES[kind].follow),
          ),
        ),
        toggles,
      ),
      panels,
    ];
  }

  // Where the learner stands is taken from the adder's boxes; the panel asks
  // by when to be with everyone, or how much to learn a day until then.
  function catchUpPanel(adder, kind) {
    const words = CHOICES[kind];
    const message = h("p", { class: "msg", role: "status" });
    const by = adder.dateField("עד מתי להשלים?", "catch-up by", state.catchUpBy, (v) => {
      state.catchUpBy = v;
    });
    const pace = h("input", {
      type: "number",
      min: words.least,
      max: 100 * words.least,
      value: String(Math.max(words.least, state.catchUpPace)),
      "data-key": "catch-up pace",
      oninput: () => {
        state.catchUpPace = Math.max(words.least, Math.floor(Number(pace.value)) || words.least);
      },
    });
    const paceField = h(
      "label",
      { class: "f" },
      h("span", null, "כמה " + words.many + " ביום?"),
      pace,
    );
    const way = wayChoice(
      state.catchUpWay,
      (w) => {
        state.catchUpWay = w;
        by.hidden = w !== "date";
        paceField.hidden = w !== "pace";
      },
      "catch-up way",
      // Each cycle's panel has its own group, so that one adder's two
      // panels do not share their radio buttons.
      "catch-up way " + kind,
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
          const place = { cycle: kind, ...adder.position() };
          const amount = Math.max(words.least, state.catchUpPace);
          const body =
            state.catchUpWay === "pace"
              ? { kind: "catchUp", ...place, pace: amount }
              : { kind: "catchUp", ...place, target: state.catchUpBy };
          askPlan(body, adder.apply, (err) => {
            const text = (err && err.message) || "משהו השתבש";
            message.textContent = text;
            message.classList.toggle("good", text.startsWith("אתם כבר עם"));
          });
        },
      },
      "בונים תוכנית השלמה",
    );
    const panel = h(
      "div",
      { class: "panel catchup" },
      h("p", { class: "muted" }, words.help),
      way,
      h("div", { class: "row" }, by, paceField, make),
      message,
    );
    panel.hidden = state.catchUpOpen !== kind;
    return panel;
  }

  // Two radio pills: catch up by a date, or at a pace. key names the group.
  function wayChoice(chosen, onchange, key, group = key) {
    const pill = (w, label) =>
      h(
        "label",
        { class: "pill" },
        h("input", {
          type: "radio",
          name: group,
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
