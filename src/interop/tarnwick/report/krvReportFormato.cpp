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

bool Digito(char c) { return c >= '0' && c <= '9'; }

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

std::string NumeroBR(std::string_view aNumero, std::size_t aMinDecimais) {
  std::string_view resto = aNumero;
  const bool negativo = !resto.empty() && resto.front() == '-';
  if (negativo) resto.remove_prefix(1);
  const std::size_t virgula = resto.find(',');
  std::string inteira;
  for (char c : resto.substr(0, virgula))
    if (Digito(c)) inteira += c;
    else if (c != '.') return std::string(aNumero);
  std::string decimais(virgula == std::string_view::npos ? std::string_view() : resto.substr(virgula + 1));
  if (inteira.empty() || !SoDigitos(decimais)) return std::string(aNumero);
  inteira.erase(0, std::min(inteira.find_first_not_of('0'), inteira.size() - 1));
  if (decimais.size() < aMinDecimais) decimais.append(aMinDecimais - decimais.size(), '0');
  std::string saida = negativo ? "-" : "";
  for (std::size_t i = 0; i < inteira.size(); ++i) {
    if (i && (inteira.size() - i) % 3 == 0) saida += '.';
    saida += inteira[i];
  }
  return decimais.empty() ? saida : saida + ',' + decimais;
}

std::string DataHora(std::string_view aTexto) {
  const auto digitos = [&](std::size_t aInicio, std::size_t aTamanho) {
    return aTexto.size() >= aInicio + aTamanho && SoDigitos(aTexto.substr(aInicio, aTamanho));
  };
  if (!digitos(0, 4) || aTexto.size() < 10 || aTexto[4] != '-' || !digitos(5, 2) || aTexto[7] != '-' || !digitos(8, 2))
    return std::string(aTexto);
  std::string saida = std::string(aTexto.substr(8, 2)) + "/" + std::string(aTexto.substr(5, 2)) + "/" +
                      std::string(aTexto.substr(0, 4));
  if (aTexto.size() == 10) return saida;
  if (aTexto.size() < 19 || aTexto[10] != 'T' || !digitos(11, 2) || aTexto[13] != ':' || !digitos(14, 2) ||
      aTexto[16] != ':' || !digitos(17, 2))
    return std::string(aTexto);
  return saida + " " + std::string(aTexto.substr(11, 8));
}

std::string Cep(std::string_view aCep) {
  if (aCep.size() != 8 || !SoDigitos(aCep)) return std::string(aCep);
  return Mascara(aCep, "#####-###");
}

std::string Fone(std::string_view aFone) {
  if (!SoDigitos(aFone) || aFone.size() < 8 || aFone.size() > 11) return std::string(aFone);
  const std::size_t ddd = aFone.size() >= 10 ? 2 : 0, numero = aFone.size() - ddd;
  const std::string local = Mascara(aFone.substr(ddd), numero == 9 ? "#####-####" : "####-####");
  return ddd ? "(" + std::string(aFone.substr(0, 2)) + ") " + local : local;
}

std::string EntradaSaida(std::string_view anTpNF) {
  if (anTpNF == "2") return "1";
  return std::string(anTpNF);
}

}  // namespace krv::report
