/*
 * Turns day numbers and calendar dates into Hebrew and Gregorian text, and reads YYYY-MM-DD back
 * into a day number. The Gregorian writers fill a stack buffer through helpers that return the
 * position after their last character, so calls chain. Hebrew texts join a day numeral, a month
 * name and a year numeral, with gematria making the numerals. DayCursor caches those pieces:
 * next() advances both dates together and refreshes month or year data when a boundary is crossed.
 */
#include "calendar/datetext.h"

namespace kolvane::calendar {

namespace {

constexpr std::string_view kBadDate = "תאריך לא תקין";

constexpr std::string_view kUnits[10] = {"", "א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"};
constexpr std::string_view kTens[10] = {"", "י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"};
constexpr std::string_view kHundreds[4] = {"", "ק", "ר", "ש"};
constexpr std::string_view kTav = "ת";

constexpr std::string_view kMonthNames[14] = {
    "",     "ניסן",  "אייר", "סיוון", "תמוז", "אב",  "אלול",
    "תשרי", "חשוון", "כסלו", "טבת",   "שבט",  "אדר", "אדר ב'",
};
constexpr std::string_view kAdarI = "אדר א'";

// Every Hebrew letter here is two bytes of UTF-8.
constexpr std::size_t kLetterBytes = 2;

// Writes v in decimal at p, at least `width` digits; returns the end.
char* writeNumber(char* p, std::int64_t v, int width) {
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  // An int64 has at most 19 decimal digits; they come out lowest first and are copied back
  // reversed. The width leaves out the sign, so -5 at width 4 gives -0005.
  char digits[20];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (len < width) digits[len++] = '0';
  while (len > 0) *p++ = digits[--len];
  return p;
}

char* writeTwo(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

// Four-digit years, the only ones in use, take the short way.
char* writeYear(char* p, std::int64_t y) {
  if (y < 0 || y > 9999) return writeNumber(p, y, 4);
  const int v = static_cast<int>(y);
  return writeTwo(writeTwo(p, v / 100), v % 100);
}

}  // namespace

std::string gematria(std::int64_t n) {
  if (n < 0) return {};
  const std::int64_t thousands = n / 1000 % 10;
  n %= 1000;
  std::string out;
  if (n == 0) {
    // No letters below the thousands: write the thousands letter itself.
    if (thousands == 0) return out;
    out.append(kUnits[thousands]);
    out.push_back('\'');
    return out;
  }
  out.reserve(12);
  // Writes one tav per 400, which leaves at most 399 for the four-entry hundreds table: 999 gives
  // two tavs, then 199.
  while (n >= 400) {
    out.append(kTav);
    n -= 400;
  }
  out.append(kHundreds[n / 100]);
  n %= 100;
  // 15 and 16 are written 9+6 and 9+7 instead of 10+5 and 10+6, also after hundreds, as in 115.
  if (n == 15) {
    out.append("טו");
  } else if (n == 16) {
    out.append("טז");
  } else {
    out.append(kTens[n / 10]);
    out.append(kUnits[n % 10]);
  }
  // One letter takes a geresh after it; longer numerals take a double mark before the last letter,
  // two bytes from the end. 786 gives four letters with the mark after the third.
  if (out.size() == kLetterBytes) {
    out.push_back('\'');
  } else {
    out.insert(out.size() - kLetterBytes, 1, '"');
  }
  return out;
}

std::string_view monthName(std::int64_t year, std::int64_t month) {
  if (month < 1 || month > 13) return {};
  if (month == 12 && isLeap(year)) return kAdarI;
  return kMonthNames[month];
}

std::string HDate::text() const {
  std::string out = gematria(day);
  out.append(" ב");
  out.append(monthName(year, month));
  out.push_back(' ');
  out.append(gematria(year));
  return out;
}

std::string gregorian(Day n) { return gregorian(civil(n)); }

std::string gregorian(const Civil& c) {
  char buf[40];
  // The comma expression stores a single unpadded digit and yields the position after it, matching
  // what writeTwo returns.
  char* p = c.day >= 10 ? writeTwo(buf, c.day) : (*buf = static_cast<char>('0' + c.day), buf + 1);
  *p++ = '.';
  p = c.month >= 10 ? writeTwo(p, c.month) : (*p = static_cast<char>('0' + c.month), p + 1);
  *p++ = '.';
  p = writeYear(p, c.year);
  return std::string(buf, p);
}

std::string dayString(Day n) { return dayString(civil(n)); }

std::string dayString(const Civil& c) {
  char buf[40];
  char* p = writeYear(buf, c.year);
  *p++ = '-';
  p = writeTwo(p, c.month);
  *p++ = '-';
  p = writeTwo(p, c.day);
  return std::string(buf, p);
}

std::string utcTime(std::int64_t millis) {
  // Division truncates toward zero, so a negative remainder takes one off to round down: -1 ms is
  // second -1, day -1, with 86399 seconds left, hence 23:59:59 on 1969-12-31.
  const std::int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
  const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  const std::int64_t rest = seconds - days * 86400;
  char buf[16];
  char* p = buf;
  *p++ = 'T';
  p = writeTwo(p, static_cast<int>(rest / 3600));
  *p++ = ':';
  p = writeTwo(p, static_cast<int>(rest / 60 % 60));
  *p++ = ':';
  p = writeTwo(p, static_cast<int>(rest % 60));
  *p++ = 'Z';
  return dayString(rataDie(1970, 1, 1) + days) + std::string(buf, p);
}

Result<Day> parseDay(std::string_view s) {
  auto digit = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  auto value = [&](std::size_t i, std::size_t len) {
    int v = 0;
    for (std::size_t k = i; k < i + len; ++k) v = v * 10 + (s[k] - '0');
    return v;
  };
  // The length test comes first so that the fixed indexes stay inside s.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return fail(std::string(kBadDate));
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!digit(i)) return fail(std::string(kBadDate));
  }
  const int y = value(0, 4);
  const int m = value(5, 2);
  const int d = value(8, 2);
  // The month is checked before gregorianMonthLength, which uses it as an array index.
  if (m < 1 || m > 12 || d < 1) return fail(std::string(kBadDate));
  if (d > gregorianMonthLength(y, m)) return fail(std::string(kBadDate));
  return rataDie(y, m, d);
}

