// The Daf Yomi and Amud Yomi of /api/cycles against an independent source:
// the Hebrew-calendar library @hebcal/learning, a development dependency
// used here only. Dates: every day on which the Daf Yomi's tractate changes
// in cycle 14 and the day before it, each cycle's first and last day and
// days spread through cycles 8 to 16, every tractate change of the Amud
// Yomi's first cycle, and dates far ahead up to the calendar's last day.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DafYomi } from "@hebcal/learning/dafYomiBase";
import { calculateDirshuAmud } from "@hebcal/learning/dirshuAmudYomiBase";
import { postJson } from "../support.mjs";
import { useApp } from "./kolvane.mjs";

// The catalog's tractates in the library's spelling, in catalog order.
const NAMES = [
  "Berachot",
  "Shabbat",
  "Eruvin",
  "Pesachim",
  "Shekalim",
  "Yoma",
  "Sukkah",
  "Beitzah",
  "Rosh Hashana",
  "Taanit",
  "Megillah",
  "Moed Katan",
  "Chagigah",
  "Yevamot",
  "Ketubot",
  "Nedarim",
  "Nazir",
  "Sotah",
  "Gitin",
  "Kiddushin",
  "Baba Kamma",
  "Baba Metzia",
  "Baba Batra",
  "Sanhedrin",
  "Makkot",
  "Shevuot",
  "Avodah Zarah",
  "Horayot",
  "Zevachim",
  "Menachot",
  "Chullin",
  "Bechorot",
  "Arachin",
  "Temurah",
  "Keritot",
  "Meilah",
  "Kinnim",
  "Tamid",
  "Midot",
  "Niddah",
];

const DAY = 86400000;
const dayMs = (date) => Date.parse(date + "T00:00:00Z");
const dateOf = (ms) => new Date(ms).toISOString().slice(0, 10);
const addDays = (date, n) => dateOf(dayMs(date) + n * DAY);
// The library's day number: 1970-01-01 is day 719163.
const rataDie = (date) => 719163 + Math.round(dayMs(date) / DAY);

// The API alone is asked here, with the run's token.
const app = useApp("2026-12-15", { browser: false, prepare });
let catalog; // Hebrew name -> {first, spelling}

// The catalog's tractates, as the program lists them.
async function prepare() {
  const state = await post("/api/state", {});
  assert.equal(state.bavli.length, NAMES.length);
  catalog = new Map(state.bavli.map((t, i) => [t.name, { first: t.first, spelling: NAMES[i] }]));
}

const post = (path, body) => postJson(app.token, path, body);

function oracleDaf(date) {
  const d = new DafYomi(rataDie(date));
  return { name: d.getName(), daf: d.getBlatt() };
}

// The library numbers Kinnim, Tamid and Midot from 2a; they are compared
// by their amud's place in the tractate.
function oracleAmud(date) {
  const a = calculateDirshuAmud(rataDie(date));
  return { name: a.name, place: (a.amud - 2) * 2 + (a.side === "b" ? 1 : 0) };
}

async function compare(dates, t) {
  const mismatches = [];
  for (const date of dates) {
    const r = await post("/api/cycles", { date });
    assert.equal(r.date, date);
    if (date < "1975-06-24") {
      assert.equal(r.dafYomi, null, date);
    } else {
      const want = oracleDaf(date);
      const got = r.dafYomi;
      const ok =
        got &&
        catalog.get(got.item).spelling === want.name &&
        got.daf === want.daf &&
        got.text.startsWith(got.item + " דף ");
      if (!ok) mismatches.push(`${date} daf: ${JSON.stringify(got)} / ${want.name} ${want.daf}`);
    }
    if (date < "2023-10-16") {
      assert.equal(r.amudYomi, null, date);
    } else {
      const want = oracleAmud(date);
      const got = r.amudYomi;
      const entry = got && catalog.get(got.item);
      const ok =
        entry &&
        entry.spelling === want.name &&
        got.amud - entry.first === want.place &&
        /ע"[אב]$/.test(got.text) &&
        got.text.endsWith(got.amud % 2 ? 'ע"ב' : 'ע"א');
      if (!ok) mismatches.push(`${date} amud: ${JSON.stringify(got)} / ${want.name} ${want.place}`);
    }
  }
  t.diagnostic(`${dates.length} dates, ${dates[0]} … ${dates[dates.length - 1]}`);
  assert.deepEqual(mismatches, []);
}

// The days on which the library's tractate changes, from `first` for `days`
// days, each with the day before.
function changes(first, days, nameOn) {
  const out = [];
  let prev = nameOn(first);
  for (let i = 1; i < days; i++) {
    const date = addDays(first, i);
    const name = nameOn(date);
    if (name !== prev) out.push(addDays(date, -1), date);
    prev = name;
  }
  return out;
}

test("Daf Yomi: every tractate change of cycle 14", async (t) => {
  const dates = changes("2020-01-05", 2711, (d) => oracleDaf(d).name);
  assert.equal(dates.length, 2 * 39);
  await compare(["2020-01-05", ...dates, "2027-06-07"], t);
});

test("Daf Yomi: cycles 8 to 16, first and last days and days between", async (t) => {
  const dates = ["1975-06-22", "1975-06-23"];
  for (let cycle = 8; cycle <= 16; cycle++) {
    const first = addDays("1975-06-24", (cycle - 8) * 2711);
    for (let i = 0; i < 2711; i += 113) dates.push(addDays(first, i));
    dates.push(addDays(first, 2710));
  }
  await compare(dates, t);
});

test("Amud Yomi: every tractate change of its first cycle, and later days", async (t) => {
  const dates = [
    "2023-10-15",
    "2023-10-16",
    ...changes("2023-10-16", 5406, (d) => oracleAmud(d).name),
    "2038-08-03",
    "2038-08-04",
  ];
  for (let i = 0; i < 3 * 5406; i += 401) dates.push(addDays("2038-08-04", i));
  await compare(dates, t);
});

test("far dates, up to the calendar's last day", async (t) => {
  await compare(
    ["2100-02-28", "2100-03-01", "2345-06-15", "5000-01-01", "9999-12-30", "9999-12-31"],
    t,
  );
});
