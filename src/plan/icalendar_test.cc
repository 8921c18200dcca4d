#include "plan/icalendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "calendar/datetext.h"
#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using testing::mishnah;
using testing::mishnayot;
using testing::planOf;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no CRLF>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The content lines of a calendar text: continuation lines joined back.
std::vector<std::string> unfolded(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : lines(text)) {
    if (!l.empty() && l[0] == ' ' && !out.empty())
      out.back() += l.substr(1);
    else
      out.push_back(l);
  }
  return out;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CalendarText, Escapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"ברכות ב' ע\"א – ג'", "ברכות ב' ע\"א – ג'"},
      {"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {"one\ntwo\r\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
      {"tab\tstays, bell\a and escape\x1b go", "tab\tstays\\, bell and escape go"},
      {"\\n", "\\\\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(calendarText(c.in), c.want) << c.in;
}

TEST(FoldedLine, LinesOf75OctetsAtCharacterBoundaries) {
  const std::vector<std::string> cases = {
      "SUMMARY:short",
      "X:" + repeat("a", 73),         // exactly 75: not folded
      "X:" + repeat("a", 74),         // 76
      "SUMMARY:" + repeat("א", 100),  // two-byte characters
      "SUMMARY:" + repeat("😀", 60),   // four-byte characters
      "DESCRIPTION:a" + repeat("אב😀c", 50),
  };
  for (const std::string& line : cases) {
    const std::string folded = foldedLine(line);
    ASSERT_TRUE(folded.ends_with("\r\n")) << line;
    std::string back;
    const auto parts = lines(folded);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      EXPECT_LE(part.size(), 75u) << line;
      EXPECT_EQ(validUtf8(part), part) << "a UTF-8 sequence split in " << line;
      if (i > 0) {
        ASSERT_EQ(part[0], ' ');
        back += part.substr(1);
      } else {
        back += part;
      }
      // Every line but the last is filled as far as a whole character goes.
      if (i + 1 < parts.size()) {
        const std::string& next = parts[i + 1];
        EXPECT_GT(part.size() + decodeAt(next, 1).size, 75u) << line;
      }
    }
    EXPECT_EQ(back, line);
    EXPECT_EQ(parts.size() == 1, line.size() <= 75) << line;
  }
}

TEST(ClockMinutes, Cases) {
  EXPECT_EQ(clockMinutes("00:00"), 0);
  EXPECT_EQ(clockMinutes("08:30"), 8 * 60 + 30);
  EXPECT_EQ(clockMinutes("23:59"), 23 * 60 + 59);
  for (const char* bad : {"", "24:00", "12:60", "8:30", "08:3", "08-30", "0830 ", "ab:cd"}) {
    EXPECT_FALSE(clockMinutes(bad)) << bad;
  }
}

// Mishnah Berakhot and Peah, one chapter a day from 2025-01-05 to
// 2025-01-21 with Shabbat off; two days ticked.
Plan twoTractates() {
  Plan p = planOf({mishnah("ברכות", 1, 9), mishnah("פאה", 1, 8)});
  p.id = "0123456789abcdef";
  p.name = "משניות, זרעים; חלק א";
  p.target = "2025-01-21";
  p.off.shabbat = true;
  p.done["2025-01-05"] = true;
  p.done["2025-01-09"] = true;
  return p;
}

TEST(CalendarFile, OneAllDayEventPerStudyDayFromToday) {
  const Plan p = twoTractates();
  const calendar::Day today = calendar::parseDay("2025-01-09").value();
  Schedule s = build(p, today).value();
  CalendarFileOptions options;
  options.from = today;
  options.stamp = 1736331300123;  // 2025-01-08 10:15:00.123 UTC
  options.product = "-//Orvanta//Kolvane 1.0.0//HE";
  const std::string text = calendarFile(p, s, options);
  const auto content = unfolded(text);

  std::vector<std::string> starts, uids;
  int alarms = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const std::string& l = content[i];
    if (l.starts_with("DTSTART;VALUE=DATE:")) {
      starts.push_back(l.substr(19));
      EXPECT_EQ(content[i + 1].substr(0, 17), "DTEND;VALUE=DATE:");
    }
    if (l.starts_with("UID:")) uids.push_back(l.substr(4));
    if (l == "BEGIN:VALARM") ++alarms;
  }
  // From Thursday the 9th: every day but the Shabbatot of the 11th and the
  // 18th up to the 21st.
  const std::vector<std::string> want = {"20250109", "20250110", "20250112", "20250113",
                                         "20250114", "20250115", "20250116", "20250117",
                                         "20250119", "20250120", "20250121"};
  EXPECT_EQ(starts, want);
  EXPECT_EQ(studyDaysFrom(s, today), static_cast<std::int64_t>(want.size()));
  ASSERT_FALSE(uids.empty());
  EXPECT_EQ(uids[0], "0123456789abcdef-20250109@kolvane.invalid");
  EXPECT_EQ(alarms, 0);

  EXPECT_EQ(content.front(), "BEGIN:VCALENDAR");
  EXPECT_EQ(content.back(), "END:VCALENDAR");
  for (const char* l : {"VERSION:2.0", "CALSCALE:GREGORIAN", "TRANSP:TRANSPARENT",
                        "X-WR-CALNAME:משניות\\, זרעים\\; חלק א", "DTEND;VALUE=DATE:20250110",
                        "DTEND;VALUE=DATE:20250122", "DTSTAMP:20250108T101500Z",
                        "PRODID:-//Orvanta//Kolvane 1.0.0//HE"}) {
    EXPECT_NE(std::find(content.begin(), content.end(), l), content.end()) << l;
  }

  options.reminder = 7 * 60 + 45;
  const auto withAlarms = unfolded(calendarFile(p, s, options));
  EXPECT_EQ(std::count(withAlarms.begin(), withAlarms.end(), "TRIGGER;RELATED=START:PT7H45M"),
            static_cast<long>(want.size()));
  EXPECT_EQ(std::count(withAlarms.begin(), withAlarms.end(), "ACTION:DISPLAY"),
            static_cast<long>(want.size()));

  // After the last day there is nothing left to add.
  const calendar::Day later = calendar::parseDay("2025-01-22").value();
  s = build(p, later).value();
  EXPECT_EQ(studyDaysFrom(s, later), 0);
  options.from = later;
  const auto empty = lines(calendarFile(p, s, options));
  EXPECT_EQ(std::count(empty.begin(), empty.end(), "BEGIN:VEVENT"), 0);
  EXPECT_EQ(empty.back(), "END:VCALENDAR");
}

