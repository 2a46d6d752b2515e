// Number texts of the DANFE print data: the money text of XML decimals, and the parses and patterns the
// totals and the generated texts use. None of them touches process-wide format settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv {

// The money text of an XML decimal: "0,00" when empty; otherwise the point becomes a comma and the
// integer part is grouped by "." in threes (after a leading "-"); the decimals stay as written; a value
// without a point is returned unchanged.
std::string FormatarValor(std::string_view aValor);

// An XML decimal (point separator, blanks around allowed); nothing when the text is not a number.
std::optional<double> NumeroPonto(std::string_view aTexto);
// A Brazilian decimal ("1234,56", no thousands separator) in units of 1/10000; nothing when the text is
// not a number.
std::optional<std::int64_t> MoedaBR(std::string_view aTexto);
// Units of 1/10000 as "#,##0.00" in the Brazilian form: "1.234,56".
std::string FormatarMoedaBR(std::int64_t aValor);
// A number as "#.##0" with a comma: no grouping, no leading zero below 1, three decimals (",500").
std::string FormatarPeso(double aValor);
// The shortest text of a number (up to 15 significant digits) with aSeparador as decimal separator.
std::string NumeroCurto(double aValor, char aSeparador);
// The value of an XML decimal in cents, as an integer text ("100" and "100.00" both give "10000");
// empty when the text is not a non-negative decimal.
std::string CentavosDecimal(std::string_view aTexto);

}  // namespace krv
