// The render core: pages of a PDF drawn in millimetres with boxes, captioned fields, wrapped text,
// bars and images, text set by pango with the fonts fontconfig finds.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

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
  double AlturaTexto(double w, const std::string& aTexto, const TFonte& aFonte);
  // A framed field: its caption small at the top, its value below.
  void Campo(double x, double y, double w, double h, const std::string& aLegenda, const std::string& aValor,
             TAlinhamento aAlinhamento = TAlinhamento::Esquerda, double aTamanho = 8);
  // Bars of the module widths, bar first, stretched to the width.
  void Barras(double x, double y, double w, double h, const std::vector<int>& aModulos);
  void Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem);
  // A stamp across the area: large grey capitals.
  void Faixa(double x, double y, double w, double h, const std::string& aTexto);

private:
  PangoLayout* NovoLayout(double w, const std::string& aTexto, const TFonte& aFonte);

  TSuperficie FSuperficie;
  cairo_t* FCr = nullptr;
  // A font map of the document's own, so that what it caches goes with the document.
  std::unique_ptr<PangoFontMap, TLiberarObjeto> FFontes;
  std::unique_ptr<PangoContext, TLiberarObjeto> FContexto;
  double FLargura;
  double FAltura;
};

}  // namespace krv::report
