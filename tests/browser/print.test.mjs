// The print page as the program fills it, in the harness's browser: the
// tests save plans through the API, ask for a sheet's print page as the app
// page does (/api/print, then the address it answers) and read the sheet
// drawn from the program's print data.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { URL, api, planRecord, useApp } from "./kolvane.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const CREDIT = 'התוכנית נבנתה בחינם בתוכנה של "Orvanta" · https://orvanta.example';
const EMBLEM =
  "data:image/png;base64," +
  readFileSync(join(root, "web", "img", "emblem.png")).toString("base64");

// Today is Monday 2024-03-11, א' באדר ב' תשפ"ד.
const app = useApp("2024-03-11", { accept: true, prepare });

const OFF = {
  shabbat: true,
  yomtov: true,
  cholHamoed: false,
  tishaBav: false,
  weekdays: [],
  dates: [],
};
const berakhot = (from, to) => [{ kind: "bavli", name: "ברכות", from, to }];

// The calendar's plan: Berakhot 2a–5b, a daf a day from Friday 2024-03-08,
// with Shabbat, Wednesdays, Fridays and Tuesday 03-12 off; Sunday 03-10 is
// ticked. Its days: 03-08 (Friday, left out), Shabbat 03-09, 03-10 (ל'
// באדר א'), 03-11 (Adar II begins), 03-12 (a day off of its own, shown),
// 03-13 (Wednesday, left out), 03-14, 03-15 (Friday, left out), Shabbat
// 03-16 and 03-17, four study days.
const CALENDAR = {
  name: 'ש"ס',
  learner: "משה",
  mode: "pace",
  pace: 2,
  target: "",
  start: "2024-03-08",
  items: berakhot(4, 11),
  off: { ...OFF, weekdays: [3, 5], dates: ["2024-03-12"] },
};
let calendarId;

async function prepare() {
  calendarId = await save(CALENDAR);
  await api(app.page, "/api/plan/check", { id: calendarId, date: "2024-03-10", done: true });
}

// Saves a plan as the editor would; answers its id.
const save = async (fields) => (await api(app.page, "/api/plan/save", planRecord(fields))).plan.id;

// Opens the print page of plan id's sheet of that kind, asked for as the
// app page asks (its address with query's parameters in place of the
// program's own "auto=1"); init runs in the page before its script.
async function open(id, kind, query = "", init) {
  const print = await api(app.page, "/api/print", { id, kind });
  const page = await app.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (init) await page.addInitScript(init);
  await page.goto(URL + print.url.slice(1).replace(/&auto=1$/, "") + query.replace(/^\?/, "&"));
  page.errors = errors;
  return page;
}

// The calendar's rows: the month headings as "# " and the month, the days
// by their day cell; and the days' rows by that cell.
async function calendarRows(page) {
  const rows = await page.$$eval("tbody tr", (trs) =>
    trs.map((tr) => ({
      cls: tr.className,
      cells: [...tr.cells].map((c) => c.textContent),
      box: tr.querySelector(".box") ? tr.querySelector(".box").textContent : null,
    })),
  );
  return {
    summary: rows.map((r) => (r.cls === "month" ? "# " + r.cells[0] : r.cells[1])),
    byDay: Object.fromEntries(rows.filter((r) => r.cls !== "month").map((r) => [r.cells[1], r])),
  };
}

