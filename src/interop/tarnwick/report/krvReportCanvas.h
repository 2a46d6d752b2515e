// The render core: pages of a PDF drawn in millimetres with boxes, captioned fields, wrapped text,
// bars and images, text set by pango with the fonts fontconfig finds and written by our own PDF writer.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "interop/tarnwick/report/krvReportPdf.h"

namespace krv::report {

enum class TAlinhamento { Esquerda, Centro, Direita };

struct TFonte {
  double Tamanho = 7;  // points
  bool Negrito = false;
  TAlinhamento Alinhamento = TAlinhamento::Esquerda;
};

struct TLiberarSuperficie {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSuperficie = std::unique_ptr<cairo_surface_t, TLiberarSuperficie>;
struct TLiberarObjeto {
  void operator()(void* o) const { g_object_unref(o); }
};

class TCanvas {
public:
  // A PDF written into aPdf with pages of aLargura x aAltura millimetres.
  TCanvas(std::string& aPdf, double aLargura, double aAltura);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  double Largura() const { return FLargura; }
  double Altura() const { return FAltura; }
  void NovaPagina();
  // Ends the last page and the file; a failure to write raises.
  void Concluir();

  void Caixa(double x, double y, double w, double h, double aEspessura = 0.2);
  void Preencher(double x, double y, double w, double h, double aCinza);
  // Wrapped text inside the rectangle, cut at its height; returns the height the text needs.
  double Texto(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte);
  // The same for a text of the layout itself (a caption, a heading): set once per thread and kept for
  // every document it draws.
  double Rotulo(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte);
  double AlturaTexto(double w, const std::string& aTexto, const TFonte& aFonte);
  // The font a value takes to fit the width: its own size when it fits on its lines, else smaller down to
  // aPiso, and below that aPiso wrapped at word boundaries (a word wider than the width at its characters),
  // so that nothing is lost. Returns the font, the height it needs goes to aAltura.
  TFonte Ajustar(double w, const std::string& aTexto, TFonte aFonte, double aPiso, double& aAltura);
  // Text fitted as by Ajustar and drawn whole; returns the height it took.
  double TextoAjustado(double x, double y, double w, const std::string& aTexto, const TFonte& aFonte, double aPiso);
  // A framed field: its caption small at the top, its value below, fitted to the width.
  void Campo(double x, double y, double w, double h, const std::string& aLegenda, const std::string& aValor,
             TAlinhamento aAlinhamento = TAlinhamento::Esquerda, double aTamanho = 8);
  // The height a field of that width needs for its value (set as it will be drawn, so that the value is
  // laid out once).
  double AlturaCampo(double w, const std::string& aValor, double aTamanho = 8,
                     TAlinhamento aAlinhamento = TAlinhamento::Esquerda);
  // Where the text is cut so that its lines up to there fit in aAltura (at least its first line): the byte
  // offset of the first line that does not fit, or the text's size when all fit.
  std::size_t CortarNaAltura(double w, const std::string& aTexto, const TFonte& aFonte, double aAltura);
  // Drawing turned a quarter to the left about (x, y): the x axis runs up the page from there. Every
  // drawing up to Desvirar is in those axes.
  void Virar(double x, double y);
  void Desvirar();
  // While off, nothing is drawn and every measure still answers: a layout sizes its blocks this way.
  void SetDesenhar(bool aDesenhar) { FDesenhar = aDesenhar; }
  bool Desenhando() const { return FDesenhar; }

  // The smallest size of a value on the page: the authority's floor for the contents of fields.
  static constexpr double kPisoValor = 6;
  // A value longer than this is cut there, so that no field can cost more than a bounded time to set.
  static constexpr std::size_t kTextoMax = 32 * 1024;
  // The text cut at kTextoMax, on a character's boundary.
  static std::string_view Limitado(std::string_view aTexto);
  // Bars of the module widths, bar first, stretched to the width.
  void Barras(double x, double y, double w, double h, const std::vector<int>& aModulos);
  void Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem);
  // A stamp across the area: large grey capitals.
  void Faixa(double x, double y, double w, double h, const std::string& aTexto);

  using TLayout = std::unique_ptr<PangoLayout, TLiberarObjeto>;
  struct TLayoutAjustado {
    TLayout Layout;
    TFonte Fonte;
    double Altura;
  };
  using TLayouts = std::unordered_map<std::string, TLayoutAjustado>;

private:
  // Fitted layouts are kept for the document (a layout measures its blocks before it draws them), those
  // of the layout's own texts for the thread. A piso at or above the font's size keeps the size.
  const TLayoutAjustado& Ajustado(double w, const std::string& aTexto, TFonte aFonte, double aPiso,
                                  bool aDoModelo = false);
  double Desenhar(double x, double y, double w, double h, const TLayoutAjustado& aLayout);
  TLayouts FAjustados;
  TLayouts* FRotulos = nullptr;
  PangoLayout* NovoLayout(double w, const std::string& aTexto, const TFonte& aFonte);

  std::string& FDestino;
  TPdf FPdf;
  // The fonts of the thread, found and loaded once and shared by every document it draws.
  PangoContext* FContexto = nullptr;
  double FLargura;
  double FAltura;
  bool FDesenhar = true;
};

}  // namespace krv::report
