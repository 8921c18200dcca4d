// Plans kept outside the program, through the page against the real
// program: the calendar file (read back by ical.js, a real iCalendar
// parser), the backup and the restore, and a copy of a plan.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import ICAL from "ical.js";
import { api, launches, openPlan, planRecord, until, useApp } from "./kolvane.mjs";

// A property of its own ("X-") holds TEXT unless it says otherwise; ical.js
// leaves unknown properties unread, so it is told.
ICAL.design.icalendar.property["x-wr-calname"] = { defaultType: "text" };

const TODAY = "2025-01-08";
// Commas, semicolons, a backslash, quotes and 120 characters in all: every
// kind of escape, and lines folded more than once.
const LONG_NAME = ('לימוד; "מיוחד", עם \\ לוכסן ' + "א".repeat(120)).slice(0, 120);

const app = useApp(TODAY, { accept: true, prepare });
let berakhot; // a plan reply
let odd;

const plansDir = () => join(app.home, ".local", "share", "Kolvane", "plans");
const planFiles = () =>
  Object.fromEntries(
    readdirSync(plansDir())
      .sort()
      .map((f) => [f, readFileSync(join(plansDir(), f), "utf8")]),
  );

// Two plans, one with a tick; the page is reloaded and opens on a plan.
async function prepare() {
  berakhot = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "ברכות",
      learner: "דוד",
      items: [{ kind: "bavli", name: "ברכות", from: 4, to: 128 }],
      target: "2025-03-02",
      off: {
        shabbat: true,
        yomtov: true,
        cholHamoed: false,
        tishaBav: false,
        weekdays: [],
        dates: [],
      },
    }),
  );
  odd = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: LONG_NAME,
      mode: "pace",
      pace: 3,
      target: "",
      items: [{ kind: "custom", name: 'ספר "א", חלק; ב\\ג', from: 1, to: 40, unitName: "סעיפים" }],
    }),
  );
  await api(app.page, "/api/plan/check", { id: berakhot.plan.id, date: "2025-01-08", done: true });
  await app.page.reload();
  await app.page.locator("#vPlan .phead").waitFor();
}

async function toastText() {
  await app.page.locator("#toast").waitFor({ state: "visible" });
  return (await app.page.locator("#toastText").textContent()).trim();
}

// Runs act and waits for the toast it brings (the one before is hidden
// first, so it cannot be taken for the new one).
async function toastAfter(act) {
  await app.page.evaluate(async () => (await import("/js/frame.js")).Frame.hideToast());
  await act();
  return toastText();
}

// Picks a file for a restore and waits for the toast that answers it.
const restoreFrom = (path) =>
  toastAfter(() => app.page.locator("#vHome .keep input[type=file]").setInputFiles(path));

async function showPlan(reply) {
  await openPlan(app.page, reply.plan.id);
  await app.page.waitForFunction(
    (name) =>
      !document.querySelector("#vPlan").hidden &&
      document.querySelector("#vPlan .phead h2")?.textContent === name,
    reply.plan.name,
  );
}

// Saves the calendar file of the plan on screen through the output dialog.
async function saveCalendar(reminder) {
  await app.page.click("#vPlan .acts button[data-key=calendar]");
  assert.ok(await app.page.locator("#oIcs").isVisible());
  await app.page.fill("#oRemind", reminder);
  const reply = app.page.waitForResponse((r) => r.url().endsWith("/api/ics"));
  await app.page.click("#oIcs");
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  assert.equal(await app.page.locator("#outDlg").isVisible(), false);
  return res.json();
}

// The raw file's form: CRLF line ends only, no line over 75 octets, and no
// UTF-8 sequence split between lines (each line decodes alone).
function checkLines(bytes) {
  const text = bytes.toString("latin1");
  assert.ok(text.endsWith("\r\n"));
  assert.doesNotMatch(text.replace(/\r\n/g, ""), /[\r\n]/, "a line end other than CRLF");
  for (const line of bytes.toString("latin1").split("\r\n").slice(0, -1)) {
    const raw = Buffer.from(line, "latin1");
    assert.ok(raw.length <= 75, `a line of ${raw.length} octets`);
    assert.ok(!raw.toString("utf8").includes("\uFFFD"), "a UTF-8 sequence split by folding");
  }
}

function studyDaysFrom(reply, from) {
  return reply.sched.days.filter((d) => d.to > d.from && d.date >= from);
}

const dateValue = (t) => t.toString().slice(0, 10);

