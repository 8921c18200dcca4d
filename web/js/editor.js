// The page's script, part three: the plan editor. It works on an in-memory
// plan record, asks the server for a preview 200 ms after the last change and
// saves the record whole.

const SEDARIM = ['זרעים', 'מועד', 'נשים', 'נזיקין', 'קדשים', 'טהרות'];
const WEEKDAYS = ['ראשון', 'שני', 'שלישי', 'רביעי', 'חמישי', 'שישי'];
const BAVLI_PACE = [
  [1, 'עמוד אחד'], [2, 'דף אחד'], [3, 'דף וחצי'], [4, '2 דפים'],
  [6, '3 דפים'], [10, '5 דפים'], [14, '7 דפים'],
];
const UNIT_WORDS = ['פרקים', 'סימנים', 'דפים', 'עמודים', 'הלכות', 'פרשיות', 'שיעורים'];

let E = null;            // the editor's plan
let editKind = 'bavli';  // "bavli", "mishnah" or "custom"
let nameTouched = false; // automatic naming is on while this is false
const hebCache = new Map();
let previewTimer = 0;
let nameIn = null;       // the "שם התוכנית" field of the current drawing

// ---- Hebrew numerals ----

const ONES = ['', 'א', 'ב', 'ג', 'ד', 'ה', 'ו', 'ז', 'ח', 'ט'];
const TENS = ['', 'י', 'כ', 'ל', 'מ', 'נ', 'ס', 'ע', 'פ', 'צ'];
const HUNDREDS = ['', 'ק', 'ר', 'ש', 'ת'];

function gem(num) {
  let n = num % 1000;
  let s = '';
  while (n >= 400) { s += 'ת'; n -= 400; }
  s += HUNDREDS[Math.floor(n / 100)];
  n %= 100;
  if (n === 15) s += 'טו';
  else if (n === 16) s += 'טז';
  else s += TENS[Math.floor(n / 10)] + ONES[n % 10];
  if (s.length === 1) return s + "'";
  if (s.length > 1) return s.slice(0, -1) + '"' + s.slice(-1);
  return s;
}

// ---- The two catalogs ----

// The Talmud and the Mishnah, as the adder, the item texts and the automatic
// names see them. An item's range is kept in the catalog's units (amudim of
// the Talmud, chapters of the Mishnah) and shown in numbers (dafim,
// chapters).
const CATALOGS = {
  bavli: {
    entries: () => S.bavli,
    entryLabel: (t) => t.name,
    whole: (t) => ({ kind: 'bavli', name: t.name, from: t.first, to: t.end }),
    // Dafim first..last of tractate t, cut to the tractate: daf n is
    // amudim 2n and 2n+1.
    item: (t, first, last) => ({ kind: 'bavli', name: t.name, from: Math.max(t.first, 2 * first), to: Math.min(t.end, 2 * last + 1) }),
    number: (unit) => Math.floor(unit / 2),
    firstNumber: 2,  // the range offered while the catalog is empty
    numberLabel: (n) => 'דף ' + gem(n),
    fromLabel: 'מדף',
    toLabel: 'עד דף',
    backwards: 'הדף האחרון לפני הראשון',
    itemPrefix: 'מסכת ',
    listPrefix: 'מסכתות ',
    minPerOrder: 2,  // an order with one tractate is neither offered nor named as an order
    orderName: (seder) => 'סדר ' + seder,
    allName: 'כל הש"ס',
  },
  mishnah: {
    entries: () => S.mishnah,
    entryLabel: (t) => t.name + ' (' + t.chapters + ' פרקים)',
    whole: (t) => ({ kind: 'mishnah', name: t.name, from: 1, to: t.chapters }),
    item: (t, first, last) => ({ kind: 'mishnah', name: t.name, from: first, to: last }),
    number: (unit) => unit,
    firstNumber: 1,
    numberLabel: (n) => 'פרק ' + gem(n),
    fromLabel: 'מפרק',
    toLabel: 'עד פרק',
    backwards: 'הפרק האחרון לפני הראשון',
    itemPrefix: 'משניות ',
    listPrefix: 'משניות ',
    minPerOrder: 1,
    orderName: (seder) => 'משניות סדר ' + seder,
    allName: 'כל המשניות',
  },
};

// The catalog of an item kind; null for a custom book.
const catalogOf = (kind) => (Object.hasOwn(CATALOGS, kind) ? CATALOGS[kind] : null);

