// The study plan record: what is learnt, from when, towards which date or
// at which pace, which days are free, which days were done, where the
// learner re-planned and who shares the work.
//
// Units: a Talmud item counts amudim (daf × 2 for side a, daf × 2 + 1 for
// side b), a Mishnah item chapters or, counted by mishnah, the mishnayot of
// its tractate from 1 (the first mishnah of chapter 1), a Jerusalem Talmud
// item dafim, a Tanakh or Mishneh Torah item chapters, a custom book its
// parts. Inside a plan
// all units are counted in one run from 0 in item order ("plan offsets");
// a stretch of study is a half-open range [a, b) of offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kolvane::plan {

// A list as the plan's JSON holds it. JSON null (or an absent key) and an
// empty list both read as empty; `present` remembers which of the two was
// read, so that an empty list is written back as [] and a missing one as
// null. A list with elements is always written as a list.
template <typename T>
struct List : std::vector<T> {
  using std::vector<T>::vector;
  bool present = false;
};

// The days ticked off as learnt: date string -> true. Keys are kept in
// ascending byte order. `present` works as for List ({} versus null); once
// the program has ticked or unticked a day, the map is the learner's own
// record and is written as {} even when empty.
struct DoneMap : std::map<std::string, bool, std::less<>> {
  using std::map<std::string, bool, std::less<>>::map;
  bool present = false;

  // Ticks the day (done) or takes its tick away.
  void mark(const std::string& date, bool done);
};

struct Item {
  std::string kind;       // "bavli", "mishnah", "mishnayot", "yerushalmi",
                          // "tanakh", "rambam" or "custom"
  std::string name;       // the name as in its catalog, or the book's name
  std::int64_t from = 0;  // first unit, inclusive
  std::int64_t to = 0;    // last unit, inclusive
  std::string unitName;   // custom books only: plural word for the parts
};

struct Off {
  bool shabbat = false;
  bool yomtov = false;
  bool cholHamoed = false;
  bool tishaBav = false;
  List<std::int64_t> weekdays;  // 0 = Sunday ... 6 = Saturday
  List<std::string> dates;      // date strings
};

// A stretch [from, to) of plan offsets.
struct Range {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The parts of the ascending, apart stretches `ranges` that lie in
// [from, to), ascending; and how many units they hold.
std::vector<Range> partsWithin(const std::vector<Range>& ranges, std::int64_t from,
                               std::int64_t to);
std::int64_t unitsWithin(const std::vector<Range>& ranges, std::int64_t from, std::int64_t to);

// A re-planning point: from `date` on, the material not yet learnt was
// spread anew over the study days; `units` is what the ticks had covered
// by then. A re-plan that keeps every tick also names what was learnt:
// `learnt`, the stretches ticked off by then (ascending, apart), and
// `kept`, the days from `date` on that were ticked then and keep the
// portions they had; every stretch outside `learnt`, in plan order, goes
// to the other study days. A point without `learnt` (absent or null: the
// form written before re-plans kept ticks) means that [0, units) was learnt
// and keeps no day.
struct Rebase {
  Rebase() = default;
  Rebase(std::string date, std::int64_t units) : date(std::move(date)), units(units) {}

  std::string date;
  std::int64_t units = 0;
  List<Range> learnt;
  List<std::string> kept;  // date strings
};

// A point of a plan that learns with a public cycle: from `date` on, the
// material from offset `units` is learnt in even steps up to the cycle's own
// place on `meet`, and from `meet` on every day learns the cycle's day. A
// catch-up that keeps every tick names what was learnt, as a Rebase does:
// `units` is then what the ticks had covered, `learnt` the stretches they
// cover and `kept` the days from `date` on that keep their portions; the
// days before the meeting learn, in even steps, what `learnt` leaves of the
// material up to the cycle's place on `meet`, and the days from `meet` on
// what it leaves of the cycle's day. Without `learnt` (absent or null: the
// form written before catch-ups kept ticks) [0, units) was learnt.
struct CatchUpPoint {
  CatchUpPoint() = default;
  CatchUpPoint(std::string date, std::int64_t units, std::string meet)
      : date(std::move(date)), units(units), meet(std::move(meet)) {}

  std::string date;
  std::int64_t units = 0;
  std::string meet;  // date string; the first day with the cycle
  List<Range> learnt;
  List<std::string> kept;  // date strings
};

// The public cycle a plan learns with. Plans that follow no cycle have no
// kind, and their files and replies no `cycle` key.
struct CycleLink {
  std::string kind;             // "daf" (Daf Yomi) or "amud" (Amud Yomi)
  List<CatchUpPoint> catchUps;  // ascending by date; none: with the cycle from the start
};

// The calendar file saved last for the plan, which a newer one brings up to
// date in the user's calendar app: the study days it held (date strings,
// ascending), the reminder it set ("HH:MM", empty for none) and its
// sequence number, one more with each file. A plan whose calendar file was
// never saved has sequence 0, and its file and replies no `calendarFile`
// key.
struct SavedCalendar {
  List<std::string> days;
  std::string reminder;
  std::int64_t sequence = 0;
};

struct Plan {
  std::string id;  // 16 lowercase hex digits; empty until first saved
  std::string name;
  std::string learner;
  List<Item> items;
  std::string start;      // date string
  std::string mode;       // "date": finish on target; anything else: pace
  std::string target;     // date string, date mode only
  std::int64_t pace = 0;  // units per study day, pace mode only
  bool showDaf = false;
  Off off;
  bool israel = false;
  DoneMap done;
  List<Rebase> rebases;  // ascending by date
  List<std::string> group;
  std::int64_t created = 0;   // ms since 1970-01-01 UTC
  std::int64_t modified = 0;  // ms since 1970-01-01 UTC
  std::string finished;       // date string; empty while not finished
  CycleLink cycle;
  SavedCalendar calendarFile;
};

// A new plan's record: no ticks yet (written as {}), no re-plans, not
// finished, no calendar file saved.
void beginRecord(Plan& plan);
// An edit of a stored plan keeps what only the program writes: the ticks
// (written as {} from now on), the re-plans, the creation time, the
// completion date and the calendar file saved come from stored, and so do the catch-up points of a
// cycle that the edit keeps.
void keepRecord(Plan& edited, Plan&& stored);

// What an item counts, read from its kind text; the record keeps the text
// so that an unknown kind reads back as it was written.
enum class ItemKind { bavli, mishnah, mishnayot, yerushalmi, tanakh, rambam, custom, unknown };
ItemKind kindOf(const Item& item);

// How a plan is spread: up to its target date, or at a fixed pace. Any mode
// text other than "date" means a pace.
enum class Mode { date, pace };
Mode modeOf(const Plan& plan);

// to - from + 1.
std::int64_t length(const Item& item);
// Sum of the items' lengths.
std::int64_t total(const Plan& plan);

}  // namespace kolvane::plan
