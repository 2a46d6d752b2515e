/*
 * Builds text from a percent-style format and typed arguments, and regroups decimal numbers that
 * are already text. Format walks its string once, copies the literal parts, and passes numbers to
 * IntegerText or FormatFloat. A finite double becomes a Decimal, is rounded on its decimal digits
 * and then laid out, so its sign and exponent are judged after rounding. A format that does not
 * fit its arguments throws EConvertError, while FormatDecimalText answers unreadable text with an
 * empty optional. Separators and currency come from the settings passed in.
 */
#include "rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Strings.h"

namespace krv::rtl {

namespace {

// Double gives 15 reliable decimal digits; converting to those first and rounding them half away from
// zero gives the results people expect of amounts (1.005 -> "1.01", 0.125 -> "0.13").
constexpr int kSignificantDigits = 15;

// value = 0.d1d2d3... x 10^exp; digits carry no leading or trailing zeros; no digits means zero.
struct Decimal {
  // Kept apart from the digits. The layouts ignore it when no digits remain after rounding.
  bool negative = false;
  std::string digits;
  // Also the number of integer digits when positive: 1234.5 is "12345" with exp 4, and 0.05 is "5"
  // with exp -1.
  int exp = 0;
};

void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Gives zero a single form, whatever exponent it had before rounding.
  if (d.digits.empty()) d.exp = 0;
}

// Needs a finite value; FormatFloat turns away NaN and infinity first, as their text has no
// exponent to find. 1.005 is printed as 1.00500000000000e+00 and becomes "1005" with exp 1.
Decimal ToDecimal(double v) {
  Decimal d;
  d.negative = std::signbit(v);
  if (v == 0) return d;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                                 kSignificantDigits - 1);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  int exp10 = 0;
  std::string_view ex = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
  // Scientific notation puts one digit before the point and Decimal puts none, hence the one more.
  d.exp = exp10 + 1;
  StripTrailingZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundTo(Decimal& d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return;
  // The first dropped place lies above the first digit, so the value is under a tenth of the last
  // kept place and rounds to zero: 0.0006 at two decimals has exp -3 and keep -1.
  if (keep < 0) {
    d.digits.clear();
    d.exp = 0;
    return;
  }
  // Keep may be 0, when the first digit alone decides: 0.006 at two decimals keeps nothing, rounds
  // up, and becomes "1" with exp -1, which is 0.01.
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (d.digits[static_cast<std::size_t>(i)] == '9') {
        d.digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++d.digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    // The carry ran past the first digit. 9.99 at one decimal goes from "99" to "00", then "100"
    // with exp 2, and is stripped to "1", which is 10.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    }
  }
  StripTrailingZeros(d);
}

// Positions outside the stored digits read as zero, which supplies both the zeros after the point
// in 0.05 and the trailing ones in 1200.
char DigitAt(const Decimal& d, int index) {  // index 0 = first significant digit
  return (index >= 0 && index < static_cast<int>(d.digits.size())) ? d.digits[static_cast<std::size_t>(index)] : '0';
}

// Fixed notation without sign: integer part (grouped when asked), separator, `decimals` digits.
std::string FixedText(Decimal d, int decimals, const TFormatSettings& fs, bool grouped, bool& negative) {
  // The digits to keep are the integer ones plus the decimals. 1234.5 at two decimals keeps 4 + 2
  // = 6, more than it has, so nothing is rounded.
  RoundTo(d, d.exp + decimals);
  // Decided after rounding, so -0.001 at two decimals prints without a minus.
  negative = d.negative && !d.digits.empty();
  std::string intPart;
  for (int i = 0; i < d.exp; ++i) intPart += DigitAt(d, i);
  if (intPart.empty()) intPart = "0";
  if (grouped) intPart = GroupThousands(intPart, fs.ThousandSeparator);
  std::string out = intPart;
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exp + i);
  }
  return out;
}

