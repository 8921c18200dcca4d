// The catalogs of /api/state against an independent source: the
// Hebrew-calendar library @hebcal/learning, a development dependency used
// here only. Every Tanakh book's and every Mishneh Torah part's chapters,
// the mishnayot of every Mishnah chapter and the dafim of every Jerusalem
// Talmud tractate, in the order the library's daily cycles learn them.
import { test } from "node:test";
import assert from "node:assert/strict";
import mishnayot from "@hebcal/learning/mishnayot.json";
import mishnehTorah from "@hebcal/learning/mishnehTorah.json";
import tanakhChapters from "@hebcal/learning/tanakhNumChap.json";
import { vilna } from "@hebcal/learning/yerushalmiBase";
import { URL, useApp } from "./kolvane.mjs";

// The library's spelling of each row, in the program's catalog order.
const TANAKH = [
  "Genesis",
  "Exodus",
  "Leviticus",
  "Numbers",
  "Deuteronomy",
  "Joshua",
  "Judges",
  "I Samuel",
  "II Samuel",
  "I Kings",
  "II Kings",
  "Isaiah",
  "Jeremiah",
  "Ezekiel",
  "Hosea",
  "Joel",
  "Amos",
  "Obadiah",
  "Jonah",
  "Micah",
  "Nachum",
  "Habakkuk",
  "Zephaniah",
  "Haggai",
  "Zechariah",
  "Malachi",
  "Psalms",
  "Proverbs",
  "Job",
  "Song of Songs",
  "Ruth",
  "Lamentations",
  "Ecclesiastes",
  "Esther",
  "Daniel",
  "Ezra",
  "Nehemiah",
  "I Chronicles",
  "II Chronicles",
];

const RAMBAM = [
  "Transmission of the Oral Law",
  "Positive Mitzvot",
  "Negative Mitzvot",
  "Overview of Mishneh Torah Contents",
  "Foundations of the Torah",
  "Human Dispositions",
  "Torah Study",
  "Foreign Worship and Customs of the Nations",
  "Repentance",
  "Reading the Shema",
  "Prayer and the Priestly Blessing",
  "Tefillin, Mezuzah and the Torah Scroll",
  "Fringes",
  "Blessings",
  "Circumcision",
  "The Order of Prayer",
  "Sabbath",
  "Eruvin",
  "Rest on the Tenth of Tishrei",
  "Rest on a Holiday",
  "Leavened and Unleavened Bread",
  "Leavened and Unleavened Bread", // the Haggadah, learnt as its ninth chapter
  "Shofar, Sukkah and Lulav",
  "Sheqel Dues",
  "Sanctification of the New Month",
  "Fasts",
  "Scroll of Esther and Hanukkah",
  "Marriage",
  "Divorce",
  "Levirate Marriage and Release",
  "Virgin Maiden",
  "Woman Suspected of Infidelity",
  "Forbidden Intercourse",
  "Forbidden Foods",
  "Ritual Slaughter",
  "Oaths",
  "Vows",
  "Nazariteship",
  "Appraisals and Devoted Property",
  "Diverse Species",
  "Gifts to the Poor",
  "Heave Offerings",
  "Tithes",
  "Second Tithes and Fourth Year's Fruit",
  "First Fruits and other Gifts to Priests Outside the Sanctuary",
  "Sabbatical Year and the Jubilee",
  "The Chosen Temple",
  "Vessels of the Sanctuary and Those who Serve Therein",
  "Admission into the Sanctuary",
  "Things Forbidden on the Altar",
  "Sacrificial Procedure",
  "Daily Offerings and Additional Offerings",
  "Sacrifices Rendered Unfit",
  "Service on the Day of Atonement",
  "Trespass",
  "Paschal Offering",
  "Festival Offering",
  "Firstlings",
  "Offerings for Unintentional Transgressions",
  "Offerings for Those with Incomplete Atonement",
  "Substitution",
  "Defilement by a Corpse",
  "Red Heifer",
  "Defilement by Leprosy",
  "Those Who Defile Bed or Seat",
  "Other Sources of Defilement",
  "Defilement of Foods",
  "Vessels",
  "Immersion Pools",
  "Damages to Property",
  "Theft",
  "Robbery and Lost Property",
  "One Who Injures a Person or Property",
  "Murderer and the Preservation of Life",
  "Sales",
  "Ownerless Property and Gifts",
  "Neighbors",
  "Agents and Partners",
  "Slaves",
  "Hiring",
  "Borrowing and Deposit",
  "Creditor and Debtor",
  "Plaintiff and Defendant",
  "Inheritances",
  "The Sanhedrin and the Penalties within their Jurisdiction",
  "Testimony",
  "Rebels",
  "Mourning",
  "Kings and Wars",
];

