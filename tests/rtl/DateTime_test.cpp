/*
 * Checks dates kept as a number of days, where 0 is 30 December 1899 and the fraction is the time
 * of day, so noon is 0.5. Encoding and decoding come first, and the later tests use them to build
 * and judge the values for formatting, for parsing XML and local text, and for Unix time. Two
 * pieces of state belong to the whole process, the format settings and the TZ variable; a test
 * that changes one must put it back, or later results depend on the order of the tests.
 */
#include "rtl/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "rtl/Exception.h"

namespace krv::rtl {
namespace {

TEST(DateTime, SerialNumbersAndCalendar) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  int y, m, d, h, n, s, z;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2024, 2, 29}));
  // The fraction of 23:59:58.999 has no exact binary form, so decoding has to round to the nearest
  // millisecond; cutting off could give 998.
  DecodeTime(EncodeTime(23, 59, 58, 999), h, n, s, z);
  EXPECT_EQ((std::vector<int>{h, n, s, z}), (std::vector<int>{23, 59, 58, 999}));
  // Half a millisecond before midnight rounds into the next day, date and time together.
  const TDateTime almost = EncodeDate(2023, 12, 31) + (86400000.0 - 0.4) / 86400000.0;
  // A day has 86400000 ms, and 0.4 ms before its end the nearest one is midnight. If only the time
  // were rounded, the result would be 31 December at 00:00, a whole day too early.
  DecodeDate(almost, y, m, d);
  DecodeTime(almost, h, n, s, z);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{2024, 1, 1, 0, 0, 0, 0}));

  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5);  // Thursday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);   // Sunday
  EXPECT_TRUE(IsLeapYear(2000));
  // 1900 is divisible by 100 but not by 400, unlike 2000.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // -1 marks the variable, to show that a failed attempt leaves the caller's value alone.
  TDateTime r = -1;
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, r));
  EXPECT_EQ(r, -1);
}

