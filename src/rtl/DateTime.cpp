/*
 * Converts TDateTime values to and from calendar dates, clock times, formatted text, XML dates and
 * Unix seconds. Decoding goes through ToTimeStamp, which rounds to whole milliseconds first, so
 * the date, time, weekday and Unix functions agree on the day of a value close to midnight.
 * Encoding runs the other way through TryEncodeDate and EncodeTime, which check ranges before
 * computing. Formatting and the locale-based parsing read the shared FormatSettings object, so a
 * change to it alters both. The scanners advance a position owned by their caller, and the caller
 * must check that nothing is left over.
 */
#include "rtl/DateTime.h"

#include <cmath>
#include <ctime>

#include "rtl/Exception.h"
#include "rtl/Strings.h"

namespace krv::rtl {

namespace {

// EncodeTime divides by this and ToTimeStamp multiplies by it, so the two must keep using the same
// unit.
constexpr double kMsPerDay = 86400000.0;
// The civil-day helpers count from 1970; adding this gives a TDateTime day and subtracting it goes
// back.
constexpr int kUnixDateDelta = 25569;  // days from 1899-12-30 to 1970-01-01

// Index 0 is Sunday, matching DayOfWeek minus one.
constexpr const char* kShortDayNames[7] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr const char* kLongDayNames[7] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                          "quinta-feira", "sexta-feira", "sábado"};
// Indexed by month minus one, as is the long table.
constexpr const char* kShortMonthNames[12] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                              "jul", "ago", "set", "out", "nov", "dez"};
constexpr const char* kLongMonthNames[12] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho",
                                             "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are taken to start in March, which puts the leap day at the end of the year. January and
  // February therefore belong to the year before.
  y -= m <= 2;
  // A 400-year era has a fixed number of days. The -399 makes the division round down for negative
  // years, which keeps yoe within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. The 153/5 step reproduces the 31, 30, 31, 30, 31 month pattern,
  // so January 1 gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day zero to 1970-01-01. That date has era 4 and doe 135080, and 4 * 146097
  // + 135080 - 719468 is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras. Change either one's
// arithmetic and the other must follow.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far before dividing by 365. For day 0, doe is 135080 and
  // the result is (135080 - 92 + 3) / 365 = 369, hence 1600 + 369 = March-based year 1969.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year they belong to, so 1969 above becomes 1970.
  y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// The whole days and the milliseconds of the day, rounded to the millisecond as the class library does.
struct TimeStamp {
  // Negative for earlier dates.
  long long days;  // since 1899-12-30
  // Stays within 0..86399999, because ToTimeStamp carries a full day into days.
  long long msOfDay;
};

// The fraction counts forward from midnight even when the value is negative, hence trunc and fabs
// rather than floor: -1.25 is day -1 with 21600000 ms, which is 06:00 on 1899-12-29.
TimeStamp ToTimeStamp(TDateTime dt) {
  long long days = static_cast<long long>(std::trunc(dt));
  long long ms = std::llround(std::fabs(dt - static_cast<double>(days)) * kMsPerDay);
  // Rounding can reach a full day: 10.999999999999 gives 86400000 ms, which becomes day 11 at 0
  // ms. Without the carry DecodeTime would report hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt < 0 ? -1 : 1;
  }
  return {days, ms};
}

// Pads with zeros on the left and never cuts: 7 with two digits gives "07", while 2018 with two
// stays "2018".
std::string Number(int v, int minDigits) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < minDigits) s.insert(s.begin(), '0');
  return s;
}

// Tests the rounded milliseconds, so a fraction below half a millisecond counts as midnight.
bool IsTimeZero(TDateTime dt) { return ToTimeStamp(dt).msOfDay == 0; }

