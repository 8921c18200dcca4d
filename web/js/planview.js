// The page's script, part two: one plan in the plan view — head, status
// box, the day-by-day calendar with its tick buttons, the day card, the
// actions — the output dialog (print and PDF) and the celebration.

const OUT = {
  calendar: {
    title: '🖨️ לוח לימוד',
    text: 'כל ימי הלימוד בטבלה: תאריך עברי ולועזי, מה לומדים, ומשבצת לסמן. אפשר לתלות על המקרר או לשים בגמרא.',
  },
  certificate: {
    title: '🎓 תעודת סיום',
    text: 'תעודה מעוצבת עם שם הלומד, מה סיימו ותאריך הסיום. אפשר להדפיס לקראת הסיום ולמסור בסעודה.',
  },
  group: {
    title: '👥 חלוקה לסיום משותף',
    text: 'טבלה עם כל משתתף ומה עליו ללמוד, ומשבצת "סיימתי". אפשר לתלות בבית הכנסת או לשלוח.',
  },
};

function openPlan(id) {
  call('/api/plan', { id }).then(showPlan).catch(fail);
}

// Shows a plan reply: opening, saving, ticking, re-planning, and the
// show-days-off box.
function showPlan(r) {
  const prev = S.cur;
  const completes = !!prev && prev.plan.id === r.plan.id && prev.sched.status !== 'done';
  S.cur = r;
  call('/api/remember', { id: r.plan.id }).catch(() => {});
  drawPlan(r);
  if ($('vPlan').hidden) {
    view('vPlan');
    setTimeout(() => {
      const row = $('todayRow');
      if (row) row.scrollIntoView({ block: 'center' });
    }, 60);
  }
  if (completes && r.sched.status === 'done') celebrate();
}

function drawPlan(r) {
  const main = h('div', { class: 'pv__main' }, planHead(r), calendar(r));
  const side = h('div', { class: 'pv__side' }, dayCard(r), actions(r));
  $('vPlan').replaceChildren(h('div', { class: 'pv' }, main, side));
}

function planHead(r) {
  const p = r.plan;
  const s = r.sched;
  const exact = s.doneUnits / Math.max(1, s.total) * 100;
  return h('div', { class: 'box phead' },
    h('div', { class: 'titl' },
      h('h2', null, p.name),
      h('span', { class: 'badge ' + s.status }, STATUS[s.status] || s.status)),
    p.learner ? h('div', { class: 'who' }, p.learner) : null,
    h('div', { class: 'prog' },
      bar(Number(exact.toFixed(1))),
      h('span', null, r.done + ' מתוך ' + r.total + ' · ' + Math.round(exact) + '%')),
    h('div', { class: 'endl' }, 'סיום מתוכנן: ' + s.endHebrew + ' · ' + s.learning + ' ימי לימוד'),
    statusBox(r));
}

function statusBox(r) {
  const s = r.sched;
  const box = h('div', { class: 'alert ' + s.status });
  if (s.status === 'late') {
    const tail = s.next ? '. כדי לסיים בזמן צריך מעכשיו כ-' + s.next + ' ביום.' : '.';
    add(box, [
      h('p', null, 'אתם מאחרים ב' + r.late + tail),
      h('button', {
        type: 'button', class: 'btn btn--gold', title: 'מה שנשאר יתחלק שווה בשווה על הימים שנשארו',
        onclick: rebase,
      }, '↻ פריסה מחדש מהיום'),
    ]);
  } else if (s.status === 'done') {
    add(box, [
      h('p', null, '🎉 מזל טוב! סיימתם את ' + r.plan.name + '. הדרן עלך!'),
      h('button', { type: 'button', class: 'btn btn--gold', onclick: () => out('certificate') }, '🎓 תעודת סיום'),
    ]);
  } else if (s.status === 'ahead') {
    add(box, [h('p', null, 'כל הכבוד! אתם מקדימים את התוכנית ב' + r.late + '.')]);
  } else {
    add(box, [h('p', null, 'אתם בדיוק לפי התוכנית. ככה ממשיכים!')]);
  }
  return box;
}

function rebase() {
  const id = S.cur.plan.id;
  ask('פריסה מחדש',
    'מה שעוד לא למדתם יתחלק מחדש, שווה בשווה, על ימי הלימוד מהיום ועד הסיום. הימים שכבר סימנתם נשארים.',
    'לפרוס מחדש').then((yes) => {
    if (!yes) return;
    call('/api/plan/rebase', { id }).then((r) => {
      showPlan(r);
      toast('התוכנית נפרסה מחדש מהיום ✓');
    }).catch(fail);
  });
}

// The calendar. A plan can have thousands of days, so:
// - each month is a group that the browser lays out only near the viewport;
// - a month whose rows are unchanged since the last drawing keeps its
//   element, so a tick rebuilds one month and leaves the others (and their
//   measured heights) alone;
// - in a long calendar only the months on screen, today's and the first ones
//   get their rows at once; the others are filled as they come near the
//   viewport and, in idle time, one after another until all are there;
// - rows are cloned from prototypes and share one click handler.
let monthCache = new Map();
let monthObserver = null;
let backfillRun = 0;
const EAGER_ROWS = 600;

