// A plan as a calendar file (iCalendar, RFC 5545) that calendar apps
// import: one all-day event per study day, named by the day's portion.
//
// Each event is titled by the plan's name and the day's portion. Its UID is
// made of the plan's id and the day's date, so a second file written after
// a re-plan updates the same events in an app that honours UIDs instead of
// adding new ones: its events carry a higher SEQUENCE, and the study days of
// the file before that it no longer holds come as cancelled events, which
// the app removes. The text is UTF-8 with CRLF line
// ends; lines are folded at 75 octets, never inside a UTF-8 sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/hebdate.h"
#include "plan/plan.h"
#include "plan/schedule.h"

namespace kolvane::plan {

struct CalendarFileOptions {
  calendar::Day from = 0;  // the first day whose study is included (today)
  // A reminder on each study day at this many minutes after midnight;
  // none when empty.
  std::optional<int> reminder;
  std::int64_t stamp = 0;     // DTSTAMP: ms since 1970-01-01 UTC
  std::string product;        // PRODID, e.g. "-//Orvanta//Kolvane 1.0.0//HE"
  std::int64_t sequence = 0;  // SEQUENCE of every event: the file's number
  // The study days (date strings) of the file saved before; those dated
  // from `from` on that this file has no event for are cancelled in it.
  std::vector<std::string> earlier;
};

// The calendar file of the plan's study days from options.from on, with
// the schedule built for the plan. A schedule without such days gives a
// calendar without events.
std::string calendarFile(const Plan& plan, const Schedule& schedule,
                         const CalendarFileOptions& options);

// How many events calendarFile writes: the schedule's study days dated
// from `from` on.
std::int64_t studyDaysFrom(const Schedule& schedule, calendar::Day from);
// The dates (date strings, ascending) of those study days.
std::vector<std::string> eventDates(const Schedule& schedule, calendar::Day from);

// "HH:MM" (00:00 ... 23:59) as minutes after midnight; nothing for any
// other text.
std::optional<int> clockMinutes(std::string_view text);

// A TEXT value: backslash, semicolon and comma escaped by a backslash, each
// line break (CRLF, CR or LF) written "\n", other control characters but
// the tab left out.
std::string calendarText(std::string_view text);

// One content line folded to lines of at most 75 octets, each ended by
// CRLF; a continuation line starts with one space, and no UTF-8 sequence
// is split.
std::string foldedLine(std::string_view line);

}  // namespace kolvane::plan
