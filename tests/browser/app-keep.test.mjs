// Plans kept outside the program, through the page against the real
// program: the calendar file (read back by ical.js, a real iCalendar
// parser) and a later one that keeps the calendar app in step, the backup
// and the restore, and a copy of a plan.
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

// Saves the calendar file of the plan on screen through its dialog.
async function saveCalendar(reminder) {
  await app.page.click("#vPlan .acts button[data-key=ics]");
  assert.ok(await app.page.locator("#icsDlg #oIcs").isVisible());
  await app.page.fill("#oRemind", reminder);
  return calendarReply(() => app.page.click("#oIcs"));
}

// Runs act, which saves a calendar file, and answers the program's reply.
async function calendarReply(act) {
  const reply = app.page.waitForResponse((r) => r.url().endsWith("/api/ics"));
  await act();
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  assert.equal(await app.page.locator("#icsDlg").isVisible(), false);
  return res.json();
}

const calendarOf = (file) => new ICAL.Component(ICAL.parse(readFileSync(file.path, "utf8")));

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
    assert.equal(ev.getFirstPropertyValue("summary"), "ברכות: " + d.text);
    assert.equal(ev.getFirstPropertyValue("sequence"), 1);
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
  // The name as drawn: read from the right word by word, "(2).ics" a
  // left-to-right run of its own at its end, no word broken across lines or
  // split by the bidirectional order, even in a narrow window.
  for (const width of [1280, 400]) {
    await app.page.setViewportSize({ width, height: 860 });
    const drawn = await app.page.$$eval("#toastText bdi span", (spans) =>
      spans.map((s) => ({
        text: s.textContent,
        dir: s.getAttribute("dir"),
        rects: [...s.getClientRects()].map((r) => ({ left: r.left, right: r.right, top: r.top })),
      })),
    );
    assert.deepEqual(
      drawn.map((w) => w.text),
      ["יומן", "לימוד", "-", "ברכות", "(2).ics"],
    );
    assert.equal(drawn.at(-1).dir, "ltr");
    assert.ok(
      drawn.every((w) => w.rects.length === 1),
      "a word broken or split",
    );
    drawn.slice(1).forEach((w, i) => {
      const [before, r] = [drawn[i].rects[0], w.rects[0]];
      if (Math.abs(r.top - before.top) < 2) assert.ok(r.right <= before.left + 1, w.text);
    });
  }
  await app.page.setViewportSize({ width: 1280, height: 860 });
  const plain = new ICAL.Component(ICAL.parse(readFileSync(second.path, "utf8")));
  assert.equal(plain.getAllSubcomponents("vevent").length, days.length);
  assert.equal(
    plain.getAllSubcomponents("vevent").filter((e) => e.getFirstSubcomponent("valarm")).length,
    0,
  );
  // The dialog opens again on the reminder of the last file.
  await app.page.click("#vPlan .acts button[data-key=ics]");
  assert.equal(await app.page.locator("#oRemind").inputValue(), "");
  await app.page.keyboard.press("Escape");
  assert.equal(await app.page.locator("#icsDlg").isVisible(), false);
  assert.deepEqual(app.page.errors, []);
});

