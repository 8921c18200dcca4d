// Fuzzes the plan reader and everything computed from a plan: any text
// must give an error or a plan, and any plan a validation message or a
// sound schedule, without a crash, an overflow or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/json.h"
#include "plan/books.h"
#include "plan/plan_json.h"
#include "plan/schedule.h"
#include "plan/split.h"
#include "plan/units.h"

namespace {

// Adds up over all inputs of one process, so a random run can show how many plans got as far as a
// schedule.
long schedulesBuilt = 0;

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG, and a fuzzer
// sees the failure as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Entry point that libFuzzer calls for each input; main below calls it too. A text that is
// refused, or a plan without a schedule, returns early and counts as a pass. Only a failed check
// or a crash reports a problem.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvane::plan;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto plan = planFromJson(text);
  if (!plan) return 0;

  // Written plans read back to the same text.
  const std::string file = planFileText(*plan);
  // Compares written text with written text, not with the input, because the input may have other
  // spacing, key order or unknown keys that the writer does not reproduce.
  auto again = planFromJson(file);
  check(again.has_value());
  check(planFileText(*again) == file);
  // The compact form goes through the same writer without indentation, so both layouts must
  // survive the round trip.
  check(planJson(*again) == planJson(*plan));

  // Today somewhere around the plan: its own `created` field picks it.
  const kolvane::calendar::Day today =
      739000 +
      static_cast<kolvane::calendar::Day>(static_cast<std::uint64_t>(plan->created) % 6000);
  // The unsigned cast above keeps the remainder in 0 to 5999 even for a negative created: -1 gives
  // 3615, so today is 742615. Taking the day from the input instead of the clock lets a failing
  // input fail again later.
  auto schedule = build(*plan, today);
  if (!schedule) return 0;
  ++schedulesBuilt;
  const Schedule& s = *schedule;
  check(s.total == total(*plan));
  check(!s.days.empty() && s.days.size() <= 4393);
  for (const Day& d : s.days) {
    // An equal from and to is allowed and means a day without material; the next check ties an
    // empty text to exactly that case.
    check(0 <= d.from && d.from <= d.to && d.to <= s.total);
    check(d.text.empty() == (d.from == d.to));
  }
  kolvane::JsonWriter out;
  writeSchedule(out, s);
  // From here on the results are dropped: the calls run only to bring out crashes, overflows and
  // hangs.
  writeShares(out, split(*plan, plan->group));
  (void)amount(*plan, s.perDay);
  (void)portionAll(*plan);
  return 0;
}

#ifdef KOLVANE_FUZZ_MAIN
#include <random>

