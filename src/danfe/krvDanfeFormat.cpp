/*
 * Converts numbers between point-decimal text, binary values and the Brazilian printed form with a
 * decimal comma and grouped thousands. The functions share no state. Money travels as an integer
 * count of ten-thousandths: MoedaBR produces it by way of NumeroPonto, and FormatarMoedaBR rounds
 * it to centavos.
 */
#include "danfe/krvDanfeFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "rtl/Format.h"
#include "rtl/Strings.h"

namespace krv {

std::string FormatarValor(std::string_view aValor) {
  if (aValor.empty()) return "0,00";
  std::string texto(aValor);
  for (char& c : texto)
    if (c == '.') c = ',';
  const std::size_t virgula = texto.find(',');
  // Text without decimals is returned ungrouped: "1234" stays "1234", while "1234.5" becomes
  // "1.234,5".
  if (virgula == std::string::npos) return texto;
  // The sign stays in front of the groups.
  const std::size_t sinal = texto.front() == '-' ? 1 : 0;
  return texto.substr(0, sinal) + rtl::GroupThousands(std::string_view(texto).substr(sinal, virgula - sinal), '.') +
         texto.substr(virgula);
}

std::optional<double> NumeroPonto(std::string_view aTexto) {
  const std::string texto = rtl::Trim(aTexto);
  if (texto.empty()) return std::nullopt;
  const char* inicio = texto.data();
  // from_chars does not accept a leading plus sign.
  if (*inicio == '+') ++inicio;
  double valor = 0;
  const auto [fim, erro] = std::from_chars(inicio, texto.data() + texto.size(), valor);
  // The whole text must be consumed, so "12x" yields nullopt rather than 12.
  if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  return valor;
}

std::optional<std::int64_t> MoedaBR(std::string_view aTexto) {
  std::string texto = rtl::Trim(aTexto);
  for (char& c : texto)
    if (c == ',') c = '.';
    else if (c == '.') return std::nullopt;
  const std::optional<double> valor = NumeroPonto(texto);
  // The limit keeps the scaled value, at most 9e18, within int64.
  if (!valor || std::fabs(*valor) > 9e14) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*valor * 10000.0));
}

std::string FormatarMoedaBR(std::int64_t aValor) {
  const bool negativo = aValor < 0;
  std::int64_t centavos = (negativo ? -aValor : aValor) / 100;
  // Halves round away from zero: 12345678 gives 123456 centavos, remainder 78, so "1.234,57".
  if ((negativo ? -aValor : aValor) % 100 >= 50) ++centavos;
  const std::string agrupada = rtl::GroupThousands(std::to_string(centavos / 100), '.');
  const int resto = static_cast<int>(centavos % 100);
  // A negative amount that rounds to zero loses its sign: -40 prints "0,00".
  std::string saida = (negativo && centavos ? "-" : "") + agrupada + ',';
  saida += static_cast<char>('0' + resto / 10);
  saida += static_cast<char>('0' + resto % 10);
  return saida;
}

std::string FormatarPeso(double aValor) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", aValor);
  std::string texto = buffer;
  // The zero before the point is dropped: 0.5 gives ",500" and -0.5 gives "-,500".
  if (texto.rfind("0.", 0) == 0) texto.erase(0, 1);
  else if (texto.rfind("-0.", 0) == 0) texto.erase(1, 1);
  for (char& c : texto)
    if (c == '.') c = ',';
  return texto;
}

std::string NumeroCurto(double aValor, char aSeparador) {
  char buffer[64];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3.
  std::snprintf(buffer, sizeof buffer, "%.15g", aValor);
  std::string texto = buffer;
  for (char& c : texto)
    if (c == '.') c = aSeparador;
  return texto;
}

std::string CentavosDecimal(std::string_view aTexto) {
  const std::string texto = rtl::Trim(aTexto);
  const std::size_t ponto = texto.find('.');
  std::string inteira = texto.substr(0, ponto);
  std::string decimais = ponto == std::string::npos ? std::string() : texto.substr(ponto + 1);
  if (!rtl::IsDigits(inteira) || (!decimais.empty() && !rtl::IsDigits(decimais))) return {};
  // Pads or truncates to two decimals, without rounding: "12.5" gives "1250", "0.059" gives "5".
  decimais.resize(2, '0');
  std::string centavos = inteira + decimais.substr(0, 2);
  const std::size_t primeiro = centavos.find_first_not_of('0');
  return primeiro == std::string::npos ? "0" : centavos.substr(primeiro);
}

}  // namespace krv
