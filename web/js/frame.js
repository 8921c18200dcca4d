// The page's script is a set of ES modules served from the program, one part
// of the page each: frame.js, months.js, cycles.js, glance.js, home.js,
// planview.js, editor.js and keep.js, and start.js, which connects them. A
// part imports what it uses of the parts below it (Frame's tools, Months);
// it reaches any other part only through what start() gives it. Everything
// is kept in memory; nothing is stored in the browser.

// Frame: what every view uses (building elements, requests, the toast, the
// busy indicator, the confirmation dialog, view switching, progress bars and
// status labels), the about dialog with the first-run acceptance, and the
// keyboard.
//   Offers: the tools $, h, add, call, fail, toast, offerUndo, saveFile,
//     hideToast, busy, ask, showView, bar, prefixed, unbroken, nameParts and
//     STATUS; the dialogs (openDialog, closeDialog); the navigation count (navigate, here, isCurrent);
//     drawKeepingFocus, which draws part of the page again and keeps the
//     keyboard focus; focusHeading(head), which gives a view's heading the
//     focus; openAbout(firstRun); guardLeaving(changed), which
//     has the header's buttons ask before they leave a view whose changed()
//     says it holds unsaved work;
//     and, to start(), setToken, connect, wire, started and isOffline.
//   Needs, through connect(): showHome(), which shows the home view (the
//     header's home button), clearHomeOutline(), which showing any other
//     view calls, and openEditor(), which opens the editor on a new plan.
export const Frame = (() => {
  // Given by start(): the token every request carries (from the page), and
  // the other parts' entry points.
  let token = "";
  let others = null;

  const $ = (id) => document.getElementById(id);

  const STATUS = {
    ontime: "✓ לפי התוכנית",
    ahead: "⭐ מקדימים",
    late: "⏰ מאחרים",
    done: "🎉 סיימתם!",
  };

  // Builds an element. Strings among the children become text nodes, so a
  // value from the server is never read as markup. In props: `class`, `text`,
  // `on<event>` handlers, DOM properties (value, checked, disabled, ...) and
  // anything else as an attribute.
  const PROPS = new Set([
    "value",
    "checked",
    "disabled",
    "selected",
    "tabIndex",
    "maxLength",
    "min",
    "max",
    "placeholder",
    "title",
    "type",
    "id",
    "rows",
  ]);
  function h(tag, props, ...kids) {
    const e = document.createElement(tag);
    if (props) {
      for (const k in props) {
        const v = props[k];
        if (v === undefined || v === null || (v === false && !PROPS.has(k))) continue;
        if (k === "class") e.className = v;
        else if (k === "text") e.textContent = v;
        else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
        else if (PROPS.has(k)) e[k] = v;
        else e.setAttribute(k, v === true ? "" : String(v));
      }
    }
    add(e, kids);
    return e;
  }

  function add(parent, kids) {
    for (const k of kids) {
      if (k === null || k === undefined || k === false) continue;
      if (Array.isArray(k)) add(parent, k);
      else parent.append(typeof k === "string" || typeof k === "number" ? String(k) : k);
    }
  }

  // The message of a request that found no program to answer it: the program
  // has ended (its window was kept from sending for too long, or it was
  // closed from outside) and will not come back on this page.
  const OFFLINE = "אין חיבור לתוכנה. ייתכן שהיא נסגרה — פתחו אותה מחדש.";

  // POSTs a JSON body with the token; resolves with the parsed reply, rejects
  // with the reply's text (or "שגיאה"), or with OFFLINE when no reply came.
  // A file (a Blob) is sent as it is: it holds JSON text already.
  async function call(path, body) {
    let r;
    try {
      r = await fetch(path, {
        method: "POST",
        headers: { "X-Token": token, "Content-Type": "application/json" },
        body: body instanceof Blob ? body : JSON.stringify(body || {}),
      });
    } catch {
      const err = new Error(OFFLINE);
      err.offline = true;
      throw err;
    }
    if (!r.ok) {
      const text = (await r.text()).trim();
      throw new Error(text || "שגיאה");
    }
    return r.json();
  }

  function fail(err) {
    busy();
    toast((err && err.message) || "משהו השתבש", true);
  }

  const isOffline = (err) => !!(err && err.offline);

  // An amount after a one-letter prefix: "ב-29 דפים" with a hyphen before a
  // number, "בדף אחד" without one before a word.
  const prefixed = (letter, amount) => letter + (/^\d/.test(amount) ? "-" : "") + amount;

  // A number with the word after it ("15 דפים", "2,703 עמודים", "כ-0.9
  // דפים", "45%"), a count against another ("3 מתוך 5"), and a cycle's
  // number with "מחזור".
  const TOGETHER =
    /מחזור \d+|[^\s\d]*\d+(?:[.,]\d+)*%?(?: מתוך \d+(?:[.,]\d+)*)?(?: [\u0590-\u05ff"'׳״]+)?/g;

  // A text as nodes in which no number parts from its word at the end of a
  // line: each such run is a span that does not wrap, and the rest stays
  // text, so the words read as they did.
  function unbroken(text) {
    text = String(text);
    const out = [];
    let at = 0;
    for (const m of text.matchAll(TOGETHER)) {
      if (m.index > at) out.push(text.slice(at, m.index));
      out.push(h("span", { class: "nobr" }, m[0]));
      at = m.index + m[0].length;
    }
    if (at < text.length) out.push(text.slice(at));
    return out;
  }

  // A plan's or a cycle's name ("דף יומי – מחזור 14") as nodes that break
  // at the dash before anywhere else: each short part up to a dash, the
  // dash with the part before it, is a box of its own that the line wraps
  // around. A part longer than a narrow line would hold ('רמב"ם יומי,
  // שלושה פרקים –') stays open to breaks at its spaces, since a box of it
  // would break inside anyway, and then stand on lines of its own.
  const SHORT_PART = 16;
  // One span holds it all, one item in a button's flex row; a name with
  // nothing to keep together stays text.
  function nameParts(name) {
    const parts = String(name).split(/(?<= –) /);
    if (parts.length < 2) {
      const nodes = unbroken(name);
      return nodes.length === 1 && typeof nodes[0] === "string" ? nodes[0] : h("span", null, nodes);
    }
    return h(
      "span",
      null,
      parts.flatMap((part, i) => {
        const nodes = unbroken(part);
        const shown = part.length <= SHORT_PART ? [h("span", { class: "namepart" }, nodes)] : nodes;
        return i ? [" ", ...shown] : shown;
      }),
    );
  }

  let toastTimer = 0;

  // Shows the one toast: text, or the nodes and strings of a list.
  // buttons: [{label, gold, act}]; an action closes the toast only if it
  // calls hideToast itself. life: how long it stays, in milliseconds (by
  // default 15 s with buttons, 10 s for a failure, else 5).
  function toast(text, bad, buttons, life) {
    const t = $("toast");
    $("toastText").replaceChildren(...[text].flat());
    const holder = $("toastBtns");
    holder.replaceChildren();
    for (const b of buttons || []) {
      holder.append(
        h(
          "button",
          { type: "button", class: "btn" + (b.gold ? " btn--gold" : ""), onclick: b.act },
          b.label,
        ),
      );
    }
    holder.hidden = !(buttons && buttons.length);
    t.classList.toggle("bad", !!bad);
    t.hidden = false;
    clearTimeout(toastTimer);
    life = life || (buttons && buttons.length ? 15000 : bad ? 10000 : 5000);
    toastTimer = setTimeout(hideToast, life);
  }

  // The toast of a change that can be taken back: its "ביטול" stays for 10
  // seconds and has the program put the plan files back as they were (it
  // refuses when one has changed since). undone(reply) shows the outcome:
  // the undo's reply is the plan reply of the plan put back, or true.
  function offerUndo(text, key, undone, buttons) {
    const undo = {
      label: "ביטול",
      act: () => {
        hideToast();
        call("/api/undo", { key })
          .then((reply) => {
            undone(reply);
            toast("הפעולה בוטלה ✓");
            // The focus was on the toast's button, gone with it.
            if (document.activeElement === document.body) focusView();
          })
          .catch(fail);
      },
    };
    toast(text, false, (buttons || []).concat(key ? [undo] : []), key ? 10000 : undefined);
  }

  // A file's name in the Hebrew sentence, read from the right as it is
  // written: each word without a Hebrew letter ("(2).ics", "Kolvane",
  // "2025-12-15.json") is a left-to-right run of its own, so its brackets,
  // dots and digits keep their order, and a line breaks only at spaces
  // (never inside a date).
  function fileName(name) {
    const words = name
      .split(" ")
      .map((w) => h("span", { class: "nobr", dir: /[\u0590-\u05ff]/.test(w) ? null : "ltr" }, w));
    return h(
      "bdi",
      { dir: "rtl", class: "fname" },
      words.flatMap((w, i) => (i ? [" ", w] : [w])),
    );
  }

  // The toast for a file saved in the output folder, with buttons that open
  // the file with its own program (a PDF reader, the calendar app), when
  // opens, and the folder.
  function savedToast(file, opens) {
    const open = {
      label: "פתיחה",
      gold: true,
      act: () => call("/api/open", { path: file.path }).catch(fail),
    };
    toast(
      ["נשמר: ", fileName(file.name)],
      false,
      [
        opens ? open : null,
        { label: "פתיחת התיקייה", gold: !opens, act: () => call("/api/open").catch(fail) },
      ].filter(Boolean),
    );
  }

  // Has the program write a file (a PDF, a calendar file, a backup) with
  // the busy indicator up meanwhile, and says where it was saved, offering
  // to open it unless opens is false (a backup is not for reading).
  // Resolves with the program's reply, or with nothing when the file was
  // not saved.
  function saveFile(label, path, body, opens = true) {
    busy(label);
    return call(path, body)
      .then((file) => {
        busy();
        savedToast(file, opens);
        return file;
      })
      .catch(fail);
  }

  function hideToast() {
    clearTimeout(toastTimer);
    $("toast").hidden = true;
  }

  // While the busy indicator shows, the rest of the page is inert: neither
  // the pointer nor the keyboard reaches it, so a second Enter cannot send
  // the same request again. The focus waits on the indicator and goes back
  // when it hides.
  let focusBeforeBusy = null;
  function busy(text) {
    const box = $("busy");
    if (text) {
      $("busyText").textContent = text;
      if (box.hidden) focusBeforeBusy = document.activeElement;
      box.hidden = false;
      setInert();
      box.focus({ preventScroll: true });
    } else if (!box.hidden) {
      box.hidden = true;
      setInert();
      const back = focusBeforeBusy;
      focusBeforeBusy = null;
      const lost = document.activeElement === box || document.activeElement === document.body;
      if (lost) focusOn(back);
    }
  }

  // ---- Focus ----

  const visibleFocus = (e) =>
    !!e && e.isConnected && !e.disabled && !e.closest("[inert]") && e.getClientRects().length > 0;

  // Focuses e without scrolling; false when e cannot take the focus.
  function focusOn(e) {
    if (!visibleFocus(e)) return false;
    e.focus({ preventScroll: true });
    return document.activeElement === e;
  }

  // Whether the user's last act was with the keyboard rather than the
  // pointer (or none yet).
  let byKeyboard = false;

  // The focus goes to a view's heading, which takes it from the script
  // only. Its ring shows when the keyboard led there, not after a click or
  // at start-up.
  function focusHeading(head) {
    head.tabIndex = -1;
    head.classList.toggle("quietfocus", !byKeyboard);
    return focusOn(head);
  }

  // The focus goes to the heading of the view on screen.
  function focusView() {
    const view = ["vHome", "vEdit", "vPlan"].map($).find((v) => !v.hidden);
    const head = view && view.querySelector("h2");
    if (head) focusHeading(head);
  }

  // Draws part of the page again (draw replaces what is in container) and
  // puts the keyboard focus back where it was: on the control with the same
  // data-key, or, when that is gone, on its nearest keyed neighbour in the
  // old drawing that is still there, one wholly in view before any other and
  // the one before it before the one after it. find(key), when given, looks
  // for the same control where the drawing has not made it yet.
  function drawKeepingFocus(container, draw, find) {
    const active = document.activeElement;
    const own =
      active && active !== document.body && container.contains(active)
        ? active.closest("[data-key]")
        : null;
    if (!own) {
      draw();
      return;
    }
    const key = own.dataset.key;
    const before = keysNear(container, own, "previousNode");
    const after = keysNear(container, own, "nextNode");
    draw();
    const lookup = (k) => container.querySelector('[data-key="' + CSS.escape(k) + '"]');
    if (focusOn(lookup(key) || (find && find(key)))) return;
    const near = [];
    for (let i = 0; i < Math.max(before.length, after.length); i++) near.push(before[i], after[i]);
    const left = near.filter(Boolean).map(lookup).filter(visibleFocus);
    const inView = (e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    };
    if (!left.filter(inView).concat(left).some(focusOn)) focusView();
  }

  // The keys of the nearest keyed controls before or after el, nearest first.
  function keysNear(container, el, step) {
    const walker = document.createTreeWalker(container, NodeFilter.SHOW_ELEMENT, (e) =>
      e.dataset.key ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP,
    );
    walker.currentNode = el;
    const keys = [];
    while (keys.length < 40 && walker[step]()) keys.push(walker.currentNode.dataset.key);
    return keys;
  }

  // ---- Dialogs ----

  // One dialog at a time holds the keyboard: while it is open the page
  // behind it is inert (the toast stays reachable by the pointer), Tab and
  // Shift+Tab go round inside it, and closing it gives the focus back to the
  // control that opened it.
  let dialog = null; // {el, opener}

  // Marks what the pointer and the keyboard may not reach now: with the busy
  // indicator up, everything else; with a dialog open, everything but the
  // dialog and the toast.
  function setInert() {
    const busyUp = !$("busy").hidden;
    for (const el of document.body.children) {
      if (el.tagName === "SCRIPT" || el.id === "busy" || el.id === "confetti") continue;
      el.inert = busyUp || (!!dialog && el !== dialog.el && el.id !== "toast");
    }
  }

  function openDialog(id, first) {
    const el = $(id);
    if (dialog && dialog.el !== el) closeDialog(dialog.el.id);
    const active = document.activeElement;
    if (!dialog) dialog = { el, opener: active === document.body ? null : active };
    el.hidden = false;
    setInert();
    if (!focusOn(first)) focusOn(tabStops(el)[0]);
  }

  function closeDialog(id) {
    const el = $(id);
    el.hidden = true;
    if (!dialog || dialog.el !== el) return;
    const { opener } = dialog;
    dialog = null;
    setInert();
    if (!$("busy").hidden) return;
    if (!focusOn(opener)) focusView();
  }

  function tabStops(root) {
    const all = root.querySelectorAll(
      'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])',
    );
    return [...all].filter(visibleFocus);
  }

  // Tab at either end of the open dialog goes round to its other end.
  function holdTab(e) {
    if (e.key !== "Tab" || !dialog) return;
    const stops = tabStops(dialog.el);
    if (!stops.length) {
      e.preventDefault();
      return;
    }
    const at = stops.indexOf(document.activeElement);
    if (e.shiftKey && at <= 0) {
      e.preventDefault();
      stops[stops.length - 1].focus();
    } else if (!e.shiftKey && (at < 0 || at === stops.length - 1)) {
      e.preventDefault();
      stops[0].focus();
    }
  }

  // ---- Navigation ----

  // Every move to another view or plan counts one up. A reply asked for
  // before the user moved on is not shown (and so not remembered as the plan
  // on screen): the user has gone elsewhere meanwhile.
  let navigation = 0;
  const navigate = () => ++navigation;
  const here = () => navigation;
  const isCurrent = (n) => n === navigation;

  // The confirmation dialog; resolves true for the confirm button, false for
  // cancel, × or Escape.
  function ask(title, text, yesLabel) {
    return new Promise((resolve) => {
      const yes = $("askYes");
      const no = $("askNo");
      const x = $("askX");
      $("askT").textContent = title;
      $("askP").textContent = text;
      yes.textContent = yesLabel;
      const done = (answer) => {
        closeDialog("ask");
        yes.removeEventListener("click", onYes);
        no.removeEventListener("click", onNo);
        x.removeEventListener("click", onNo);
        resolve(answer);
      };
      const onYes = () => done(true);
      const onNo = () => done(false);
      yes.addEventListener("click", onYes);
      no.addEventListener("click", onNo);
      x.addEventListener("click", onNo);
      openDialog("ask", no);
    });
  }

  // Shows one view. A focus that was in the view going away, or on the
  // header's button that asked for the new one, goes to its heading.
  function showView(id) {
    const active = document.activeElement;
    const lost = !!active && !!active.closest("#vHome, #vEdit, #vPlan, .top");
    for (const v of ["vHome", "vEdit", "vPlan"]) $(v).hidden = v !== id;
    if (id !== "vHome") others.clearHomeOutline();
    window.scrollTo(0, 0);
    if (lost && !dialog && $("busy").hidden) focusView();
  }

  function bar(pct) {
    const fill = h("i");
    fill.style.width = Math.max(0, Math.min(100, pct)) + "%";
    return h("div", { class: "bar", role: "presentation" }, fill);
  }

  // ---- About dialog and first run ----

  function openAbout(firstRun) {
    $("firstRun").hidden = !firstRun;
    $("aboutX").hidden = !!firstRun;
    openDialog("about", firstRun ? $("agree") : $("aboutX"));
  }

  function closeAbout() {
    closeDialog("about");
  }

  function accept() {
    call("/api/accept")
      .then(() => closeAbout())
      .catch(fail);
  }

  // ---- Wiring ----

  // Tab stays inside an open dialog. Escape closes the dialog on top: the
  // confirmation, any other dialog but the about dialog, or the about
  // dialog (not in its first-run form).
  function onKey(e) {
    holdTab(e);
    if (e.key !== "Escape") return;
    if (!$("ask").hidden) {
      $("askNo").click();
    } else if (dialog && dialog.el.id !== "about") {
      closeDialog(dialog.el.id);
    } else if (!$("about").hidden && !$("aboutX").hidden) {
      closeAbout();
    }
  }

  // ---- Leaving a view ----

  // Whether the view on screen holds work that leaving it would lose.
  let changed = () => false;

  // Resolves true when the user may leave the view on screen: at once when
  // nothing would be lost, else once the user says so.
  function mayLeave() {
    if (!changed()) return Promise.resolve(true);
    return ask(
      "לצאת בלי לשמור?",
      "השינויים בתוכנית עוד לא נשמרו. אם תצאו עכשיו, הם לא יישמרו.",
      "יציאה בלי שמירה",
    );
  }

  // The header's buttons act once start-up's state is in (until then the
  // views they open have no catalogs or dates): a press before that waits
  // for it, the last press winning, and start-up's own view then gives way.
  let started = false;
  let waiting = null;
  function fromHeader(act) {
    return () => {
      if (!started) {
        waiting = act;
        return;
      }
      mayLeave().then((yes) => {
        if (yes) act();
      });
    };
  }

  // start() calls this once the state is in; true when a header button
  // pressed meanwhile has now acted.
  function markStarted() {
    started = true;
    const act = waiting;
    waiting = null;
    if (act) act();
    return !!act;
  }

  // The header's buttons, the dialogs' close buttons, the toast and the
  // keyboard.
  function wire() {
    for (const b of document.querySelectorAll("[data-close]")) {
      b.addEventListener("click", () => {
        const ov = b.closest(".ov");
        if (ov) closeDialog(ov.id);
      });
    }
    $("homeBtn").addEventListener(
      "click",
      fromHeader(() => others.showHome()),
    );
    $("newBtn").addEventListener(
      "click",
      fromHeader(() => others.openEditor()),
    );
    // Closing the window or reloading the page asks too.
    window.addEventListener("beforeunload", (e) => {
      if (changed()) e.preventDefault();
    });
    $("aboutBtn").addEventListener("click", () => openAbout(false));
    $("aboutX").addEventListener("click", closeAbout);
    $("agree").addEventListener("change", () => {
      $("start1").disabled = !$("agree").checked;
    });
    $("start1").addEventListener("click", accept);
    $("toastX").addEventListener("click", hideToast);
    document.addEventListener("keydown", onKey);
    document.addEventListener(
      "keydown",
      () => {
        byKeyboard = true;
      },
      true,
    );
    document.addEventListener(
      "pointerdown",
      () => {
        byKeyboard = false;
      },
      true,
    );
  }

  return {
    $,
    h,
    add,
    call,
    fail,
    toast,
    offerUndo,
    saveFile,
    hideToast,
    busy,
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
    setToken: (given) => {
      token = given;
    },
    connect: (given) => {
      others = given;
    },
    wire,
    started: markStarted,
    guardLeaving: (given) => {
      changed = given;
    },
    openAbout,
    isOffline,
  };
})();
