// Dates and times as the class library keeps them: TDateTime counts days since 1899-12-30, the
// fraction the time of day; local time. FormatDateTime follows the class library's format codes
// (d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm "text" 'text', '/' and ':' separators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace krv::rtl {

using TDateTime = double;

struct TFormatSettings {
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string CurrencyString = "R$";  // Format's "%m": "R$ 1.234,56"
  int CurrencyDecimals = 2;
};
// The process format settings (Brazilian by default).
TFormatSettings& FormatSettings();

TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

std::string FormatDateTime(std::string_view fmt, TDateTime dt);
std::string DateToStr(TDateTime dt);      // ShortDateFormat
std::string DateTimeToStr(TDateTime dt);  // ShortDateFormat + " " + LongTimeFormat
TDateTime StrToDate(std::string_view s);  // ShortDateFormat order; EConvertError
TDateTime StrToDateTime(std::string_view s);
// What a reading of an XML date takes beyond a date or date-time written alone.
struct TXmlDateOptions {
  bool Blanks = false;      // blanks around the text, which a schema's whitespace rule drops
  bool ZoneOnDate = false;  // a zone after a date without a time ("2018-09-25-03:00")
};
// The wall time an XML date or date-time states ("2018-09-25", "2018-09-25T16:21:05.25-03:00": a fraction
// (its milliseconds) and a zone "Z" or "+hh:mm"/"-hh:mm" may follow the seconds; the zone is not applied);
// hasTime tells the two apart. False for any other text or an impossible date or time.
bool TryXmlToDateTime(std::string_view s, TDateTime& result, bool& hasTime, const TXmlDateOptions& options = {});
bool TryStrToDateTime(std::string_view s, TDateTime& result);

std::int64_t DateTimeToUnix(TDateTime dt);  // treats dt as UTC
TDateTime UnixToDateTime(std::int64_t t);
int LocalUtcOffsetMinutes(TDateTime local);  // e.g. -180 for Brasília

}  // namespace krv::rtl
