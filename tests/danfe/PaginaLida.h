// A PDF read back as a reader sees it: the words of each page with their boxes (poppler's pdftotext
// -bbox), and where a value stands whole among them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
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

// The first page drawn in grey levels (pdftoppm -gray), for the lines drawn on it: a value stands in its
// box when a border closes it on each of its four sides and none runs through it.
struct TImagemPagina {
  int Largura = 0, Altura = 0;
  double Escala = 0;  // pixels per point
  std::vector<unsigned char> Pixels;

  bool Escuro(int x, int y) const {
    return x >= 0 && y >= 0 && x < Largura && y < Altura &&
           Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Largura) + static_cast<std::size_t>(x)] < 150;
  }
  bool Vertical(int x, int y0, int y1) const {
    for (int y = y0; y <= y1; ++y)
      if (!Escuro(x, y)) return false;
    return true;
  }
  bool Horizontal(int y, int x0, int x1) const {
    for (int x = x0; x <= x1; ++x)
      if (!Escuro(x, y)) return false;
    return true;
  }
  // What is wrong with the place of the words of one value; empty when they stand inside one box.
  std::string ForaDaCaixa(const std::vector<TPalavra>& aPalavras) const {
    double x0 = aPalavras.front().X0, y0 = aPalavras.front().Y0, x1 = aPalavras.front().X1, y1 = aPalavras.front().Y1;
    for (const TPalavra& p : aPalavras) x0 = std::min(x0, p.X0), y0 = std::min(y0, p.Y0), x1 = std::max(x1, p.X1), y1 = std::max(y1, p.Y1);
    const int px0 = static_cast<int>(x0 * Escala) + 1, px1 = static_cast<int>(x1 * Escala) - 1;
    const int py0 = static_cast<int>(y0 * Escala) + 1, py1 = static_cast<int>(y1 * Escala) - 1;
    if (px1 < px0 || py1 < py0) return "";
    for (int x = px0; x <= px1; ++x)
      if (Vertical(x, py0 - 2, py1 + 2)) return "uma borda vertical atravessa o valor";
    for (int y = py0; y <= py1; ++y)
      if (Horizontal(y, px0 - 2, px1 + 2)) return "uma borda horizontal atravessa o valor";
    const auto acha = [](int aDe, int aAte, int aPasso, auto aLinha) {
      for (int i = aDe; i != aAte; i += aPasso)
        if (aLinha(i)) return true;
      return false;
    };
    if (!acha(px0 - 1, -1, -1, [&](int x) { return Vertical(x, py0, py1); })) return "sem borda à esquerda";
    if (!acha(px1 + 1, Largura, 1, [&](int x) { return Vertical(x, py0, py1); })) return "sem borda à direita";
    if (!acha(py0 - 1, -1, -1, [&](int y) { return Horizontal(y, px0, px1); })) return "sem borda acima";
    if (!acha(py1 + 1, Altura, 1, [&](int y) { return Horizontal(y, px0, px1); })) return "sem borda abaixo";
    return "";
  }
};

// The first page of the PDF at aDpi, through a file beside it.
inline TImagemPagina LerImagem(const std::string& aPdf, int aDpi = 144) {
  TImagemPagina imagem;
  const std::string saida = aPdf + ".cinza";
  const TSaidaPrograma r =
      Executar({"pdftoppm", "-gray", "-r", std::to_string(aDpi), "-f", "1", "-l", "1", "-singlefile", aPdf, saida});
  EXPECT_EQ(r.Status, 0) << "pdftoppm -gray";
  std::ifstream arquivo(saida + ".pgm", std::ios::binary);
  const std::string pgm((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  // "P5", width, height, the largest level, one blank, then a byte per pixel.
  std::size_t pos = 0;
  std::vector<int> cabecalho;
  while (cabecalho.size() < 4 && pos < pgm.size()) {
    while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
    const std::size_t inicio = pos;
    while (pos < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
    const std::string campo = pgm.substr(inicio, pos - inicio);
    cabecalho.push_back(cabecalho.empty() ? (campo == "P5" ? 5 : 0) : std::stoi(campo));
  }
  ++pos;
  if (cabecalho.size() < 4 || cabecalho[0] != 5 || cabecalho[3] != 255) {
    ADD_FAILURE() << "imagem da página ilegível";
    return imagem;
  }
  imagem.Largura = cabecalho[1];
  imagem.Altura = cabecalho[2];
  imagem.Escala = aDpi / 72.0;
  imagem.Pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(pos), pgm.end());
  if (imagem.Pixels.size() < static_cast<std::size_t>(imagem.Largura) * static_cast<std::size_t>(imagem.Altura))
    ADD_FAILURE() << "imagem da página incompleta";
  return imagem;
}

}  // namespace krv::test