// A whole tractate's first and last number.
function wholeRange(cat, t) {
  const it = cat.whole(t);
  return [cat.number(it.from), cat.number(it.to)];
}

// ---- Items and names ----

const inSeder = (list, seder) => list.filter((t) => t.seder === seder);
const unitOf = (it) => ((it && it.unitName) || '').trim();

function itemText(it) {
  const cat = catalogOf(it.kind);
  if (!cat) return it.name + ' (' + it.to + ' ' + (unitOf(it) || 'חלקים') + ')';
  const t = cat.entries().find((x) => x.name === it.name);
  const whole = t && cat.whole(t);
  let s = cat.itemPrefix + it.name;
  if (!whole || it.from !== whole.from || it.to !== whole.to) {
    s += ' ' + gem(cat.number(it.from)) + '–' + gem(cat.number(it.to));
  }
  return s;
}

function autoName() {
  const items = E.items;
  if (!items.length) return '';
  const names = items.map((x) => x.name);
  const same = (list) => list.length === names.length && list.every((t, i) => t.name === names[i]);
  const kind = items[0].kind;
  const cat = catalogOf(kind);
  if (cat && items.every((x) => x.kind === kind)) {
    const entries = cat.entries();
    if (items.length === entries.length) return cat.allName;
    for (const seder of SEDARIM) {
      const list = inSeder(entries, seder);
      if (list.length >= cat.minPerOrder && same(list)) return cat.orderName(seder);
    }
  }
  if (items.length === 1) return kind === 'custom' ? items[0].name : itemText(items[0]);
  if (items.length <= 3) return (cat ? cat.listPrefix : '') + names.join(', ');
  return names[0] + ' ועוד ' + (items.length - 1);
}

// ---- Opening the editor ----

function newPlan() {
  const g = S.goals;
  const target = g.length >= 3 ? g[2].date : g.length ? g[0].date : S.today;
  return {
    id: '', name: '', learner: '', items: [],
    start: S.today, mode: 'date', target, pace: 2, showDaf: true,
    off: { shabbat: true, yomtov: true, cholHamoed: false, tishaBav: true, weekdays: [], dates: [] },
    israel: true, group: [],
  };
}

function edit(plan) {
  nameTouched = !!plan;
  if (plan) {
    E = JSON.parse(JSON.stringify(plan));
    E.items = E.items || [];
    E.off = E.off || {};
    E.off.weekdays = E.off.weekdays || [];
    E.off.dates = E.off.dates || [];
    E.group = E.group || [];
  } else {
    E = newPlan();
  }
  editKind = E.items.length ? E.items[0].kind : 'bavli';
  drawEdit();
  view('vEdit');
  preview();
}

function afterItems() {
  if (!nameTouched) E.name = autoName();
  drawEdit();
  preview();
}

// ---- Drawing ----

const field = (label, control, extra) => h('label', { class: 'f' }, h('span', null, label), control, extra);

function step(n, title, ...body) {
  return h('div', { class: 'box step' }, h('h3', null, h('span', { class: 'n' }, String(n)), title), body);
}

function pill(type, name, label, checked, onchange) {
  return h('label', { class: 'pill' }, h('input', { type, name, checked, onchange }), label);
}

function drawEdit() {
  const form = h('div', { class: 'form' },
    h('h2', null, E.id ? 'עריכת התוכנית' : 'תוכנית חדשה'),
    step(1, 'מה לומדים?', kindTabs(), adder(), editKind === 'custom' ? null : itemChips()),
    step(2, 'מתי?', whenStep()),
    step(3, 'מתי לא לומדים?', offStep()),
    step(4, 'מי לומד?', whoStep()));
  const sum = h('aside', { class: 'box sum', id: 'sum' });
  if (!E.id && !nameTouched) E.name = autoName();
  nameIn.value = E.name;
  $('vEdit').replaceChildren(h('div', { class: 'edit' }, form, sum));
}

function kindTabs() {
  const tab = (kind, label) => h('button', {
    type: 'button', class: 'tab', role: 'tab', 'aria-selected': editKind === kind ? 'true' : 'false',
    onclick: () => {
      if (kind === editKind) return;
      if (E.items.length && E.items[0].kind !== kind) E.items = [];
      editKind = kind;
      drawEdit();
      preview();
    },
  }, label);
  return h('div', { class: 'tabs', role: 'tablist' },
    tab('bavli', '📜 גמרא'), tab('mishnah', '📗 משניות'), tab('custom', '📘 ספר אחר'));
}