// Appends dt to out by walking fmt once. Letter codes are taken as runs, quoted text is copied,
// and other characters pass through. The nested codes call this method again with a format from fs
// and a greater depth.
void FormatInto(std::string& out, std::string_view fmt, TDateTime dt, const TFormatSettings& fs, int depth) {
  // Ends the recursion when a format in fs itself holds a code that leads back to it, such as "c"
  // inside ShortDateFormat.
  if (depth > 2) return;  // "c", "ddddd" and "t" nest other formats once
  int year, month, day, hour, minute, second, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, minute, second, msec);
  // Zero-based, for the day name tables.
  const int dow = DayOfWeek(dt) - 1;

  // am/pm anywhere in the format switches the hours to 12-hour form.
  const std::string lower = LowerCase(fmt);
  const bool twelve = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos ||
                      lower.find("ampm") != std::string::npos;

  bool afterHour = false;  // "m" right after an hour specifier means minutes
  std::size_t i = 0;
  const std::size_t n = fmt.size();
  // Measures the run of one letter at i, in either case, and moves i past it. Every case that
  // calls it relies on that move to get on through the format.
  auto count = [&](char lowerLetter) {
    std::size_t k = i;
    while (k < n && (fmt[k] | 0x20) == lowerLetter) ++k;
    const std::size_t c = k - i;
    i = k;
    return static_cast<int>(c);
  };
  while (i < n) {
    const char c = fmt[i];
    // Folds ASCII letters alone, so the bytes of a UTF-8 character reach the default branch
    // unchanged.
    const char lc = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    if (c == '"' || c == '\'') {
      const std::size_t close = fmt.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      const std::size_t end = close == std::string_view::npos ? n : close;
      out.append(fmt.substr(i + 1, end - i - 1));
      i = end == n ? n : end + 1;
      continue;
    }
    if (lc == 'a' && StartsText("am/pm", fmt.substr(i))) {
      const std::string t = hour < 12 ? "am" : "pm";
      // The case of the first letter in the format decides the case of the output.
      out += (c == 'A') ? UpperCase(t) : t;
      i += 5;
      continue;
    }
    if (lc == 'a' && StartsText("a/p", fmt.substr(i))) {
      const char t = hour < 12 ? 'a' : 'p';
      out += (c == 'A') ? static_cast<char>(t - 32) : t;
      i += 3;
      continue;
    }
    if (lc == 'a' && StartsText("ampm", fmt.substr(i))) {
      out += hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    switch (lc) {
      case 'y': {
        const int k = count('y');
        // "yy" of 2005 gives "05"; three or more letters give the full "2005".
        out += k <= 2 ? Number(year % 100, 2) : Number(year, 4);
        afterHour = false;
        break;
      }
      case 'm': {
        const int k = count('m');
        // Separators, quoted text and other literals leave afterHour set, so "hh:mm" prints
        // minutes, while in "dd/mm" the same letters print the month. Three or more letters name
        // the month even after an hour.
        if (afterHour && k <= 2) out += Number(minute, k == 1 ? 1 : 2);
        else if (k == 1) out += Number(month, 1);
        else if (k == 2) out += Number(month, 2);
        else if (k == 3) out += kShortMonthNames[month - 1];
        else out += kLongMonthNames[month - 1];
        afterHour = false;
        break;
      }
      case 'd': {
        const int k = count('d');
        if (k == 1) out += Number(day, 1);
        else if (k == 2) out += Number(day, 2);
        else if (k == 3) out += kShortDayNames[dow];
        else if (k == 4) out += kLongDayNames[dow];
        else if (k == 5) FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
        else FormatInto(out, "dddd, d' de 'mmmm' de 'yyyy", dt, fs, depth + 1);
        afterHour = false;
        break;
      }
      case 'h': {
        const int k = count('h');
        int h = hour;
        if (twelve) {
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += Number(h, k == 1 ? 1 : 2);
        afterHour = true;
        break;
      }
      case 'n': {
        const int k = count('n');
        out += Number(minute, k == 1 ? 1 : 2);
        afterHour = false;
        break;
      }
      case 's': {
        const int k = count('s');
        out += Number(second, k == 1 ? 1 : 2);
        afterHour = false;
        break;
      }
      case 'z': {
        const int k = count('z');
        // The value is a count of milliseconds, so 7 ms prints as "7" with "z" and as "007" with
        // "zzz".
        out += Number(msec, k <= 2 ? 1 : 3);
        afterHour = false;
        break;
      }
      case 't': {
        const int k = count('t');
        FormatInto(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
        afterHour = false;
        break;
      }
      case 'c': {
        ++i;
        FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
        // At midnight "c" prints the date alone.
        if (!IsTimeZero(dt)) {
          out += ' ';
          FormatInto(out, fs.LongTimeFormat, dt, fs, depth + 1);
        }
        afterHour = false;
        break;
      }
      case '/':
        out += fs.DateSeparator;
        ++i;
        break;
      case ':':
        out += fs.TimeSeparator;
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
}

// Reads up to `maxDigits` decimal digits; false when there is none.
bool ScanNumber(std::string_view s, std::size_t& i, int& value, int& digits, int maxDigits = 4) {
  // Stops at maxDigits without failing. With the limit of 4, "20185" yields 2018 and leaves the
  // "5" at i, where the caller's next check meets it. The digit count is returned because ScanDate
  // must tell "18" from "0018".
  value = 0;
  digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < maxDigits) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Date in the order of ShortDateFormat, its parts separated by DateSeparator; a missing year is this year's.
bool ScanDate(std::string_view s, std::size_t& i, TDateTime& date) {
  const TFormatSettings& fs = FormatSettings();
  // Order of day, month and year as they appear in the short date format.
  std::string order;
  // Takes the first appearance of each letter: "dd/mm/yyyy" gives "dmy" and "yyyy-mm-dd" gives
  // "ymd".
  for (char c : LowerCase(fs.ShortDateFormat))
    if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order += c;
  // A format lacking one of the three parts cannot order a full date. This also guarantees the 'y'
  // that the two-part branch searches for.
  if (order.size() != 3) order = "dmy";

  int parts[3] = {0, 0, 0};
  int widths[3] = {0, 0, 0};
  int found = 0;
  SkipBlanks(s, i);
  for (; found < 3; ++found) {
    if (found > 0) {
      // No separator ends the date without an error yet. "12:30" stops here with one part and is
      // refused below, which lets TryStrToDateTime try it as a time.
      if (i >= s.size() || s[i] != fs.DateSeparator) break;
      ++i;
    }
    // A separator must be followed by a number, so "25/09/" fails instead of passing as day and
    // month.
    if (!ScanNumber(s, i, parts[found], widths[found])) return false;
  }
  int y = 0, m = 0, d = 0;
  if (found == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[static_cast<std::size_t>(k)] == 'd') d = parts[k];
      else if (order[static_cast<std::size_t>(k)] == 'm') m = parts[k];
      else {
        y = parts[k];
        // The width decides, not the value, so "0018" stays year 18. With 2020 as the current
        // year, "70" becomes 2070, exactly 50 years ahead and kept, while "71" becomes 2071 and
        // drops to 1971.
        if (widths[k] <= 2) {  // two-digit years within 50 years of today, as the class library does
          int cy, cm, cd;
          DecodeDate(Date(), cy, cm, cd);
          y += (cy / 100) * 100;
          if (y > cy + 50) y -= 100;
          else if (y < cy - 50) y += 100;
        }
      }
    }
  } else if (found == 2) {
    int cm, cd;
    DecodeDate(Date(), y, cm, cd);
    // The order without its year: "dmy" leaves "dm" and "ymd" leaves "md", which tells which of
    // the two numbers is the day.
    const std::string dm = order.substr(0, order.find('y')) + order.substr(order.find('y') + 1);
    d = dm[0] == 'd' ? parts[0] : parts[1];
    m = dm[0] == 'd' ? parts[1] : parts[0];
  } else {
    return false;
  }
  // Impossible dates such as 31/02 are refused here; the parts have not been range-checked before.
  return TryEncodeDate(y, m, d, date);
}

// hh:nn[:ss[.zzz]], an optional am/pm after it.
bool ScanTime(std::string_view s, std::size_t& i, TDateTime& time) {
  const TFormatSettings& fs = FormatSettings();
  SkipBlanks(s, i);
  int h = 0, mi = 0, se = 0, ms = 0, digits = 0;
  if (!ScanNumber(s, i, h, digits, 2)) return false;
  // The minutes are required, so a lone number is not a time.
  if (i >= s.size() || s[i] != fs.TimeSeparator) return false;
  ++i;
  if (!ScanNumber(s, i, mi, digits, 2)) return false;
  if (i < s.size() && s[i] == fs.TimeSeparator) {
    ++i;
    if (!ScanNumber(s, i, se, digits, 2)) return false;
    if (i < s.size() && (s[i] == fs.DecimalSeparator || s[i] == '.')) {
      ++i;
      if (!ScanNumber(s, i, ms, digits, 3)) return false;
    }
  }
  SkipBlanks(s, i);
  if (StartsText("am", s.substr(i)) || StartsText("pm", s.substr(i))) {
    if (h < 1 || h > 12) return false;
    const bool pm = (s[i] | 0x20) == 'p';
    // The remainder turns 12 into 0 before the afternoon shift: 12 am is 0, 12 pm is 12 and 3 pm
    // is 15.
    h = h % 12 + (pm ? 12 : 0);
    i += 2;
  }
  // Checked here so that bad input returns false, where EncodeTime would throw. The milliseconds
  // need no check, since three digits cannot exceed 999.
  if (h > 23 || mi > 59 || se > 59) return false;
  time = EncodeTime(h, mi, se, ms);
  return true;
}

}  // namespace

// Built on first use and returned by reference: what a caller writes here applies to later
// formatting and parsing in the whole process.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0. A leap second can arrive as 60, which EncodeTime
  // would refuse, so it is held at 59.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1000000));
}

