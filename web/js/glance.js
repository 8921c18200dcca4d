// Glance: progress at a glance, from the figures the server samples for it
// (the schedule's `chart`, a summary row's `spark`). In the plan view a
// panel: a chart of the material done against the material planned, from
// the start on the right to the end on the left with a mark for today (after
// a re-plan, the plan as first made stays as a faint line and each re-plan's
// line begins where the re-plan began, and a dotted line from today to the
// finish at the learner's own pace), a sentence and a table that say the
// same in words, the forecast's sentence, and beside it the streaks and
// this week's study days. On a home card, a small line of the
// same chart.
//   Offers: panel(reply), the plan view's panel of a plan reply (null when
//     the reply has no chart), and sparkline(row), a home card's line (null
//     when the plan has not started).
//   Needs: Frame's h and unbroken.
import { Frame } from "./frame.js";

export const Glance = (() => {
  const { h, unbroken } = Frame;
  const NS = "http://www.w3.org/2000/svg";

  function svg(tag, attrs) {
    const e = document.createElementNS(NS, tag);
    for (const k in attrs) e.setAttribute(k, String(attrs[k]));
    return e;
  }

  // The two lines as SVG point lists in a box of the given size. Time runs
  // right to left: the start is at the right edge, the end of the last day
  // at the left one. A point's figures hold at the end of its day, so the
  // lines begin at nothing done, at the start's right edge.
  // The planned line is one piece per distribution: a re-plan's piece
  // begins at the start of its day (the end of the day before) at the units
  // it counted as learnt. `first` is the plan as first made, over the whole
  // span, when there were re-plans.
  function lines(points, span, total, width, height, replans = []) {
    const x = (day) => (width - ((day + 1) / Math.max(1, span)) * width).toFixed(1);
    const y = (units) => (height - (units / Math.max(1, total)) * height).toFixed(1);
    const pieces = [[width + "," + height]];
    const done = [width + "," + height];
    const first = [width + "," + height];
    let next = 0;
    for (const p of points) {
      while (next < replans.length && replans[next].day <= p.day) {
        pieces.push([x(replans[next].day - 1) + "," + y(replans[next].units)]);
        next++;
      }
      pieces[pieces.length - 1].push(x(p.day) + "," + y(p.planned));
      if (p.done !== null) done.push(x(p.day) + "," + y(p.done));
      if (p.first !== undefined) first.push(x(p.day) + "," + y(p.first));
    }
    return {
      planned: pieces[0].join(" "),
      pieces: pieces.map((piece) => piece.join(" ")),
      done: done.join(" "),
      doneEnd: done[done.length - 1],
      first: replans.length ? first.join(" ") : "",
    };
  }

  // The part of the width, from the right, at which the end of `day` lies.
  const along = (day, span) => Math.min(1, Math.max(0, (day + 1) / Math.max(1, span)));

  const W = 600;
  const H = 180;

  // The forecast's line: from what is done at the end of today to the whole
  // material at the end of the finish day, cut at the chart's far edge when
  // the finish lies past it (then without the finish day's mark).
  function forecastLine(chart, total, done) {
    const f = chart.forecast;
    if (!f || f.day < 0 || chart.today < 0 || chart.today >= chart.span) return [];
    const x = (day) => W - along(day, chart.span) * W;
    const y = (units) => H - (units / Math.max(1, total)) * H;
    let endDay = f.day;
    let endUnits = total;
    if (f.day > chart.span - 1) {
      endDay = chart.span - 1;
      endUnits = done + ((total - done) * (endDay - chart.today)) / (f.day - chart.today);
    }
    const [x1, y1, x2, y2] = [x(chart.today), y(done), x(endDay), y(endUnits)].map((v) =>
      v.toFixed(1),
    );
    const out = [svg("line", { class: "forecast", x1, y1, x2, y2 })];
    // The finish day's own mark: a dotted line down to the axis.
    if (endDay === f.day) out.push(svg("line", { class: "forecast", x1: x2, y1: y2, x2, y2: H }));
    return out;
  }

  function chartSvg(chart, total, labelId, done, describedBy) {
    const l = lines(chart.points, chart.span, total, W, H, chart.replans || []);
    const box = svg("svg", {
      viewBox: `0 0 ${W} ${H}`,
      preserveAspectRatio: "none",
      role: "img",
      "aria-labelledby": labelId,
    });
    if (describedBy) box.setAttribute("aria-describedby", describedBy);
    box.append(
      svg("line", { class: "grid", x1: 0, y1: 0.5, x2: W, y2: 0.5 }),
      svg("line", { class: "grid", x1: 0, y1: H / 2, x2: W, y2: H / 2 }),
      svg("line", { class: "axis", x1: 0, y1: H - 0.5, x2: W, y2: H - 0.5 }),
      svg("polygon", { class: "area", points: l.done + " " + l.doneEnd.split(",")[0] + "," + H }),
    );
    if (l.first) box.append(svg("polyline", { class: "first", points: l.first }));
    for (const piece of l.pieces) box.append(svg("polyline", { class: "planned", points: piece }));
    box.append(svg("polyline", { class: "done", points: l.done }));
    box.append(...forecastLine(chart, total, done));
    if (chart.today >= 0 && chart.today < chart.span) {
      const tx = (W - along(chart.today, chart.span) * W).toFixed(1);
      box.append(svg("line", { class: "now", x1: tx, y1: 0, x2: tx, y2: H }));
    }
    return box;
  }

  // The chart's words: what is done, and what the plan expects by the end
  // of today.
  function sentence(reply) {
    const s = reply.sched;
    const c = s.chart;
    if (c.today < 0) {
      const first = (s.days || [])[0];
      return (
        "התוכנית מתחילה " +
        (first ? "ביום " + first.hebrew : "בקרוב") +
        ". לפי התוכנית: " +
        reply.total +
        " עד " +
        s.endHebrew +
        "."
      );
    }
    const now = c.points.find((p) => p.day === c.today) || c.points[c.points.length - 1];
    return (
      "למדתם עד עכשיו " +
      reply.done +
      " מתוך " +
      reply.total +
      ". לפי התוכנית, עד סוף היום: " +
      now.plannedText +
      "."
    );
  }

  // The chart's figures for screen readers. The table waits for idle time:
  // laying out a long plan's table costs a redraw more than all the rest of
  // the panel, and the plan view's own rows come first.
  function tableLater(reply) {
    const holder = h("div", { class: "sr" });
    requestIdleCallback(
      () => {
        if (holder.isConnected) holder.append(table(reply));
      },
      { timeout: 500 },
    );
    return holder;
  }

  function table(reply) {
    const days = reply.sched.days || [];
    const rows = reply.sched.chart.points.map((p) => {
      const d = days[p.day];
      return h(
        "tr",
        null,
        h("th", { scope: "row" }, d ? d.hebrew : ""),
        h("td", null, p.plannedText),
        h("td", null, p.done === null ? "" : p.doneText),
      );
    });
    // A table keeps to the width of its cells, so the box that hides it
    // from the eye is a block around it (tableLater's).
    return h(
      "table",
      null,
      h(
        "caption",
        null,
        "ההתקדמות לפי תאריכים: מה היה צריך ללמוד עד סוף כל יום לפי התוכנית, ומה נלמד",
      ),
      h(
        "thead",
        null,
        h(
          "tr",
          null,
          h("th", { scope: "col" }, "תאריך"),
          h("th", { scope: "col" }, "לפי התוכנית"),
          h("th", { scope: "col" }, "נלמד"),
        ),
      ),
      h("tbody", null, rows),
    );
  }

  const daysText = (n) =>
    n === 1 ? "יום אחד" : n === 2 ? "יומיים" : n.toLocaleString("en-US") + " ימים";

  function streaks(chart) {
    const week = chart.weekPlanned
      ? [
          h("dd", null, unbroken(chart.weekDone + " מתוך " + chart.weekPlanned)),
          h(
            "dd",
            { class: "small" },
            unbroken(chart.weekDoneText + " מתוך " + chart.weekPlannedText),
          ),
        ]
      : [h("dd", { class: "quiet" }, "אין ימי לימוד")];
    return h(
      "div",
      { class: "streaks" },
      h(
        "dl",
        null,
        h(
          "div",
          { class: "tile" },
          h("dt", null, "רצף נוכחי"),
          h("dd", null, unbroken(daysText(chart.streak))),
        ),
        h(
          "div",
          { class: "tile" },
          h("dt", null, "הרצף הארוך ביותר"),
          h("dd", null, unbroken(daysText(chart.longest))),
        ),
        h("div", { class: "tile" }, h("dt", null, "ימי הלימוד השבוע"), week),
      ),
      h(
        "p",
        { class: "small" },
        "רצף: ימי לימוד שסימנתם ברצף עד היום או עד אתמול. שבתות, חגים וימים בלי לימוד לא קוטעים אותו.",
      ),
    );
  }

  function panel(reply) {
    const s = reply.sched;
    const c = s.chart;
    if (!c || !c.points || !c.points.length) return null;
    const days = s.days || [];
    const label = "glanceSum";
    // The forecast's sentence describes the chart, whose dotted line shows it.
    const f = c.forecast;
    const forecast = f
      ? h(
          "p",
          { class: "forecast", id: "glanceFc" },
          unbroken(f.text),
          f.basis ? h("span", { class: "small" }, unbroken(f.basis)) : null,
        )
      : null;
    const figure = h(
      "figure",
      { class: "chart" },
      h(
        "div",
        { class: "plot" },
        // The top of the chart is the whole material; its label stands at
        // the end, or at the start when today's mark is near the end.
        h(
          "span",
          {
            class: "ytop small" + (c.today / c.span > 0.75 ? " atstart" : ""),
            "aria-hidden": "true",
          },
          reply.total,
        ),
        chartSvg(c, s.total, label, s.doneUnits, f ? "glanceFc" : null),
        c.today >= 0 && c.today < c.span
          ? h(
              "span",
              {
                class: "nowtag",
                "aria-hidden": "true",
                style: "right:" + (along(c.today, c.span) * 100).toFixed(2) + "%",
              },
              "היום",
            )
          : null,
      ),
      // The axis runs over the schedule's days: its ends are their first
      // and last, which may lie past the last portion (a target date).
      h(
        "div",
        { class: "ends small", "aria-hidden": "true" },
        h("span", null, days[0] ? days[0].hebrew : ""),
        h("span", null, days[c.span - 1] ? days[c.span - 1].hebrew : s.endHebrew),
      ),
      h(
        "div",
        { class: "legend small", "aria-hidden": "true" },
        h("span", { class: "key planned" }, "לפי התוכנית"),
        h("span", { class: "key done" }, "נלמד"),
        c.replans && c.replans.length ? h("span", { class: "key first" }, "התוכנית המקורית") : null,
        f && f.day >= 0 ? h("span", { class: "key forecast" }, "בקצב שלכם") : null,
      ),
      h("figcaption", { id: label }, unbroken(sentence(reply))),
    );
    return h(
      "section",
      { class: "box glance", "aria-labelledby": "glanceT" },
      h("h3", { id: "glanceT" }, "ההתקדמות"),
      h("div", { class: "glance__in" }, h("div", null, figure, forecast), streaks(c)),
      tableLater(reply),
    );
  }

  // A home card's line: the plan's chart in small, for the eye only (the
  // card's bar and the plan view say it in words).
  function sparkline(row) {
    if (!row.spark || !row.spark.length) return null;
    const points = row.spark.map(([day, planned, done]) => ({ day, planned, done }));
    const span = points[points.length - 1].day + 1;
    const l = lines(points, span, row.total, 300, 40);
    const box = svg("svg", {
      class: "spark",
      viewBox: "0 0 300 40",
      preserveAspectRatio: "none",
      "aria-hidden": "true",
    });
    box.append(
      svg("line", { class: "axis", x1: 0, y1: 39.5, x2: 300, y2: 39.5 }),
      svg("polyline", { class: "planned", points: l.planned }),
      svg("polyline", { class: "done", points: l.done }),
    );
    return box;
  }

  return { panel, sparkline };
})();