TEST(DateTime, FormatDateTimeCodes) {
  // Day, month, minute and second have one digit each and the milliseconds two, so the padded and
  // unpadded codes give different texts.
  const TDateTime dt = EncodeDate(2024, 2, 9) + EncodeTime(13, 5, 7, 42);
  struct Case {
    const char* fmt;
    const char* expected;
  };
  // Codes work in either case, and quoted text is copied as it stands. "zzz" pads 42 to "042"
  // while "z" does not, and am/pm turns hour 13 into 1.
  const Case cases[] = {
      {"dd/mm/yyyy hh:nn:ss:zzz", "09/02/2024 13:05:07:042"},
      {"yyyy-mm-dd\"T\"hh:nn:ss", "2024-02-09T13:05:07"},
      {"yyyy-mm-dd'T'hh:nn:ss", "2024-02-09T13:05:07"},
      {"d/m/yy h:n:s.z", "9/2/24 13:5:7.42"},
      {"hh:mm", "13:05"},  // m after an hour is the minute
      {"YYYYMMDD", "20240209"},
      {"ddd dddd", "sex sexta-feira"},
      {"mmm mmmm", "fev fevereiro"},
      {"h:nn am/pm", "1:05 pm"},
      {"ddddd", "09/02/2024"},
      {"c", "09/02/2024 13:05:07"},
      {"tt", "13:05:07"},
      {"\"yyyy\" yyyy", "yyyy 2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, dt), c.expected) << c.fmt;
  // The code "c" leaves out the time when it is midnight.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 2, 9)), "09/02/2024");
  EXPECT_EQ(DateToStr(dt), "09/02/2024");
  EXPECT_EQ(DateTimeToStr(dt), "09/02/2024 13:05:07");

  // The settings are global, so a copy is kept and put back below. The '/' in a format stands for
  // the date separator and is not a literal.
  TFormatSettings saved = FormatSettings();
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", dt), "09-02-2024");
  FormatSettings() = saved;
}

TEST(DateTime, XmlDatesGiveTheWallTimeTheyState) {
  // A zone must be well formed but does not shift the time: "-03:00" and "Z" both give 16:21:05.
  // The fraction does not round the seconds up either, so 05.75 is shown as 05.
  const struct {
    const char* text;
    bool ok, hasTime;
    const char* shown;  // dd/mm/yyyy hh:nn:ss
  } cases[] = {
      {"2018-09-25T16:21:05-03:00", true, true, "25/09/2018 16:21:05"},
      {"2018-09-25T16:21:05Z", true, true, "25/09/2018 16:21:05"},
      {"2018-09-25T23:59:59", true, true, "25/09/2018 23:59:59"},
      {"2024-02-29", true, false, "29/02/2024 00:00:00"},
      {"2023-02-29", false, false, ""},
      {"2018-13-01", false, false, ""},
      {"2018-09-25T24:00:00", false, false, ""},
      {"2018-09-25T16:61:00", false, false, ""},
      {"2018-09-25 16:21:05", false, false, ""},
      {"2018-09-25T16:21", false, false, ""},
      {"25/09/2018", false, false, ""},
      {"", false, false, ""},
      {"2018-09-25T16:21:05.75-03:00", true, true, "25/09/2018 16:21:05"},
      {"2018-09-25T16:21:05-03:00 (BRT)", false, false, ""},  // no tail after the zone
      {"2018-09-25T16:21:05.", false, false, ""},
      {"2018-09-25T16:21:05-0300", false, false, ""},
      {" 2018-09-25", false, false, ""},
      {"2018-09-25-03:00", false, false, ""},
  };
  for (const auto& c : cases) {
    TDateTime data = 0;
    bool hora = false;
    EXPECT_EQ(TryXmlToDateTime(c.text, data, hora), c.ok) << c.text;
    // For refused texts the outputs are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(hora, c.hasTime) << c.text;
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", data), c.shown) << c.text;
  }

  // What the options add, and only that.
  const struct {
    const char* text;
    TXmlDateOptions options;
    bool ok;
  } optionCases[] = {
      {" 2018-09-25T16:21:05Z\r\n", {.Blanks = true}, true},
      {" 2018-09-25T16:21:05Z\r\n", {.ZoneOnDate = true}, false},
      {"2018-09-25-03:00", {.ZoneOnDate = true}, true},
      {"2018-09-25Z", {.ZoneOnDate = true}, true},
      {"2018-09-25-03:00", {.Blanks = true}, false},
      {"2018-09-25 x", {.Blanks = true, .ZoneOnDate = true}, false},
      {"   ", {.Blanks = true, .ZoneOnDate = true}, false},
  };
  // Each option is also tried on a text that needs the other one, to show that neither brings in
  // the other. Blanks alone are no date, even with both set.
  for (const auto& c : optionCases) {
    TDateTime data = 0;
    bool hora = true;
    EXPECT_EQ(TryXmlToDateTime(c.text, data, hora, c.options), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatDateTime("dd/mm/yyyy", data), "25/09/2018") << c.text;
    }
  }
  TDateTime comFracao = 0;
  bool hora = false;
  ASSERT_TRUE(TryXmlToDateTime("2018-09-25T16:21:05.25", comFracao, hora));
  // The digits after the point are a decimal fraction: ".25" is 250 ms, not 25.
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", comFracao), "16:21:05.250");
}

TEST(DateTime, StrToDateTime) {
  EXPECT_EQ(StrToDate("31/12/2023"), EncodeDate(2023, 12, 31));
  EXPECT_EQ(StrToDate(" 1/2/2024 "), EncodeDate(2024, 2, 1));
  // Date and time are added as floating point numbers, so these comparisons allow a tiny rounding
  // difference.
  EXPECT_DOUBLE_EQ(StrToDateTime("29/02/2024 13:05:09"), EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("29/02/2024 13:05"), EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("29/02/2024 01:05:09.250"),
                   EncodeDate(2024, 2, 29) + EncodeTime(1, 5, 9, 250));
  EXPECT_DOUBLE_EQ(StrToDateTime("29/02/2024"), EncodeDate(2024, 2, 29));
  // A time alone gives just the fraction, which means day 0.
  EXPECT_DOUBLE_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("01/01/2024 1:30 pm"), EncodeDate(2024, 1, 1) + EncodeTime(13, 30, 0, 0));

  int y, m, d;
  DecodeDate(StrToDate("15/06/24"), y, m, d);  // two-digit years are taken near today
  EXPECT_EQ(y, 2024);

  // A good date does not save a bad time: the whole text is refused. The year-first form that the
  // XML function accepts is refused here.
  for (const char* bad : {"31/02/2024", "2024-02-29", "abc", "", "29/02/2024 25:00", "29/02/2024 x",
                          "29/02/2024 10:61"}) {
    TDateTime r = 0;
    EXPECT_FALSE(TryStrToDateTime(bad, r)) << bad;
    // The throwing form must refuse exactly what the Try form refuses.
    EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
  }
  try {
    StrToDate("32/01/2024");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'32/01/2024' is not a valid date");
  }
}

TEST(DateTime, UnixTimeAndLocalOffset) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", UnixToDateTime(1700000000)), "2023-11-14T22:13:20");
  // Times before 1970 are negative. -86399 is one second after midnight on 31 December 1969, where
  // careless rounding would be a second off.
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-86399)), -86399);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);

  const char* oldTz = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards oldTz
  // only tells whether the variable was set.
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "<-03>3", 1);
  ::tzset();
  // POSIX zone texts count hours west of Greenwich as positive, so "<-03>3" is UTC-3 and the
  // offset is -180 minutes. tzset has to follow setenv for the change to take effect.
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0)), -180);
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDate(2024, 1, 15)), 0);
  // Now() is local time: with UTC it matches the Unix clock.
  EXPECT_LE(std::llabs(DateTimeToUnix(Now()) - static_cast<long long>(std::time(nullptr))), 2);
  // A variable that was not set is removed and not set to an empty text, which would not mean the
  // same.
  if (oldTz) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace krv::rtl