// After a change to a plan whose calendar file was saved, the toast offers
// the file again: the same UIDs with the next SEQUENCE, and the days the
// last file had that are study days no more come cancelled. A plan whose
// calendar file was never saved is offered nothing.
test("calendar file: a re-plan or an edit offers the file again, which updates and cancels events", async () => {
  await showPlan(berakhot);
  const toastButtons = () => app.page.locator("#toastBtns button").allTextContents();
  const first = await saveCalendar("06:15");
  const had = calendarOf(first)
    .getAllSubcomponents("vevent")
    .map((e) => dateValue(e.getFirstPropertyValue("dtstart")));

  // The re-plan (the plan is late: only today is ticked).
  await app.page.click("#vPlan button[data-key=rebase]");
  await toastAfter(() => app.page.click("#askYes"));
  assert.deepEqual(await toastButtons(), ["📅 לעדכן גם את היומן", "ביטול"]);
  const again = await calendarReply(() => app.page.click("#toastBtns button >> nth=0"));
  const replanned = calendarOf(again).getAllSubcomponents("vevent");
  assert.deepEqual(
    replanned.map((e) => dateValue(e.getFirstPropertyValue("dtstart"))),
    had,
  );
  for (const e of replanned) {
    assert.equal(e.getFirstPropertyValue("sequence"), first.calendarFile.sequence + 1);
    assert.equal(e.getFirstPropertyValue("status"), null);
    // The reminder of the file before is kept.
    assert.equal(
      e.getFirstSubcomponent("valarm").getFirstPropertyValue("trigger").toSeconds(),
      22500,
    );
  }

  // An edit that frees Sundays: their events are cancelled.
  await app.page.click("#vPlan .acts button[data-key=edit]");
  await app.page.locator("#vEdit input[data-key='weekday 0']").check();
  await app.page.locator("#vEdit #sum button[data-key=save]").waitFor();
  await toastAfter(() => app.page.click("#vEdit #sum button[data-key=save]"));
  assert.deepEqual(await toastButtons(), ["📅 לעדכן גם את היומן"]);
  const edited = calendarOf(await calendarReply(() => app.page.click("#toastBtns button")));
  const sunday = (date) => new Date(date + "T00:00:00Z").getUTCDay() === 0;
  const events = edited.getAllSubcomponents("vevent");
  const cancelled = events.filter((e) => e.getFirstPropertyValue("status") === "CANCELLED");
  assert.deepEqual(
    cancelled.map((e) => dateValue(e.getFirstPropertyValue("dtstart"))),
    had.filter(sunday),
  );
  const kept = events.filter((e) => !cancelled.includes(e));
  assert.ok(kept.length > 30);
  assert.ok(!kept.some((e) => sunday(dateValue(e.getFirstPropertyValue("dtstart")))));
  const record = JSON.parse(readFileSync(join(plansDir(), berakhot.plan.id + ".json"), "utf8"));
  assert.deepEqual(
    record.calendarFile.days,
    kept.map((e) => dateValue(e.getFirstPropertyValue("dtstart"))),
  );
  assert.equal(record.calendarFile.sequence, first.calendarFile.sequence + 2);
  assert.equal(record.calendarFile.reminder, "06:15");

  // The other plan has no calendar file: its edit's toast offers nothing.
  await showPlan(odd);
  await app.page.click("#vPlan .acts button[data-key=edit]");
  await app.page.locator("#vEdit #sum button[data-key=save]").waitFor();
  assert.equal(
    await toastAfter(() => app.page.click("#vEdit #sum button[data-key=save]")),
    "התוכנית עודכנה",
  );
  assert.deepEqual(await toastButtons(), []);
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
    assert.equal(ev.getFirstPropertyValue("summary"), LONG_NAME + ": " + days[i].text);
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
  // A backup is not for reading: only its folder is offered.
  assert.deepEqual(await app.page.locator("#toastBtns button").allTextContents(), [
    "פתיחת התיקייה",
  ]);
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

// A copy is a new plan in the editor, stored only by its save: from today,
// as long a span as the original, without ticks; "ביטול" leaves no file.
test("a copy of a plan opens unsaved in the editor, from today over the same span", async () => {
  await showPlan(berakhot);
  const before = planFiles();
  const original = (await api(app.page, "/api/plan", { id: berakhot.plan.id })).plan;
  const copy = async () => {
    await app.page.click("#vPlan .acts button[data-key=duplicate]");
    await app.page.locator("#vEdit #sum button[data-key=save]").waitFor();
  };
  await copy();
  const field = (key) => app.page.locator(`#vEdit input[data-key='${key}']`).inputValue();
  assert.equal(await field("name"), "ברכות (עותק)");
  assert.equal(await field("start"), TODAY);
  // 2025-01-05 to 2025-03-02 is 56 days.
  assert.equal(await field("target"), "2025-03-05");
  assert.equal(await app.page.locator("#vEdit h2").textContent(), "תוכנית חדשה");
  assert.deepEqual(planFiles(), before);

  await app.page.click("#vEdit #sum button[data-key=cancel]");
  await app.page.waitForFunction(() => !document.querySelector("#vPlan").hidden);
  assert.equal(await app.page.locator("#vPlan .phead h2").textContent(), "ברכות");
  assert.deepEqual(planFiles(), before);

  await copy();
  await app.page.click("#vEdit #sum button[data-key=save]");
  await app.page.waitForFunction(
    () =>
      document.querySelector("#vPlan .phead h2")?.textContent === "ברכות (עותק)" &&
      !document.querySelector("#vPlan").hidden,
  );
  assert.equal(await app.page.locator("#vPlan .tick[aria-pressed=true]").count(), 0);
  const made = Object.keys(planFiles()).filter((f) => !(f in before));
  assert.equal(made.length, 1);
  const record = JSON.parse(planFiles()[made[0]]);
  assert.equal(record.start, TODAY);
  assert.equal(record.target, "2025-03-05");
  assert.deepEqual(record.items, original.items);
  assert.deepEqual(record.off, original.off);
  assert.deepEqual(record.done, {});
  assert.equal(record.calendarFile, undefined);
  assert.deepEqual(app.page.errors, []);
});
