// The class library's Format: "%s", "%d", "%x", "%f", "%%", widths, precision and indexed forms ("%0:s").
// A missing argument or one of the wrong type raises EConvertError; extra arguments are ignored.
// Caller text is never used as a format string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace krv::rtl {

struct TFormatSettings;  // DateTime.h

class FormatArg {
public:
  FormatArg(int v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(long v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(long long v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(unsigned v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(unsigned long v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(unsigned long long v) : FValue(static_cast<std::int64_t>(v)) {}
  FormatArg(double v) : FValue(v) {}
  FormatArg(const char* v) : FValue(std::string(v ? v : "")) {}
  FormatArg(std::string v) : FValue(std::move(v)) {}
  FormatArg(std::string_view v) : FValue(std::string(v)) {}
  const std::variant<std::int64_t, double, std::string>& Value() const { return FValue; }

private:
  std::variant<std::int64_t, double, std::string> FValue;
};

// Numbers use the process format settings (decimal ',' and thousands '.' by default); the second form
// takes explicit settings, e.g. a '.' decimal separator for machine-readable text.
// Integers take their minimum digit count as precision ("%2.2d" -> "05"); width pads with blanks.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(const TFormatSettings& settings, std::string_view fmt, std::initializer_list<FormatArg> args);

// Digits grouped in threes from the right: ("1234567", '.') -> "1.234.567".
std::string GroupThousands(std::string_view digits, char separator);
// A decimal written with the settings' separators, grouped or not ("1234,5", "1.234,5", "-50"), written again
// in their form with its integer part grouped and at least minDecimals decimals. Every digit is kept, never
// rounded through a double: an amount of 21 digits prints as it was written. Nothing when the text is not
// such a number.
std::optional<std::string> FormatDecimalText(std::string_view number, std::size_t minDecimals,
                                             const TFormatSettings& settings);

}  // namespace krv::rtl
