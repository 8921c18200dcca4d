// Undo through the toast: a tick, an untick, a re-plan, a delete and a
// restore each offer "ביטול", which puts every plan file back byte for byte
// (a deleted plan with its id); an undo that would overwrite a later change
// is refused in Hebrew and changes nothing.
//
// Today is Monday 2025-01-13. "ברכות": Mishnah Berakhot, a chapter a day
// from 01-05 to 01-19 with 01-05 and 01-06 ticked, so it is late.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { api, openPlan, planRecord, useApp } from "./kolvane.mjs";

const app = useApp("2025-01-13", { accept: true, prepare });
let id = "";

async function prepare() {
  const saved = await api(
    app.page,
    "/api/plan/save",
    planRecord({
      name: "ברכות",
      items: [{ kind: "mishnah", name: "ברכות", from: 1, to: 9 }],
      target: "2025-01-19",
    }),
  );
  id = saved.plan.id;
  for (const date of ["2025-01-05", "2025-01-06"]) {
    await api(app.page, "/api/plan/check", { id, date, done: true });
  }
  await openPlan(app.page, id);
  await app.page.locator("#vPlan .phead").waitFor();
}

const plansDir = () => join(app.home, ".local", "share", "Kolvane", "plans");
const bytes = (planId = id) => readFileSync(join(plansDir(), planId + ".json"));
// Every plan file and its bytes.
function folder() {
  const out = {};
  for (const name of readdirSync(plansDir()).sort())
    out[name] = readFileSync(join(plansDir(), name)).toString("base64");
  return out;
}

// Runs act, waits for its toast and answers the toast's text and buttons.
async function toastAfter(act) {
  await app.page.evaluate(async () => (await import("/js/frame.js")).Frame.hideToast());
  await act();
  await app.page.locator("#toast").waitFor({ state: "visible" });
  return {
    text: (await app.page.textContent("#toastText")).trim(),
    buttons: await app.page.locator("#toastBtns button").allTextContents(),
  };
}

// Presses the toast's "ביטול" and answers the toast that follows it.
async function undo() {
  await app.page.click("#toastBtns button:text-is('ביטול')");
  await app.page.waitForFunction(() => {
    const t = document.querySelector("#toast");
    return !t.hidden && !document.querySelector("#toastBtns button");
  });
  return { text: (await app.page.textContent("#toastText")).trim() };
}

const todayButton = () => app.page.locator("#vPlan .today button");

test("a tick and an untick in the plan view, and a re-plan, come back byte for byte", async () => {
  const before = bytes();
  let t = await toastAfter(() => todayButton().click());
  assert.deepEqual(t, { text: '✓ סומן כנלמד: י"ג בטבת תשפ"ה', buttons: ["ביטול"] });
  assert.notDeepEqual(bytes(), before);
  assert.equal((await undo()).text, "הפעולה בוטלה ✓");
  assert.deepEqual(bytes(), before);
  await app.page.locator("#vPlan .today button[aria-pressed=false]").waitFor();

  // Untick a day of the calendar.
  t = await toastAfter(() => app.page.click('#vPlan .tick[data-date="2025-01-06"]'));
  assert.equal(t.text, "הסימון של ו' בטבת תשפ\"ה הוסר");
  await undo();
  assert.deepEqual(bytes(), before);
  await app.page.locator('#vPlan .tick[data-date="2025-01-06"][aria-pressed=true]').waitFor();

  // The re-plan, asked first.
  t = await toastAfter(async () => {
    await app.page.click("#vPlan [data-key=rebase]");
    await app.page.click("#askYes");
  });
  assert.deepEqual(t, { text: "התוכנית נפרסה מחדש מהיום ✓", buttons: ["ביטול"] });
  assert.notDeepEqual(bytes(), before);
  await undo();
  assert.deepEqual(bytes(), before);
  await app.page.locator("#vPlan [data-key=rebase]").waitFor();
  assert.deepEqual(app.page.errors, []);
});

test("an undo never overwrites a later change, and is taken once", async () => {
  await toastAfter(() => todayButton().click());
  // Another tick meanwhile, from elsewhere.
  await api(app.page, "/api/plan/check", { id, date: "2025-01-07", done: true });
  const later = bytes();
  await app.page.click("#toastBtns button:text-is('ביטול')");
  await app.page.locator("#toast.bad").waitFor();
  assert.equal(
    (await app.page.textContent("#toastText")).trim(),
    "אי אפשר לבטל: התוכנית השתנתה מאז. לא שונה דבר.",
  );
  assert.deepEqual(bytes(), later);
  // A key is good for one undo only.
  const { undo: key } = await api(app.page, "/api/plan/check", {
    id,
    date: "2025-01-08",
    done: true,
  });
  await api(app.page, "/api/undo", { key });
  await assert.rejects(api(app.page, "/api/undo", { key }), /כבר אי אפשר לבטל את הפעולה\./);
  assert.deepEqual(bytes(), later);
});

test("a delete's undo brings the plan back with its id, byte for byte", async () => {
  await openPlan(app.page, id);
  await app.page.locator("#vPlan .phead").waitFor();
  const before = bytes();
  const t = await toastAfter(async () => {
    await app.page.click("#vPlan [data-key=delete]");
    await app.page.click("#askYes");
  });
  assert.deepEqual(t, { text: "התוכנית נמחקה", buttons: ["ביטול"] });
  assert.deepEqual(readdirSync(plansDir()), []);
  await undo();
  assert.deepEqual(bytes(), before);
  await app.page.locator('#vPlan .phead h2:text-is("ברכות")').waitFor();
});

test("a restore's undo takes away every plan it added; a tick from home comes back too", async () => {
  await app.page.click("#homeBtn");
  await app.page.locator("#vHome .pitem").waitFor();
  const before = folder();
  // A backup of two plans of another computer.
  const other = (n) =>
    planRecord({
      id: "00000000000000a" + n,
      name: "מהמחשב השני " + n,
      items: [{ kind: "mishnah", name: "פאה", from: 1, to: 8 }],
      done: {},
      rebases: [],
      created: 1,
      modified: 1,
      finished: "",
    });
  const file = join(app.home, "backup.json");
  writeFileSync(
    file,
    JSON.stringify({ format: "kolvane-backup", formatVersion: 1, plans: [other(1), other(2)] }),
  );
  const t = await toastAfter(() =>
    app.page.locator("#vHome .keep input[type=file]").setInputFiles(file),
  );
  assert.deepEqual(t, { text: "השחזור הסתיים: נוספו 2 תוכניות.", buttons: ["ביטול"] });
  await app.page.locator("#vHome .pitem >> nth=2").waitFor();
  await undo();
  assert.deepEqual(folder(), before);
  await app.page.waitForFunction(() => document.querySelectorAll("#vHome .pitem").length === 1);

  // Today's tick from its card (ticked in the plan view before): its
  // untick.
  const ticked = await toastAfter(() => app.page.click(`#vHome [data-key="tick ${id}"]`));
  assert.deepEqual(ticked, { text: "הסימון של היום הוסר: ברכות", buttons: ["ביטול"] });
  await undo();
  assert.deepEqual(folder(), before);
  await app.page.locator(`#vHome [data-key="tick ${id}"][aria-pressed=true]`).waitFor();
  assert.deepEqual(app.page.errors, []);
});