function adder() {
  const cat = catalogOf(editKind);
  return cat ? catalogAdder(cat) : customAdder();
}

// A list box of the catalog grouped by order; option values are catalog indexes.
function tractateSelect(cat) {
  const sel = h('select');
  for (const seder of SEDARIM) {
    const group = h('optgroup', { label: 'סדר ' + seder });
    cat.entries().forEach((t, i) => { if (t.seder === seder) group.append(h('option', { value: String(i) }, cat.entryLabel(t))); });
    if (group.children.length) sel.append(group);
  }
  sel.value = '0';
  return sel;
}

function rangeSelects(a, b, label) {
  const from = h('select');
  const to = h('select');
  const fill = (lo, hi) => {
    const opts = (sel) => {
      sel.replaceChildren();
      for (let n = lo; n <= hi; n++) sel.append(h('option', { value: String(n) }, label(n)));
    };
    opts(from);
    opts(to);
    from.value = String(lo);
    to.value = String(hi);
  };
  fill(a, b);
  return { from, to, fill };
}

function quickRow(chips) {
  return h('div', { class: 'quick' }, h('span', { class: 'lbl' }, 'או בבת אחת:'), chips);
}

function quickChip(label, items) {
  return h('button', { type: 'button', class: 'chip', onclick: () => { E.items = items(); afterItems(); } }, label);
}

// The adder of a catalog: a tractate and a range of it, or a whole order or
// the whole catalog at once.
function catalogAdder(cat) {
  const list = cat.entries();
  const sel = tractateSelect(cat);
  const [lo, hi] = list.length ? wholeRange(cat, list[0]) : [cat.firstNumber, cat.firstNumber];
  const r = rangeSelects(lo, hi, cat.numberLabel);
  sel.addEventListener('change', () => r.fill(...wholeRange(cat, list[Number(sel.value)])));
  const addBtn = h('button', {
    type: 'button', class: 'btn btn--gold',
    onclick: () => {
      const t = list[Number(sel.value)];
      const first = Number(r.from.value);
      const last = Number(r.to.value);
      if (!t) return;
      if (last < first) { toast(cat.backwards, true); return; }
      E.items.push(cat.item(t, first, last));
      afterItems();
    },
  }, '＋ הוספה');
  const chips = SEDARIM.filter((s) => inSeder(list, s).length >= cat.minPerOrder)
    .map((s) => quickChip('סדר ' + s, () => inSeder(list, s).map(cat.whole)));
  chips.push(quickChip(cat.allName, () => list.map(cat.whole)));
  return [
    h('div', { class: 'row row4' }, field('מסכת', sel), field(cat.fromLabel, r.from), field(cat.toLabel, r.to), addBtn),
    quickRow(chips),
  ];
}

function customAdder() {
  const it = E.items[0];
  const book = h('input', { type: 'text', maxLength: 80, placeholder: "למשל: משנה ברורה חלק ג'", value: it ? it.name : '' });
  const count = h('input', { type: 'number', min: 1, max: 100000, placeholder: 'למשל 120', value: it ? String(it.to) : '' });
  const unit = h('input', { type: 'text', maxLength: 20, list: 'unitWords', value: it ? unitOf(it) || 'פרקים' : 'פרקים' });
  const words = h('datalist', { id: 'unitWords' }, UNIT_WORDS.map((w) => h('option', { value: w })));
  const onInput = () => {
    const name = book.value.trim();
    const n = Math.min(100000, Math.floor(Number(count.value)) || 0);
    const u = unit.value.trim();
    const label = $('paceLabel');
    if (label) label.textContent = 'כמה ביום (' + (u || 'חלקים') + ')';
    E.items = name && n > 0 ? [{ kind: 'custom', name, from: 1, to: n, unitName: u }] : [];
    if (!nameTouched) E.name = autoName();
    preview();
  };
  for (const f of [book, count, unit]) f.addEventListener('input', onInput);
  return h('div', { class: 'row row3' }, field('שם הספר', book), field('כמה יש בו', count), field('של מה', unit, words));
}