const std::array<std::string_view, 7> weekdayNames = {
    "ראשון", "שני", "שלישי", "רביעי", "חמישי", "שישי", "שבת",
};

// calendar::civil is qualified because the member civil() hides the free function here.
DayCursor::DayCursor(Day start) : day_(start), h_(toHebrew(start)), civil_(calendar::civil(start)) {
  enterYear();
}

void DayCursor::enterYear() {
  yearNumeral_ = gematria(h_.year);
  lastMonth_ = lastMonth(h_.year);
  enterMonth();
}

void DayCursor::enterMonth() {
  monthLength_ = daysInMonth(h_.month, h_.year);
  // The view refers to the static name tables, so it stays valid without a copy.
  monthName_ = monthName(h_.year, h_.month);
}

void DayCursor::next() {
  ++day_;
  // No month is shorter than 28 days, so the length lookup is skipped until day 29.
  if (++civil_.day > 28 && civil_.day > gregorianMonthLength(civil_.year, civil_.month)) {
    civil_.day = 1;
    if (++civil_.month > 12) {
      civil_.month = 1;
      ++civil_.year;
    }
  }
  if (++h_.day <= monthLength_) return;
  h_.day = 1;
  if (h_.month == 6) {  // Elul ends the year
    ++h_.year;
    h_.month = 7;
    enterYear();
    return;
  }
  // Adar passes to Nisan within the same Hebrew year: 5784 goes 12, 13, 1 and 5785 goes 12, 1.
  h_.month = (h_.month == lastMonth_) ? 1 : h_.month + 1;
  enterMonth();
}

std::string DayCursor::hebrewText() const {
  // Day numerals 1..30, made once.
  static const std::array<std::string, 31> kDays = [] {
    std::array<std::string, 31> days;
    for (int d = 1; d <= 30; ++d) days[d] = gematria(d);
    return days;
  }();
  const std::string& dayNumeral = kDays[h_.day];
  std::string out;
  out.reserve(dayNumeral.size() + 3 + monthName_.size() + 1 + yearNumeral_.size());
  out.append(dayNumeral);
  out.append(" ב");
  out.append(monthName_);
  out.push_back(' ');
  out.append(yearNumeral_);
  return out;
}

}  // namespace kolvane::calendar