test("calendar: month headings, skipped days, muted days off, ticks", async () => {
  const page = await open(calendarId, "calendar");
  const { summary, byDay } = await calendarRows(page);
  assert.deepEqual(summary, [
    "# אדר א' תשפ\"ד",
    "יום שבת, כ\"ט באדר א'",
    "יום ראשון, ל' באדר א'",
    "# אדר ב' תשפ\"ד",
    "יום שני, א' באדר ב'",
    "יום שלישי, ב' באדר ב'",
    "יום חמישי, ד' באדר ב'",
    "יום שבת, ו' באדר ב'",
    "יום ראשון, ז' באדר ב'",
  ]);
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].cls, "off");
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].cells[3], "שבת");
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].box, null);
  assert.equal(byDay["יום שלישי, ב' באדר ב'"].cells[3], "יום חופשי");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].box, "✓");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].cls, "study");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].cells[2], "10.3.2024");
  assert.equal(byDay["יום שני, א' באדר ב'"].box, "");
  assert.equal(byDay["יום שני, א' באדר ב'"].cells[3], "ברכות דף ג'");
  const offColor = await page.$eval("tr.off td", (td) => getComputedStyle(td).color);
  assert.equal(offColor, "rgb(104, 113, 134)");

  assert.equal(await page.title(), 'לוח לימוד - ש"ס');
  assert.equal(await page.$eval("h1", (e) => e.textContent), 'ש"ס');
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד · משה");
  assert.equal(
    await page.$eval(".facts", (e) => e.textContent),
    "ימי לימוד: 4סיום מתוכנן: ז' באדר ב' תשפ\"דבקצב: דף אחד ביום",
  );
  assert.deepEqual(await page.$$eval("thead th", (ths) => ths.map((t) => t.textContent)), [
    "",
    "יום",
    "תאריך",
    "מה לומדים",
  ]);
  assert.deepEqual(page.errors, []);
  await page.close();

  // Half a daf over Rosh Hashana 5785 with Saturdays chosen as days off in
  // place of Shabbat: the year changes with the month, the festival and the
  // chosen Saturday are shown, and Monday 10-07, left with nothing to learn,
  // is left out.
  const feast = await open(
    await save({
      name: 'ר"ה',
      items: berakhot(4, 5),
      start: "2024-10-02",
      target: "2024-10-07",
      off: { ...OFF, shabbat: false, weekdays: [6] },
    }),
    "calendar",
  );
  const late = await calendarRows(feast);
  assert.deepEqual(late.summary, [
    '# אלול תשפ"ד',
    'יום רביעי, כ"ט באלול',
    '# תשרי תשפ"ה',
    "יום חמישי, א' בתשרי",
    "יום שישי, ב' בתשרי",
    "יום שבת, ג' בתשרי",
    "יום ראשון, ד' בתשרי",
  ]);
  assert.equal(late.byDay["יום חמישי, א' בתשרי"].cls, "off");
  assert.equal(late.byDay["יום חמישי, א' בתשרי"].cells[3], "ראש השנה");
  assert.equal(late.byDay["יום שבת, ג' בתשרי"].cls, "off");
  assert.equal(late.byDay["יום שבת, ג' בתשרי"].cells[3], "יום שבת");
  assert.deepEqual(feast.errors, []);
  await feast.close();
});

test("calendar: כ (about) only when the days differ, with a hyphen before a number only; the emblem as the page's icon", async () => {
  // A daf a day; Berakhot 2a–5b over three days; 29 chapters in one day.
  const plans = [
    [calendarId, "דף אחד ביום"],
    [
      await save({ name: "א", items: berakhot(4, 11), start: "2024-03-10", target: "2024-03-12" }),
      "כ-1.3 דפים ביום",
    ],
    [
      await save({
        name: "ב",
        mode: "pace",
        pace: 29,
        target: "",
        start: "2024-03-10",
        items: [
          { kind: "mishnah", name: "שבת", from: 1, to: 24 },
          { kind: "mishnah", name: "ברכות", from: 1, to: 5 },
        ],
      }),
      "29 פרקים ביום",
    ],
  ];
  for (const [id, shown] of plans) {
    const page = await open(id, "calendar");
    assert.equal(await page.$$eval(".facts b", (bs) => bs.at(-1).textContent), shown);
    assert.equal(await page.$eval("link[rel=icon]", (l) => l.href), EMBLEM);
    await page.close();
  }
});

// The calendar's columns keep their widths from the head whatever the
// plan: laid out for print on A4, the long day names of Adar I and
// portions that span two tractates fit their cells on one line, so
// every study row is as high as every other.
test("calendar: every text fits its column on one line in print", async () => {
  const id = await save({
    name: "אדר א'",
    mode: "pace",
    pace: 3,
    target: "",
    start: "2024-02-08",
    items: [
      { kind: "bavli", name: "ברכות", from: 120, to: 127 },
      { kind: "bavli", name: "שבת", from: 4, to: 120 },
    ],
    off: { ...OFF, shabbat: false, yomtov: false },
  });
  const page = await open(id, "calendar");
  await page.emulateMedia({ media: "print" });
  await page.setViewportSize({ width: Math.round((186 / 25.4) * 96), height: 1000 });
  const rows = await page.$$eval("tbody tr.study", (trs) =>
    trs.map((tr) => ({
      day: tr.cells[1].textContent,
      what: tr.cells[3].textContent,
      height: Math.round(tr.getBoundingClientRect().height * 10) / 10,
      over: [...tr.cells].filter((c) => c.scrollWidth > c.clientWidth).length,
    })),
  );
  assert.ok(rows.some((r) => r.day === "יום חמישי, כ\"ז באדר א'"));
  assert.ok(rows.some((r) => r.what.includes("; ")));
  assert.deepEqual(
    rows.filter((r) => r.over > 0 || r.height !== rows[0].height),
    [],
  );
  await page.close();
});