function itemChips() {
  if (!E.items.length) return h('div', { class: 'chips sub2' }, h('span', { class: 'muted' }, 'עדיין לא נבחר כלום'));
  return h('div', { class: 'chips sub2' }, E.items.map((it, i) => {
    const text = itemText(it);
    return h('span', { class: 'chip item' }, text,
      h('button', {
        type: 'button', class: 'cx', 'aria-label': 'הסרת ' + text,
        onclick: () => { E.items.splice(i, 1); afterItems(); },
      }, '×'));
  }));
}

// The Hebrew date line under a date field.
function heb(date, line) {
  line.dataset.date = date;
  if (!date) { line.textContent = ''; return; }
  if (hebCache.has(date)) { line.textContent = hebCache.get(date); return; }
  call('/api/hebdate', { date }).then((r) => {
    const text = 'יום ' + r.weekday + ', ' + r.hebrew;
    hebCache.set(date, text);
    if (line.dataset.date === date) line.textContent = text;
  }).catch(() => { if (line.dataset.date === date) line.textContent = ''; });
}

function dateField(label, value, onchange) {
  const line = h('div', { class: 'hd' });
  const input = h('input', {
    type: 'date', value,
    onchange: () => { onchange(input.value); heb(input.value, line); preview(); },
  });
  heb(value, line);
  return field(label, input, line);
}

function whenStep() {
  const start = dateField('מתחילים ב-', E.start, (v) => { E.start = v; });
  const setMode = (m) => { E.mode = m; drawEdit(); preview(); };
  const isDate = E.mode === 'date';
  const modes = h('div', { class: 'mode', role: 'radiogroup' },
    pill('radio', 'mode', 'רוצים לסיים עד תאריך מסוים', isDate, () => setMode('date')),
    pill('radio', 'mode', 'לומדים כמות קבועה בכל יום', !isDate, () => setMode('pace')));
  return [h('div', { class: 'row' }, start), modes, isDate ? datePanel() : pacePanel()];
}

function datePanel() {
  const goals = S.goalsFor || S.goals;
  const chips = goals.map((g) => {
    const c = h('button', {
      type: 'button', class: 'chip', title: g.hebrew, 'aria-pressed': E.target === g.date ? 'true' : 'false',
      onclick: () => { E.target = g.date; drawEdit(); preview(); },
    }, g.label);
    c.dataset.date = g.date;
    return c;
  });
  const box = h('div', { class: 'chips' }, chips);
  const other = dateField('או תאריך אחר', E.target, (v) => {
    E.target = v;
    for (const c of box.children) c.setAttribute('aria-pressed', c.dataset.date === v ? 'true' : 'false');
  });
  return h('div', { class: 'panel' }, box, h('div', { class: 'row' }, other));
}

function pacePanel() {
  if (editKind === 'bavli') {
    const sel = h('select', {
      onchange: () => { E.pace = Number(sel.value); preview(); },
    }, BAVLI_PACE.map(([v, label]) => h('option', { value: String(v) }, label)));
    sel.value = String(E.pace);
    if (!BAVLI_PACE.some(([v]) => v === E.pace)) sel.selectedIndex = -1;
    return h('div', { class: 'panel' }, h('div', { class: 'row' }, field('כמה ביום', sel)));
  }
  const unit = editKind === 'mishnah' ? 'פרקים' : unitOf(E.items[0]) || 'חלקים';
  const input = h('input', {
    type: 'number', min: 1, max: 10000, value: String(E.pace),
    oninput: () => { E.pace = Math.max(1, Math.floor(Number(input.value)) || 1); preview(); },
  });
  const label = h('label', { class: 'f' }, h('span', { id: 'paceLabel' }, 'כמה ביום (' + unit + ')'), input);
  return h('div', { class: 'panel' }, h('div', { class: 'row' }, label));
}

function offStep() {
  const off = E.off;
  const flag = (key, label) => pill('checkbox', null, label, !!off[key], (e) => { off[key] = e.target.checked; preview(); });
  const weekday = (i) => pill('checkbox', null, 'ימי ' + WEEKDAYS[i], off.weekdays.includes(i), (e) => {
    off.weekdays = off.weekdays.filter((x) => x !== i);
    if (e.target.checked) off.weekdays.push(i);
    preview();
  });
  const place = (israel, label) => pill('radio', 'israel', label, E.israel === israel, () => { E.israel = israel; preview(); });
  return [
    h('div', { class: 'checks' }, flag('shabbat', 'שבתות'), flag('yomtov', 'ימים טובים'), flag('cholHamoed', 'חול המועד'), flag('tishaBav', 'תשעה באב')),
    h('div', { class: 'checks' }, [0, 1, 2, 3, 4, 5].map(weekday)),
    h('div', { class: 'radio', role: 'radiogroup' },
      place(true, '🇮🇱 ארץ ישראל (יום טוב אחד)'), place(false, '🌍 חוץ לארץ (שני ימים טובים)')),
  ];
}