test("calendar file: one all-day event per study day from today, read back exactly", async () => {
  await showPlan(berakhot);
  // The choice is offered for the study calendar, not for the certificate.
  await app.page.click("#vPlan .acts button[data-key=certificate]");
  assert.equal(await app.page.locator("#oIcsBox").isVisible(), false);
  await app.page.keyboard.press("Escape");

  const file = await saveCalendar("07:30");
  assert.equal(file.name, "יומן לימוד - ברכות.ics");
  assert.equal(await toastText(), "נשמר: " + file.name);
  assert.deepEqual(await app.page.locator("#toastBtns button").allTextContents(), [
    "פתיחה",
    "פתיחת התיקייה",
  ]);

  const bytes = readFileSync(file.path);
  checkLines(bytes);
  const cal = new ICAL.Component(ICAL.parse(bytes.toString("utf8")));
  assert.equal(cal.getFirstPropertyValue("version"), "2.0");
  assert.match(cal.getFirstPropertyValue("prodid"), /Kolvane \d+\.\d+\.\d+/);
  assert.equal(cal.getFirstPropertyValue("calscale"), "GREGORIAN");
  assert.equal(cal.getFirstPropertyValue("x-wr-calname"), "ברכות");

  const reply = await api(app.page, "/api/plan", { id: berakhot.plan.id });
  const days = studyDaysFrom(reply, TODAY);
  const events = cal.getAllSubcomponents("vevent");
  assert.equal(events.length, days.length);
  assert.ok(days.length > 40);
  const stamp = events[0].getFirstPropertyValue("dtstamp");
  assert.equal(stamp.zone.tzid, "UTC");
  events.forEach((ev, i) => {
    const d = days[i];
    const start = ev.getFirstPropertyValue("dtstart");
    const end = ev.getFirstPropertyValue("dtend");
    assert.ok(start.isDate && end.isDate, "all-day");
    assert.equal(dateValue(start), d.date);
    const next = start.clone();
    next.adjust(1, 0, 0, 0);
    assert.equal(dateValue(end), dateValue(next));
    assert.equal(ev.getFirstPropertyValue("summary"), d.text);
    const description = ev.getFirstPropertyValue("description").split("\n");
    assert.equal(description[0], d.hebrew);
    assert.equal(description[1], "ברכות");
    assert.equal(description.length, 3);
    assert.match(description[2], /דף|דפים/); // the day's amount
    assert.equal(
      ev.getFirstPropertyValue("uid"),
      `${berakhot.plan.id}-${d.date.replaceAll("-", "")}@kolvane.invalid`,
    );
    assert.equal(ev.getFirstPropertyValue("transp"), "TRANSPARENT");
    const alarm = ev.getFirstSubcomponent("valarm");
    assert.equal(alarm.getFirstPropertyValue("action"), "DISPLAY");
    const trigger = alarm.getFirstProperty("trigger");
    assert.equal(trigger.getParameter("related") || "START", "START");
    const t = trigger.getFirstValue();
    assert.equal(t.isNegative, false);
    assert.equal(t.toSeconds(), 7 * 3600 + 30 * 60);
  });
  // Today is ticked and still a study day of the file.
  assert.equal(dateValue(events[0].getFirstPropertyValue("dtstart")), TODAY);

  // The toast opens the file with its program (the calendar app) and the
  // folder; a second file gets the next number, without a reminder.
  await app.page.click("#toastBtns button:has-text('פתיחה')");
  await until(
    "the file to be opened",
    () => launches(app.home).includes("open " + file.path),
    5000,
  );
  assert.ok(launches(app.home).includes("open " + file.path));
  const second = await saveCalendar("");
  assert.equal(second.name, "יומן לימוד - ברכות (2).ics");
  const plain = new ICAL.Component(ICAL.parse(readFileSync(second.path, "utf8")));
  assert.equal(plain.getAllSubcomponents("vevent").length, days.length);
  assert.equal(
    plain.getAllSubcomponents("vevent").filter((e) => e.getFirstSubcomponent("valarm")).length,
    0,
  );
  assert.deepEqual(app.page.errors, []);
});