// The padding applies to the digits without the sign: 3 with three digits and a plus gives
// "E+003".
std::string ExponentText(int e, int minDigits, bool plusSign) {
  std::string digits = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return std::string("E") + (e < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

// A precision of -1 means none was given, and each type then falls back to its own default. The
// sign is added at the end, so a negative amount reads "-R$ 1.234,56".
std::string FormatFloat(char type, double v, int prec, const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  Decimal d = ToDecimal(v);
  bool negative = false;
  std::string body;
  switch (type) {
    case 'f':
      body = FixedText(d, prec < 0 ? 2 : prec, fs, false, negative);
      break;
    case 'n':
      body = FixedText(d, prec < 0 ? 2 : prec, fs, true, negative);
      break;
    case 'm':
      body = fs.CurrencyString + " " + FixedText(d, prec < 0 ? fs.CurrencyDecimals : prec, fs, true, negative);
      break;
    case 'e': {
      // Mantissa with `prec` significant digits, exponent with sign and at least three digits.
      const int p = (prec < 1 || prec > kSignificantDigits) ? kSignificantDigits : prec;
      // Rounding comes before the exponent is read, since a carry raises it: 9.996 at three digits
      // becomes "1,00E+001".
      RoundTo(d, p);
      negative = d.negative && !d.digits.empty();
      body += DigitAt(d, 0);
      if (p > 1) body += fs.DecimalSeparator;
      for (int i = 1; i < p; ++i) body += DigitAt(d, i);
      body += ExponentText(d.digits.empty() ? 0 : d.exp - 1, 3, true);
      break;
    }
    case 'g': {
      // Shortest form: fixed while the integer digits fit the precision and the value is >= 0.00001.
      const int p = (prec < 1 || prec > kSignificantDigits) ? kSignificantDigits : prec;
      RoundTo(d, p);
      negative = d.negative && !d.digits.empty();
      const int n = static_cast<int>(d.digits.size());
      if (d.digits.empty()) {
        body = "0";
      } else if (d.exp <= p && d.exp >= -4) {
        std::string intPart, frac;
        for (int i = 0; i < d.exp; ++i) intPart += DigitAt(d, i);
        for (int i = d.exp; i < n; ++i) frac += DigitAt(d, i);
        body = intPart.empty() ? "0" : intPart;
        if (!frac.empty()) body += fs.DecimalSeparator + frac;
      } else {
        body += DigitAt(d, 0);
        if (n > 1) body += fs.DecimalSeparator + d.digits.substr(1);
        body += ExponentText(d.exp - 1, 0, false);
      }
      break;
    }
  }
  return negative ? "-" + body : body;
}

std::string IntegerText(char type, std::int64_t v, int prec) {
  std::string digits;
  bool negative = false;
  if (type == 'd') {
    negative = v < 0;
    // Negating in unsigned arithmetic covers the lowest 64-bit value, whose magnitude does not fit
    // in a signed one.
    const auto mag = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    digits = std::to_string(mag);
  } else if (type == 'u') {
    // A negative value appears as its 64-bit two's complement: -1 gives 18446744073709551615 here
    // and sixteen F digits with 'x'.
    digits = std::to_string(static_cast<std::uint64_t>(v));
  } else {  // 'x': upper-case hexadecimal, as the class library writes it
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v), 16);
    digits.assign(buf, res.ptr);
    digits = UpperCase(digits);
  }
  // The precision of an integer is its minimum number of digits.
  while (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
  // The sign stands outside the padding: -42 with precision 5 gives "-00042".
  return negative ? "-" + digits : digits;
}

}  // namespace

// Counts from the right: "1234567" gets a separator where 6 and 3 digits remain, giving
// "1.234.567". A sign would be counted as a digit, so callers add it afterwards.
std::string GroupThousands(std::string_view digits, char separator) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Works on the text without going through a double, so long numbers keep every digit. With the
// default settings and a minimum of two decimals, "0012345,5" gives "12.345,50"; decimals beyond
// the minimum stay as they are, unrounded.
std::optional<std::string> FormatDecimalText(std::string_view number, std::size_t minDecimals,
                                             const TFormatSettings& fs) {
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);
  const std::size_t separator = number.find(fs.DecimalSeparator);
  std::string intPart;
  for (char c : number.substr(0, separator))
    if (c >= '0' && c <= '9') intPart += c;
    else if (c != fs.ThousandSeparator) return std::nullopt;
  std::string decimals(separator == std::string_view::npos ? std::string_view() : number.substr(separator + 1));
  // An integer digit is required, so ",5" is refused. The check must come before the erase below,
  // which subtracts one from the length.
  if (intPart.empty() || (!decimals.empty() && !IsDigits(decimals))) return std::nullopt;
  // Drops leading zeros but keeps the last digit, so "000" becomes "0".
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
  if (decimals.size() < minDecimals) decimals.append(minDecimals - decimals.size(), '0');
  std::string out = (negative ? "-" : "") + GroupThousands(intPart, fs.ThousandSeparator);
  if (!decimals.empty()) (out += fs.DecimalSeparator) += decimals;
  return out;
}