test("calendar without a learner, credit line with an isolated address", async () => {
  const page = await open(await save({ ...CALENDAR, learner: "" }), "calendar");
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד");
  const credit = await page.$eval(".credit", (e) => ({
    text: e.textContent,
    first: e.firstChild.textContent,
    span: e.querySelector("span").textContent,
    dir: e.querySelector("span").dir,
    bidi: getComputedStyle(e.querySelector("span")).unicodeBidi,
  }));
  assert.equal(credit.text, CREDIT);
  assert.equal(credit.first, 'התוכנית נבנתה בחינם בתוכנה של "Orvanta" · ');
  assert.equal(credit.span, "https://orvanta.example");
  assert.equal(credit.dir, "ltr");
  assert.equal(credit.bidi, "isolate");
  await page.close();
});

test("markup in names and texts is shown literally", async () => {
  const evil = '<img src=x onerror="window.hit=1"></script><b>x</b>&amp;';
  const id = await save({
    name: evil,
    learner: evil,
    group: [evil, "לוי"],
    start: "2024-03-10",
    target: "2024-03-12",
    items: [{ kind: "custom", name: evil, from: 1, to: 1, unitName: "סעיפים" }],
  });
  let page = await open(id, "calendar");
  assert.equal(await page.$eval("h1", (e) => e.textContent), evil);
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד · " + evil);
  assert.equal(
    await page.$$eval(
      "tbody td.c-what",
      (tds, e) => tds.some((t) => t.textContent === e),
      evil + " סעיף 1",
    ),
    true,
  );
  assert.equal(await page.$$eval("img, b:not(.facts b)", (els) => els.length), 0);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  await page.close();

  page = await open(id, "group");
  assert.equal(await page.$eval("td.c-name", (e) => e.textContent), evil);
  assert.equal(await page.$$eval("main img", (els) => els.length), 0);
  await page.close();
});

test("group sheet", async () => {
  // The whole of Berakhot among three, to be done by 2024-06-30.
  const page = await open(
    await save({
      name: "חבורה",
      group: ["ראובן", "שמעון", "לוי"],
      items: berakhot(4, 128),
      start: "2024-03-10",
      target: "2024-06-30",
    }),
    "group",
  );
  assert.equal(await page.title(), "חלוקה לסיום - חבורה");
  assert.equal(await page.$eval("h1", (e) => e.textContent), "סיום משותף: חבורה");
  assert.equal(
    await page.$eval(".sub", (e) => e.textContent),
    "כל אחד לומד את חלקו, וביחד מסיימים · א' באדר ב' תשפ\"ד",
  );
  assert.equal(
    await page.$eval(".facts", (e) => e.textContent),
    'משתתפים: 3סיום מתוכנן: כ"ד בסיוון תשפ"ד',
  );
  assert.deepEqual(await page.$$eval("thead th", (ths) => ths.map((t) => t.textContent)), [
    "",
    "שם",
    "מה לומדים",
    "כמה",
    "סיימתי",
  ]);
  const rows = await page.$$eval("tbody tr", (trs) =>
    trs.map((tr) =>
      [...tr.cells].map((c) => c.textContent).concat(tr.querySelectorAll(".box").length),
    ),
  );
  assert.deepEqual(rows[2], ["3", "לוי", 'ברכות מ"ג ע"א – ס"ד ע"א', "21.5 דפים", "", 1]);
  assert.equal(rows.length, 3);
  await page.close();
});

test("group sheet: Latin and Hebrew names drawn in the sheet's own faces, of one size", async () => {
  const page = await open(
    await save({ name: "חבורה", group: ["Moshe Cohen", "משה כהן"], items: berakhot(4, 11) }),
    "group",
  );
  // The faces the browser drew each name cell with, by the glyphs each drew.
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send("DOM.getDocument");
  await cdp.send("CSS.enable");
  const faces = [];
  for (const nodeId of (
    await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: "td.c-name" })
  ).nodeIds) {
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    faces.push(fonts.map((f) => f.familyName));
  }
  // Miriam CLM has no Latin letters; on Windows Segoe UI has both.
  assert.deepEqual(
    faces.flat().filter((f) => !/^(Segoe UI|Miriam CLM|Nachlieli CLM)$/.test(f)),
    [],
    JSON.stringify(faces),
  );
  // Their letters stand as tall as each other's, within a tenth.
  const heights = await page.$$eval("td.c-name", (cells) =>
    cells.map((c) => {
      const r = document.createRange();
      r.selectNodeContents(c);
      return r.getBoundingClientRect().height;
    }),
  );
  assert.ok(Math.abs(heights[0] - heights[1]) <= heights[1] / 10, JSON.stringify(heights));
  await page.close();
});

// Counts the pages of a PDF made by the browser from the page's print rules.
async function pdfPages(page) {
  const pdf = (await page.pdf({ preferCSSPageSize: true, printBackground: true })).toString(
    "latin1",
  );
  return (pdf.match(/\/Type\s*\/Page[^s]/g) || []).length;
}

