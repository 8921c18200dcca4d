// The Mishnah Yomit, the two Rambam cycles, the Nach Yomi and the
// Yerushalmi Yomi of /api/cycles against an independent source: the
// Hebrew-calendar library @hebcal/learning, a development dependency used
// in tests only. Each cycle is walked day by day over one whole cycle and
// into the next; the days before each cycle began are null, and far dates
// agree too.
//
// The library spells its names in English. Nothing maps them by hand: as
// both sides walk the same days, every library name must stand for one and
// the same name of ours, and ours must come in the catalog's order.
import { test } from "node:test";
import assert from "node:assert/strict";
import { MishnaYomiIndex } from "@hebcal/learning/mishnaYomiBase";
import { dailyRambam1 } from "@hebcal/learning/rambam1Base";
import { dailyRambam3 } from "@hebcal/learning/rambam3Base";
import { NachYomiIndex } from "@hebcal/learning/nachYomiBase";
import { yerushalmiYomi, vilna, cycleStart } from "@hebcal/learning/yerushalmiBase";
import { postJson } from "../support.mjs";
import { useApp } from "./kolvane.mjs";

const DAY = 86400000;
const dayMs = (date) => Date.parse(date + "T00:00:00Z");
const dateOf = (ms) => new Date(ms).toISOString().slice(0, 10);
const addDays = (date, n) => dateOf(dayMs(date) + n * DAY);
const daysBetween = (a, b) => Math.round((dayMs(b) - dayMs(a)) / DAY);
// The library's day number: 1970-01-01 is day 719163.
const rataDie = (date) => 719163 + Math.round(dayMs(date) / DAY);
const dateOfRataDie = (n) => dateOf((n - 719163) * DAY);

const app = useApp("2026-12-15", { browser: false, prepare });
let mishnayotOf; // tractate -> the mishnayot of each of its chapters

async function prepare() {
  const state = await post("/api/state", {});
  mishnayotOf = new Map(state.mishnah.map((row) => [row.name, row.mishnayot]));
}

const post = (path, body) => postJson(app.token, path, body);

// A running number of a mishnah in its tractate as [chapter, mishnah].
function chapterAndMishnah(tractate, number) {
  const counts = mishnayotOf.get(tractate);
  let chapter = 0;
  while (number > counts[chapter]) number -= counts[chapter++];
  return [chapter + 1, number];
}

// Our items of a day as a list of [name, unit], one per unit.
function ourUnits(key, items) {
  const units = [];
  for (const item of items) {
    for (let u = item.from; u <= item.to; u++) {
      units.push(
        key === "mishnaYomit"
          ? [item.name, chapterAndMishnah(item.name, u).join(":")]
          : [item.name, String(u)],
      );
    }
  }
  return units;
}

// The library's reading of a day as the same list, or null before the
// cycle began. The Rambam's introductory parts are numbered by their order
// in the day's cycle; the Haggadah, which the library counts as a ninth
// chapter of the laws of leaven, is a part of its own.
function rambamUnits(readings, parts) {
  const units = [];
  for (const { name, perek } of readings) {
    if (typeof perek === "number") {
      const haggadah = name.startsWith("Leavened") && perek === 9;
      units.push(haggadah ? ["Haggadah", "1"] : [name, String(perek)]);
      continue;
    }
    const [a, b] = perek.split("-").map(Number);
    if (name.startsWith("Leavened")) {
      units.push([name, String(a)], ["Haggadah", "1"]);
    } else if (name === "The Order of Prayer") {
      for (let u = a; u <= b; u++) units.push([name, String(u)]);
    } else {
      // An introductory part: its place among the parts of that name.
      const seen = parts.get(name) ?? [];
      if (!seen.includes(perek)) seen.push(perek);
      parts.set(name, seen);
      units.push([name, String(seen.indexOf(perek) + 1)]);
    }
  }
  return units;
}

const mishnaIndex = new MishnaYomiIndex();
const nachIndex = new NachYomiIndex();
const rambamParts = new Map(); // introductory part -> its spans, in order