// Today in local time, with the time of day cut off.
TDateTime Date() { return std::trunc(Now()); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Returns 0 for a month outside 1..12, so the table is never read out of bounds.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Accepts years 1 to 9999 and leaves result untouched on failure. 2000-01-01 is 10957 days after
// 1970-01-01 and becomes 36526.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r = 0;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

// Parses with one position that moves forward and never back, which is enough because a failed
// required part rejects the whole text. The locale settings play no part. The outputs are written
// after the last check, so a false return leaves both unchanged.
bool TryXmlToDateTime(std::string_view s, TDateTime& result, bool& hasTime, const TXmlDateOptions& options) {
  if (options.Blanks) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  }
  std::size_t pos = 0;
  // Needs exactly count digits; "2018-9-25" fails because the month has one.
  const auto digits = [&](std::size_t count, int& value) {
    if (s.size() - pos < count) return false;
    value = 0;
    for (const std::size_t end = pos + count; pos < end; ++pos) {
      if (s[pos] < '0' || s[pos] > '9') return false;
      value = value * 10 + (s[pos] - '0');
    }
    return true;
  };
  // Consumes the character just when it matches, so it serves for both required and optional
  // parts.
  const auto expect = [&](char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
  };
  int year, month, day, hour = 0, minute = 0, second = 0, msec = 0;
  if (!digits(4, year) || !expect('-') || !digits(2, month) || !expect('-') || !digits(2, day)) return false;
  const bool time = expect('T');
  if (time) {
    if (!digits(2, hour) || !expect(':') || !digits(2, minute) || !expect(':') || !digits(2, second)) return false;
    if (expect('.')) {  // milliseconds: the first three digits of the fraction
      const std::size_t start = pos;
      // The scale goes 100, 10, 1 and then 0, so later digits are read but add nothing: ".25"
      // gives 200 + 50 = 250 ms, and ".1239" gives 123.
      for (int scale = 100; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, scale /= 10)
        msec += (s[pos] - '0') * scale;
      if (pos == start) return false;
    }
  }
  // The zone is read and not applied.
  if ((time || options.ZoneOnDate) && !expect('Z') && (expect('+') || expect('-'))) {
    int zoneHour, zoneMinute;
    if (!digits(2, zoneHour) || !expect(':') || !digits(2, zoneMinute)) return false;
  }
  TDateTime date;
  // Text left over fails, and the ranges are tested before EncodeTime, which would throw instead
  // of returning false.
  if (pos != s.size() || !TryEncodeDate(year, month, day, date) || hour > 23 || minute > 59 || second > 59)
    return false;
  result = date + EncodeTime(hour, minute, second, msec);
  hasTime = time;
  return true;
}