function calendar(r) {
  const box = h('div', { class: 'box' });
  const toggle = h('input', {
    type: 'checkbox', checked: S.showOff,
    onchange: (e) => { S.showOff = e.target.checked; showPlan(S.cur); },
  });
  box.append(h('label', { class: 'pill showoff' }, toggle, ' להציג גם ימים בלי לימוד (שבתות, ימים טובים)'));

  const months = [];
  let month = null;
  let rows = 0;
  for (const d of r.sched.days || []) {
    if (!(d.to > d.from) && !S.showOff) continue;
    const title = d.hebrew.replace(/^\S+ ב/, '');
    if (!month || month.title !== title) months.push(month = { title, days: [] });
    month.days.push(d);
    rows++;
  }
  const onScreen = visibleMonths();
  const cal = document.createElement('div');
  cal.className = 'cal';
  const next = new Map();
  const lazy = [];
  const todayAt = months.findIndex((m) => m.days.some((d) => d.today));
  months.forEach((m, i) => {
    const key = m.title + '\n' + m.days.map(dayKey).join('\n');
    let el = monthCache.get(key);
    if (!el) {
      el = monthGroup(m);
      const eager = rows <= EAGER_ROWS || i < 2 || onScreen.has(m.title) || (todayAt >= 0 && Math.abs(i - todayAt) <= 1);
      if (eager) fillMonth(el);
    }
    if (!el.filled) lazy.push(el);
    next.set(key, el);
    cal.append(el);
  });
  monthCache = next;
  watchMonths(lazy);
  cal.addEventListener('click', (e) => {
    const b = e.target.closest('.tick');
    if (b) check(b.dataset.date, !b.dataset.done);
  });
  box.append(cal);
  return box;
}

const dayKey = (d) => [d.date, d.from, d.to, d.done ? 1 : 0, d.today ? 1 : 0, d.off || '', d.text || '', d.hebrew, d.greg, d.weekday].join('|');

// Titles of the months of the current drawing within a screen of the window.
function visibleMonths() {
  const seen = new Set();
  if ($('vPlan').hidden) return seen;
  const span = window.innerHeight;
  for (const el of document.querySelectorAll('#vPlan .mon')) {
    const box = el.getBoundingClientRect();
    if (box.bottom > -span && box.top < 2 * span) seen.add(el.firstChild.textContent);
  }
  return seen;
}

function monthGroup(m) {
  const group = document.createElement('div');
  group.className = 'mon';
  const head = document.createElement('h4');
  head.textContent = m.title;
  group.append(head);
  let guess = 48;
  for (const d of m.days) guess += d.to > d.from ? 55 : 43;
  group.style.containIntrinsicSize = 'auto ' + guess + 'px';
  group.style.minHeight = guess + 'px';  // until its rows are in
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
  group.style.minHeight = '';
}

// Fills the given months as they come near the viewport, and the rest in
// idle time.
function watchMonths(groups) {
  if (monthObserver) monthObserver.disconnect();
  monthObserver = null;
  const run = ++backfillRun;
  if (!groups.length) return;
  monthObserver = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      fillMonth(e.target);
      monthObserver.unobserve(e.target);
    }
  }, { rootMargin: '1500px 0px' });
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

// Rows are cloned from two prototypes (with and without a tick button),
// which is much cheaper than building thousands of rows element by element.
let rowProtos = null;

function protoRow(withTick) {
  const row = document.createElement('div');
  const c1 = document.createElement('div');
  if (withTick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'tick';
    c1.append(b);
  }
  const c2 = document.createElement('div');
  c2.className = 'dt';
  c2.append(document.createElement('b'), document.createElement('small'));
  const c3 = document.createElement('div');
  c3.className = 'txt';
  const c4 = document.createElement('div');
  c4.className = 'end';
  row.append(c1, c2, c3, c4);
  return row;
}

function dayRow(d) {
  if (!rowProtos) rowProtos = [protoRow(false), protoRow(true)];
  const learn = d.to > d.from;
  const past = d.date < S.today;
  let cls = 'day';
  if (!learn) cls += ' off';
  if (d.today) cls += ' now';
  if (learn && !d.done && past) cls += ' miss';
  if (d.done && past) cls += ' donepast';
  const row = rowProtos[learn ? 1 : 0].cloneNode(true);
  row.className = cls;
  if (d.today) row.id = 'todayRow';
  const [c1, c2, c3, c4] = row.children;
  if (learn) {
    const b = c1.firstChild;
    b.dataset.date = d.date;
    b.dataset.done = d.done ? '1' : '';
    b.setAttribute('aria-pressed', d.done ? 'true' : 'false');
    b.setAttribute('aria-label', (d.done ? 'ביטול סימון ' : 'סימון שלמדתי ') + d.text);
    if (d.done) b.textContent = '✓';
  }
  const cut = d.hebrew.lastIndexOf(' ');
  c2.firstChild.textContent = cut < 0 ? d.hebrew : d.hebrew.slice(0, cut);
  c2.lastChild.textContent = 'יום ' + d.weekday + ' · ' + d.greg;
  c3.textContent = learn ? d.text : (d.off || '');
  if (d.today) c4.textContent = 'היום';
  return row;
}

