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

double AlturaLayout(PangoLayout* aLayout) {
  int largura = 0, altura = 0;
  pango_layout_get_size(aLayout, &largura, &altura);
  return static_cast<double>(altura) / PANGO_SCALE;
}

// One font map and layout context per thread: finding and loading the fonts is most of a small
// document's cost, and a font map is not to be shared between threads. The layouts of the layout's own
// texts live with them (freed before the context).
struct TFontes {
    std::unique_ptr<PangoFontMap, TLiberarObjeto> Mapa{pango_cairo_font_map_new()};
    std::unique_ptr<PangoContext, TLiberarObjeto> Contexto{pango_font_map_create_context(Mapa.get())};
    TCanvas::TLayouts Rotulos;
    TFontes() {
      // Millimetre units are small: rounded or hinted glyph positions would space the letters apart.
      pango_context_set_round_glyph_positions(Contexto.get(), FALSE);
      cairo_font_options_t* opcoes = cairo_font_options_create();
      cairo_font_options_set_hint_metrics(opcoes, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(opcoes, CAIRO_HINT_STYLE_NONE);
      pango_cairo_context_set_font_options(Contexto.get(), opcoes);
      cairo_font_options_destroy(opcoes);
    }
};

TFontes& FontesDaThread() {
  static thread_local TFontes fontes;
  return fontes;
}

double LarguraNatural(PangoLayout* aLayout) {
  pango_layout_set_width(aLayout, -1);
  int largura = 0, altura = 0;
  pango_layout_get_size(aLayout, &largura, &altura);
  return static_cast<double>(largura) / PANGO_SCALE;
}

cairo_status_t Escrever(void* aDestino, const unsigned char* aDados, unsigned int aTamanho) {
  static_cast<std::string*>(aDestino)->append(reinterpret_cast<const char*>(aDados), aTamanho);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string_view TCanvas::Limitado(std::string_view aTexto) {
  std::size_t fim = std::min(aTexto.size(), kTextoMax);
  while (fim < aTexto.size() && fim > 0 && (static_cast<unsigned char>(aTexto[fim]) & 0xC0) == 0x80) --fim;
  return aTexto.substr(0, fim);
}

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
  TFontes& fontes = FontesDaThread();
  FContexto = fontes.Contexto.get();
  FRotulos = &fontes.Rotulos;
  pango_cairo_update_context(FCr, FContexto);
}

PangoLayout* TCanvas::NovoLayout(double w, const std::string& aTexto, const TFonte& aFonte) {
  PangoLayout* layout = pango_layout_new(FContexto);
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
  const std::string_view texto = Limitado(aTexto);
  gchar* valido = g_utf8_make_valid(texto.data(), static_cast<gssize>(texto.size()));
  pango_layout_set_text(layout, valido, -1);
  g_free(valido);
  return layout;
}

TCanvas::~TCanvas() {
  FAjustados.clear();
  if (FCr) cairo_destroy(FCr);
}

void TCanvas::NovaPagina() {
  if (FDesenhar) cairo_show_page(FCr);
}

void TCanvas::Concluir() {
  cairo_show_page(FCr);
  cairo_surface_finish(FSuperficie.get());
  if (cairo_surface_status(FSuperficie.get()) != CAIRO_STATUS_SUCCESS)
    throw ETarnwickException("Não foi possível gravar o PDF do documento: " +
                             std::string(cairo_status_to_string(cairo_surface_status(FSuperficie.get()))));
}

void TCanvas::Caixa(double x, double y, double w, double h, double aEspessura) {
  if (!FDesenhar) return;
  cairo_set_line_width(FCr, aEspessura);
  cairo_rectangle(FCr, x, y, w, h);
  cairo_stroke(FCr);
}

void TCanvas::Preencher(double x, double y, double w, double h, double aCinza) {
  if (!FDesenhar) return;
  cairo_save(FCr);
  cairo_set_source_rgb(FCr, aCinza, aCinza, aCinza);
  cairo_rectangle(FCr, x, y, w, h);
  cairo_fill(FCr);
  cairo_restore(FCr);
}

double TCanvas::AlturaTexto(double w, const std::string& aTexto, const TFonte& aFonte) {
  return Ajustado(w, aTexto, aFonte, aFonte.Tamanho).Altura;
}

double TCanvas::Desenhar(double x, double y, double w, double h, const TLayoutAjustado& aLayout) {
  if (!FDesenhar) return aLayout.Altura;
  // Lines are set at the width; only a text taller than its box is clipped at its foot.
  const bool cortar = aLayout.Altura > h;
  if (cortar) {
    cairo_save(FCr);
    cairo_rectangle(FCr, x, y, w, h);
    cairo_clip(FCr);
  }
  cairo_move_to(FCr, x, y);
  pango_cairo_show_layout(FCr, aLayout.Layout.get());
  if (cortar) cairo_restore(FCr);
  return aLayout.Altura;
}

double TCanvas::Texto(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte) {
  return Desenhar(x, y, w, h, Ajustado(w, aTexto, aFonte, aFonte.Tamanho));
}

double TCanvas::Rotulo(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte) {
  return Desenhar(x, y, w, h, Ajustado(w, aTexto, aFonte, aFonte.Tamanho, true));
}

const TCanvas::TLayoutAjustado& TCanvas::Ajustado(double w, const std::string& aTexto, TFonte aFonte, double aPiso,
                                                  bool aDoModelo) {
  std::string chave(reinterpret_cast<const char*>(&w), sizeof w);
  for (double numero : {aFonte.Tamanho, aPiso}) chave.append(reinterpret_cast<const char*>(&numero), sizeof numero);
  chave += static_cast<char>(aFonte.Negrito);
  chave += static_cast<char>(aFonte.Alinhamento);
  chave.append(aTexto, 0, std::min(aTexto.size(), kTextoMax));
  TLayouts& layouts = aDoModelo ? *FRotulos : FAjustados;
  if (const auto feito = layouts.find(chave); feito != layouts.end()) return feito->second;
  // Bounded: a document of many items keeps the layouts of its last few thousand fields.
  if (layouts.size() >= 4096) layouts.clear();
  TLayoutAjustado& a = layouts.emplace(std::move(chave), TLayoutAjustado{TLayout(NovoLayout(w, aTexto, aFonte)), aFonte, 0})
                           .first->second;
  // Most values fit on their lines as they are: the layout at the width tells, set once.
  if (aPiso < aFonte.Tamanho && pango_layout_is_wrapped(a.Layout.get()) && w > 0) {
    const double natural = LarguraNatural(a.Layout.get());
    // The width of a line follows its size; a little under that keeps the rounding off the edge.
    a.Fonte.Tamanho = std::max(std::min(aPiso, aFonte.Tamanho), aFonte.Tamanho * w / natural * 0.98);
    a.Layout.reset(NovoLayout(w, aTexto, a.Fonte));
  }
  a.Altura = AlturaLayout(a.Layout.get());
  return a;
}

TFonte TCanvas::Ajustar(double w, const std::string& aTexto, TFonte aFonte, double aPiso, double& aAltura) {
  aAltura = 0;
  if (aTexto.empty()) return aFonte;
  const TLayoutAjustado& a = Ajustado(w, aTexto, aFonte, aPiso);
  aAltura = a.Altura;
  return a.Fonte;
}

double TCanvas::TextoAjustado(double x, double y, double w, const std::string& aTexto, const TFonte& aFonte,
                              double aPiso) {
  if (aTexto.empty()) return 0;
  const TLayoutAjustado& a = Ajustado(w, aTexto, aFonte, aPiso);
  if (FDesenhar) {
    cairo_move_to(FCr, x, y);
    pango_cairo_show_layout(FCr, a.Layout.get());
  }
  return a.Altura;
}

namespace {
constexpr double kTopoValor = 2.6;  // the caption's height above a field's value
constexpr double kFolgaValor = 0.5;
}  // namespace

double TCanvas::AlturaCampo(double w, const std::string& aValor, double aTamanho) {
  if (aValor.empty()) return 0;
  double altura = 0;
  Ajustar(w - 1.2, aValor, {aTamanho}, kPisoValor, altura);
  return kTopoValor + altura + kFolgaValor;
}

void TCanvas::Campo(double x, double y, double w, double h, const std::string& aLegenda, const std::string& aValor,
                    TAlinhamento aAlinhamento, double aTamanho) {
  Caixa(x, y, w, h);
  Rotulo(x + 0.6, y + 0.3, w - 1.2, 2.4, aLegenda, {4.5, false, TAlinhamento::Esquerda});
  if (!aValor.empty()) TextoAjustado(x + 0.6, y + kTopoValor, w - 1.2, aValor, {aTamanho, false, aAlinhamento}, kPisoValor);
}

std::size_t TCanvas::CortarNaAltura(double w, const std::string& aTexto, const TFonte& aFonte, double aAltura) {
  TLayout layout(NovoLayout(w, aTexto, aFonte));
  PangoLayoutIter* linha = pango_layout_get_iter(layout.get());
  std::size_t corte = aTexto.size();
  bool primeira = true;
  do {
    PangoRectangle logico;
    pango_layout_iter_get_line_extents(linha, nullptr, &logico);
    if (!primeira && static_cast<double>(logico.y + logico.height) / PANGO_SCALE > aAltura) {
      corte = static_cast<std::size_t>(pango_layout_iter_get_line_readonly(linha)->start_index);
      break;
    }
    primeira = false;
  } while (pango_layout_iter_next_line(linha));
  pango_layout_iter_free(linha);
  return std::min(corte, aTexto.size());
}

void TCanvas::Virar(double x, double y) {
  cairo_save(FCr);
  cairo_translate(FCr, x, y);
  cairo_rotate(FCr, -G_PI / 2);
}

void TCanvas::Desvirar() { cairo_restore(FCr); }

void TCanvas::Barras(double x, double y, double w, double h, const std::vector<int>& aModulos) {
  if (!FDesenhar) return;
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
  if (!FDesenhar) return;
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
