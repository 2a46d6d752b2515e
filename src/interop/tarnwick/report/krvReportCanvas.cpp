#include "interop/tarnwick/report/krvReportCanvas.h"

#include <cairo-pdf.h>

#include <algorithm>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

constexpr double kPontosPorMm = 72.0 / 25.4;
constexpr const char* kFamilia = "Liberation Sans, DejaVu Sans, Sans";

struct TLiberarFonte {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using TLayout = std::unique_ptr<PangoLayout, TLiberarObjeto>;

double AlturaLayout(PangoLayout* aLayout) {
  int largura = 0, altura = 0;
  pango_layout_get_size(aLayout, &largura, &altura);
  return static_cast<double>(altura) / PANGO_SCALE;
}

cairo_status_t Escrever(void* aDestino, const unsigned char* aDados, unsigned int aTamanho) {
  static_cast<std::string*>(aDestino)->append(reinterpret_cast<const char*>(aDados), aTamanho);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

TCanvas::TCanvas(std::string& aPdf, double aLargura, double aAltura)
    : FSuperficie(cairo_pdf_surface_create_for_stream(Escrever, &aPdf, aLargura * kPontosPorMm,
                                                      aAltura * kPontosPorMm)),
      FLargura(aLargura),
      FAltura(aAltura) {
  if (cairo_surface_status(FSuperficie.get()) != CAIRO_STATUS_SUCCESS)
    throw ETarnwickException("Não foi possível criar o PDF do documento: " +
                             std::string(cairo_status_to_string(cairo_surface_status(FSuperficie.get()))));
  cairo_pdf_surface_set_metadata(FSuperficie.get(), CAIRO_PDF_METADATA_CREATOR, "quelbix");
  FCr = cairo_create(FSuperficie.get());
  cairo_scale(FCr, kPontosPorMm, kPontosPorMm);
  cairo_set_source_rgb(FCr, 0, 0, 0);
  FFontes.reset(pango_cairo_font_map_new());
  FContexto.reset(pango_font_map_create_context(FFontes.get()));
  // Millimetre units are small: rounded or hinted glyph positions would space the letters apart.
  pango_context_set_round_glyph_positions(FContexto.get(), FALSE);
  cairo_font_options_t* opcoes = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opcoes, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opcoes, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(FContexto.get(), opcoes);
  cairo_font_options_destroy(opcoes);
  pango_cairo_update_context(FCr, FContexto.get());
}

PangoLayout* TCanvas::NovoLayout(double w, const std::string& aTexto, const TFonte& aFonte) {
  PangoLayout* layout = pango_layout_new(FContexto.get());
  std::unique_ptr<PangoFontDescription, TLiberarFonte> fonte(pango_font_description_from_string(kFamilia));
  // The page is drawn in millimetres, so the font's size is given in them too.
  pango_font_description_set_absolute_size(fonte.get(), aFonte.Tamanho / kPontosPorMm * PANGO_SCALE);
  pango_font_description_set_weight(fonte.get(), aFonte.Negrito ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, fonte.get());
  pango_layout_set_width(layout, static_cast<int>(std::max(w, 0.1) * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, aFonte.Alinhamento == TAlinhamento::Centro    ? PANGO_ALIGN_CENTER
                                     : aFonte.Alinhamento == TAlinhamento::Direita ? PANGO_ALIGN_RIGHT
                                                                                   : PANGO_ALIGN_LEFT);
  // Invalid UTF-8 would be refused whole; such bytes show as replacement characters instead.
  gchar* valido = g_utf8_make_valid(aTexto.data(), static_cast<gssize>(aTexto.size()));
  pango_layout_set_text(layout, valido, -1);
  g_free(valido);
  return layout;
}

TCanvas::~TCanvas() {
  FContexto.reset();
  FFontes.reset();
  if (FCr) cairo_destroy(FCr);
}

void TCanvas::NovaPagina() { cairo_show_page(FCr); }

void TCanvas::Concluir() {
  cairo_show_page(FCr);
  cairo_surface_finish(FSuperficie.get());
  if (cairo_surface_status(FSuperficie.get()) != CAIRO_STATUS_SUCCESS)
    throw ETarnwickException("Não foi possível gravar o PDF do documento: " +
                             std::string(cairo_status_to_string(cairo_surface_status(FSuperficie.get()))));
}

void TCanvas::Caixa(double x, double y, double w, double h, double aEspessura) {
  cairo_set_line_width(FCr, aEspessura);
  cairo_rectangle(FCr, x, y, w, h);
  cairo_stroke(FCr);
}

void TCanvas::Preencher(double x, double y, double w, double h, double aCinza) {
  cairo_save(FCr);
  cairo_set_source_rgb(FCr, aCinza, aCinza, aCinza);
  cairo_rectangle(FCr, x, y, w, h);
  cairo_fill(FCr);
  cairo_restore(FCr);
}

double TCanvas::AlturaTexto(double w, const std::string& aTexto, const TFonte& aFonte) {
  return AlturaLayout(TLayout(NovoLayout(w, aTexto, aFonte)).get());
}

double TCanvas::Texto(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte) {
  TLayout layout(NovoLayout(w, aTexto, aFonte));
  cairo_save(FCr);
  cairo_rectangle(FCr, x, y, w, h);
  cairo_clip(FCr);
  cairo_move_to(FCr, x, y);
  pango_cairo_show_layout(FCr, layout.get());
  cairo_restore(FCr);
  return AlturaLayout(layout.get());
}

void TCanvas::Campo(double x, double y, double w, double h, const std::string& aLegenda, const std::string& aValor,
                    TAlinhamento aAlinhamento, double aTamanho) {
  Caixa(x, y, w, h);
  Texto(x + 0.6, y + 0.3, w - 1.2, 2.4, aLegenda, {4.5, false, TAlinhamento::Esquerda});
  Texto(x + 0.6, y + 2.6, w - 1.2, h - 2.7, aValor, {aTamanho, false, aAlinhamento});
}

void TCanvas::Barras(double x, double y, double w, double h, const std::vector<int>& aModulos) {
  int total = 0;
  for (int m : aModulos) total += m;
  if (total == 0) return;
  const double modulo = w / total;
  double posicao = x;
  for (std::size_t i = 0; i < aModulos.size(); ++i) {
    if (i % 2 == 0) cairo_rectangle(FCr, posicao, y, aModulos[i] * modulo, h);
    posicao += aModulos[i] * modulo;
  }
  cairo_fill(FCr);
}

void TCanvas::Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem) {
  const int iw = cairo_image_surface_get_width(aImagem), ih = cairo_image_surface_get_height(aImagem);
  if (iw <= 0 || ih <= 0) return;
  const double escala = std::min(w / iw, h / ih);
  cairo_save(FCr);
  cairo_translate(FCr, x + (w - iw * escala) / 2, y + (h - ih * escala) / 2);
  cairo_scale(FCr, escala, escala);
  cairo_set_source_surface(FCr, aImagem, 0, 0);
  cairo_paint(FCr);
  cairo_restore(FCr);
}

void TCanvas::Faixa(double x, double y, double w, double h, const std::string& aTexto) {
  cairo_save(FCr);
  cairo_set_source_rgb(FCr, 0.55, 0.55, 0.55);
  const TFonte fonte{22, true, TAlinhamento::Centro};
  const double altura = AlturaTexto(w, aTexto, fonte);
  Texto(x, y + std::max(0.0, (h - altura) / 2), w, h, aTexto, fonte);
  cairo_restore(FCr);
}

}  // namespace krv::report