// The milliseconds add up to a whole number that a double holds exactly, so the final division is
// the one step that rounds: 18:00 is 64800000 / 86400000 = 0.75. ToTimeStamp's rounding recovers
// the whole milliseconds.
TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

// Takes the day after the rounding carry, so it matches the time DecodeTime gives for the same
// value.
void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  CivilFromDays(ToTimeStamp(dt).days - kUnixDateDelta, year, month, day);
}

// Peels off the units from the smallest up. What remains is the hour, at most 23 because
// ToTimeStamp keeps the milliseconds below a full day.
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  long long ms = ToTimeStamp(dt).msOfDay;
  msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  second = static_cast<int>(ms % 60);
  ms /= 60;
  minute = static_cast<int>(ms % 60);
  hour = static_cast<int>(ms / 60);
}

int DayOfWeek(TDateTime dt) {
  const long long days1970 = ToTimeStamp(dt).days - kUnixDateDelta;  // 1970-01-01 was a Thursday
  // Day 0 gives 4, returned as 5 for Thursday. The remainder is negative for earlier days, so five
  // days before, -1 is lifted to 6 and returned as 7, Saturday.
  long long w = (days1970 + 4) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

std::string FormatDateTime(std::string_view fmt, TDateTime dt) {
  std::string out;
  // An empty format means "c": the short date, and the time unless it is midnight.
  FormatInto(out, fmt.empty() ? std::string_view("c") : fmt, dt, FormatSettings(), 0);
  return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(FormatSettings().ShortDateFormat, dt); }

std::string DateTimeToStr(TDateTime dt) {
  const TFormatSettings& fs = FormatSettings();
  // Unlike "c", this prints the time at midnight too.
  return FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, dt);
}

