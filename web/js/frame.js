'use strict';
// The page's script. The build joins it from five files, in this order:
// frame.js, cycles.js, planview.js and editor.js, one part of the page each,
// and start.js, which connects them. Each part is one namespace object that
// says at its top what it offers and what it needs; a part reaches another
// only through what start() gives it. Everything is kept in memory; nothing
// is stored in the browser.

// Frame: what every view uses (building elements, requests, the toast, the
// busy indicator, the confirmation dialog, view switching, progress bars and
// status labels), the home view, the about dialog with the first-run
// acceptance, and the keyboard.
//   Offers: the tools $, h, add, call, fail, toast, hideToast, busy, ask,
//     showView, bar and STATUS; showHome(), which asks for the plans and
//     shows the home view, drawHome(plans) and openAbout(firstRun); and, to
//     start(), connect, setToday and wire.
//   Needs, through connect(): openPlan(id), which opens a plan in the plan
//     view, openEditor(), which opens the editor on a new plan, and
//     cyclesCard(), the home view's card of today's Daf Yomi and Amud Yomi.
const Frame = (() => {
  const TOKEN = '__TOKEN__';

  // Given by start(): the other parts' entry points, and today's Hebrew
  // date for the greeting.
  let others = null;
  let todayHebrew = '';

  const $ = (id) => document.getElementById(id);

  const STATUS = {
    ontime: '✓ לפי התוכנית',
    ahead: '⭐ מקדימים',
    late: '⏰ מאחרים',
    done: '🎉 סיימתם!',
  };

  // Builds an element. Strings among the children become text nodes, so a
  // value from the server is never read as markup. In props: `class`, `text`,
  // `on<event>` handlers, DOM properties (value, checked, disabled, ...) and
  // anything else as an attribute.
  const PROPS = new Set(['value', 'checked', 'disabled', 'selected', 'tabIndex', 'maxLength', 'min', 'max', 'placeholder', 'title', 'type', 'id', 'rows']);
  function h(tag, props, ...kids) {
    const e = document.createElement(tag);
    if (props) {
      for (const k in props) {
        const v = props[k];
        if (v === undefined || v === null || v === false && !PROPS.has(k)) continue;
        if (k === 'class') e.className = v;
        else if (k === 'text') e.textContent = v;
        else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
        else if (PROPS.has(k)) e[k] = v;
        else e.setAttribute(k, v === true ? '' : String(v));
      }
    }
    add(e, kids);
    return e;
  }

  function add(parent, kids) {
    for (const k of kids) {
      if (k === null || k === undefined || k === false) continue;
      if (Array.isArray(k)) add(parent, k);
      else parent.append(typeof k === 'string' || typeof k === 'number' ? String(k) : k);
    }
  }

  // POSTs a JSON body with the token; resolves with the parsed reply, rejects
  // with the reply's text (or "שגיאה") or the browser's network message.
  async function call(path, body) {
    const r = await fetch(path, {
      method: 'POST',
      headers: { 'X-Token': TOKEN, 'Content-Type': 'application/json' },
      body: JSON.stringify(body || {}),
    });
    if (!r.ok) {
      const text = (await r.text()).trim();
      throw new Error(text || 'שגיאה');
    }
    return r.json();
  }

  function fail(err) {
    busy();
    toast((err && err.message) || 'משהו השתבש', true);
  }

  let toastTimer = 0;

  // Shows the one toast. buttons: [{label, gold, act}]; an action closes the
  // toast only if it calls hideToast itself.
  function toast(text, bad, buttons) {
    const t = $('toast');
    $('toastText').textContent = text;
    const holder = $('toastBtns');
    holder.replaceChildren();
    for (const b of buttons || []) {
      holder.append(h('button', { type: 'button', class: 'btn' + (b.gold ? ' btn--gold' : ''), onclick: b.act }, b.label));
    }
    holder.hidden = !(buttons && buttons.length);
    t.classList.toggle('bad', !!bad);
    t.hidden = false;
    clearTimeout(toastTimer);
    const life = buttons && buttons.length ? 15000 : bad ? 10000 : 5000;
    toastTimer = setTimeout(hideToast, life);
  }

  function hideToast() {
    clearTimeout(toastTimer);
    $('toast').hidden = true;
  }

  function busy(text) {
    if (text) {
      $('busyText').textContent = text;
      $('busy').hidden = false;
    } else {
      $('busy').hidden = true;
    }
  }

  // The confirmation dialog; resolves true for the confirm button, false for
  // cancel, × or Escape.
  function ask(title, text, yesLabel) {
    return new Promise((resolve) => {
      const dlg = $('ask');
      const yes = $('askYes');
      const no = $('askNo');
      const x = $('askX');
      $('askT').textContent = title;
      $('askP').textContent = text;
      yes.textContent = yesLabel;
      const done = (answer) => {
        dlg.hidden = true;
        yes.removeEventListener('click', onYes);
        no.removeEventListener('click', onNo);
        x.removeEventListener('click', onNo);
        resolve(answer);
      };
      const onYes = () => done(true);
      const onNo = () => done(false);
      yes.addEventListener('click', onYes);
      no.addEventListener('click', onNo);
      x.addEventListener('click', onNo);
      dlg.hidden = false;
      no.focus();
    });
  }

  function showView(id) {
    for (const v of ['vHome', 'vEdit', 'vPlan']) $(v).hidden = v !== id;
    window.scrollTo(0, 0);
  }

  // Progress in whole percent; a plan of no units is at 0%.
  function percent(done, total) {
    return Math.round(done / Math.max(1, total) * 100);
  }

  function bar(pct) {
    const fill = h('i');
    fill.style.width = Math.max(0, Math.min(100, pct)) + '%';
    return h('div', { class: 'bar', role: 'presentation' }, fill);
  }

  // ---- Home view ----

  function showHome() {
    call('/api/remember', { id: '' }).catch(() => {});
    call('/api/plans').then((plans) => {
      drawHome(plans || []);
      showView('vHome');
    }).catch(fail);
  }

  function drawHome(plans) {
    const parts = [h('h2', { class: 'greet' }, 'היום, ' + todayHebrew), others.cyclesCard()];
    if (!plans.length) {
      parts.push(h('div', { class: 'box empty' },
        h('div', { class: 'big', 'aria-hidden': 'true' }, '📖'),
        h('h2', null, 'מה לומדים ועד מתי?'),
        h('p', null, 'בוחרים מסכת, משניות או כל ספר אחר, ואת התאריך שעד אליו רוצים לסיים – למשל ערב פסח. התוכנה מחלקת את הלימוד לימים, מדלגת על שבתות וחגים, ומראה בכל יום מה לומדים.'),
        h('button', { type: 'button', class: 'btn btn--gold', onclick: () => others.openEditor() }, '＋ תוכנית ראשונה')));
    } else {
      parts.push(h('h2', { class: 'sechead' }, 'התוכניות שלי'));
      parts.push(h('div', { class: 'grid' }, plans.map(card)));
    }
    $('vHome').replaceChildren(...parts);
  }

  function card(p) {
    const pct = percent(p.done, p.total);
    let day;
    if (p.status === 'done') {
      day = h('b', null, 'סיימתם! מזל טוב 🎉');
    } else if (p.today) {
      day = [h('span', { class: 'small' }, 'היום לומדים'), h('b', null, p.today)];
    } else {
      day = [h('span', { class: 'small' }, 'היום'), h('span', null, 'אין לימוד היום')];
    }
    const open = () => others.openPlan(p.id);
    return h('div', {
      class: 'box pcard', tabIndex: 0, role: 'button',
      onclick: open,
      onkeydown: (e) => { if (e.key === 'Enter') { e.preventDefault(); open(); } },
    },
    h('div', { class: 'pcard__top' }, h('h3', null, p.name), h('span', { class: 'badge ' + p.status }, STATUS[p.status] || p.status)),
    p.learner ? h('div', { class: 'who' }, p.learner) : null,
    bar(pct),
    h('div', { class: 'daybox' }, day),
    h('div', { class: 'foot' }, 'סיום: ' + p.end + ' · ' + pct + '%'));
  }

  // ---- About dialog and first run ----

  function openAbout(firstRun) {
    $('firstRun').hidden = !firstRun;
    $('aboutX').hidden = !!firstRun;
    $('about').hidden = false;
    if (firstRun) $('agree').focus();
    else $('aboutX').focus();
  }

  function closeAbout() {
    $('about').hidden = true;
  }

  function accept() {
    call('/api/accept').then(() => closeAbout()).catch(fail);
  }

  // ---- Wiring ----

  // Escape closes the dialog on top: the confirmation, the output dialog, or
  // the about dialog (not in its first-run form).
  function onKey(e) {
    if (e.key !== 'Escape') return;
    if (!$('ask').hidden) {
      $('askNo').click();
    } else if (!$('outDlg').hidden) {
      $('outDlg').hidden = true;
    } else if (!$('about').hidden && !$('aboutX').hidden) {
      closeAbout();
    }
  }

  // The header's buttons, the dialogs' close buttons, the toast and the
  // keyboard.
  function wire() {
    for (const b of document.querySelectorAll('[data-close]')) {
      b.addEventListener('click', () => { const ov = b.closest('.ov'); if (ov) ov.hidden = true; });
    }
    $('homeBtn').addEventListener('click', showHome);
    $('newBtn').addEventListener('click', () => others.openEditor());
    $('aboutBtn').addEventListener('click', () => openAbout(false));
    $('aboutX').addEventListener('click', closeAbout);
    $('agree').addEventListener('change', () => { $('start1').disabled = !$('agree').checked; });
    $('start1').addEventListener('click', accept);
    $('toastX').addEventListener('click', hideToast);
    document.addEventListener('keydown', onKey);
  }

  return {
    $, h, add, call, fail, toast, hideToast, busy, ask, showView, bar, STATUS,
    connect: (given) => { others = given; },
    setToday: (hebrew) => { todayHebrew = hebrew; },
    wire, showHome, drawHome, openAbout,
  };
})();
