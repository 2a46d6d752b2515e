#include "interop/tarnwick/report/krvReportFormato.h"

#include <algorithm>

namespace krv::report {

namespace {

bool SoDigitos(std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }

// The digits placed into a mask where each '#' takes the next one.
std::string Mascara(std::string_view aDigitos, std::string_view aMascara) {
  std::string saida;
  std::size_t i = 0;
  for (char c : aMascara) saida += c == '#' ? aDigitos[i++] : c;
  return saida;
}

}  // namespace

std::string EmGruposDeQuatro(std::string_view aDigitos) {
  std::string saida;
  for (std::size_t i = 0; i < aDigitos.size(); i += 4) {
    if (i) saida += ' ';
    saida += aDigitos.substr(i, 4);
  }
  return saida;
}

std::string CnpjCpf(std::string_view aDocumento) {
  if (!SoDigitos(aDocumento)) return std::string(aDocumento);
  if (aDocumento.size() == 14) return Mascara(aDocumento, "##.###.###/####-##");
  if (aDocumento.size() == 11) return Mascara(aDocumento, "###.###.###-##");
  return std::string(aDocumento);
}

std::string NumeroNota(std::string_view aNumero) {
  if (aNumero.size() != 9 || !SoDigitos(aNumero)) return std::string(aNumero);
  return Mascara(aNumero, "###.###.###");
}

}  // namespace krv::report