namespace {

// A random plan text made of values near the edges of what plans allow,
// with now and then a few bytes damaged.
// A name as a JSON string.
std::string quoted(std::string_view name) {
  // Escapes the name, so that a quote mark inside a catalog name cannot end the JSON string early.
  std::string out;
  kolvane::appendJsonString(out, name);
  return out;
}

// The tables below hold finished JSON fragments, with their own quotes where needed, so they are
// joined into the text as they stand.
std::string randomPlan(std::mt19937_64& rng) {
  auto pick = [&](auto&& values) {
    // Both ends of the distribution are inclusive, hence the size less one; the table must not be
    // empty.
    return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(rng)];
  };
  auto chance = [&](int percent) {
    // Draws 0 to 99, so chance(70) is true for 0 to 69.
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  // The last entry is a number where the reader wants a string, so a plan that gets it is refused;
  // null leaves the kind empty.
  const char* kinds[] = {
      "\"bavli\"",  "\"mishnah\"", "\"mishnayot\"", "\"yerushalmi\"", "\"tanakh\"",
      "\"rambam\"", "\"custom\"",  "\"\"",          "null",           "5"};
  // The doubled backslash puts the JSON escape for a zero character into the text, not a raw zero
  // byte.
  const char* names[] = {"\"ברכות\"", "\"תמיד\"", "\"קינים\"",   "\"עוקצין\"", "\"נידה\"",
                         "\" \"",     "\"<b>&\"", "\"\\u0000\"", "\"ספר\""};
  const char* ints[] = {
      "0", "1", "2", "5", "6", "7", "-1", "125", "4392", "null", "9223372036854775807"};
  // Two keys are drawn independently, so the ticks map can name the same day twice; the later
  // value then wins.
  const char* keys[] = {"\"2025-01-05\"", "\"2025-01-06\"", "\"2025-01-07\"",
                        "\"2025-1-5\"",   "\"\"",           "\"10000-01-01\""};
  const char* paces[] = {"1", "2", "3", "7", "100", "10000", "0", "null"};
  // The extremes of 64 bits exercise the wrapping length and total. The entries 1e3 and 2.5 are
  // floating-point to the JSON library, so the reader refuses them.
  const char* numbers[] = {"0",
                           "1",
                           "2",
                           "3",
                           "4",
                           "9",
                           "45",
                           "67",
                           "128",
                           "4392",
                           "4393",
                           "10000",
                           "100000",
                           "100001",
                           "-1",
                           "-9223372036854775808",
                           "9223372036854775807",
                           "1e3",
                           "2.5",
                           "null"};
  const char* dates[] = {"\"2025-01-05\"", "\"2025-01-11\"", "\"2037-01-14\"", "\"2037-01-15\"",
                         "\"9999-12-31\"", "\"0000-01-01\"", "\"2024-02-29\"", "\"2025-1-5\"",
                         "\"\"",           "null",           "\"2022-08-06\"", "\"2025-10-08\""};
  // The first date stands twice, which gives it two chances in eight.
  const char* starts[] = {"\"2025-01-05\"", "\"2025-01-05\"", "\"2025-01-11\"", "\"2024-02-29\"",
                          "\"9999-12-31\"", "\"0000-01-01\"", "\"2022-08-01\"", "\"2025-1-5\""};
  const char* targets[] = {"\"2025-01-05\"", "\"2025-03-02\"", "\"2037-01-14\"", "\"2037-01-15\"",
                           "\"2025-01-11\"", "\"2026-01-05\"", "\"2029-06-01\"", "\"\""};
  const char* units[] = {"\"עמוד\"", "\" סימנים \"", "\"\"", "null", "\"פרק\""};
  std::string out = "{\"items\":[";
  // Mostly gives 1 to 4 items. One time in twenty the upper limit is 121, and an empty list comes
  // up in about one plan in a hundred.
  const int items =
      std::uniform_int_distribution<int>(chance(95) ? 1 : 0, chance(5) ? 121 : 4)(rng);
  for (int i = 0; i < items; ++i) {
    if (i) out += ",";
    if (chance(70)) {
      // A sound item: a stretch of a catalog row or of a custom book.
      auto within = [&](std::int64_t lo, std::int64_t hi) {
        std::int64_t a = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
        std::int64_t b = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
        // Puts the two draws in order, so a sound item never has from above to.
        if (a > b) std::swap(a, b);
        return ",\"from\":" + std::to_string(a) + ",\"to\":" + std::to_string(b);
      };
      // The value 2 has no branch of its own and falls to the final else, the custom book.
      const int which = std::uniform_int_distribution<int>(0, 6)(rng);
      auto rowOf = [&](auto rows) -> const auto& {
        return rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(rng)];
      };
      if (which == 0) {
        // The index is drawn from 0 to 39, so the catalog must keep at least 40 rows.
        const auto& row =
            kolvane::plan::bavliCatalog()[std::uniform_int_distribution<std::size_t>(0, 39)(rng)];
        out += "{\"kind\":\"bavli\",\"name\":\"" + std::string(row.name) + "\"" +
               within(row.first, row.end) + "}";
      } else if (which == 1) {
        // Likewise needs at least 63 rows here; the branches below take the limit from the
        // catalog's own size.
        const auto& row =
            kolvane::plan::mishnahCatalog()[std::uniform_int_distribution<std::size_t>(0, 62)(rng)];
        out += "{\"kind\":\"mishnah\",\"name\":\"" + std::string(row.name) + "\"" +
               within(1, row.chapters) + "}";
      } else if (which == 3) {
        const auto& row = rowOf(kolvane::plan::mishnahCatalog());
        out += "{\"kind\":\"mishnayot\",\"name\":" + quoted(row.name) +
               within(1, kolvane::plan::mishnayotCount(row)) + "}";
      } else if (which == 4) {
        const auto& row = rowOf(kolvane::plan::yerushalmiCatalog());
        out += "{\"kind\":\"yerushalmi\",\"name\":" + quoted(row.name) +
               within(row.first, row.end) + "}";
      } else if (which == 5) {
        const auto& row = rowOf(kolvane::plan::tanakhCatalog());
        out += "{\"kind\":\"tanakh\",\"name\":" + quoted(row.name) + within(1, row.chapters) + "}";
      } else if (which == 6) {
        const auto& row = rowOf(kolvane::plan::rambamCatalog());
        out += "{\"kind\":\"rambam\",\"name\":" + quoted(row.name) + within(1, row.chapters) + "}";
      } else {
        // Half of the books stay within 30 parts, so that short schedules come up as well as very
        // long ones.
        out += std::string("{\"kind\":\"custom\",\"name\":\"ספר\"") +
               within(1, chance(50) ? 30 : 100000) + ",\"unitName\":" + pick(units) + "}";
      }
      continue;
    }
    // Here from and to are drawn apart, so they may be reversed, negative, null or not whole.
    out += std::string("{\"kind\":") + pick(kinds) + ",\"name\":" + pick(names) +
           ",\"from\":" + pick(numbers) + ",\"to\":" + pick(numbers) +
           ",\"unitName\":" + pick(units) + "}";
  }
  // Target and pace are both written whatever the mode, so each mode also meets a value it does
  // not use. The second re-plan gets learnt and kept half of the time, which covers both forms of
  // a point, and its stretches may overlap or run backwards.
  out += std::string("],\"start\":") + pick(starts) + ",\"target\":" + pick(targets) +
         ",\"mode\":" + (chance(50) ? "\"date\"" : "\"pace\"") + ",\"pace\":" + pick(paces) +
         ",\"showDaf\":" + (chance(50) ? "true" : "false") +
         ",\"israel\":" + (chance(50) ? "true" : "false") +
         ",\"off\":{\"shabbat\":" + (chance(70) ? "true" : "false") +
         ",\"yomtov\":" + (chance(50) ? "true" : "false") +
         ",\"cholHamoed\":" + (chance(50) ? "true" : "false") +
         ",\"tishaBav\":" + (chance(50) ? "true" : "false") + ",\"weekdays\":[" + pick(ints) + "," +
         pick(ints) + "],\"dates\":[" + pick(dates) + "]},\"done\":{" + pick(keys) + ":true," +
         pick(keys) + ":" + (chance(50) ? "true" : "false") +
         "},\"rebases\":[{\"date\":" + pick(dates) + ",\"units\":" + pick(ints) +
         "},{\"date\":" + pick(dates) + ",\"units\":" + pick(ints) +
         (chance(50)
              ? std::string(",\"learnt\":[[") + pick(ints) + "," + pick(ints) + "],[" + pick(ints) +
                    "," + pick(ints) + "]],\"kept\":[" + pick(dates) + "," + pick(dates) + "]"
              : std::string()) +
         "}],\"group\":[\"a\",\"\",\"c\"],\"created\":" + pick(ints) + "}";
  // Damage comes last, on the finished text, and can break the JSON or the UTF-8. The text is
  // never empty here, so the size less one cannot wrap.
  if (chance(20)) {
    for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; --k) {
      out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)] =
          static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
  }
  return out;
}

}  // namespace

// Without libFuzzer (AFL++ or plain g++): runs the inputs in the files named
// on the command line, or the one on standard input; "--random N SEED" runs
// N random plans instead.
int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--random") {
    // One generator serves the whole run, so the same seed and count replay the same plans with
    // the same build.
    std::mt19937_64 rng(std::stoull(argv[3]));
    for (long n = std::stol(argv[2]); n > 0; --n) {
      const std::string input = randomPlan(rng);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    // Reached only when every plan passed, since a failed check aborts the process.
    std::cout << schedulesBuilt << " schedules built\n";
    return 0;
  }
  auto run = [](std::istream& in) {
    // Stream buffer iterators take the bytes as they are, whitespace included, which formatted
    // reading would skip.
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  };
  if (argc < 2) {
    run(std::cin);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    // Binary mode keeps line endings untouched, so a saved input is replayed byte for byte.
    std::ifstream in(argv[i], std::ios::binary);
    run(in);
  }
  return 0;
}
#endif