test("certificate: one landscape page, learner line only with a learner", async () => {
  // Berakhot an amud a day from 2024-03-10: it ends on 2024-07-12, ו' בתמוז.
  // The sheet names what was completed by the plan's name.
  const plan = {
    name: 'ש"ס',
    learner: "משה כהן",
    items: berakhot(4, 128),
    start: "2024-03-10",
    target: "2025-03-07",
  };
  let page = await open(await save(plan), "certificate");
  assert.equal(await page.title(), 'תעודת סיום - ש"ס');
  const texts = await page.$$eval(".cert-body > *", (els) => els.map((e) => e.textContent));
  assert.deepEqual(texts, [
    "",
    "תעודת סיום",
    "בשמחה ובהוקרה מוענקת",
    "משה כהן",
    "לרגל סיום",
    'ש"ס',
    "הדרן עלך והדרך עלן",
    "ו' בתמוז תשפ\"ד",
    "",
    "חתימהחתימה",
  ]);
  assert.equal(await page.$$eval(".cert-body svg.ornament", (s) => s.length), 2);
  assert.equal(await page.$eval(".bsd", (e) => e.textContent), 'בס"ד');
  // Nothing overflows the content column.
  assert.equal(await page.$eval(".cert-body", (e) => e.scrollHeight <= e.clientHeight), true);
  assert.equal(await pdfPages(page), 1);
  // A window smaller than the sheet shows it whole, drawn smaller; the
  // printout keeps the sheet's size.
  const sheet = () =>
    page.evaluate(() => {
      const r = document.querySelector(".sheet").getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width };
    });
  for (const [width, height] of [
    [900, 900],
    [1180, 620],
  ]) {
    await page.setViewportSize({ width, height });
    // The page hears of the new size before its next frame.
    await page.evaluate(() => new Promise(requestAnimationFrame));
    const r = await sheet();
    assert.ok(
      r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.width > width / 2,
      width + "×" + height + ": " + JSON.stringify(r),
    );
  }
  await page.emulateMedia({ media: "print" });
  assert.equal(Math.round((await sheet()).width), 1123, "297 mm");
  await page.emulateMedia({ media: "screen" });
  await page.close();

  // Very long texts get smaller type rather than running off the page or
  // onto the credit line.
  // Without a name, the sheet lists the items: 40 of Bava Metzia here.
  const items = Array.from({ length: 40 }, (_, i) => ({
    kind: "bavli",
    name: "בבא מציעא",
    from: 4 + 2 * i,
    to: 5 + 2 * i,
  }));
  page = await open(
    await save({ ...plan, name: "", learner: "ישראל ".repeat(20), items }),
    "certificate",
  );
  const box = await page.evaluate(() => {
    const r = (s) => document.querySelector(s).getBoundingClientRect();
    return {
      signs: r(".signs").bottom,
      credit: r(".cert .credit").top,
      col: r(".cert-body").bottom,
      ornaments: [...document.querySelectorAll(".ornament")].map(
        (o) => o.getBoundingClientRect().height,
      ),
    };
  });
  assert.ok(box.signs <= box.credit && box.signs <= box.col, JSON.stringify(box));
  assert.ok(
    box.ornaments.every((h) => h > 10),
    JSON.stringify(box),
  );
  assert.equal(await pdfPages(page), 1);
  await page.close();

  page = await open(await save({ ...plan, learner: "" }), "certificate");
  const texts2 = await page.$$eval(".cert-body > *", (els) => els.map((e) => e.textContent));
  assert.equal(texts2.includes("בשמחה ובהוקרה מוענקת"), false);
  assert.equal(await page.$$eval(".learner", (e) => e.length), 0);
  assert.equal(await pdfPages(page), 1);
  await page.close();
});

test("auto=1 opens the print dialog after 400 ms and closes the window after it", async () => {
  const spy = () => {
    window.__log = [];
    const t0 = performance.now();
    window.print = () => {
      window.__log.push(["print", performance.now() - t0]);
      window.dispatchEvent(new Event("afterprint"));
    };
    window.close = () => window.__log.push(["close", performance.now() - t0]);
  };
  let page = await open(calendarId, "calendar", "?x=2&auto=1", spy);
  await page.waitForFunction(() => window.__log.length >= 2, null, { timeout: 5000 });
  const log = await page.evaluate(() => window.__log);
  assert.deepEqual(
    log.map((e) => e[0]),
    ["print", "close"],
  );
  assert.ok(log[0][1] >= 400, `print after ${log[0][1]} ms`);
  await page.close();

  for (const query of ["", "?auto=10", "?xauto=1"]) {
    page = await open(calendarId, "calendar", query, spy);
    await page.waitForTimeout(query === "" ? 900 : 100);
    assert.deepEqual(await page.evaluate(() => window.__log), [], query);
    await page.close();
  }
});
