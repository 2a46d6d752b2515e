// The PDF file of a report, written directly: pages of drawing operators in millimetres from the top left
// corner, the fonts pango set the text in embedded as subsets made once per thread and grown only when a
// document uses a glyph they lack, images as compressed pixels. Nothing of a page is laid out twice.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krv::report {

class TPdf {
public:
  TPdf(double aLargura, double aAltura);  // millimetres
  ~TPdf();
  TPdf(const TPdf&) = delete;
  TPdf& operator=(const TPdf&) = delete;

  void NovaPagina();
  // The whole file; the document takes no more drawing after it.
  std::string Concluir();

  // Graphics state, saved and restored as a pair.
  void Salvar() { FPagina += "q\n"; }
  void Restaurar() { FPagina += "Q\n"; }
  void Transladar(double x, double y);
  void GirarQuartoEsquerda();
  void Recortar(double x, double y, double w, double h);
  void Cinza(double aCinza);  // fill colour, 0 black to 1 white
  void Retangulo(double x, double y, double w, double h) { Numeros({x, y, w, h}, "re"); }
  void Contornar(double aEspessura);  // strokes the rectangles of the path
  void PreencherCaminho() { FPagina += "f\n"; }
  // The lines of a layout whose top left corner is at (x, y).
  void Layout(double x, double y, PangoLayout* aLayout);
  // The image stretched to the rectangle.
  void Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem);

private:
  struct TFonteUsada;
  void Numeros(std::initializer_list<double> aNumeros, const char* aOperador);
  void Numero(std::string& aSaida, double aValor);
  TFonteUsada* FonteDe(PangoFont* aFonte);
  void Glifos(double x, double aBase, PangoGlyphItem* aRun, const char* aTexto, double aEscala);
  void FecharPagina();
  std::size_t EmbutirImagem(cairo_surface_t* aImagem);
  void DesenharImagem(double x, double y, double w, double h, std::size_t aIndice);
  int NovoObjeto() { FOffsets.push_back(0); return static_cast<int>(FOffsets.size()) - 1; }
  void AbrirObjeto(int aNumero);
  void Stream(int aNumero, std::string_view aDicionario, std::string_view aDados, bool aComprimir);

  double FLargura, FAltura;
  std::string FArquivo, FPagina;
  std::vector<std::size_t> FOffsets;
  std::vector<int> FPaginas;
  int FRecursos;
  std::vector<std::unique_ptr<TFonteUsada>> FFontes;
  std::vector<int> FImagens;
  // Each image drawn, held until the file is done, with its place in FImagens: an image drawn on every
  // page (a logo) is embedded once.
  std::vector<std::pair<cairo_surface_t*, std::size_t>> FImagensDesenhadas;
};

}  // namespace krv::report