const CYCLES = {
  mishnaYomit: {
    start: "1947-05-20",
    length: 2096,
    oracle: (n) => mishnaIndex.lookup(n).map(({ k, v }) => [k, v]),
  },
  rambam3: {
    start: "1984-04-29",
    length: 339,
    oracle: (n) => rambamUnits(dailyRambam3(n), rambamParts),
  },
  rambam1: {
    start: "1984-04-29",
    length: 1017,
    oracle: (n) => rambamUnits([dailyRambam1(n)], rambamParts),
  },
  nachYomi: {
    start: "2007-11-01",
    length: 742,
    oracle: (n) => {
      const { k, v } = nachIndex.lookup(n);
      return [[k, String(v)]];
    },
  },
  yerushalmiYomi: {
    start: "1980-02-02",
    oracle: (n) => {
      const r = yerushalmiYomi(n, vilna);
      return r ? [[r.name, String(r.blatt)]] : [];
    },
  },
};

// The first day of the cycle that holds `date`, and its number.
function cycleOn(key, date) {
  const c = CYCLES[key];
  if (c.length) {
    const passed = Math.floor(daysBetween(c.start, date) / c.length);
    return { first: addDays(c.start, passed * c.length), number: passed + 1 };
  }
  const first = dateOfRataDie(cycleStart(vilna, rataDie(date)));
  let number = 1;
  for (let d = first; d > c.start; number++) {
    d = dateOfRataDie(cycleStart(vilna, rataDie(d) - 1));
  }
  return { first, number };
}

// Compares the days `dates` of cycle `key`; names are matched as the text
// says above. Answers our names in the order they first come from the day
// `orderFrom` on.
async function compare(key, dates, t, orderFrom = "", numbered = true) {
  const c = CYCLES[key];
  const names = new Map(); // theirs -> ours
  const ours = new Map(); // ours -> theirs
  const order = [];
  const mismatches = [];
  for (const date of dates) {
    const r = await post("/api/cycles", { date });
    const got = r[key];
    if (date < c.start) {
      if (got !== null) mismatches.push(`${date}: ${JSON.stringify(got)} before the start`);
      continue;
    }
    const want = c.oracle(rataDie(date));
    const mine = ourUnits(key, got.items);
    if (orderFrom && date >= orderFrom) {
      for (const [name] of mine) if (!order.includes(name)) order.push(name);
    }
    const same =
      mine.length === want.length &&
      mine.every(([name, unit], i) => {
        const [theirName, theirUnit] = want[i];
        if (!names.has(theirName)) names.set(theirName, name);
        if (!ours.has(name)) ours.set(name, theirName);
        return unit === theirUnit && names.get(theirName) === name && ours.get(name) === theirName;
      });
    const number = numbered ? cycleOn(key, date).number : got.cycle;
    if (!same || got.cycle !== number || !got.text) {
      mismatches.push(`${date}: ${JSON.stringify(got)} / ${JSON.stringify(want)} cycle ${number}`);
    }
    if (got.items.some((item) => !["kind", "name", "from", "to"].every((k) => k in item))) {
      mismatches.push(`${date}: items ${JSON.stringify(got.items)}`);
    }
    if (mismatches.length > 5) break;
  }
  t.diagnostic(`${key}: ${dates.length} dates, ${dates[0]} … ${dates[dates.length - 1]}`);
  assert.deepEqual(mismatches, []);
  return order;
}

const range = (from, to) => {
  const out = [];
  for (let d = from; d <= to; d = addDays(d, 1)) out.push(d);
  return out;
};

// Each cycle: two days before its start, then the whole cycle that holds
// today's date, from a few days before it into the next.
for (const key of Object.keys(CYCLES)) {
  test(`${key}: day by day over a whole cycle and into the next`, async (t) => {
    const c = CYCLES[key];
    const now = cycleOn(key, "2026-12-15");
    const next = cycleOn(key, addDays(now.first, c.length ?? 1600)).first;
    const dates = [addDays(c.start, -2), addDays(c.start, -1), c.start];
    dates.push(...range(addDays(now.first, -3), addDays(next, 3)));
    const order = await compare(key, dates, t, now.first);
    // Every row of the course was met, in the catalog's order.
    const state = await post("/api/state", {});
    const catalog = {
      mishnaYomit: state.mishnah,
      rambam3: state.rambam,
      rambam1: state.rambam,
      nachYomi: state.tanakh.filter((row) => row.group !== "תורה"),
      yerushalmiYomi: state.yerushalmi,
    }[key];
    assert.deepEqual(
      order,
      catalog.map((row) => row.name),
    );
  });
}

// The cycles' numbers so far ahead are the program's own.
test("far dates, up to the calendar's last day", async (t) => {
  const dates = ["2100-02-28", "2100-03-01", "2345-06-15", "5000-01-01", "9999-12-30"];
  for (const key of Object.keys(CYCLES)) await compare(key, dates, t, "", false);
});