// The argument types must match the specifier: the integer types take a 64-bit integer, the
// floating ones a double and 's' a string, with no conversion between them.
std::string Format(const TFormatSettings& fs, std::string_view fmt, std::initializer_list<FormatArg> args) {
  const FormatArg* argv = args.begin();
  const std::size_t argc = args.size();
  auto invalid = [&]() { return EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument"); };
  auto missing = [&]() { return EConvertError("No argument for format '" + std::string(fmt) + "'"); };

  std::string out;
  std::size_t texts = 0;  // the usual size of the result: the texts are most of it
  for (const FormatArg& a : args)
    if (const auto* s = std::get_if<std::string>(&a.Value())) texts += s->size();
  out.reserve(fmt.size() + texts + 16);
  // An explicit index moves this too, so "%1:s %s" takes arguments 1 and 2.
  std::size_t next = 0;  // the argument the next plain specifier takes
  std::size_t i = 0;
  const std::size_t n = fmt.size();

  auto takeInt = [&](std::size_t index) -> std::int64_t {
    if (index >= argc) throw missing();
    const auto* p = std::get_if<std::int64_t>(&argv[index].Value());
    if (!p) throw invalid();
    return *p;
  };
  // A number, or '*' taking it from the next argument; -1 when absent.
  auto parseNumber = [&]() -> std::int64_t {
    if (i < n && fmt[i] == '*') {
      ++i;
      // The star uses up an argument, so "%*d" takes the width first and then the value.
      return takeInt(next++);
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
    std::int64_t v = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      v = v * 10 + (fmt[i] - '0');
      // Bounds a written number before another digit could overflow it.
      if (v > 1000000) throw invalid();
      ++i;
    }
    return v;
  };

  while (i < n) {
    const std::size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(fmt.substr(i));
      break;
    }
    out.append(fmt.substr(i, pct - i));
    i = pct + 1;
    // A lone percent sign at the end is an error; a literal one is written twice.
    if (i >= n) throw invalid();
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // "%" [index ":"] ["-"] [width] ["." precision] type
    std::int64_t width = parseNumber();
    // Whether the first number was an index or a width is known at the colon. In "%1:-10s" the 1
    // is an index, and the width is then read afresh as 10, aligned left.
    if (i < n && fmt[i] == ':') {
      if (width < 0) throw invalid();
      next = static_cast<std::size_t>(width);
      width = -1;
      ++i;
    }
    bool left = false;
    // Reached with no number yet or after an index. A width already read cannot be followed by a
    // minus.
    if (width < 0) {
      if (i < n && fmt[i] == '-') {
        left = true;
        ++i;
      }
      width = parseNumber();
    }
    std::int64_t prec = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      prec = parseNumber();
      // A point without digits means precision 0, so "%.f" prints no decimals.
      if (prec < 0) prec = 0;
    }
    if (i >= n) throw invalid();
    const char type = static_cast<char>(LowerCase(std::string_view(&fmt[i], 1))[0]);
    ++i;

    // Covers plain specifiers and explicit indexes alike, since both go through next.
    if (next >= argc) throw missing();
    const auto& value = argv[next++].Value();
    std::string text;
    switch (type) {
      case 's': {
        const auto* s = std::get_if<std::string>(&value);
        if (!s) throw invalid();
        // A whole text with no width to fill goes straight out: a long one is neither copied nor counted.
        if (prec < 0 && width <= 0) {
          out += *s;
          continue;
        }
        text = prec >= 0 ? Utf8LeftStr(*s, static_cast<std::size_t>(prec)) : *s;
        break;
      }
      case 'd':
      case 'u':
      case 'x': {
        const auto* v = std::get_if<std::int64_t>(&value);
        if (!v) throw invalid();
        text = IntegerText(type, *v, static_cast<int>(prec));
        break;
      }
      case 'f':
      case 'e':
      case 'g':
      case 'n':
      case 'm': {
        const auto* v = std::get_if<double>(&value);
        if (!v) throw invalid();
        text = FormatFloat(type, *v, static_cast<int>(prec), fs);
        break;
      }
      default:
        throw invalid();
    }
    const std::size_t len = width > 0 ? Utf8Length(text) : 0;
    // The width is a minimum: 42 with "%5d" gets three spaces in front, with "%-5d" three behind,
    // and longer text is left whole.
    if (width > 0 && static_cast<std::size_t>(width) > len) {
      const std::string pad(static_cast<std::size_t>(width) - len, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  // Uses the process settings as they stand at the time of the call.
  return Format(FormatSettings(), fmt, args);
}

}  // namespace krv::rtl