function whoStep() {
  const learner = h('input', {
    type: 'text', maxLength: 80, placeholder: 'השם לתעודת הסיום (לא חובה)', value: E.learner || '',
    oninput: () => { E.learner = learner.value; },
  });
  nameIn = h('input', {
    type: 'text', maxLength: 80, placeholder: 'נקבע לבד לפי מה שבחרתם',
    oninput: () => { E.name = nameIn.value; nameTouched = nameIn.value !== ''; },
  });
  const daf = editKind === 'bavli'
    ? h('div', { class: 'radio sub2', role: 'radiogroup' },
      pill('radio', 'showDaf', 'להציג בדפים', !!E.showDaf, () => { E.showDaf = true; preview(); }),
      pill('radio', 'showDaf', 'להציג בעמודים', !E.showDaf, () => { E.showDaf = false; preview(); }))
    : null;
  const group = h('textarea', {
    placeholder: 'ראובן\nשמעון\nלוי', value: (E.group || []).join('\n'),
    oninput: () => {
      E.group = group.value.split('\n').map((s) => s.trim()).filter((s) => s).slice(0, 200);
    },
  });
  group.style.minHeight = '90px';
  return [
    h('div', { class: 'row' }, field('שם הלומד', learner), field('שם התוכנית', nameIn)),
    daf,
    h('label', { class: 'f sub2' },
      h('span', null, 'סיום משותף? כתבו את שמות המשתתפים, שם בכל שורה, והתוכנה תחלק ביניהם (לא חובה)'),
      group),
  ];
}

// ---- Preview and saving ----

function preview() {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(runPreview, 200);
}

function runPreview() {
  const sum = $('sum');
  if (!sum) return;
  if (!nameTouched && nameIn) nameIn.value = E.name;
  sum.replaceChildren(h('h3', null, 'התוכנית'));
  if (!E.items.length) {
    sum.append(h('p', { class: 'muted' }, 'בחרו קודם מה לומדים.'));
    return;
  }
  const plan = E;
  const mode = E.mode;
  call('/api/preview', plan).then((r) => {
    const s = r.sched;
    const cut = (t) => (t.lastIndexOf(' ') < 0 ? t : t.slice(0, t.lastIndexOf(' ')));
    const startText = hebCache.has(plan.start) ? hebCache.get(plan.start).replace(/^יום [^,]*, /, '') : plan.start;
    const ln = (label, value) => h('div', { class: 'ln' }, h('span', null, label), h('b', null, String(value)));
    if (r.goals) S.goalsFor = r.goals;
    sum.replaceChildren();
    add(sum, [
      h('h3', null, plan.name || 'התוכנית'),
      h('div', { class: 'fig' }, mode === 'date' ? 'כ-' + r.perDay + ' ביום' : 'סיום ב' + cut(s.endHebrew)),
      ln('כמה בסך הכול', r.total),
      ln('ימי לימוד', s.learning),
      ln('מתחילים', startText),
      ln('היום האחרון', s.endHebrew),
      h('button', { type: 'button', class: 'btn btn--gold', onclick: savePlan }, plan.id ? '💾 שמירת השינויים' : '✓ יצירת התוכנית'),
      plan.id ? h('button', { type: 'button', class: 'btn', onclick: () => openPlan(plan.id) }, 'ביטול') : null,
    ]);
  }).catch((err) => {
    sum.append(h('div', { class: 'err', role: 'alert' }, (err && err.message) || 'משהו השתבש'));
  });
}

function savePlan() {
  if (!E.name) E.name = autoName();
  const isNew = !E.id;
  busy('שומרים…');
  call('/api/plan/save', E).then((r) => {
    busy();
    nameTouched = false;
    showPlan(r);
    toast(isNew ? 'התוכנית נוצרה. בהצלחה! 📖' : 'התוכנית עודכנה');
  }).catch(fail);
}