test("calendar file: long and odd names fold and escape and come back the same", async () => {
  await showPlan(odd);
  const file = await saveCalendar("23:05");
  const bytes = readFileSync(file.path);
  checkLines(bytes);
  const cal = new ICAL.Component(ICAL.parse(bytes.toString("utf8")));
  assert.equal(cal.getFirstPropertyValue("x-wr-calname"), LONG_NAME);
  const reply = await api(app.page, "/api/plan", { id: odd.plan.id });
  const days = studyDaysFrom(reply, TODAY);
  const events = cal.getAllSubcomponents("vevent");
  assert.equal(events.length, days.length);
  events.forEach((ev, i) => {
    assert.equal(ev.getFirstPropertyValue("summary"), days[i].text);
    const description = ev.getFirstPropertyValue("description").split("\n");
    assert.deepEqual(description.slice(0, 2), [days[i].hebrew, LONG_NAME]);
    assert.match(description[2], /^\d+ סעיפים$/);
    assert.equal(
      ev.getFirstSubcomponent("valarm").getFirstPropertyValue("trigger").toSeconds(),
      23 * 3600 + 5 * 60,
    );
  });
  assert.match(days[0].text, /ספר "א", חלק; ב\\ג/);
  // The file's name loses the characters that file names cannot hold.
  assert.equal(
    file.name,
    ("יומן לימוד - " + LONG_NAME.replace(/["\\]/g, "")).slice(0, 60) + ".ics",
  );

  // A wrong time is refused by the program.
  await assert.rejects(
    api(app.page, "/api/ics", { id: odd.plan.id, reminder: "24:00" }),
    /שעת התזכורת לא תקינה/,
  );
});

test("backup, wipe, restore: every plan comes back byte for byte; a broken file changes nothing", async () => {
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pcard").first().waitFor();
  const before = planFiles();
  assert.equal(Object.keys(before).length, 2);

  const saved = await toastAfter(() =>
    app.page.click("#vHome .keep button:has-text('💾 גיבוי כל התוכניות')"),
  );
  assert.equal(saved, "נשמר: גיבוי Kolvane - 2025-01-08.json");
  const backupPath = join(app.home, "Documents", "סיומים", "גיבוי Kolvane - 2025-01-08.json");
  const backup = JSON.parse(readFileSync(backupPath, "utf8"));
  assert.equal(backup.format, "kolvane-backup");
  assert.equal(backup.plans.length, 2);

  rmSync(plansDir(), { recursive: true });
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .empty").waitFor();
  // The empty home offers the restore alone.
  assert.deepEqual(await app.page.locator("#vHome .keep button").allTextContents(), [
    "📥 שחזור מגיבוי",
  ]);
  assert.equal(await restoreFrom(backupPath), "השחזור הסתיים: נוספו 2 תוכניות.");
  await app.page.locator("#vHome .pcard >> nth=1").waitFor();
  assert.deepEqual(planFiles(), before);

  assert.equal(await restoreFrom(backupPath), "השחזור הסתיים: 2 תוכניות כבר היו שמורות כמו שהן.");

  // A changed plan comes back beside itself as a copy.
  await api(app.page, "/api/plan/check", { id: berakhot.plan.id, date: "2025-01-09", done: true });
  assert.equal(
    await restoreFrom(backupPath),
    "השחזור הסתיים: תוכנית אחת שהשתנתה מאז הגיבוי נוספה לצדה כעותק (משוחזר), תוכנית אחת כבר הייתה שמורה כמו שהיא.",
  );
  await app.page.locator("#vHome .pcard >> nth=2").waitFor();
  assert.ok(
    (await app.page.locator("#vHome .pcard h3").allTextContents()).includes("ברכות (משוחזר)"),
  );

  // Files that are not a backup, or are too large, change nothing.
  const now = planFiles();
  const broken = join(app.home, "broken.json");
  writeFileSync(
    broken,
    JSON.stringify({
      format: "kolvane-backup",
      formatVersion: 1,
      plans: [{ id: "0000000000000001", items: 5 }],
    }),
  );
  assert.equal(await restoreFrom(broken), "התוכנית מספר 1 בגיבוי פגומה. לא שוחזר דבר.");
  assert.ok(await app.page.locator("#toast.bad").isVisible());
  const ics = readdirSync(join(app.home, "Documents", "סיומים")).find((f) => f.endsWith(".ics"));
  assert.equal(
    await restoreFrom(join(app.home, "Documents", "סיומים", ics)),
    "הקובץ שנבחר אינו גיבוי של Kolvane ואינו קובץ של תוכנית. לא שוחזר דבר.",
  );
  await app.page.evaluate(async () => (await import("/js/keep.js")).Keep.setLimit(1 << 20));
  const big = join(app.home, "big.json");
  writeFileSync(big, "x".repeat((1 << 20) + 1));
  assert.equal(await restoreFrom(big), "הקובץ גדול מדי: אפשר לשחזר קובץ של עד 1 MB. לא שוחזר דבר.");
  const state = await api(app.page, "/api/state");
  await app.page.evaluate(
    async (limit) => (await import("/js/keep.js")).Keep.setLimit(limit),
    state.restoreLimit,
  );
  assert.deepEqual(planFiles(), now);
  assert.deepEqual(app.page.errors, []);
});

test("a copy of a plan opens in the editor with a new name and no ticks", async () => {
  await showPlan(berakhot);
  assert.match(
    await toastAfter(() => app.page.click("#vPlan .acts button[data-key=duplicate]")),
    /^נוצר עותק: ברכות \(עותק\)\./,
  );
  await app.page.locator("#vEdit #sum .btn").first().waitFor();
  assert.equal(await app.page.locator("#vEdit input[data-key=name]").inputValue(), "ברכות (עותק)");
  await app.page.click("#vEdit #sum button[data-key=save]");
  await app.page.waitForFunction(
    () =>
      document.querySelector("#vPlan .phead h2")?.textContent === "ברכות (עותק)" &&
      !document.querySelector("#vPlan").hidden,
  );
  assert.equal(await app.page.locator("#vPlan .tick[aria-pressed=true]").count(), 0);
  const plans = await api(app.page, "/api/plans");
  assert.deepEqual(
    plans
      .map((p) => p.name)
      .filter((n) => n.startsWith("ברכות"))
      .sort(),
    ["ברכות", "ברכות (משוחזר)", "ברכות (עותק)"],
  );
  assert.deepEqual(app.page.errors, []);
});
