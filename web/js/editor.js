// Editor: the plan editor. It works on an in-memory plan record, asks the
// server for a preview 200 ms after the last change and saves the record
// whole. Nothing is stored before its save: leaving it with changes by the
// header's buttons asks first, and its cancel leaves nothing behind.
//   Offers: open(plan, focus), which opens the editor on a copy of the plan,
//     or on a new plan without one, with the field named by focus in view;
//     openCopy(plan), which opens it on a new plan made from a stored one;
//     and, to start(), connect and setCatalog.
//   Needs: Frame's tools; through connect(), openPlan(id), which the cancel
//     button goes back to, showHome(), where a new plan's cancel goes,
//     showPlan(reply), which shows the saved plan, cycleChoices(adder), the
//     quick choices of the public cycles, and calendarButtons(reply), the
//     saved toast's offer to save the plan's calendar file again.
import { Frame } from "./frame.js";

export const Editor = (() => {
  const {
    $,
    h,
    call,
    fail,
    toast,
    busy,
    showView,
    unbroken,
    nameParts,
    navigate,
    drawKeepingFocus,
    guardLeaving,
  } = Frame;

  const SEDARIM = ["זרעים", "מועד", "נשים", "נזיקין", "קדשים", "טהרות"];
  const WEEKDAYS = ["ראשון", "שני", "שלישי", "רביעי", "חמישי", "שישי"];
  const BAVLI_PACE = [
    [1, "עמוד אחד"],
    [2, "דף אחד"],
    [3, "דף וחצי"],
    [4, "2 דפים"],
    [6, "3 דפים"],
    [10, "5 דפים"],
    [14, "7 דפים"],
  ];
  const UNIT_WORDS = ["פרקים", "סימנים", "דפים", "עמודים", "הלכות", "פרשיות", "שיעורים"];

  // Given by start(): the other parts' entry points, and the catalogs, the
  // milestones and today's date from the server.
  let others = null;
  let catalog = {
    bavli: [],
    mishnah: [],
    yerushalmi: [],
    tanakh: [],
    rambam: [],
    goals: [],
    today: "",
    todayHebrew: "",
  };

  // Everything the editor keeps.
  const state = {
    plan: null, // the plan record being edited
    tab: "bavli", // the open tab: an item kind ("mishnah" and "mishnayot" share one tab)
    nameTouched: false, // automatic naming is on while this is false
    goals: null, // the milestones of the last preview, in place of the catalog's
    nameField: null, // the "שם התוכנית" field on screen, for the preview to update
    adder: {}, // kind -> the adder's choice {tractate, from, to}, kept across drawings
    previewTimer: 0,
    hebrewDates: new Map(), // date -> its line under a date field, as the server gave it
    catchUp: null, // the last catch-up plan's {items (as JSON), behind, note, heavy, perDay}
    cycleOf: "", // what the plan's cycle was given for (as JSON); another plan drops it
    opened: "", // the plan as it was opened (as JSON), to tell whether it changed
    back: "", // a new plan's cancel goes back to this plan (a copy's original), else home
    justAdded: false, // the focus is on "＋ הוספה" just pressed
  };

  // ---- Hebrew numerals ----

  const ONES = ["", "א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"];
  const TENS = ["", "י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"];
  const HUNDREDS = ["", "ק", "ר", "ש", "ת"];

  function gem(num) {
    let n = num % 1000;
    let s = "";
    while (n >= 400) {
      s += "ת";
      n -= 400;
    }
    s += HUNDREDS[Math.floor(n / 100)];
    n %= 100;
    if (n === 15) s += "טו";
    else if (n === 16) s += "טז";
    else s += TENS[Math.floor(n / 10)] + ONES[n % 10];
    if (s.length === 1) return s + "'";
    if (s.length > 1) return s.slice(0, -1) + '"' + s.slice(-1);
    return s;
  }

  // ---- The catalogs ----

  // A Mishnah tractate's mishnayot, and where its mishnah number n (from 1)
  // lies: [chapter, mishnah].
  const mishnayotIn = (t) => (t.mishnayot || []).reduce((a, b) => a + b, 0);
  function mishnahPlace(t, n) {
    const counts = (t && t.mishnayot) || [];
    for (let i = 0; i < counts.length; i++) {
      if (n <= counts[i]) return [i + 1, n];
      n -= counts[i];
    }
    return [0, 0];
  }
  // "א', ג'" (chapter, then mishnah), as the program's portions write it.
  const mishnahText = (t, n) => {
    const [chapter, mishnah] = mishnahPlace(t, n);
    return gem(chapter) + ", " + gem(mishnah);
  };

  // The groups of a catalog in their order of first appearance.
  const groupsIn = (list) => [...new Set(list.map((t) => t.group))];

  // Every catalog as the adder, the item texts and the automatic names see
  // it. An item's range is kept in the catalog's units (amudim of the
  // Talmud, chapters, mishnayot of a tractate, dafim of the Jerusalem
  // Talmud) and shown in numbers (dafim, chapters, places of mishnayot).
  // Rows come in groups (orders, the parts of the Tanakh, the books of the
  // Mishneh Torah), which are quick choices of their own.
  const bySeder = {
    groups: () => SEDARIM,
    groupOf: (t) => t.seder,
    groupLabel: (seder) => "סדר " + seder,
    entryWord: "מסכת",
    minPerOrder: 1,
    extraChoices: [],
  };
  const byChapter = {
    number: (unit) => unit,
    firstNumber: 1,
    numberLabel: (n) => "פרק " + gem(n),
    fromLabel: "מפרק",
    toLabel: "עד פרק",
    backwards: "הפרק האחרון לפני הראשון",
    units: "פרקים",
  };
  const chapterBooks = (kind, entries) => ({
    ...byChapter,
    entries,
    entryLabel: (t) => t.name + " (" + t.chapters + " פרקים)",
    whole: (t) => ({ kind, name: t.name, from: 1, to: t.chapters }),
    item: (t, first, last) => ({ kind, name: t.name, from: first, to: last }),
    groups: () => groupsIn(entries()),
    groupOf: (t) => t.group,
    groupLabel: (group) => group,
    orderName: (group) => group,
    minPerOrder: 1,
    itemPrefix: "",
    listPrefix: "",
  });
  const CATALOGS = {
    bavli: {
      ...bySeder,
      entries: () => catalog.bavli,
      entryLabel: (t) => t.name,
      whole: (t) => ({ kind: "bavli", name: t.name, from: t.first, to: t.end }),
      // Dafim first..last of tractate t, cut to the tractate: daf n is
      // amudim 2n and 2n+1.
      item: (t, first, last) => ({
        kind: "bavli",
        name: t.name,
        from: Math.max(t.first, 2 * first),
        to: Math.min(t.end, 2 * last + 1),
      }),
      number: (unit) => Math.floor(unit / 2),
      firstNumber: 2, // the range offered while the catalog is empty
      numberLabel: (n) => "דף " + gem(n),
      fromLabel: "מדף",
      toLabel: "עד דף",
      backwards: "הדף האחרון לפני הראשון",
      itemPrefix: "מסכת ",
      listPrefix: "מסכתות ",
      minPerOrder: 2, // an order with one tractate is neither offered nor named as an order
      orderName: (seder) => "סדר " + seder,
      allName: 'כל הש"ס',
    },
    mishnah: {
      ...bySeder,
      ...byChapter,
      entries: () => catalog.mishnah,
      entryLabel: (t) => t.name + " (" + t.chapters + " פרקים)",
      whole: (t) => ({ kind: "mishnah", name: t.name, from: 1, to: t.chapters }),
      item: (t, first, last) => ({ kind: "mishnah", name: t.name, from: first, to: last }),
      itemPrefix: "משניות ",
      listPrefix: "משניות ",
      orderName: (seder) => "משניות סדר " + seder,
      allName: "כל המשניות",
    },
    // The Mishnah counted by mishnah: numbers run through the tractate.
    mishnayot: {
      ...bySeder,
      entries: () => catalog.mishnah,
      entryLabel: (t) => t.name + " (" + mishnayotIn(t) + " משניות)",
      whole: (t) => ({ kind: "mishnayot", name: t.name, from: 1, to: mishnayotIn(t) }),
      item: (t, first, last) => ({ kind: "mishnayot", name: t.name, from: first, to: last }),
      number: (unit) => unit,
      firstNumber: 1,
      numberLabel: (n, t) => {
        const [chapter, mishnah] = mishnahPlace(t, n);
        return "פרק " + gem(chapter) + " משנה " + gem(mishnah);
      },
      rangeText: (t, from, to) => {
        const [first, last] = [mishnahPlace(t, from), mishnahPlace(t, to)];
        if (first[0] !== last[0]) return mishnahText(t, from) + " – " + mishnahText(t, to);
        return mishnahText(t, from) + (from === to ? "" : "–" + gem(last[1]));
      },
      fromLabel: "ממשנה",
      toLabel: "עד משנה",
      backwards: "המשנה האחרונה לפני הראשונה",
      units: "משניות",
      itemPrefix: "משניות ",
      listPrefix: "משניות ",
      orderName: (seder) => "משניות סדר " + seder,
      allName: "כל המשניות",
    },
    yerushalmi: {
      ...bySeder,
      entries: () => catalog.yerushalmi,
      entryLabel: (t) => t.name + " (" + (t.end - t.first + 1) + " דפים)",
      whole: (t) => ({ kind: "yerushalmi", name: t.name, from: t.first, to: t.end }),
      item: (t, first, last) => ({ kind: "yerushalmi", name: t.name, from: first, to: last }),
      number: (unit) => unit,
      firstNumber: 1,
      numberLabel: (n) => "דף " + gem(n),
      fromLabel: "מדף",
      toLabel: "עד דף",
      backwards: "הדף האחרון לפני הראשון",
      units: "דפים",
      minPerOrder: 2, // as the Talmud's: Niddah alone is no order
      itemPrefix: "ירושלמי ",
      listPrefix: "ירושלמי ",
      orderName: (seder) => "ירושלמי סדר " + seder,
      allName: "כל הירושלמי",
    },
    tanakh: {
      ...chapterBooks("tanakh", () => catalog.tanakh),
      entryWord: "ספר",
      extraChoices: [['נ"ך', ["נביאים", "כתובים"]]],
      allName: 'כל התנ"ך',
    },
    rambam: {
      ...chapterBooks("rambam", () => catalog.rambam),
      entryWord: "הלכות",
      extraChoices: [],
      allName: "כל משנה תורה",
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

  const inGroups = (cat, list, groups) => list.filter((t) => groups.includes(cat.groupOf(t)));
  const unitOf = (it) => ((it && it.unitName) || "").trim();

  function itemText(it) {
    const cat = catalogOf(it.kind);
    if (!cat) return it.name + " (" + it.to + " " + (unitOf(it) || "חלקים") + ")";
    const t = cat.entries().find((x) => x.name === it.name);
    const whole = t && cat.whole(t);
    let s = cat.itemPrefix + it.name;
    if (!whole || it.from !== whole.from || it.to !== whole.to) {
      s += cat.rangeText
        ? " " + cat.rangeText(t, it.from, it.to)
        : " " + gem(cat.number(it.from)) + "–" + gem(cat.number(it.to));
    }
    return s;
  }

  function autoName() {
    const items = state.plan.items;
    if (!items.length) return "";
    const names = items.map((x) => x.name);
    const same = (list) =>
      list.length === names.length && list.every((t, i) => t.name === names[i]);
    const kind = items[0].kind;
    const cat = catalogOf(kind);
    if (cat && items.every((x) => x.kind === kind)) {
      const entries = cat.entries();
      if (items.length === entries.length) return cat.allName;
      for (const group of cat.groups()) {
        const list = inGroups(cat, entries, [group]);
        if (list.length >= cat.minPerOrder && same(list)) return cat.orderName(group);
      }
      for (const [label, groups] of cat.extraChoices) {
        if (same(inGroups(cat, entries, groups))) return label;
      }
    }
    if (items.length === 1) return kind === "custom" ? items[0].name : itemText(items[0]);
    if (items.length <= 3) return (cat ? cat.listPrefix : "") + names.join(", ");
    return names[0] + " ועוד " + (items.length - 1);
  }

  // ---- Opening the editor ----

  function newPlan() {
    const g = catalog.goals;
    const target = g.length >= 3 ? g[2].date : g.length ? g[0].date : catalog.today;
    return {
      id: "",
      name: "",
      learner: "",
      items: [],
      start: catalog.today,
      mode: "date",
      target,
      pace: 2,
      showDaf: true,
      off: {
        shabbat: true,
        yomtov: true,
        cholHamoed: false,
        tishaBav: true,
        weekdays: [],
        dates: [],
      },
      israel: true,
      group: [],
    };
  }

  // focus: the data-key of a field to bring into view and focus, e.g.
  // 'target' for the end date. cycleReply: the cycles' answer that made the
  // plan, whose note the summary shows.
  function open(plan, focus, cycleReply) {
    navigate();
    state.back = "";
    state.nameTouched = !!plan;
    state.catchUp = null;
    state.cycleOf = "";
    state.adder = {};
    if (plan) {
      const copy = JSON.parse(JSON.stringify(plan));
      copy.items = copy.items || [];
      copy.off = copy.off || {};
      copy.off.weekdays = copy.off.weekdays || [];
      copy.off.dates = copy.off.dates || [];
      copy.group = copy.group || [];
      state.plan = copy;
    } else {
      state.plan = newPlan();
    }
    state.tab = state.plan.items.length ? state.plan.items[0].kind : "bavli";
    if (state.plan.cycle) state.cycleOf = cycleShape();
    if (cycleReply)
      state.catchUp = {
        items: JSON.stringify(state.plan.items),
        behind: 0,
        note: cycleReply.note,
        heavy: false,
        perDay: "",
      };
    redraw();
    state.opened = JSON.stringify(state.plan);
    showView("vEdit");
    const field = focus ? $("vEdit").querySelector('[data-key="' + focus + '"]') : null;
    if (field) {
      field.scrollIntoView({ block: "center" });
      field.focus();
    }
  }

  // After a change to the plan: a new plan's automatic name follows it, the
  // form is drawn again and a preview is asked for.
  function redraw() {
    if (!state.plan.id && !state.nameTouched) state.plan.name = autoName();
    drawKeepingFocus($("vEdit"), () => {
      state.nameField = draw();
    });
    preview();
  }

  // After a change to the list of items: the automatic name follows it, on a
  // saved plan too.
  function afterItems() {
    if (!state.nameTouched) state.plan.name = autoName();
    redraw();
  }

  // ---- Drawing ----

  const field = (label, control, extra) =>
    h("label", { class: "f" }, h("span", null, label), control, extra);

  function step(n, title, ...body) {
    return h(
      "div",
      { class: "box step" },
      h("h3", null, h("span", { class: "n" }, String(n)), title),
      body,
    );
  }

  function pill(type, name, label, checked, onchange, key) {
    return h(
      "label",
      { class: "pill" },
      h("input", { type, name, checked, onchange, "data-key": key }),
      label,
    );
  }

  // Draws the form and the empty summary box for the plan being edited;
  // returns the form's name field. The summary with the save button comes
  // before the four steps: beside them in a wide window, above them in a
  // narrow one. The pace field's label is made here for both steps that
  // use it: the adder of another book names its unit as it is typed.
  function draw() {
    const nameField = h("input", {
      type: "text",
      maxLength: 80,
      placeholder: "נקבע לבד לפי מה שבחרתם",
      "data-key": "name",
      oninput: () => {
        state.plan.name = nameField.value;
        state.nameTouched = nameField.value !== "";
      },
    });
    const paceLabel = h("span", { id: "paceLabel" });
    const form = h(
      "div",
      { class: "form" },
      step(
        1,
        "מה לומדים?",
        kindTabs(),
        tabOf(state.tab) === "mishnah" ? countBy() : null,
        adder(paceLabel),
        state.tab === "custom" ? null : itemChips(),
      ),
      step(2, "מתי?", whenStep(paceLabel)),
      step(3, "מתי לא לומדים?", offStep()),
      step(4, "מי לומד?", whoStep(nameField)),
    );
    const sum = h("aside", { class: "box sum", id: "sum" });
    nameField.value = state.plan.name;
    const head = h("h2", null, state.plan.id ? "עריכת התוכנית" : "תוכנית חדשה");
    $("vEdit").replaceChildren(h("div", { class: "edit" }, head, sum, form));
    return nameField;
  }

  // The Mishnah's tab holds both of its kinds; it opens counting chapters.
  const tabOf = (kind) => (kind === "mishnayot" ? "mishnah" : kind);

  // Opens the adder of another kind; items of another kind go.
  function switchKind(kind) {
    if (kind === state.tab) return;
    if (state.plan.items.length && state.plan.items[0].kind !== kind) state.plan.items = [];
    state.tab = kind;
    redraw();
  }

  function kindTabs() {
    const tab = (kind, label) =>
      h(
        "button",
        {
          type: "button",
          class: "tab",
          role: "tab",
          "aria-selected": tabOf(state.tab) === kind ? "true" : "false",
          "data-key": "tab " + kind,
          onclick: () => {
            if (kind !== tabOf(state.tab)) switchKind(kind);
          },
        },
        label,
      );
    return h(
      "div",
      { class: "tabs", role: "tablist" },
      tab("bavli", "📜 גמרא"),
      tab("mishnah", "📗 משניות"),
      tab("yerushalmi", "📙 ירושלמי"),
      tab("tanakh", '📖 תנ"ך'),
      tab("rambam", "📕 משנה תורה"),
      tab("custom", "📘 ספר אחר"),
    );
  }

  // The Mishnah counted by chapter or by mishnah.
  function countBy() {
    const choice = (kind, label) =>
      pill("radio", "countBy", label, state.tab === kind, () => switchKind(kind), "count " + kind);
    return h(
      "div",
      { class: "radio sub2", role: "radiogroup", "aria-label": "לספור לפי" },
      choice("mishnah", "לפי פרקים"),
      choice("mishnayot", "לפי משניות"),
    );
  }

  // paceLabel: the pace field's label, which the adder of another book
  // keeps to the unit typed.
  function adder(paceLabel) {
    const cat = catalogOf(state.tab);
    return cat ? catalogAdder(cat) : customAdder(paceLabel);
  }

  // A list box of the catalog grouped by order (or part, or book); option
  // values are catalog indexes.
  function tractateSelect(cat) {
    const sel = h("select", { "data-key": "tractate" });
    for (const name of cat.groups()) {
      const group = h("optgroup", { label: cat.groupLabel(name) });
      cat.entries().forEach((t, i) => {
        if (cat.groupOf(t) === name)
          group.append(h("option", { value: String(i) }, cat.entryLabel(t)));
      });
      if (group.children.length) sel.append(group);
    }
    sel.value = "0";
    return sel;
  }

  function rangeSelects(a, b, label) {
    const from = h("select", { "data-key": "from" });
    const to = h("select", { "data-key": "to" });
    // t: the row whose numbers these are (a mishnah's label needs it).
    const fill = (lo, hi, t) => {
      const opts = (sel) => {
        sel.replaceChildren();
        for (let n = lo; n <= hi; n++) sel.append(h("option", { value: String(n) }, label(n, t)));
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
    return h("div", { class: "quick" }, h("span", { class: "lbl" }, "או בבת אחת:"), chips);
  }

  function quickChip(label, items) {
    return h(
      "button",
      {
        type: "button",
        class: "chip",
        "data-key": "quick " + label,
        onclick: () => {
          state.plan.items = items();
          afterItems();
        },
      },
      label,
    );
  }

  // The adder of a catalog: a tractate and a range of it, or a whole order or
  // the whole catalog at once. It shows the user's last choice (the
  // tractate just added, say) until the editor is opened again.
  function catalogAdder(cat) {
    const list = cat.entries();
    const sel = tractateSelect(cat);
    const [lo, hi] = list.length ? wholeRange(cat, list[0]) : [cat.firstNumber, cat.firstNumber];
    const r = rangeSelects(lo, hi, cat.numberLabel);
    if (list.length) r.fill(lo, hi, list[0]);
    const kept = state.adder[state.tab];
    if (kept && list[kept.tractate]) {
      sel.value = String(kept.tractate);
      r.fill(...wholeRange(cat, list[kept.tractate]), list[kept.tractate]);
      r.from.value = kept.from;
      r.to.value = kept.to;
    }
    const keep = () => {
      state.adder[state.tab] = { tractate: Number(sel.value), from: r.from.value, to: r.to.value };
    };
    sel.addEventListener("change", () => {
      r.fill(...wholeRange(cat, list[Number(sel.value)]), list[Number(sel.value)]);
      keep();
    });
    r.from.addEventListener("change", keep);
    r.to.addEventListener("change", keep);
    const addBtn = h(
      "button",
      {
        type: "button",
        class: "btn btn--gold",
        "data-key": "add",
        onclick: () => {
          const t = list[Number(sel.value)];
          const first = Number(r.from.value);
          const last = Number(r.to.value);
          if (!t) return;
          if (last < first) {
            toast(cat.backwards, true);
            return;
          }
          keep();
          state.plan.items.push(cat.item(t, first, last));
          afterItems();
          state.justAdded = true;
        },
        // The Tab right after an addition goes to the summary's save, which
        // comes before the form; any other move forgets the addition.
        onkeydown: (e) => {
          const save = $("sum").querySelector("[data-key=save]");
          if (e.key === "Tab" && !e.shiftKey && state.justAdded && save) {
            e.preventDefault();
            save.focus();
          }
          state.justAdded = false;
        },
        onblur: () => {
          state.justAdded = false;
        },
      },
      "＋ הוספה",
    );
    const chips = cat
      .groups()
      .filter((g) => inGroups(cat, list, [g]).length >= cat.minPerOrder)
      .map((g) => quickChip(cat.groupLabel(g), () => inGroups(cat, list, [g]).map(cat.whole)));
    for (const [label, groups] of cat.extraChoices)
      chips.push(quickChip(label, () => inGroups(cat, list, groups).map(cat.whole)));
    chips.push(quickChip(cat.allName, () => list.map(cat.whole)));
    return [
      h(
        "div",
        { class: "row row4" },
        field(cat.entryWord, sel),
        field(cat.fromLabel, r.from),
        field(cat.toLabel, r.to),
        addBtn,
      ),
      quickRow(chips),
      CYCLES_OF.has(cat) ? cycleChoices(cat, list, sel, r) : null,
    ];
  }

  // ---- The public cycles ----

  // The public cycles that learn each catalog, by their kinds.
  const CYCLES_OF = new Map([
    [CATALOGS.bavli, ["daf", "amud"]],
    [CATALOGS.mishnayot, ["mishnaYomit"]],
    [CATALOGS.rambam, ["rambam3", "rambam1"]],
    [CATALOGS.tanakh, ["nachYomi"]],
    [CATALOGS.yerushalmi, ["yerushalmiYomi"]],
  ]);

  // The quick choices that learn with a cycle or catch up with it; sel and
  // r are the adder's boxes, which say where a learner who catches up
  // stands (a daf of the Talmud, else the first unit as the item counts).
  function cycleChoices(cat, list, sel, r) {
    const item = () => (list[Number(sel.value)] ? list[Number(sel.value)].name : "");
    return others.cycleChoices({
      cycles: CYCLES_OF.get(cat),
      position: () =>
        cat === CATALOGS.bavli
          ? { item: item(), daf: Number(r.from.value) }
          : { item: item(), unit: Number(r.from.value) },
      apply: applyCyclePlan,
      dateField,
    });
  }

  // Puts a plan of those choices into the editor: what it learns, its dates,
  // its display and name, and no day off (the learner may add some).
  // Puts a plan of those choices into the editor: what it learns, its dates,
  // its display and name, its cycle, and no day off: a plan with the cycle
  // learns every day.
  function applyCyclePlan(reply) {
    const p = reply.plan;
    Object.assign(state.plan, {
      items: p.items,
      start: p.start,
      mode: "date",
      target: p.target,
      showDaf: p.showDaf,
      name: p.name,
      cycle: p.cycle,
    });
    Object.assign(state.plan.off, {
      shabbat: false,
      yomtov: false,
      cholHamoed: false,
      tishaBav: false,
      weekdays: [],
      dates: [],
    });
    state.nameTouched = true;
    state.cycleOf = cycleShape();
    state.catchUp = {
      items: JSON.stringify(p.items),
      behind: reply.behind,
      behindText: reply.behindText,
      note: reply.note,
      heavy: reply.heavy,
      perDay: reply.perDay,
    };
    redraw();
  }

  // What a plan's cycle depends on: once any of it changes, the plan learns
  // on its own and the cycle is dropped.
  function cycleShape() {
    const p = state.plan;
    return JSON.stringify([p.items, p.start, p.mode, p.target, p.off]);
  }

  function keepCycle() {
    if (state.plan.cycle && cycleShape() !== state.cycleOf) {
      delete state.plan.cycle;
      state.catchUp = null;
    }
  }

  // The quick choice's answer, as long as the plan learns what it gave.
  function cycleNote() {
    const c = state.catchUp;
    return c && state.plan.cycle && c.items === JSON.stringify(state.plan.items) ? c : null;
  }

  // How far behind the cycle the learner of a catch-up plan is today.
  function behindToday() {
    const c = cycleNote();
    return c && c.behind ? c.behindText : null;
  }

  function customAdder(paceLabel) {
    const it = state.plan.items[0];
    const book = h("input", {
      type: "text",
      maxLength: 80,
      placeholder: "למשל: משנה ברורה חלק ג'",
      value: it ? it.name : "",
      "data-key": "book",
    });
    const count = h("input", {
      type: "number",
      min: 1,
      max: 100000,
      placeholder: "למשל 120",
      value: it ? String(it.to) : "",
      "data-key": "count",
    });
    const unit = h("input", {
      type: "text",
      maxLength: 20,
      list: "unitWords",
      value: it ? unitOf(it) || "פרקים" : "פרקים",
      "data-key": "unit",
    });
    const words = h(
      "datalist",
      { id: "unitWords" },
      UNIT_WORDS.map((w) => h("option", { value: w })),
    );
    const onInput = () => {
      const name = book.value.trim();
      const n = Math.min(100000, Math.floor(Number(count.value)) || 0);
      const u = unit.value.trim();
      paceLabel.textContent = "כמה ביום (" + (u || "חלקים") + ")";
      state.plan.items =
        name && n > 0 ? [{ kind: "custom", name, from: 1, to: n, unitName: u }] : [];
      if (!state.nameTouched) state.plan.name = autoName();
      preview();
    };
    for (const f of [book, count, unit]) f.addEventListener("input", onInput);
    return h(
      "div",
      { class: "row row3" },
      field("שם הספר", book),
      field("כמה יש בו", count),
      field("של מה", unit, words),
    );
  }

  function itemChips() {
    if (!state.plan.items.length)
      return h("div", { class: "chips sub2" }, h("span", { class: "muted" }, "עדיין לא נבחר כלום"));
    return h(
      "div",
      { class: "chips sub2" },
      state.plan.items.map((it, i) => {
        const text = itemText(it);
        return h(
          "span",
          { class: "chip item" },
          text,
          h(
            "button",
            {
              type: "button",
              class: "cx",
              "aria-label": "הסרת " + text,
              "data-key": "remove " + i,
              onclick: () => {
                state.plan.items.splice(i, 1);
                afterItems();
              },
            },
            "×",
          ),
        );
      }),
    );
  }

  // The Hebrew date line under a date field.
  function heb(date, line) {
    line.dataset.date = date;
    if (!date) {
      line.textContent = "";
      return;
    }
    if (state.hebrewDates.has(date)) {
      line.textContent = state.hebrewDates.get(date);
      return;
    }
    call("/api/hebdate", { date })
      .then((r) => {
        const text = "יום " + r.weekday + ", " + r.hebrew;
        state.hebrewDates.set(date, text);
        if (line.dataset.date === date) line.textContent = text;
      })
      .catch(() => {
        if (line.dataset.date === date) line.textContent = "";
      });
  }

  function dateField(label, key, value, onchange) {
    const line = h("div", { class: "hd" });
    const input = h("input", {
      type: "date",
      value,
      "data-key": key,
      onchange: () => {
        onchange(input.value);
        heb(input.value, line);
        preview();
      },
    });
    heb(value, line);
    return field(label, input, line);
  }

  function whenStep(paceLabel) {
    const start = dateField("מתחילים ב-", "start", state.plan.start, (v) => {
      state.plan.start = v;
    });
    const setMode = (m) => {
      state.plan.mode = m;
      redraw();
    };
    const isDate = state.plan.mode === "date";
    const modes = h(
      "div",
      { class: "mode", role: "radiogroup" },
      pill(
        "radio",
        "mode",
        "רוצים לסיים עד תאריך מסוים",
        isDate,
        () => setMode("date"),
        "mode date",
      ),
      pill(
        "radio",
        "mode",
        "לומדים כמות קבועה בכל יום",
        !isDate,
        () => setMode("pace"),
        "mode pace",
      ),
    );
    return [h("div", { class: "row" }, start), modes, isDate ? datePanel() : pacePanel(paceLabel)];
  }

  function datePanel() {
    const goals = state.goals || catalog.goals;
    const chips = goals.map((g) => {
      const c = h(
        "button",
        {
          type: "button",
          class: "chip",
          title: g.hebrew,
          "aria-pressed": state.plan.target === g.date ? "true" : "false",
          "data-key": "goal " + g.date,
          onclick: () => {
            state.plan.target = g.date;
            redraw();
          },
        },
        g.label,
      );
      c.dataset.date = g.date;
      return c;
    });
    const box = h("div", { class: "chips" }, chips);
    const other = dateField("או תאריך אחר", "target", state.plan.target, (v) => {
      state.plan.target = v;
      for (const c of box.children)
        c.setAttribute("aria-pressed", c.dataset.date === v ? "true" : "false");
    });
    return h("div", { class: "panel" }, box, h("div", { class: "row" }, other));
  }

  function pacePanel(paceLabel) {
    if (state.tab === "bavli") {
      const sel = h(
        "select",
        {
          "data-key": "pace",
          onchange: () => {
            state.plan.pace = Number(sel.value);
            preview();
          },
        },
        BAVLI_PACE.map(([v, label]) => h("option", { value: String(v) }, label)),
      );
      sel.value = String(state.plan.pace);
      if (!BAVLI_PACE.some(([v]) => v === state.plan.pace)) sel.selectedIndex = -1;
      return h("div", { class: "panel" }, h("div", { class: "row" }, field("כמה ביום", sel)));
    }
    const cat = catalogOf(state.tab);
    const unit = cat ? cat.units : unitOf(state.plan.items[0]) || "חלקים";
    const input = h("input", {
      type: "number",
      min: 1,
      max: 10000,
      value: String(state.plan.pace),
      "data-key": "pace",
      oninput: () => {
        state.plan.pace = Math.max(1, Math.floor(Number(input.value)) || 1);
        preview();
      },
    });
    paceLabel.textContent = "כמה ביום (" + unit + ")";
    const label = h("label", { class: "f" }, paceLabel, input);
    return h("div", { class: "panel" }, h("div", { class: "row" }, label));
  }

  function offStep() {
    const off = state.plan.off;
    const flag = (key, label) =>
      pill(
        "checkbox",
        null,
        label,
        !!off[key],
        (e) => {
          off[key] = e.target.checked;
          preview();
        },
        "off " + key,
      );
    const weekday = (i) =>
      pill(
        "checkbox",
        null,
        "ימי " + WEEKDAYS[i],
        off.weekdays.includes(i),
        (e) => {
          off.weekdays = off.weekdays.filter((x) => x !== i);
          if (e.target.checked) off.weekdays.push(i);
          preview();
        },
        "weekday " + i,
      );
    const place = (israel, label) =>
      pill(
        "radio",
        "israel",
        label,
        state.plan.israel === israel,
        () => {
          state.plan.israel = israel;
          preview();
        },
        "israel " + israel,
      );
    return [
      h(
        "div",
        { class: "checks" },
        flag("shabbat", "שבתות"),
        flag("yomtov", "ימים טובים"),
        flag("cholHamoed", "חול המועד"),
        flag("tishaBav", "תשעה באב"),
      ),
      h("div", { class: "checks" }, [0, 1, 2, 3, 4, 5].map(weekday)),
      h(
        "div",
        { class: "radio", role: "radiogroup" },
        place(true, "🇮🇱 ארץ ישראל (יום טוב אחד)"),
        place(false, "🌍 חוץ לארץ (שני ימים טובים)"),
      ),
    ];
  }

  function whoStep(nameField) {
    const learner = h("input", {
      type: "text",
      maxLength: 80,
      placeholder: "השם לתעודת הסיום (לא חובה)",
      value: state.plan.learner || "",
      "data-key": "learner",
      oninput: () => {
        state.plan.learner = learner.value;
      },
    });
    const daf =
      state.tab === "bavli"
        ? h(
            "div",
            { class: "radio sub2", role: "radiogroup" },
            pill(
              "radio",
              "showDaf",
              "להציג בדפים",
              !!state.plan.showDaf,
              () => {
                state.plan.showDaf = true;
                preview();
              },
              "daf",
            ),
            pill(
              "radio",
              "showDaf",
              "להציג בעמודים",
              !state.plan.showDaf,
              () => {
                state.plan.showDaf = false;
                preview();
              },
              "amud",
            ),
          )
        : null;
    const group = h("textarea", {
      placeholder: "ראובן\nשמעון\nלוי",
      value: (state.plan.group || []).join("\n"),
      "data-key": "group",
      oninput: () => {
        state.plan.group = group.value
          .split("\n")
          .map((s) => s.trim())
          .filter((s) => s)
          .slice(0, 200);
      },
    });
    group.style.minHeight = "90px";
    return [
      h("div", { class: "row" }, field("שם הלומד", learner), field("שם התוכנית", nameField)),
      daf,
      h(
        "label",
        { class: "f sub2" },
        h(
          "span",
          null,
          "סיום משותף? כתבו את שמות המשתתפים, שם בכל שורה, והתוכנה תחלק ביניהם (לא חובה)",
        ),
        group,
      ),
    ];
  }

  // A copy of a stored plan starts afresh as a new plan: the same material,
  // days off, display, learner and group under its name with " (עותק)" (the
  // name cut where the whole would not fit the name field),
  // from today, with no ticks, re-plans or calendar file; it learns on its
  // own, without the original's cycle (the cycles' quick choices make a
  // plan that learns with one).
  // Its length is carried over as a span: towards a date, its end is as
  // many days after today as the original's end was after its start; at a
  // pace, the pace stays. Only the editor's save stores it.
  const COPY = " (עותק)";
  function openCopy(plan) {
    const span = Date.parse(plan.target) - Date.parse(plan.start);
    const target = new Date(Date.parse(catalog.today) + (Number.isNaN(span) ? 0 : span));
    const copy = {
      id: "",
      name: (plan.name || "").slice(0, 80 - COPY.length) + COPY,
      learner: plan.learner,
      items: plan.items,
      start: catalog.today,
      mode: plan.mode,
      target: plan.mode === "date" ? target.toISOString().slice(0, 10) : plan.target,
      pace: plan.pace,
      showDaf: plan.showDaf,
      off: plan.off,
      israel: plan.israel,
      group: plan.group,
    };
    open(copy);
    state.back = plan.id;
  }

  // The plan on screen has changes that leaving would lose.
  const changed = () =>
    !$("vEdit").hidden && !!state.plan && JSON.stringify(state.plan) !== state.opened;

  // Leaves the editor without saving: to the stored plan, or from a new one
  // to where it was made.
  function cancel() {
    const plan = state.plan;
    if (plan.id) others.openPlan(plan.id);
    else if (state.back) others.openPlan(state.back);
    else others.showHome();
  }

  // ---- Preview and saving ----

  function preview() {
    clearTimeout(state.previewTimer);
    state.previewTimer = setTimeout(runPreview, 200);
  }

  function runPreview() {
    const sum = $("sum");
    if (!sum) return;
    if (!state.nameTouched && state.nameField) state.nameField.value = state.plan.name;
    drawKeepingFocus(sum, () => sum.replaceChildren(h("h3", null, "התוכנית")));
    if (!state.plan.items.length) {
      sum.append(h("p", { class: "muted" }, "בחרו קודם מה לומדים."));
      return;
    }
    keepCycle();
    const plan = state.plan;
    const mode = plan.mode;
    const behind = behindToday();
    const cycle = cycleNote();
    call("/api/preview", plan)
      .then((reply) => {
        const s = reply.sched;
        const cut = (t) => (t.lastIndexOf(" ") < 0 ? t : t.slice(0, t.lastIndexOf(" ")));
        const year = (t) => t.slice(t.lastIndexOf(" ") + 1);
        // The end's year is left out only when it is this year.
        const endText =
          catalog.todayHebrew && year(catalog.todayHebrew) === year(s.endHebrew)
            ? cut(s.endHebrew)
            : s.endHebrew;
        const startText = state.hebrewDates.has(plan.start)
          ? state.hebrewDates.get(plan.start).replace(/^יום [^,]*, /, "")
          : plan.start;
        const ln = (label, value) =>
          h("div", { class: "ln" }, h("span", null, label), h("b", null, unbroken(value)));
        if (reply.goals) state.goals = reply.goals;
        drawKeepingFocus(sum, () =>
          sum.replaceChildren(
            h("h3", null, nameParts(plan.name || "התוכנית")),
            h(
              "div",
              { class: "fig" },
              unbroken(
                cycle && cycle.perDay
                  ? cycle.perDay + " עד ההשלמה"
                  : mode === "date"
                    ? reply.perDay
                    : "סיום ב" + endText,
              ),
            ),
            ln("כמה בסך הכול", reply.total),
            ln("ימי לימוד", s.learning),
            ln("מתחילים", startText),
            ln("סיום מתוכנן", s.endHebrew),
            behind ? ln("מאחרים היום", behind) : "",
            cycle && cycle.note
              ? h(
                  "p",
                  {
                    class: "note" + (cycle.heavy ? " heavy" : ""),
                    role: cycle.heavy ? "alert" : null,
                  },
                  unbroken(cycle.note),
                )
              : "",
            h(
              "button",
              { type: "button", class: "btn btn--gold", "data-key": "save", onclick: savePlan },
              plan.id ? "💾 שמירת השינויים" : "✓ יצירת התוכנית",
            ),
            h(
              "button",
              { type: "button", class: "btn", "data-key": "cancel", onclick: cancel },
              "ביטול",
            ),
          ),
        );
      })
      .catch((err) => {
        sum.append(h("div", { class: "err", role: "alert" }, (err && err.message) || "משהו השתבש"));
      });
  }

  function savePlan() {
    keepCycle();
    if (!state.plan.name) state.plan.name = autoName();
    const isNew = !state.plan.id;
    busy("שומרים…");
    call("/api/plan/save", state.plan)
      .then((reply) => {
        busy();
        state.nameTouched = false;
        state.opened = JSON.stringify(state.plan);
        others.showPlan(reply);
        toast(
          isNew ? "התוכנית נוצרה. בהצלחה! 📖" : "התוכנית עודכנה",
          false,
          others.calendarButtons(reply),
        );
      })
      .catch(fail);
  }

  guardLeaving(changed);

  return {
    open,
    openCopy,
    connect: (given) => {
      others = given;
    },
    // The Jerusalem Talmud's rows take their orders from the Mishnah's.
    setCatalog: (given) => {
      const seder = new Map(given.mishnah.map((t) => [t.name, t.seder]));
      catalog = {
        ...given,
        yerushalmi: given.yerushalmi.map((t) => ({ ...t, seder: seder.get(t.name) })),
      };
    },
  };
})();