// The texts of mishnayot hold commas, which the file escapes.
TEST(CalendarFile, MishnayotTextsAndAmounts) {
  Plan p = planOf({mishnayot("ברכות", 1, 57)});
  p.id = "0123456789abcdef";
  p.mode = "pace";
  p.pace = 2;
  const calendar::Day start = calendar::parseDay("2025-01-05").value();
  const Schedule s = build(p, start).value();
  CalendarFileOptions options;
  options.from = start;
  const auto content = unfolded(calendarFile(p, s, options));
  for (const char* l :
       {"SUMMARY:ברכות: ברכות א'\\, א'–ב'", "SUMMARY:ברכות: ברכות א'\\, ה' – ב'\\, א'",
        "SUMMARY:ברכות: ברכות ט'\\, ה'", "X-WR-CALNAME:ברכות"}) {
    EXPECT_NE(std::find(content.begin(), content.end(), l), content.end()) << l;
  }
  const auto description = std::find_if(content.begin(), content.end(), [](const std::string& l) {
    return l.starts_with("DESCRIPTION:");
  });
  ASSERT_NE(description, content.end());
  EXPECT_TRUE(description->ends_with("\\nברכות\\n2 משניות")) << *description;
}

// The field of a content line, or "" when there is none.
std::string fieldOf(const std::vector<std::string>& lines, std::string_view name,
                    std::size_t from) {
  for (std::size_t i = from; i < lines.size() && lines[i] != "END:VEVENT"; ++i) {
    if (lines[i].starts_with(name)) return lines[i].substr(name.size());
  }
  return "";
}

// A second file after a change: the same UIDs with the next SEQUENCE, each
// titled by the plan's name and the portion, and the days the first file
// had from today on that are study days no more come cancelled. Days before
// today stay as the first file left them.
TEST(CalendarFile, ASecondFileUpdatesAndCancelsTheFirstOnesEvents) {
  Plan p = twoTractates();
  const calendar::Day first = calendar::parseDay("2025-01-07").value();
  const std::vector<std::string> before = eventDates(build(p, first).value(), first);
  ASSERT_EQ(before.front(), "2025-01-07");

  const calendar::Day today = calendar::parseDay("2025-01-09").value();
  p.off.weekdays = {1};  // Mondays off from now on: the 13th and the 20th go
  p.target = "2025-01-22";
  CalendarFileOptions options;
  options.from = today;
  options.sequence = 2;
  options.earlier = before;
  const auto content = unfolded(calendarFile(p, build(p, today).value(), options));

  std::vector<std::string> cancelled;
  int events = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] != "BEGIN:VEVENT") continue;
    ++events;
    EXPECT_EQ(fieldOf(content, "SEQUENCE:", i), "2");
    const std::string summary = fieldOf(content, "SUMMARY:", i);
    EXPECT_TRUE(summary.starts_with("משניות\\, זרעים\\; חלק א: ")) << summary;
    if (fieldOf(content, "STATUS:", i) == "CANCELLED") {
      cancelled.push_back(fieldOf(content, "UID:", i));
    } else {
      EXPECT_NE(summary.find("פרק"), std::string::npos) << summary;
    }
  }
  EXPECT_EQ(cancelled, (std::vector<std::string>{"0123456789abcdef-20250113@kolvane.invalid",
                                                 "0123456789abcdef-20250120@kolvane.invalid"}));
  EXPECT_EQ(events - 2, 10);  // the 9th to the 22nd but the Shabbatot and the Mondays
}

}  // namespace
}  // namespace kolvane::plan
