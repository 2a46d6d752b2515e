// A PDF read back as a reader sees it: the words of each page with their boxes (poppler's pdftotext
// -bbox), and where a value stands whole among them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ProgramaExterno.h"
#include "rtl/Strings.h"

namespace krv::test {

struct TPalavra {
  std::string Texto;
  double X0, Y0, X1, Y1;  // points from the page's top left corner
};

struct TPaginaLida {
  double Largura = 0, Altura = 0;
  std::vector<TPalavra> Palavras;

  // The words that spell aValor in reading order; a value the page wrapped goes on at the start of the
  // next line within the same column, a word cut by the wrap in pieces. Nothing when the page does not
  // hold it whole.
  std::optional<std::vector<TPalavra>> Achar(const std::string& aValor) const {
    for (std::size_t i = 0; i < Palavras.size(); ++i) {
      std::size_t posicao = 0;
      std::vector<TPalavra> achadas;
      const auto casa = [&](const TPalavra& p) { return aValor.compare(posicao, p.Texto.size(), p.Texto) == 0; };
      std::optional<std::size_t> j = i;
      while (posicao < aValor.size() && aValor[posicao] == ' ') ++posicao;
      while (j) {
        if (posicao == aValor.size() || !casa(Palavras[*j])) break;
        achadas.push_back(Palavras[*j]);
        posicao += Palavras[*j].Texto.size();
        while (posicao < aValor.size() && aValor[posicao] == ' ') ++posicao;
        j = Seguinte(*j, achadas, casa);
      }
      if (posicao == aValor.size() && !achadas.empty()) return achadas;
    }
    return std::nullopt;
  }
  template <typename F>
  std::optional<std::size_t> Seguinte(std::size_t aAtual, const std::vector<TPalavra>& aAchadas, F aCasa) const {
    if (aAtual + 1 < Palavras.size() && aCasa(Palavras[aAtual + 1])) return aAtual + 1;
    double x0 = aAchadas.front().X0, x1 = aAchadas.front().X1;
    for (const TPalavra& p : aAchadas) x0 = std::min(x0, p.X0), x1 = std::max(x1, p.X1);
    const TPalavra& ultima = aAchadas.back();
    for (std::size_t k = 0; k < Palavras.size(); ++k) {
      const TPalavra& p = Palavras[k];
      if (p.Y0 > ultima.Y0 + 1 && p.Y0 < ultima.Y1 + 3 && p.X1 > x0 - 2 && p.X0 < x1 + 2 && aCasa(p)) return k;
    }
    return std::nullopt;
  }
  std::string Texto() const {
    std::string texto;
    for (const TPalavra& p : Palavras) texto += p.Texto + " ";
    return texto;
  }
};

inline std::string AtributoBbox(const std::string& aLinha, const std::string& aNome) {
  const std::size_t inicio = aLinha.find(aNome + "=\"");
  if (inicio == std::string::npos) return "0";
  const std::size_t valor = inicio + aNome.size() + 2;
  return aLinha.substr(valor, aLinha.find('"', valor) - valor);
}

inline std::vector<TPaginaLida> LerPaginas(const std::string& aPdf) {
  const TSaidaPrograma r = Executar({"pdftotext", "-bbox", aPdf, "-"});
  EXPECT_EQ(r.Status, 0) << "pdftotext -bbox";
  std::vector<TPaginaLida> paginas;
  for (const std::string& linha : rtl::Split(r.Saida, '\n')) {
    if (linha.find("<page ") != std::string::npos) {
      paginas.push_back({std::stod(AtributoBbox(linha, "width")), std::stod(AtributoBbox(linha, "height")), {}});
    } else if (linha.find("<word ") != std::string::npos && !paginas.empty()) {
      const std::size_t inicio = linha.find('>') + 1;
      std::string texto = linha.substr(inicio, linha.rfind("</word>") - inicio);
      for (const auto& [entidade, caractere] :
           {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        texto = rtl::StringReplace(texto, entidade, caractere);
      paginas.back().Palavras.push_back({texto, std::stod(AtributoBbox(linha, "xMin")),
                                         std::stod(AtributoBbox(linha, "yMin")), std::stod(AtributoBbox(linha, "xMax")),
                                         std::stod(AtributoBbox(linha, "yMax"))});
    }
  }
  return paginas;
}

// Two words overlap when their boxes share more than a sliver (a glyph's side bearings may touch).
inline bool Sobrepostas(const TPalavra& a, const TPalavra& b) {
  const double folga = 0.3;
  return a.X0 + folga < b.X1 && b.X0 + folga < a.X1 && a.Y0 + folga < b.Y1 && b.Y0 + folga < a.Y1;
}

}  // namespace krv::test
