/*
 * Turns a plan's schedule into iCalendar text. calendarFile passes its properties through Writer,
 * which escapes free text, folds the line and appends it. eventDay decides which schedule days
 * become events; studyDaysFrom and eventDates use the same test, so their count and dates agree
 * with the study events in the file. Cancellations are written last, for dates of the earlier file
 * that eventDates no longer gives.
 */
#include "plan/icalendar.h"

#include <algorithm>

#include "base/utf8.h"
#include "calendar/datetext.h"
#include "plan/units.h"

namespace kolvane::plan {

namespace {

constexpr std::size_t kLineOctets = 75;

// "20250108" for the day.
std::string dateValue(calendar::Day day) {
  std::string s = calendar::dayString(day);
  std::erase(s, '-');
  return s;
}

// "20250108T101500Z" for a time in ms since 1970-01-01 UTC.
std::string utcValue(std::int64_t millis) {
  std::string s = calendar::utcTime(millis);
  std::erase_if(s, [](char c) { return c == '-' || c == ':'; });
  return s;
}

// The positive duration of `minutes` ("PT8H30M", "PT0M").
std::string duration(int minutes) {
  std::string out = "PT";
  if (minutes >= 60) out += std::to_string(minutes / 60) + "H";
  // The second condition keeps a value below an hour from ending as a bare "PT": 0 gives "PT0M",
  // 60 gives "PT1H" and 510 gives "PT8H30M".
  if (minutes % 60 != 0 || minutes < 60) out += std::to_string(minutes % 60) + "M";
  return out;
}

class Writer {
 public:
  // The value is written as given, so text that may hold commas, semicolons or line breaks must go
  // through text() instead.
  void line(std::string_view name, std::string_view value) {
    std::string l(name);
    l += ':';
    l += value;
    out_ += foldedLine(l);
  }
  void text(std::string_view name, std::string_view value) { line(name, calendarText(value)); }
  // Moves the collected text out, so this is the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The day's date when the calendar has an event for it: a study day dated
// first or later (date strings compare as dates).
std::optional<calendar::Day> eventDay(const Day& day, const std::string& first) {
  // An empty range from..to means no study that day. The string comparison follows date order
  // while years have four digits.
  if (!(day.from < day.to) || day.date < first) return std::nullopt;
  auto date = calendar::parseDay(day.date);
  // The day after must be written with a four-digit year too.
  if (!date || *date >= calendar::kLastFourDigitDay) return std::nullopt;
  return *date;
}

}  // namespace

std::int64_t studyDaysFrom(const Schedule& schedule, calendar::Day from) {
  const std::string first = calendar::dayString(from);
  std::int64_t n = 0;
  for (const Day& day : schedule.days) {
    if (eventDay(day, first)) ++n;
  }
  return n;
}

std::vector<std::string> eventDates(const Schedule& schedule, calendar::Day from) {
  const std::string first = calendar::dayString(from);
  std::vector<std::string> dates;
  for (const Day& day : schedule.days) {
    if (eventDay(day, first)) dates.push_back(day.date);
  }
  return dates;
}

std::optional<int> clockMinutes(std::string_view text) {
  auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length is tested first, so the fixed positions read after it exist.
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
    return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

std::string calendarText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ';':
      case ',':
        out += '\\';
        out += c;
        break;
      case '\r':
        // Skips the LF of a CRLF pair, so the pair gives one "\n" and not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        // The cast matters where char is signed: the bytes of Hebrew letters would be negative,
        // count as below 0x20 and be dropped.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) break;
        out += c;
    }
  }
  return out;
}

std::string foldedLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 60 * 3 + 2);
  std::size_t limit = kLineOctets;
  while (line.size() > limit) {
    std::size_t cut = 0;
    while (cut < line.size()) {
      const std::size_t n = decodeAt(line, cut).size;
      // Stops before the character that would pass the limit. After "SUMMARY:" (8 octets) 33
      // two-byte letters fit, making 74; a 34th would make 76.
      if (cut + n > limit) break;
      cut += n;
    }
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    // A line of 76 single-octet characters thus becomes one of 75 and one holding a space and the
    // last character.
    limit = kLineOctets - 1;  // the leading space counts
  }
  out.append(line);
  out += "\r\n";
  return out;
}

std::string calendarFile(const Plan& plan, const Schedule& schedule,
                         const CalendarFileOptions& options) {
  const std::string name = portionAll(plan);
  // A plan without a name of its own is titled by its portions.
  const std::string title = (plan.name.empty() ? name : plan.name) + ": ";
  const std::string first = calendar::dayString(options.from);
  const std::string stamp = utcValue(options.stamp);
  const std::string sequence = std::to_string(options.sequence);
  Writer w;
  w.line("BEGIN", "VCALENDAR");
  w.line("VERSION", "2.0");
  w.text("PRODID", options.product);
  w.line("CALSCALE", "GREGORIAN");
  w.line("METHOD", "PUBLISH");
  w.text("X-WR-CALNAME", name);
  // An all-day event's opening lines; its UID, one per plan and day, is
  // what lets a later file update or cancel it.
  auto beginEvent = [&](calendar::Day date) {
    w.line("BEGIN", "VEVENT");
    w.line("UID", plan.id + "-" + dateValue(date) + "@kolvane.invalid");
    w.line("DTSTAMP", stamp);
    w.line("SEQUENCE", sequence);
    w.line("DTSTART;VALUE=DATE", dateValue(date));
    // DTEND is exclusive, so a one-day event ends on the next date. That is why eventDay refuses
    // the last day with a four-digit year.
    w.line("DTEND;VALUE=DATE", dateValue(date + 1));
  };
  for (const Day& day : schedule.days) {
    auto date = eventDay(day, first);
    if (!date) continue;
    beginEvent(*date);
    w.text("SUMMARY", title + day.text);
    w.text("DESCRIPTION",
           day.hebrew + "\n" + name + "\n" + amount(plan, static_cast<double>(day.units())));
    // Keeps the event from marking the day as busy.
    w.line("TRANSP", "TRANSPARENT");
    if (options.reminder) {
      w.line("BEGIN", "VALARM");
      w.line("ACTION", "DISPLAY");
      w.text("DESCRIPTION", title + day.text);
      // The offset is positive and counts from the start of the all-day event, midnight: 465
      // minutes gives "PT7H45M", an alarm at 7:45.
      w.line("TRIGGER;RELATED=START", duration(*options.reminder));
      w.line("END", "VALARM");
    }
    w.line("END", "VEVENT");
  }
  // The earlier file's days that are study days no more.
  const std::vector<std::string> now = eventDates(schedule, options.from);
  for (const std::string& earlier : options.earlier) {
    auto date = calendar::parseDay(earlier);
    // Dates before `from` are passed over, so past events stay as the earlier file left them. A
    // date that is still a study day already has its event above, and cancelling it here would
    // give the same UID twice.
    if (earlier < first || !date || *date >= calendar::kLastFourDigitDay ||
        std::binary_search(now.begin(), now.end(), earlier)) {
      continue;
    }
    // Reuses the UID the earlier file gave this date, which is how an app finds the event to
    // cancel; options.sequence must be higher than that file's for the change to count as newer.
    beginEvent(*date);
    w.text("SUMMARY", title + "אין לימוד");
    w.line("STATUS", "CANCELLED");
    w.line("TRANSP", "TRANSPARENT");
    w.line("END", "VEVENT");
  }
  w.line("END", "VCALENDAR");
  return w.take();
}

}  // namespace kolvane::plan
