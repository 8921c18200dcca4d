// PlanView: one plan in the plan view (head, status box, the day-by-day
// calendar with its tick buttons, the day card, the actions), the output
// dialog (print and PDF) and the celebration. The calendar's months are
// drawn by Months.
//   Offers: openPlan(id, asked), which asks for a plan (or takes the request
//     already on its way) and shows it; askLast(), which asks for the plan
//     last on screen; showPlan(reply),
//     which shows a plan reply; showTick(tick), which shows the reply to a
//     tick of the plan on screen; calendarSaved(id, calendarFile), which
//     keeps what the plan now holds of its calendar file; and, to start(),
//     connect, setToday and wireOutput.
//   Needs: Frame's tools and Months; through connect(), showHome(), which
//     goes back to the home view after a delete, openEditor(plan, focus), which
//     opens the editor on the plan shown, glance(reply), the panel of
//     progress at a glance (or null), openCopy(plan), which opens the editor
//     on an unsaved copy of the plan, openCalendar(plan), the calendar
//     file's dialog, and calendarButtons(reply), the toast's offer to save
//     a changed plan's calendar file again. A plan that learns with a cycle shows where the learner
//     stands against it and offers a catch-up (Cycles' choice of way) in
//     place of the re-plan.
import { Frame } from "./frame.js";
import { createMonths } from "./months.js";
import { Cycles } from "./cycles.js";

