// The print page rendered in headless Chromium from hand-made print data.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const template = readFileSync(join(root, "web", "print.html"), "utf8");
const CREDIT = 'התוכנית נבנתה בחינם בתוכנה של "Orvanta" · https://orvanta.example';
const EMBLEM = "data:image/png;base64," + readFileSync(join(root, "web", "img", "emblem.png")).toString("base64");

let browser;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "kolvane-print-"));
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args });
});

after(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

// Fills the template as the server does and opens it.
let pages = 0;
async function open(data, query = "", init) {
  const json = JSON.stringify(data).replace(/</g, "\\u003c").replace(/>/g, "\\u003e")
    .replace(/&/g, "\\u0026").replace(/<\//g, "<\\/");
  const html = template.replaceAll("__TITLE__", "Kolvane")
    .replaceAll("__EMBLEM__", EMBLEM)
    .replaceAll("__CREDITJSON__", JSON.stringify(CREDIT))
    .replace("__DATA__", () => json);
  const file = join(dir, `p${++pages}.html`);
  writeFileSync(file, html);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (init) await page.addInitScript(init);
  await page.goto("file://" + file + query);
  page.errors = errors;
  return page;
}

function day(date, hebrew, weekday, from, to, extra = {}) {
  const d = { date, hebrew, greg: date, weekday, from, to, done: false, ...extra };
  if (to > from && !d.text) d.text = `ברכות ${from}`;
  return d;
}

const plan = (name, learner = "") => ({ id: "0123456789abcdef", name, learner, items: [] });

function calendarData() {
  const days = [
    day("2024-03-08", `כ"ח באדר א' תשפ"ד`, "שישי", 0, 0, { off: "יום שישי" }),
    day("2024-03-09", `כ"ט באדר א' תשפ"ד`, "שבת", 0, 0, { off: "שבת" }),
    day("2024-03-10", `ל' באדר א' תשפ"ד`, "ראשון", 0, 2, { done: true }),
    day("2024-03-11", `א' באדר ב' תשפ"ד`, "שני", 2, 4),
    day("2024-03-12", `ב' באדר ב' תשפ"ד`, "שלישי", 0, 0),
    day("2024-03-13", `ג' באדר ב' תשפ"ד`, "רביעי", 0, 0, { off: "יום רביעי" }),
    day("2024-03-14", `ד' באדר ב' תשפ"ד`, "חמישי", 0, 0, { off: "פורים" }),
    day("2024-03-16", `ו' באדר ב' תשפ"ד`, "שבת", 0, 0, { off: "יום שבת" }),
    day("2024-03-17", `ז' באדר ב' תשפ"ד`, "ראשון", 4, 6, { done: true }),
    day("2024-10-03", `א' בתשרי תשפ"ה`, "חמישי", 0, 0, { off: "ראש השנה" }),
    day("2024-10-06", `ד' בתשרי תשפ"ה`, "ראשון", 6, 7),
    day("2024-10-07", `ה' בתשרי תשפ"ה`, "שני", 7, 7),
  ];
  return {
    kind: "calendar", perDay: "דף אחד", plan: plan("ש\"ס", "משה"),
    sched: { days, learning: 4, endHebrew: `ד' בתשרי תשפ"ה` },
    todayHebrew: `ל' באדר א' תשפ"ד`,
  };
}

test("calendar: month headings, skipped days, muted days off, ticks", async () => {
  const page = await open(calendarData());
  const rows = await page.$$eval("tbody tr", (trs) => trs.map((tr) => ({
    cls: tr.className,
    cells: [...tr.cells].map((c) => c.textContent),
    box: tr.querySelector(".box") ? tr.querySelector(".box").textContent : null,
  })));
  const summary = rows.map((r) => r.cls === "month" ? "# " + r.cells[0] : r.cells[1]);
  assert.deepEqual(summary, [
    "# אדר א' תשפ\"ד",
    "יום שבת, כ\"ט באדר א'",
    "יום ראשון, ל' באדר א'",
    "# אדר ב' תשפ\"ד",
    "יום שני, א' באדר ב'",
    "יום חמישי, ד' באדר ב'",
    "יום שבת, ו' באדר ב'",
    "יום ראשון, ז' באדר ב'",
    "# תשרי תשפ\"ה",
    "יום חמישי, א' בתשרי",
    "יום ראשון, ד' בתשרי",
  ]);
  const byDay = Object.fromEntries(rows.filter((r) => r.cls !== "month").map((r) => [r.cells[1], r]));
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].cls, "off");
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].cells[3], "שבת");
  assert.equal(byDay["יום שבת, כ\"ט באדר א'"].box, null);
  assert.equal(byDay["יום חמישי, ד' באדר ב'"].cells[3], "פורים");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].box, "✓");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].cls, "study");
  assert.equal(byDay["יום ראשון, ל' באדר א'"].cells[2], "2024-03-10");
  assert.equal(byDay["יום שני, א' באדר ב'"].box, "");
  assert.equal(byDay["יום שני, א' באדר ב'"].cells[3], "ברכות 2");
  const offColor = await page.$eval("tr.off td", (td) => getComputedStyle(td).color);
  assert.equal(offColor, "rgb(104, 113, 134)");

  assert.equal(await page.title(), "לוח לימוד - ש\"ס");
  assert.equal(await page.$eval("h1", (e) => e.textContent), "ש\"ס");
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד · משה");
  assert.equal(await page.$eval(".facts", (e) => e.textContent),
    "ימי לימוד: 4סיום: ד' בתשרי תשפ\"הבכל יום: כדף אחד");
  assert.deepEqual(await page.$$eval("thead th", (ths) => ths.map((t) => t.textContent)),
    ["", "יום", "תאריך", "מה לומדים"]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("calendar: a hyphen between the prefix letter and a number only; the emblem as the page's icon", async () => {
  for (const [perDay, shown] of [["דף אחד", "כדף אחד"], ["1.3 דפים", "כ-1.3 דפים"], ["29 פרקים", "כ-29 פרקים"]]) {
    const page = await open({ ...calendarData(), perDay });
    assert.equal(await page.$$eval(".facts b", (bs) => bs.at(-1).textContent), shown);
    assert.equal(await page.$eval("link[rel=icon]", (l) => l.href), EMBLEM);
    await page.close();
  }
});

test("calendar without a learner, credit line with an isolated address", async () => {
  const data = calendarData();
  data.plan.learner = "";
  const page = await open(data);
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד");
  const credit = await page.$eval(".credit", (e) => ({
    text: e.textContent, first: e.firstChild.textContent,
    span: e.querySelector("span").textContent, dir: e.querySelector("span").dir,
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
  const evil = "<img src=x onerror=\"window.hit=1\"></script><b>x</b>&amp;";
  const data = calendarData();
  data.plan.name = evil;
  data.plan.learner = evil;
  data.sched.days[2].text = evil;
  let page = await open(data);
  assert.equal(await page.$eval("h1", (e) => e.textContent), evil);
  assert.equal(await page.$eval(".sub", (e) => e.textContent), "לוח לימוד · " + evil);
  assert.equal(await page.$$eval("tbody td.c-what", (tds, e) => tds.some((t) => t.textContent === e), evil), true);
  assert.equal(await page.$$eval("img, b:not(.facts b)", (els) => els.length), 0);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  await page.close();

  page = await open({
    kind: "group", plan: plan(evil), sched: { days: [], endHebrew: "x" }, perDay: "",
    todayHebrew: "y", parts: [{ name: evil, text: evil, amount: "1" }, { name: "לוי", text: "", amount: "0" }],
  });
  assert.equal(await page.$eval("td.c-name", (e) => e.textContent), evil);
  assert.equal(await page.$$eval("main img", (els) => els.length), 0);
  await page.close();
});

test("group sheet", async () => {
  const page = await open({
    kind: "group", plan: plan("חבורה"), perDay: "דף אחד", todayHebrew: "א' בניסן תשפ\"ה",
    sched: { days: [], endHebrew: "ט' בתמוז תשפ\"ה", learning: 3 },
    parts: [
      { amount: "20 דפים", name: "ראובן", text: "ברכות ב'–כ\"א" },
      { amount: "21 דפים", name: "שמעון", text: "ברכות כ\"ב–מ\"ב" },
      { amount: "21.5 דפים", name: "לוי", text: "ברכות מ\"ג ע\"א – ס\"ד ע\"א" },
    ],
  });
  assert.equal(await page.title(), "חלוקה לסיום - חבורה");
  assert.equal(await page.$eval("h1", (e) => e.textContent), "סיום משותף: חבורה");
  assert.equal(await page.$eval(".sub", (e) => e.textContent),
    "כל אחד לומד את חלקו, וביחד מסיימים · א' בניסן תשפ\"ה");
  assert.equal(await page.$eval(".facts", (e) => e.textContent),
    "משתתפים: 3סיום מתוכנן: ט' בתמוז תשפ\"ה");
  assert.deepEqual(await page.$$eval("thead th", (ths) => ths.map((t) => t.textContent)),
    ["", "שם", "מה לומדים", "כמה", "סיימתי"]);
  const rows = await page.$$eval("tbody tr", (trs) => trs.map((tr) =>
    [...tr.cells].map((c) => c.textContent).concat(tr.querySelectorAll(".box").length)));
  assert.deepEqual(rows[2], ["3", "לוי", "ברכות מ\"ג ע\"א – ס\"ד ע\"א", "21.5 דפים", "", 1]);
  assert.equal(rows.length, 3);
  await page.close();
});

// Counts the pages of a PDF made by the browser from the page's print rules.
async function pdfPages(page) {
  const pdf = (await page.pdf({ preferCSSPageSize: true, printBackground: true })).toString("latin1");
  return (pdf.match(/\/Type\s*\/Page[^s]/g) || []).length;
}

test("certificate: one landscape page, learner line only with a learner", async () => {
  const data = {
    kind: "certificate", plan: plan("ש\"ס", "משה כהן"), perDay: "דף אחד",
    sched: { days: [], endHebrew: "x", learning: 1 }, todayHebrew: "y",
    finishedHebrew: "ז' באדר תשפ\"ה",
    what: "ברכות, שבת, עירובין, פסחים, שקלים, יומא, סוכה, ביצה, ראש השנה, תענית, מגילה, מועד קטן, חגיגה, יבמות, כתובות, נדרים, נזיר, סוטה",
  };
  let page = await open(data);
  assert.equal(await page.title(), "תעודת סיום - ש\"ס");
  const texts = await page.$$eval(".cert-body > *", (els) => els.map((e) => e.textContent));
  assert.deepEqual(texts, ["", "תעודת סיום", "בשמחה ובהוקרה מוענקת", "משה כהן", "לרגל סיום",
    data.what, "הדרן עלך והדרך עלן", "ז' באדר תשפ\"ה", "", "חתימהחתימה"]);
  assert.equal(await page.$$eval(".cert-body svg.ornament", (s) => s.length), 2);
  assert.equal(await page.$eval(".bsd", (e) => e.textContent), "בס\"ד");
  // Nothing overflows the content column.
  assert.equal(await page.$eval(".cert-body", (e) => e.scrollHeight <= e.clientHeight), true);
  assert.equal(await pdfPages(page), 1);
  await page.close();

  // Very long texts get smaller type rather than running off the page or
  // onto the credit line.
  const long = { ...data, what: Array(40).fill("בבא מציעא").join(", "),
    plan: plan("x", "ישראל ".repeat(20)) };
  page = await open(long);
  const box = await page.evaluate(() => {
    const r = (s) => document.querySelector(s).getBoundingClientRect();
    return { signs: r(".signs").bottom, credit: r(".cert .credit").top, col: r(".cert-body").bottom,
      ornaments: [...document.querySelectorAll(".ornament")].map((o) => o.getBoundingClientRect().height) };
  });
  assert.ok(box.signs <= box.credit && box.signs <= box.col, JSON.stringify(box));
  assert.ok(box.ornaments.every((h) => h > 10), JSON.stringify(box));
  assert.equal(await pdfPages(page), 1);
  await page.close();

  data.plan.learner = "";
  page = await open(data);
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
  let page = await open(calendarData(), "?x=2&auto=1", spy);
  await page.waitForFunction(() => window.__log.length >= 2, null, { timeout: 5000 });
  const log = await page.evaluate(() => window.__log);
  assert.deepEqual(log.map((e) => e[0]), ["print", "close"]);
  assert.ok(log[0][1] >= 400, `print after ${log[0][1]} ms`);
  await page.close();

  for (const query of ["", "?auto=10", "?xauto=1"]) {
    page = await open(calendarData(), query, spy);
    await page.waitForTimeout(query === "" ? 900 : 100);
    assert.deepEqual(await page.evaluate(() => window.__log), [], query);
    await page.close();
  }
});
