/*
 * Turns raw field values into the text the documents show. The formatters with a fixed shape check
 * length and digits first and return what does not fit unchanged, so unusual data still appears on
 * the page. They keep no state between calls beyond one constant set of number and date settings.
 */
#include "interop/tarnwick/report/krvReportFormato.h"

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"

namespace krv::report {

namespace {

// The report's numbers and dates are Brazilian whatever the host set for the process.
const rtl::TFormatSettings& Brasil() {
  static const rtl::TFormatSettings brasil;
  return brasil;
}

// The digits placed into a mask where each '#' takes the next one.
std::string Mascara(std::string_view aDigitos, std::string_view aMascara) {
  std::string saida;
  std::size_t i = 0;
  // The index is not checked here: the caller must pass at least as many digits as the mask has
  // '#', which is why the callers test the length first.
  for (char c : aMascara) saida += c == '#' ? aDigitos[i++] : c;
  return saida;
}

}  // namespace

std::string EmGruposDeQuatro(std::string_view aDigitos) {
  std::string saida;
  // The last group may be shorter: "1234567" gives "1234 567".
  for (std::size_t i = 0; i < aDigitos.size(); i += 4) {
    if (i) saida += ' ';
    saida += aDigitos.substr(i, 4);
  }
  return saida;
}

std::string CnpjCpf(std::string_view aDocumento) {
  if (!rtl::IsDigits(aDocumento)) return std::string(aDocumento);
  if (aDocumento.size() == 14) return Mascara(aDocumento, "##.###.###/####-##");
  if (aDocumento.size() == 11) return Mascara(aDocumento, "###.###.###-##");
  return std::string(aDocumento);
}

std::string NumeroNota(std::string_view aNumero) {
  if (aNumero.size() != 9 || !rtl::IsDigits(aNumero)) return std::string(aNumero);
  return Mascara(aNumero, "###.###.###");
}

std::string NumeroBR(std::string_view aNumero, std::size_t aMinDecimais) {
  return rtl::FormatDecimalText(aNumero, aMinDecimais, Brasil()).value_or(std::string(aNumero));
}

std::string DataHora(std::string_view aTexto) {
  rtl::TDateTime data = 0;
  bool hora = false;
  if (!rtl::TryXmlToDateTime(aTexto, data, hora)) return std::string(aTexto);
  // Quoted, the separators are these and not the process's.
  return rtl::FormatDateTime(hora ? "dd'/'mm'/'yyyy hh':'nn':'ss" : "dd'/'mm'/'yyyy", data);
}

std::string Cep(std::string_view aCep) {
  if (aCep.size() != 8 || !rtl::IsDigits(aCep)) return std::string(aCep);
  return Mascara(aCep, "#####-###");
}

std::string Fone(std::string_view aFone) {
  if (!rtl::IsDigits(aFone) || aFone.size() < 8 || aFone.size() > 11) return std::string(aFone);
  // Ten or eleven digits begin with a two-digit area code. What remains is then 8 or 9 digits
  // long, so two masks cover all cases: "11900000000" gives "(11) 90000-0000", and "900000000"
  // gives "90000-0000".
  const std::size_t ddd = aFone.size() >= 10 ? 2 : 0, numero = aFone.size() - ddd;
  const std::string local = Mascara(aFone.substr(ddd), numero == 9 ? "#####-####" : "####-####");
  return ddd ? "(" + std::string(aFone.substr(0, 2)) + ") " + local : local;
}

std::string EntradaSaida(std::string_view anTpNF) {
  if (anTpNF == "2") return "1";
  return std::string(anTpNF);
}

}  // namespace krv::report