function dayCard(r) {
  const card = h('div', { class: 'box today' }, h('span', { class: 'small' }, 'היום, ' + S.todayHebrew));
  if (r.sched.status === 'done') {
    card.append(h('div', { class: 'what' }, 'סיימתם! 🎉'));
    return card;
  }
  const d = (r.sched.days || []).find((x) => x.today);
  if (d && d.to > d.from) {
    card.append(
      h('div', { class: 'what' }, d.text),
      h('button', { type: 'button', class: 'btn btn--gold btn--wide', 'aria-pressed': d.done ? 'true' : 'false', onclick: () => check(d.date, !d.done) },
        d.done ? '✓ למדתי (לחצו לביטול)' : '✓ למדתי היום'));
  } else {
    card.append(h('div', { class: 'what quiet' }, d && d.off ? d.off + ', אין לימוד' : 'אין לימוד היום'));
  }
  return card;
}

function actions(r) {
  const group = r.plan.group || [];
  return h('div', { class: 'acts' },
    h('button', { type: 'button', class: 'btn', onclick: () => out('calendar') }, '🖨️ לוח לימוד להדפסה'),
    h('button', { type: 'button', class: 'btn', onclick: () => out('certificate') }, '🎓 תעודת סיום'),
    group.length >= 2
      ? h('button', { type: 'button', class: 'btn', onclick: () => out('group') }, '👥 חלוקה לסיום משותף (' + group.length + ')')
      : null,
    h('button', { type: 'button', class: 'btn', onclick: () => edit(S.cur.plan) }, '✏️ עריכת התוכנית'),
    h('button', { type: 'button', class: 'btn btn--bad', onclick: removePlan }, '🗑 מחיקה'));
}

function removePlan() {
  const p = S.cur.plan;
  ask('מחיקת התוכנית', '"' + p.name + '" וכל הסימונים שלה יימחקו. קבצים ששמרתם לא יימחקו.', 'מחיקה').then((yes) => {
    if (!yes) return;
    call('/api/plan/delete', { id: p.id }).then(() => {
      showHome();
      toast('התוכנית נמחקה');
    }).catch(fail);
  });
}

// Ticks or unticks one day, keeping the window where it was.
function check(date, done) {
  const y = window.scrollY;
  call('/api/plan/check', { id: S.cur.plan.id, date, done }).then((r) => {
    showPlan(r);
    window.scrollTo(0, y);
  }).catch(fail);
}

// ---- Output dialog ----

function out(kind) {
  S.outKind = kind;
  $('oT').textContent = OUT[kind].title;
  $('oP').textContent = OUT[kind].text;
  $('outDlg').hidden = false;
  $('oPrint').focus();
}

function wireOutput() {
  $('oPdf').addEventListener('click', () => {
    $('outDlg').hidden = true;
    busy('יוצרים PDF…');
    call('/api/pdf', { id: S.cur.plan.id, kind: S.outKind }).then((r) => {
      busy();
      toast('נשמר: ' + r.name, false, [
        { label: 'פתיחה', gold: true, act: () => call('/api/open', { path: r.path }).catch(fail) },
        { label: 'פתיחת התיקייה', act: () => call('/api/open').catch(fail) },
      ]);
    }).catch(fail);
  });
  $('oPrint').addEventListener('click', () => {
    $('outDlg').hidden = true;
    call('/api/print', { id: S.cur.plan.id, kind: S.outKind }).then((r) => {
      window.open(r.url, '_blank', 'width=900,height=900');
    }).catch(fail);
  });
  $('oFolder').addEventListener('click', () => {
    call('/api/open').catch(fail);
  });
}

// ---- Celebration ----

let confettiRun = 0;

function celebrate() {
  const c = $('confetti');
  c.hidden = false;
  const w = window.innerWidth;
  const ht = window.innerHeight;
  c.width = w;
  c.height = ht;
  const colors = ['#f0c04f', '#fbe7ae', '#60a5fa', '#ffffff', '#b98318'];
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
  const ctx = c.getContext('2d');
  const run = ++confettiRun;
  const t0 = Date.now();
  const frame = () => {
    if (run !== confettiRun) return;  // a newer celebration took over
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
  toast('🎉 מזל טוב! הדרן עלך!', false, [
    { label: '🎓 תעודת סיום', gold: true, act: () => { hideToast(); out('certificate'); } },
  ]);
}