TDateTime StrToDate(std::string_view s) {
  TDateTime d = 0;
  std::size_t i = 0;
  // Blanks may follow the date, but any other trailing text, a time included, makes it invalid.
  if (!ScanDate(s, i, d) || (SkipBlanks(s, i), i != s.size()))
    throw EConvertError("'" + std::string(s) + "' is not a valid date");
  return d;
}

// Takes a date, a date with a time, or a time alone, and sets result on success.
bool TryStrToDateTime(std::string_view s, TDateTime& result) {
  std::size_t i = 0;
  TDateTime d = 0, t = 0;
  // A failed date scan may have moved i, so the other branch starts again from 0. "16:21" takes
  // that route.
  if (ScanDate(s, i, d)) {
    SkipBlanks(s, i);
    if (i < s.size() && !ScanTime(s, i, t)) return false;
  } else {
    // A time alone is a time on day zero.
    i = 0;
    d = 0;
    if (!ScanTime(s, i, t)) return false;
  }
  SkipBlanks(s, i);
  if (i != s.size()) return false;
  result = d + t;
  return true;
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime r = 0;
  if (!TryStrToDateTime(s, r)) throw EConvertError("'" + std::string(s) + "' is not a valid date and time");
  return r;
}

// Works in whole days and milliseconds, so no error from the fraction reaches the result; the
// milliseconds are dropped. 25569.5 gives 43200.
std::int64_t DateTimeToUnix(TDateTime dt) {
  const TimeStamp ts = ToTimeStamp(dt);
  return (ts.days - kUnixDateDelta) * 86400 + ts.msOfDay / 1000;
}

TDateTime UnixToDateTime(std::int64_t t) {
  std::int64_t days = t / 86400;
  std::int64_t secs = t % 86400;
  // Division truncates toward zero, so earlier times need the day moved back: -1 splits into day 0
  // and -1 second, then becomes day -1 and 86399 seconds, 23:59:59 on 1969-12-31.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  return static_cast<double>(days + kUnixDateDelta) + static_cast<double>(secs) / 86400.0;
}

// Finds the offset in force at that local time, not today's: mktime turns the wall time into an
// instant, and localtime_r reports the zone offset for it.
int LocalUtcOffsetMinutes(TDateTime local) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(local, y, mo, d);
  DecodeTime(local, h, mi, s, ms);
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // Minus one lets mktime work out whether daylight saving applies.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  tm back{};
  localtime_r(&when, &back);
  // tm_gmtoff is in seconds, positive east of UTC: -10800 gives -180.
  return static_cast<int>(back.tm_gmtoff / 60);
}

}  // namespace krv::rtl
