// Months: the day-by-day calendar of the plan view, a group of rows per
// month. A plan can have thousands of days, so:
// - each month is a group that the browser lays out only near the viewport;
// - a month whose rows are unchanged since the last drawing keeps its
//   element, so a tick rebuilds one month and leaves the others (and their
//   measured heights) alone;
// - in a long calendar only the months on screen, today's and the first ones
//   get their rows at once; the others are filled as they come near the
//   viewport and, in idle time, one after another until all are there;
// - rows are cloned from prototypes.
//   Offers: createMonths(view), the calendar of the view element it lives
//     in, with draw(days, options), which returns the calendar's element
//     for the days of a schedule; update(days), which puts changed days in
//     their rows in place (false when a day comes or goes, which takes a
//     new drawing); and findTick(key), which finds a day's tick button,
//     filling its month first.

// Above this many rows a calendar is filled lazily.
const EAGER_ROWS = 600;

export function createMonths(view) {
  // The month elements of the last drawing, by their month and rows.
  let monthCache = new Map();
  let monthObserver = null;
  let backfillRun = 0;
  // Today's date as the last drawing was given it; rows before it are past.
  let today = "";

  // The calendar's element for these days: study days, and with
  // showDaysOff the days without study too, up to the last study day (the
  // days after it are not the plan's); today is the date of today.
  function draw(days, { showDaysOff, today: date }) {
    today = date;
    shownOff = showDaysOff;
    const months = [];
    let month = null;
    let rows = 0;
    const learns = (d) => d.to > d.from;
    const last = days.findLast(learns);
    for (const d of days) {
      if (!learns(d) && (!showDaysOff || !last || d.date > last.date)) continue;
      const title = d.hebrew.replace(/^\S+ ב/, "");
      if (!month || month.title !== title) months.push((month = { title, days: [] }));
      month.days.push(d);
      rows++;
    }
    const onScreen = visibleMonths();
    const cal = document.createElement("div");
    cal.className = "cal";
    const next = new Map();
    const lazy = [];
    const todayAt = months.findIndex((m) => m.days.some((d) => d.today));
    months.forEach((m, i) => {
      const key = monthKey(m.title, m.days);
      let el = monthCache.get(key);
      if (!el) {
        el = monthGroup(m);
        const eager =
          rows <= EAGER_ROWS ||
          i < 2 ||
          onScreen.has(m.title) ||
          (todayAt >= 0 && Math.abs(i - todayAt) <= 1);
        if (eager) fillMonth(el);
      }
      if (!el.filled) lazy.push(el);
      el.key = key;
      next.set(key, el);
      cal.append(el);
    });
    monthCache = next;
    watchMonths(lazy);
    return cal;
  }

  // Whether the last drawing showed the days without study too.
  let shownOff = false;

  // Puts changed days (of the same dates) in place of the days of the last
  // drawing: their rows are made anew, their months keep their elements
  // under their new keys, and nothing else is touched. False, with nothing
  // changed, when a day would come into the calendar or leave it.
  function update(changed) {
    const groups = [...view.querySelectorAll(".mon")];
    const places = [];
    for (const d of changed) {
      const group = groups.find(
        (g) => g.days[0].date <= d.date && d.date <= g.days[g.days.length - 1].date,
      );
      const at = group ? group.days.findIndex((x) => x.date === d.date) : -1;
      const shown = shownOff || d.to > d.from;
      if (at < 0 ? shown : !shown) return false;
      if (at >= 0) places.push({ group, at, d });
    }
    for (const { group, at, d } of places) {
      group.days[at] = d;
      if (group.filled) group.children[at + 1].replaceWith(dayRow(d));
      monthCache.delete(group.key);
      group.key = monthKey(group.firstChild.textContent, group.days);
      monthCache.set(group.key, group);
    }
    return true;
  }

  const monthKey = (title, days) => title + "\n" + days.map(dayKey).join("\n");

  const dayKey = (d) =>
    [
      d.date,
      d.from,
      d.to,
      d.done ? 1 : 0,
      d.today ? 1 : 0,
      d.off || "",
      d.text || "",
      d.hebrew,
      d.greg,
      d.weekday,
    ].join("|");

  // Titles of the months of the current drawing within a screen of the window.
  function visibleMonths() {
    const seen = new Set();
    if (view.hidden) return seen;
    const span = window.innerHeight;
    for (const el of view.querySelectorAll(".mon")) {
      const box = el.getBoundingClientRect();
      if (box.bottom > -span && box.top < 2 * span) seen.add(el.firstChild.textContent);
    }
    return seen;
  }

  function monthGroup(m) {
    const group = document.createElement("div");
    group.className = "mon";
    const head = document.createElement("h3");
    head.textContent = m.title;
    group.append(head);
    let guess = 48;
    for (const d of m.days) guess += d.to > d.from ? 55 : 43;
    group.style.containIntrinsicSize = "auto " + guess + "px";
    group.style.minHeight = guess + "px"; // until its rows are in
    group.days = m.days;
    group.filled = false;
    return group;
  }

  function fillMonth(group) {
    if (group.filled) return;
    group.filled = true;
    const frag = document.createDocumentFragment();
    for (const d of group.days) frag.append(dayRow(d));
    group.append(frag);
    group.style.minHeight = "";
  }

  // Fills the given months as they come near the viewport, and the rest in
  // idle time.
  function watchMonths(groups) {
    if (monthObserver) monthObserver.disconnect();
    monthObserver = null;
    const run = ++backfillRun;
    if (!groups.length) return;
    monthObserver = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          if (!e.isIntersecting) continue;
          fillMonth(e.target);
          monthObserver.unobserve(e.target);
        }
      },
      { rootMargin: "1500px 0px" },
    );
    for (const g of groups) monthObserver.observe(g);
    const step = (deadline) => {
      if (run !== backfillRun) return;
      do {
        const g = groups.shift();
        fillMonth(g);
        monthObserver.unobserve(g);
      } while (groups.length && deadline.timeRemaining() > 3);
      if (groups.length) requestIdleCallback(step, { timeout: 1000 });
    };
    requestIdleCallback(step, { timeout: 1000 });
  }

  // The tick of a date in a month that is not filled yet: the month is
  // filled first. key is a tick's data-key, "tick " and its date.
  function findTick(key) {
    if (!key.startsWith("tick ")) return null;
    const date = key.slice(5);
    const group = [...view.querySelectorAll(".mon")].find((g) =>
      g.days.some((d) => d.date === date),
    );
    if (!group) return null;
    fillMonth(group);
    return group.querySelector('.tick[data-date="' + date + '"]');
  }

  // Rows are cloned from two prototypes (with and without a tick button),
  // which is much cheaper than building thousands of rows element by element.
  let rowProtos = null;

  function protoRow(withTick) {
    const row = document.createElement("div");
    const c1 = document.createElement("div");
    if (withTick) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "tick";
      c1.append(b);
    }
    const c2 = document.createElement("div");
    c2.className = "dt";
    c2.append(document.createElement("b"), document.createElement("small"));
    const c3 = document.createElement("div");
    c3.className = "txt";
    const c4 = document.createElement("div");
    c4.className = "end";
    row.append(c1, c2, c3, c4);
    return row;
  }

  // The day as the tick's name says it: "יום רביעי, ז' בטבת".
  const dayName = (d) => {
    const cut = d.hebrew.lastIndexOf(" ");
    return "יום " + d.weekday + ", " + (cut < 0 ? d.hebrew : d.hebrew.slice(0, cut));
  };

  function dayRow(d) {
    if (!rowProtos) rowProtos = [protoRow(false), protoRow(true)];
    const learn = d.to > d.from;
    const past = d.date < today;
    let cls = "day";
    if (!learn) cls += " off";
    if (d.today) cls += " now";
    if (learn && !d.done && past) cls += " miss";
    if (d.done && past) cls += " donepast";
    const row = rowProtos[learn ? 1 : 0].cloneNode(true);
    row.className = cls;
    if (d.today) row.id = "todayRow";
    const [c1, c2, c3, c4] = row.children;
    if (learn) {
      const b = c1.firstChild;
      b.dataset.date = d.date;
      b.dataset.key = "tick " + d.date;
      b.dataset.done = d.done ? "1" : "";
      b.setAttribute("aria-pressed", d.done ? "true" : "false");
      b.setAttribute(
        "aria-label",
        (d.done ? "ביטול סימון " : "סימון שלמדתי ") + d.text + ", " + dayName(d),
      );
      if (d.done) b.textContent = "✓";
    }
    const cut = d.hebrew.lastIndexOf(" ");
    c2.firstChild.textContent = cut < 0 ? d.hebrew : d.hebrew.slice(0, cut);
    c2.lastChild.textContent = "יום " + d.weekday + " · " + d.greg;
    c3.textContent = learn ? d.text : d.off || "";
    if (d.today) c4.textContent = "היום";
    return row;
  }

  return { draw, update, findTick };
}