const MISHNAH = [
  "Berakhot",
  "Peah",
  "Demai",
  "Kilayim",
  "Sheviit",
  "Terumot",
  "Maasrot",
  "Maaser Sheni",
  "Challah",
  "Orlah",
  "Bikkurim",
  "Shabbat",
  "Eruvin",
  "Pesachim",
  "Shekalim",
  "Yoma",
  "Sukkah",
  "Beitzah",
  "Rosh Hashanah",
  "Taanit",
  "Megillah",
  "Moed Katan",
  "Chagigah",
  "Yevamot",
  "Ketubot",
  "Nedarim",
  "Nazir",
  "Sotah",
  "Gittin",
  "Kiddushin",
  "Bava Kamma",
  "Bava Metzia",
  "Bava Batra",
  "Sanhedrin",
  "Makkot",
  "Shevuot",
  "Eduyot",
  "Avodah Zarah",
  "Avot",
  "Horayot",
  "Zevachim",
  "Menachot",
  "Chullin",
  "Bekhorot",
  "Arakhin",
  "Temurah",
  "Keritot",
  "Meilah",
  "Tamid",
  "Middot",
  "Kinnim",
  "Kelim",
  "Oholot",
  "Negaim",
  "Parah",
  "Tahorot",
  "Mikvaot",
  "Niddah",
  "Makhshirin",
  "Zavim",
  "Tevul Yom",
  "Yadayim",
  "Oktzin",
];

const app = useApp("2026-12-15", { browser: false });

async function state() {
  const r = await fetch(URL + "api/state", {
    method: "POST",
    headers: { "X-Token": app.token, "Content-Type": "application/json" },
    body: "{}",
  });
  assert.equal(r.status, 200);
  return r.json();
}

// Rows that differ, as "name: ours / theirs".
function differences(ours, theirs) {
  const out = [];
  for (let i = 0; i < Math.max(ours.length, theirs.length); i++) {
    const a = JSON.stringify(ours[i]);
    const b = JSON.stringify(theirs[i]);
    if (a !== b) out.push(`${i}: ${a} / ${b}`);
  }
  return out;
}

test("every catalog agrees with the library, row by row", async () => {
  const s = await state();
  // Rows of one spelling in a row are one row of the library's.
  const merged = [];
  s.rambam.forEach((row, i) => {
    if (RAMBAM[i] === RAMBAM[i - 1]) merged[merged.length - 1] += row.chapters;
    else merged.push(row.chapters);
  });
  const mishnahSpelling = new Map(s.mishnah.map((row, i) => [row.name, MISHNAH[i]]));
  assert.deepEqual(
    {
      tanakh: differences(
        s.tanakh.map((row) => row.chapters),
        TANAKH.map((name) => tanakhChapters[name]),
      ),
      rambam: differences(
        merged,
        // The order of prayers has five parts; the library counts the days
        // of the one-chapter cycle, which learns the fourth and fifth on one.
        [...new Set(RAMBAM)].map((name) =>
          name === "The Order of Prayer" ? 5 : mishnehTorah[name],
        ),
      ),
      mishnah: differences(
        s.mishnah.map((row) => row.mishnayot),
        MISHNAH.map((name) => mishnayot[name]),
      ),
      yerushalmi: differences(
        s.yerushalmi.map((row) => [mishnahSpelling.get(row.name), row.first, row.end]),
        vilna.shas.map(([name, dafim]) => [name, 1, dafim]),
      ),
    },
    { tanakh: [], rambam: [], mishnah: [], yerushalmi: [] },
  );
});

test("the catalogs' totals and their groups", async () => {
  const s = await state();
  const sum = (rows, f) => rows.reduce((a, row) => a + f(row), 0);
  assert.equal(
    sum(s.tanakh, (row) => row.chapters),
    929,
  );
  const groups = (rows) => [...new Set(rows.map((row) => row.group))];
  assert.deepEqual(groups(s.tanakh), ["תורה", "נביאים", "כתובים"]);
  assert.equal(
    sum(s.rambam, (row) => row.chapters),
    1018,
  );
  assert.deepEqual(groups(s.rambam).slice(0, 3), ["הקדמה", "ספר המדע", "ספר אהבה"]);
  assert.equal(groups(s.rambam).length, 15);
  const hilchot = s.rambam.filter((row) => row.name.startsWith("הלכות "));
  assert.equal(hilchot.length, 83);
  assert.equal(
    sum(hilchot, (row) => row.chapters),
    1000,
  );
  assert.equal(
    sum(s.mishnah, (row) => sum(row.mishnayot, (n) => n)),
    4192,
  );
  for (const row of s.mishnah) assert.equal(row.mishnayot.length, row.chapters, row.name);
});