export const PlanView = (() => {
  const {
    $,
    h,
    add,
    call,
    fail,
    toast,
    offerUndo,
    saveFile,
    hideToast,
    ask,
    showView,
    bar,
    prefixed,
    unbroken,
    nameParts,
    STATUS,
    openDialog,
    closeDialog,
    navigate,
    here,
    isCurrent,
    drawKeepingFocus,
    focusHeading,
  } = Frame;

  // Given by start(): the other parts' entry points, and today's date in both
  // forms.
  let others = null;
  const today = { date: "", hebrew: "" };

  // The plan view's own state.
  const state = {
    shown: null, // the plan reply on screen: {plan, sched, done, total, late}
    showDaysOff: false, // the calendar's show-days-off box
    output: { kind: "", id: "" }, // the sheet and the plan of the output dialog
    // The catch-up panel of a cycle plan: open, by a date or at a pace, and
    // its date and pace.
    catchUp: { open: false, way: "pace", by: "", pace: 2 },
  };

  const OUTPUTS = {
    calendar: {
      title: "🖨️ לוח לימוד",
      text: "כל ימי הלימוד בטבלה: תאריך עברי ולועזי, מה לומדים, ומשבצת לסמן. אפשר לתלות על המקרר או לשים בגמרא.",
    },
    certificate: {
      title: "🎓 תעודת סיום",
      text: "תעודה מעוצבת עם שם הלומד, מה סיימו ותאריך הסיום. אפשר להדפיס לקראת הסיום ולמסור בסעודה.",
    },
    group: {
      title: "👥 חלוקה לסיום משותף",
      text: 'טבלה עם כל משתתף ומה עליו ללמוד, ומשבצת "סיימתי". אפשר לתלות בבית הכנסת או לשלוח.',
    },
  };

  // A reply that comes after the user has moved on is dropped. The plan
  // comes with the days around today first (askPlan); given `asked`, a
  // request for it already on its way, that one is shown.
  function openPlan(id, asked) {
    const n = navigate();
    const again = () => askPlan({ id });
    (asked ? asked.then((r) => (r.plan.id === id ? r : again()), again) : again())
      .then((reply) => {
        if (isCurrent(n)) showPlan(reply);
      })
      .catch((err) => {
        if (isCurrent(n)) fail(err);
      });
  }

  // Asks for a plan ({id}, or {last: true} for the plan last on screen)
  // with the days within WINDOW days of today; the rest come later
  // (fillIn).
  const WINDOW = 45;
  const askPlan = (which) => call("/api/plan", { ...which, window: WINDOW });

  // The days of a plan reply in the view's own form: sched.days holds every
  // day of the schedule in its place, those not in yet as holes, and
  // `loaded` the stretch [from, to) of them that is in. A reply with a
  // window has the window's days and a few more (the first, the chart's),
  // which are not part of the stretch.
  function withPlaces(reply) {
    if (reply.loaded) return reply;
    const w = reply.window;
    const shown = reply.sched.days || [];
    if (!w) return { ...reply, loaded: { from: 0, to: shown.length } };
    const days = new Array(w.count);
    shown.forEach((d, i) => (days[w.from + i] = d));
    for (const e of w.extra) days[e.at] = e.day;
    const { window: _, ...rest } = reply;
    return {
      ...rest,
      sched: { ...reply.sched, days },
      loaded: { from: w.from, to: w.from + shown.length },
    };
  }

  // The days of the loaded stretch, for the calendar.
  const loadedDays = (reply) => reply.sched.days.slice(reply.loaded.from, reply.loaded.to);

  // Brings the days of the shown plan that are not in yet, a stretch at a
  // time in idle time, after the window and then before it, and draws the
  // calendar with them keeping the rows on screen where they are. A tick
  // meanwhile asks for the stretch again; a plan that changed its length
  // or went off screen stops it. While the learner ticks, the stretches
  // wait (QUIET ms after the last tick), so that a tick never queues
  // behind a stretch's reply and drawing.
  const STRETCH = 500;
  const QUIET = 1500;
  let fillRun = 0;
  let ticks = 0;
  let tickedAt = -Infinity;
  function fillIn() {
    const run = ++fillRun;
    const step = () => {
      const shown = state.shown;
      if (run !== fillRun || !shown) return;
      const wait = tickedAt + QUIET - performance.now();
      if (wait > 0) {
        setTimeout(() => requestIdleCallback(step, { timeout: 1000 }), wait);
        return;
      }
      const { from, to } = shown.loaded;
      const count = shown.sched.days.length;
      if (from === 0 && to === count) return;
      const range =
        to < count ? [to, Math.min(count, to + STRETCH)] : [Math.max(0, from - STRETCH), from];
      const before = ticks;
      call("/api/plan/days", { id: shown.plan.id, from: range[0], to: range[1] })
        .then((r) => {
          if (run !== fillRun || state.shown.plan.id !== shown.plan.id) return;
          if (r.count !== count) return;
          if (before === ticks) {
            const now = state.shown;
            r.days.forEach((d, i) => (now.sched.days[r.from + i] = d));
            now.loaded = {
              from: Math.min(now.loaded.from, r.from),
              to: Math.max(now.loaded.to, r.from + r.days.length),
            };
            redrawCalendar(now);
          }
          requestIdleCallback(step, { timeout: 1000 });
        })
        .catch(() => {});
    };
    requestIdleCallback(step, { timeout: 1000 });
  }

  // Draws the calendar anew in its place. As the browser keeps what is at
  // the top of the window in place when content comes in above it, so does
  // this: when the calendar reaches above the top of the window (under the
  // sticky header), the first day there stays where it was; else what is
  // there (the head) stays, and the rows come in under it. The focus stays.
  function redrawCalendar(reply) {
    const view = $("vPlan");
    const old = view.querySelector(".pv__cal .cal");
    if (!old) return;
    const cover = document.querySelector(".top").getBoundingClientRect().bottom;
    const below = (e) => e.getBoundingClientRect().bottom > cover;
    let anchor = null;
    if (old.getBoundingClientRect().top < cover) {
      const month = [...old.children].find(below);
      anchor = month && [...month.querySelectorAll(".tick")].find(below);
    }
    const key = anchor ? anchor.dataset.key : "";
    const top = anchor ? anchor.getBoundingClientRect().top : 0;
    drawKeepingFocus(view, () => old.replaceWith(drawCal(reply)), months.findTick);
    const now = key && months.findTick(key);
    if (now) window.scrollBy(0, now.getBoundingClientRect().top - top);
  }

  // Shows a plan reply: opening, saving, ticking, re-planning, and the
  // show-days-off box.
  function showPlan(given) {
    const reply = withPlaces(given);
    const prev = state.shown;
    const completes = !!prev && prev.plan.id === reply.plan.id && prev.sched.status !== "done";
    if (!prev || prev.plan.id !== reply.plan.id) state.catchUp.open = false;
    state.shown = reply;
    call("/api/remember", { id: reply.plan.id }).catch(() => {});
    drawKeepingFocus($("vPlan"), () => drawPlan(reply), months.findTick);
    if ($("vPlan").hidden) {
      showView("vPlan");
      const was = document.activeElement;
      setTimeout(() => showHead(was), 60);
    }
    if (completes && reply.sched.status === "done") celebrate(reply.plan.id);
    fillIn();
  }

  // Opening a plan shows its head: the window scrolls today's row towards
  // its middle only as far as the plan's head (its name, status and, in a
  // narrow window, the day card under it) stays in view below the sticky
  // header. The keyboard focus, unless it is on something in view, goes to
  // the plan's heading. A learner who moved the focus meanwhile (was: where
  // it was at the opening) keeps it and the window where it is.
  function showHead(was) {
    if ($("vPlan").hidden) return;
    if (document.activeElement !== was && $("vPlan").contains(document.activeElement)) return;
    const head = document.querySelector("#vPlan .phead");
    const cover = document.querySelector(".top").getBoundingClientRect().bottom;
    const top = window.scrollY;
    const most = Math.max(0, top + head.getBoundingClientRect().top - cover - 8);
    const row = $("todayRow");
    let y = 0;
    if (row) {
      const r = row.getBoundingClientRect();
      y = Math.max(0, top + r.top + r.height / 2 - window.innerHeight / 2);
    }
    window.scrollTo(0, Math.min(y, most));
    const active = document.activeElement;
    const r = active && active !== document.body ? active.getBoundingClientRect() : null;
    if (!r || r.height === 0 || r.top < cover || r.bottom > window.innerHeight) {
      focusHeading(head.querySelector("h2"));
    }
  }

  // The day card and the actions come before progress at a glance and the
  // calendar: first to reach with the keyboard, and above them in a narrow
  // window.
  function drawPlan(reply) {
    const side = h("div", { class: "pv__side" }, dayCard(reply), actions(reply));
    $("vPlan").replaceChildren(
      h("div", { class: "pv" }, planHead(reply), side, others.glance(reply), calendar(reply)),
    );
  }

  function planHead(reply) {
    const p = reply.plan;
    const s = reply.sched;
    const exact = (s.doneUnits / Math.max(1, s.total)) * 100;
    return h(
      "div",
      { class: "box phead" },
      h(
        "div",
        { class: "titl" },
        h("h2", null, nameParts(p.name)),
        notStarted(reply)
          ? h("span", { class: "badge ontime" }, "⏳ " + startsText(reply))
          : h("span", { class: "badge " + s.status }, STATUS[s.status] || s.status),
      ),
      p.learner ? h("div", { class: "who" }, p.learner) : null,
      h(
        "div",
        { class: "prog" },
        bar(Number(exact.toFixed(1))),
        h("span", null, reply.done + " מתוך " + reply.total + " · " + Math.round(exact) + "%"),
      ),
      h(
        "div",
        { class: "endl" },
        unbroken(
          "סיום מתוכנן: " + s.endHebrew + " · " + s.learning.toLocaleString("en-US") + " ימי לימוד",
        ),
      ),
      cycleLines(reply),
      statusBox(reply),
    );
  }

  // A plan whose first day is still to come; its status is "on time" with
  // nothing to do yet.
  const notStarted = (reply) => {
    const first = (reply.sched.days || [])[0];
    return reply.sched.status !== "done" && !!first && first.date > today.date;
  };

  // "מתחילים ב…" with the first day's Hebrew date, its year left out when it
  // is this year.
  function startsText(reply) {
    const first = reply.sched.days[0].hebrew;
    const year = (t) => t.slice(t.lastIndexOf(" ") + 1);
    const shown =
      year(first) === year(today.hebrew) ? first.slice(0, first.lastIndexOf(" ")) : first;
    return "מתחילים " + prefixed("ב", shown);
  }

  // The plan's last portion is behind it and material is left.
  const pastEnd = (reply) =>
    reply.sched.status === "late" && !!reply.sched.end && reply.sched.end < today.date;

  function newEndButton() {
    return h(
      "button",
      {
        type: "button",
        class: "btn btn--gold",
        title: "אין ימי לימוד מהיום ועד תאריך הסיום",
        "data-key": "newend",
        onclick: () => others.openEditor(state.shown.plan, "target"),
      },
      "✏️ קביעת תאריך סיום חדש",
    );
  }

  // Where the learner stands against the cycle, what the plan leaves of it,
  // and the plan that goes on once this one is over.
  function cycleLines(reply) {
    const c = reply.cycle;
    if (!c) return null;
    return [
      c.shown
        ? h(
            "div",
            { class: "cyc" + (c.behind > 0 ? " behind" : ""), "data-key": "cycle" },
            unbroken("📅 " + c.text),
          )
        : null,
      c.cut ? h("p", { class: "cut" }, c.cut) : null,
      c.continues
        ? h(
            "button",
            {
              type: "button",
              class: "btn btn--gold",
              "data-key": "cycle next",
              onclick: () => continueCycle(c.kind),
            },
            nameParts("📅 ממשיכים עם " + c.name),
          )
        : null,
    ];
  }

  // The plan that learns with the cycle from today, in the editor.
  function continueCycle(kind) {
    const n = here();
    call("/api/cycles/plan", { kind })
      .then((r) => {
        if (isCurrent(n)) others.openEditor(r.plan, "", r);
      })
      .catch(fail);
  }

  function statusBox(reply) {
    const s = reply.sched;
    const box = h("div", { class: "alert " + s.status });
    if (s.status === "late") {
      const tail = s.next ? ". כדי לסיים בזמן צריך מעכשיו " + s.next + "." : ".";
      // With no study day left before the end, a re-plan has nowhere to
      // spread the rest: the end date has to move first.
      const stuck = s.daysLeft === 0;
      // A plan with a cycle catches up with it in place of a re-plan.
      const cycle = reply.cycle;
      add(box, [
        h("p", null, unbroken("אתם מאחרים " + prefixed("ב", reply.late) + tail)),
        stuck
          ? newEndButton()
          : cycle
            ? cycle.behind > 0
              ? catchUp(reply)
              : null
            : h(
                "button",
                {
                  type: "button",
                  class: "btn btn--gold",
                  title: "מה שנשאר יתחלק שווה בשווה על הימים שנשארו",
                  "data-key": "rebase",
                  onclick: rebase,
                },
                "↻ פריסה מחדש מהיום",
              ),
      ]);
    } else if (s.status === "done") {
      add(box, [
        h("p", null, "🎉 מזל טוב! סיימתם את " + reply.plan.name + ". הדרן עלך!"),
        h(
          "button",
          {
            type: "button",
            class: "btn btn--gold",
            "data-key": "done-certificate",
            onclick: () => openOutput("certificate", reply.plan.id),
          },
          "🎓 תעודת סיום",
        ),
      ]);
    } else if (s.status === "ahead") {
      add(box, [
        h(
          "p",
          null,
          unbroken("כל הכבוד! אתם מקדימים את התוכנית " + prefixed("ב", reply.late) + "."),
        ),
      ]);
    } else if (notStarted(reply)) {
      add(box, [h("p", null, unbroken(startsText(reply) + ". עד אז אין מה לסמן."))]);
    } else {
      add(box, [h("p", null, "אתם בדיוק לפי התוכנית. ככה ממשיכים!")]);
    }
    return box;
  }

  // A cycle plan's catch-up: by a date or at a pace, what it asks shown as
  // the learner chooses (with a word of warning above five a day), then
  // made in the same plan.
  function catchUp(reply) {
    const cycle = reply.cycle;
    const c = state.catchUp;
    if (!c.by) c.by = addDays(today.date, 30);
    c.pace = Math.max(c.pace, cycle.least);
    const toggle = h(
      "button",
      {
        type: "button",
        class: "btn btn--gold",
        "aria-expanded": c.open ? "true" : "false",
        "data-key": "catch-up",
        // "הדף היומי" after "ל" is "לדף היומי".
        title: "השלמה עד שחוזרים ל" + cycle.name.slice(1) + ", ומשם ממשיכים במחזור",
        onclick: () => {
          c.open = !c.open;
          toggle.setAttribute("aria-expanded", c.open ? "true" : "false");
          panel.hidden = !c.open;
          if (c.open) ask();
        },
      },
      nameParts("🏃 משלימים את " + cycle.name),
    );
    const note = h("p", { class: "note", role: "status" });
    const body = () =>
      c.way === "pace" ? { id: reply.plan.id, pace: c.pace } : { id: reply.plan.id, target: c.by };
    const ask = () => {
      note.textContent = "";
      const asked = body();
      call("/api/plan/catchup", Object.assign({ ask: true }, asked))
        .then((r) => {
          if (JSON.stringify(asked) !== JSON.stringify(body())) return;
          note.replaceChildren(...unbroken(r.note));
          note.classList.toggle("heavy", r.heavy);
        })
        .catch((err) => {
          note.textContent = (err && err.message) || "משהו השתבש";
          note.classList.add("heavy");
        });
    };
    const by = h("input", {
      type: "date",
      value: c.by,
      "data-key": "catch-up by",
      onchange: () => {
        c.by = by.value;
        ask();
      },
    });
    const pace = h("input", {
      type: "number",
      min: cycle.least,
      max: 100 * (cycle.least - 1),
      value: String(c.pace),
      "data-key": "catch-up pace",
      oninput: () => {
        c.pace = Math.max(cycle.least, Math.floor(Number(pace.value)) || cycle.least);
        ask();
      },
    });
    const byField = h("label", { class: "f" }, h("span", null, "עד מתי להשלים?"), by);
    const paceField = h(
      "label",
      { class: "f" },
      h("span", null, "כמה " + cycle.many + " ביום?"),
      pace,
    );
    const show = () => {
      byField.hidden = c.way !== "date";
      paceField.hidden = c.way !== "pace";
    };
    show();
    const go = h(
      "button",
      {
        type: "button",
        class: "btn btn--gold",
        "data-key": "catch-up make",
        onclick: () => {
          const n = here();
          call("/api/plan/catchup", body())
            .then((r) => {
              c.open = false;
              if (isCurrent(n)) showPlan(r);
              toast("התוכנית משלימה את " + cycle.name + " ✓", false, others.calendarButtons(r));
            })
            .catch(fail);
        },
      },
      "משלימים",
    );
    const panel = h(
      "div",
      { class: "panel catchup" },
      Cycles.wayChoice(
        c.way,
        (w) => {
          c.way = w;
          show();
          ask();
        },
        "plan catch-up way",
      ),
      h("div", { class: "row" }, byField, paceField, go),
      note,
    );
    panel.hidden = !c.open;
    if (c.open) ask();
    return [toggle, panel];
  }

  function addDays(date, n) {
    const t = Date.parse(date + "T00:00:00Z");
    return Number.isNaN(t) ? "" : new Date(t + n * 86400000).toISOString().slice(0, 10);
  }

  function rebase() {
    const id = state.shown.plan.id;
    ask(
      "פריסה מחדש",
      "מה שעוד לא למדתם, גם ימים שדילגתם עליהם, יתחלק מחדש על ימי הלימוד שעוד לא סימנתם, מהיום ועד הסיום. כל הימים שכבר סימנתם נשארים כמו שהם, גם היום וגם ימים קדימה.",
      "לפרוס מחדש",
    ).then((yes) => {
      if (!yes) return;
      const n = here();
      call("/api/plan/rebase", { id })
        .then((reply) => {
          if (isCurrent(n)) showPlan(reply);
          offerUndo(
            "התוכנית נפרסה מחדש מהיום ✓",
            reply.undo,
            undone(id),
            others.calendarButtons(reply),
          );
        })
        .catch(fail);
    });
  }

  // The calendar: the show-days-off box over the months of the schedule,
  // whose ticks share one click handler.
  const months = createMonths($("vPlan"));

  function calendar(reply) {
    const box = h("div", { class: "box pv__cal" });
    const toggle = h("input", {
      type: "checkbox",
      checked: state.showDaysOff,
      "data-key": "showoff",
      onchange: (e) => {
        state.showDaysOff = e.target.checked;
        showPlan(state.shown);
      },
    });
    box.append(
      h("label", { class: "pill showoff" }, toggle, " להציג גם ימים בלי לימוד (שבתות, ימים טובים)"),
      drawCal(reply),
    );
    return box;
  }

  // The months of the days in.
  function drawCal(reply) {
    const cal = months.draw(loadedDays(reply), {
      showDaysOff: state.showDaysOff,
      today: today.date,
    });
    cal.addEventListener("click", (e) => {
      const b = e.target.closest(".tick");
      if (b) check(b.dataset.date, !b.dataset.done);
    });
    return cal;
  }

  function dayCard(reply) {
    const card = h(
      "div",
      { class: "box today" },
      h("span", { class: "small" }, "היום, " + today.hebrew),
    );
    if (reply.sched.status === "done") {
      card.append(h("div", { class: "what" }, "סיימתם! 🎉"));
      return card;
    }
    const d = loadedDays(reply).find((x) => x.today);
    if (d && d.to > d.from) {
      card.append(
        h("div", { class: "what" }, d.text),
        h(
          "button",
          {
            type: "button",
            class: "btn btn--gold btn--wide",
            "aria-pressed": d.done ? "true" : "false",
            "data-key": "today",
            onclick: () => check(d.date, !d.done),
          },
          d.done ? "✓ למדתי (לחצו לביטול)" : "✓ למדתי היום",
        ),
      );
    } else if (pastEnd(reply)) {
      // Past the last portion with material left: how much, and a new end.
      card.append(
        h("div", { class: "what" }, "נשארו עוד " + reply.late + " ללמוד"),
        h("p", { class: "small" }, "התוכנית הסתיימה " + prefixed("ב", reply.sched.endHebrew) + "."),
      );
      if (reply.plan.mode === "date") card.append(newEndButton());
    } else {
      card.append(
        h("div", { class: "what quiet" }, d && d.off ? d.off + ", אין לימוד" : "אין לימוד היום"),
      );
    }
    return card;
  }

  function actions(reply) {
    const id = reply.plan.id;
    const group = reply.plan.group || [];
    const act = (key, label, onclick, cls) =>
      h("button", { type: "button", class: "btn" + (cls || ""), "data-key": key, onclick }, label);
    return h(
      "div",
      { class: "acts" },
      act("calendar", "🖨️ לוח לימוד להדפסה", () => openOutput("calendar", id)),
      act("ics", "📅 ליומן", () => others.openCalendar(state.shown.plan)),
      act("certificate", "🎓 תעודת סיום", () => openOutput("certificate", id)),
      group.length >= 2
        ? act("group", "👥 חלוקה לסיום משותף (" + group.length + ")", () => openOutput("group", id))
        : null,
      act("edit", "✏️ עריכת התוכנית", () => others.openEditor(state.shown.plan)),
      act("duplicate", "📑 שכפול", () => others.openCopy(state.shown.plan)),
      act("delete", "🗑 מחיקה", removePlan, " btn--bad"),
    );
  }

  function removePlan() {
    const p = state.shown.plan;
    ask(
      "מחיקת התוכנית",
      '"' + p.name + '" וכל הסימונים שלה יימחקו. קבצים ששמרתם לא יימחקו.',
      "מחיקה",
    ).then((yes) => {
      if (!yes) return;
      const n = here();
      call("/api/plan/delete", { id: p.id })
        .then((reply) => {
          if (isCurrent(n)) others.showHome();
          // Its undo brings the plan back, and shows it.
          offerUndo("התוכנית נמחקה", reply && reply.undo, (back) => {
            if (back && back.plan) {
              navigate();
              showPlan(back);
            }
          });
        })
        .catch(fail);
    });
  }

  // Ticks or unticks one day, keeping the window where it was (and the
  // focus on the tick); the toast offers the undo.
  function check(date, done) {
    const y = window.scrollY;
    const n = here();
    const id = state.shown.plan.id;
    const day = (state.shown.sched.days || []).find((d) => d && d.date === date);
    const when = day ? day.hebrew : date;
    ticks++;
    tickedAt = performance.now();
    call("/api/plan/check", { id, date, done })
      .then((tick) => {
        if (!isCurrent(n) || state.shown.plan.id !== id) return;
        const completes = showTick(tick);
        window.scrollTo(0, y);
        if (!completes) {
          offerUndo(
            done ? "✓ סומן כנלמד: " + when : "הסימון של " + when + " הוסר",
            tick.undo,
            undone(id),
          );
        } else {
          celebrate(id, tick.undo);
        }
      })
      .catch(fail);
  }

  // Shows the reply to a tick, which says what changed: the changed days,
  // the figures and the chart. The head, the day card, the panel and the
  // changed days' rows are drawn anew in their places and nothing else; a
  // day that comes into the calendar or leaves it, or a schedule of another
  // length, takes the whole plan anew. A tick of a plan not on screen shows
  // nothing here. Whether the tick completes the plan (the caller
  // celebrates).
  function showTick(tick) {
    const prev = state.shown;
    if (!prev || prev.plan.id !== tick.home.id) return false;
    ticks++;
    const days = prev.sched.days;
    const { changed, dayCount, home, undo, ...figures } = tick;
    const reply = { ...prev, ...figures, sched: { ...figures.sched, days } };
    const { from, to } = prev.loaded;
    const inView = changed.filter((c) => c.at >= from && c.at < to);
    if (!("cycle" in figures)) delete reply.cycle;
    if (dayCount !== days.length) {
      const n = here();
      call("/api/plan", { id: prev.plan.id })
        .then((whole) => {
          if (isCurrent(n)) showPlan(whole);
        })
        .catch(fail);
      return false;
    }
    state.shown = reply;
    const view = $("vPlan");
    drawKeepingFocus(
      view,
      () => {
        if (!months.update(inView.map((c) => c.day))) {
          for (const c of changed) days[c.at] = c.day;
          drawPlan(reply);
          return;
        }
        for (const c of changed) days[c.at] = c.day;
        view.querySelector(".phead").replaceWith(planHead(reply));
        view.querySelector(".pv__side > .today").replaceWith(dayCard(reply));
        const panel = others.glance(reply);
        const old = view.querySelector(".glance");
        if (old && panel) old.replaceWith(panel);
        else if (old) old.remove();
        else if (panel) view.querySelector(".pv__cal").before(panel);
      },
      months.findTick,
    );
    return prev.sched.status !== "done" && reply.sched.status === "done";
  }

  // What an undo in the plan view does with its reply: the plan put back is
  // shown again if it is still on screen.
  const undone = (id) => (reply) => {
    if (reply && reply.plan && state.shown && state.shown.plan.id === id && !$("vPlan").hidden)
      showPlan(reply);
  };

  // ---- Output dialog ----

  // Opens the output dialog for one sheet of one plan (not necessarily the
  // plan on screen: the celebration's certificate is the completed plan's).
  function openOutput(kind, id) {
    state.output = { kind, id };
    $("oT").textContent = OUTPUTS[kind].title;
    $("oP").textContent = OUTPUTS[kind].text;
    openDialog("outDlg", $("oPrint"));
    // The export browser starts now, so that a PDF asked for next prints
    // at once; without it the PDF is only slower.
    call("/api/pdf/warm").catch(() => {});
  }

  // The print window's size: room for a portrait sheet (210 mm, 794 px, and
  // its margins), or a landscape one, the certificate (297 × 210 mm), which
  // the print page also scales down to a smaller window.
  const printWindow = (kind) =>
    kind === "certificate" ? "width=1180,height=860" : "width=900,height=900";

  // The output dialog's buttons.
  function wireOutput() {
    $("oPdf").addEventListener("click", () => {
      const { id, kind } = state.output;
      closeDialog("outDlg");
      saveFile("יוצרים PDF…", "/api/pdf", { id, kind });
    });
    $("oPrint").addEventListener("click", () => {
      const { id, kind } = state.output;
      closeDialog("outDlg");
      call("/api/print", { id, kind })
        .then((print) => {
          window.open(print.url, "_blank", printWindow(kind));
        })
        .catch(fail);
    });
    $("oFolder").addEventListener("click", () => {
      call("/api/open").catch(fail);
    });
  }

  // ---- Celebration ----

  let confettiRun = 0;

  // id: the plan just completed, whose certificate the toast offers, and
  // undo the key that takes the completing tick back.
  function celebrate(id, undo) {
    const c = $("confetti");
    c.hidden = false;
    const w = window.innerWidth;
    const ht = window.innerHeight;
    c.width = w;
    c.height = ht;
    const colors = ["#f0c04f", "#fbe7ae", "#60a5fa", "#ffffff", "#b98318"];
    const u = Math.random;
    const pieces = [];
    for (let i = 0; i < 180; i++) {
      pieces.push({
        color: colors[i % 5],
        x: u() * w,
        y: -20 - u() * ht * 0.5,
        vx: (u() - 0.5) * 3,
        vy: 2 + u() * 4,
        r: 4 + u() * 6,
        a: u() * 6,
      });
    }
    const ctx = c.getContext("2d");
    const run = ++confettiRun;
    const t0 = Date.now();
    const frame = () => {
      if (run !== confettiRun) return; // a newer celebration took over
      ctx.clearRect(0, 0, w, ht);
      if (Date.now() - t0 >= 4500) {
        c.hidden = true;
        return;
      }
      for (const p of pieces) {
        p.x += p.vx;
        p.y += p.vy;
        p.a += 0.1;
        ctx.save();
        ctx.translate(p.x, p.y);
        ctx.rotate(p.a);
        ctx.fillStyle = p.color;
        ctx.fillRect(-p.r / 2, -p.r / 4, p.r, p.r / 2);
        ctx.restore();
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const certificate = {
      label: "🎓 תעודת סיום",
      gold: true,
      act: () => {
        hideToast();
        openOutput("certificate", id);
      },
    };
    if (undo) offerUndo("🎉 מזל טוב! הדרן עלך!", undo, undone(id), [certificate]);
    else toast("🎉 מזל טוב! הדרן עלך!", false, [certificate]);
  }

  return {
    openPlan,
    askLast: () => askPlan({ last: true }),
    showPlan,
    showTick,
    calendarSaved: (id, calendarFile) => {
      if (state.shown && state.shown.plan.id === id) state.shown.plan.calendarFile = calendarFile;
    },
    connect: (given) => {
      others = given;
    },
    setToday: (date, hebrew) => {
      today.date = date;
      today.hebrew = hebrew;
    },
    wireOutput,
  };
})();
