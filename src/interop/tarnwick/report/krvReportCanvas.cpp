/*
 * Lays out text with Pango and places it, with boxes, bars and images, on FPdf in millimetres.
 * Text passes through Ajustado, which builds a layout, shrinks its font if allowed and caches it,
 * so that measuring a text and then drawing it costs one layout; CortarNaAltura and its
 * line-by-line cut are the exception. With FDesenhar off, text and shapes are not drawn but the
 * text methods still return their heights, so the same calls can serve to measure a page. Fonts
 * and caption layouts are shared by the canvases of one thread. Concluir stores the finished
 * document in FDestino.
 */
#include "interop/tarnwick/report/krvReportCanvas.h"

#include <algorithm>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

// Points per millimetre, about 2.835: 72 points and 25.4 mm to the inch.
constexpr double kPontosPorMm = 72.0 / 25.4;
constexpr const char* kFamilia = "Liberation Sans, DejaVu Sans, Sans";

// A font description is not a GObject and has its own free function.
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
    // Initialised from Mapa, so it must stay declared after it.
    std::unique_ptr<PangoContext, TLiberarObjeto> Contexto{pango_font_map_create_context(Mapa.get())};
    TCanvas::TLayouts Rotulos;
    TFontes() {
      // Millimetre units are small: rounded or hinted glyph positions would space the letters apart.
      pango_context_set_round_glyph_positions(Contexto.get(), FALSE);
      cairo_font_options_t* opcoes = cairo_font_options_create();
      cairo_font_options_set_hint_metrics(opcoes, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(opcoes, CAIRO_HINT_STYLE_NONE);
      // The context keeps its own copy, so the options can be destroyed right after.
      pango_cairo_context_set_font_options(Contexto.get(), opcoes);
      cairo_font_options_destroy(opcoes);
      // Text is set at the page's scale (points per millimetre), as it is printed.
      PangoMatrix escala = PANGO_MATRIX_INIT;
      pango_matrix_scale(&escala, kPontosPorMm, kPontosPorMm);
      pango_context_set_matrix(Contexto.get(), &escala);
    }
};

// Built on a thread's first call and kept until the thread ends, so later canvases find the fonts
// loaded.
TFontes& FontesDaThread() {
  static thread_local TFontes fontes;
  return fontes;
}

// The width the text takes without wrapping, in millimetres. It leaves the layout with its width
// unset, so the caller must set the width again or replace the layout.
double LarguraNatural(PangoLayout* aLayout) {
  pango_layout_set_width(aLayout, -1);
  int largura = 0, altura = 0;
  pango_layout_get_size(aLayout, &largura, &altura);
  return static_cast<double>(largura) / PANGO_SCALE;
}

}  // namespace

// Cuts at kTextoMax bytes without splitting a character. If the limit falls between the two bytes
// of "é" (C3 A9), the byte at the cut is a continuation byte, so the cut steps back and the whole
// letter is left out.
std::string_view TCanvas::Limitado(std::string_view aTexto) {
  std::size_t fim = std::min(aTexto.size(), kTextoMax);
  while (fim < aTexto.size() && fim > 0 && (static_cast<unsigned char>(aTexto[fim]) & 0xC0) == 0x80) --fim;
  return aTexto.substr(0, fim);
}

TCanvas::TCanvas(std::string& aPdf, double aLargura, double aAltura)
    : FDestino(aPdf), FPdf(aLargura, aAltura), FLargura(aLargura), FAltura(aAltura) {
  // The context and the caption cache belong to the constructing thread, so the canvas has to be
  // used on that thread.
  TFontes& fontes = FontesDaThread();
  FContexto = fontes.Contexto.get();
  FRotulos = &fontes.Rotulos;
}

PangoLayout* TCanvas::NovoLayout(double w, const std::string& aTexto, const TFonte& aFonte) {
  PangoLayout* layout = pango_layout_new(FContexto);
  // One description per thread, changed on each call. The layout copies it when it is set, so
  // earlier layouts keep their own size and weight.
  static thread_local const std::unique_ptr<PangoFontDescription, TLiberarFonte> fonte(
      pango_font_description_from_string(kFamilia));
  // The page is drawn in millimetres, so the font's size is given in them too.
  pango_font_description_set_absolute_size(fonte.get(), aFonte.Tamanho / kPontosPorMm * PANGO_SCALE);
  pango_font_description_set_weight(fonte.get(), aFonte.Negrito ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, fonte.get());
  // Pango takes a negative width as "do not wrap". A box narrower than its margins can give one
  // (1.0 - 1.2), hence the minimum of 0.1 mm.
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

TCanvas::~TCanvas() { FAjustados.clear(); }

void TCanvas::NovaPagina() {
  if (FDesenhar) FPdf.NovaPagina();
}

void TCanvas::Concluir() { FDestino = FPdf.Concluir(); }

void TCanvas::Caixa(double x, double y, double w, double h, double aEspessura) {
  if (!FDesenhar) return;
  FPdf.Retangulo(x, y, w, h);
  FPdf.Contornar(aEspessura);
}

void TCanvas::Preencher(double x, double y, double w, double h, double aCinza) {
  if (!FDesenhar) return;
  FPdf.Salvar();
  FPdf.Cinza(aCinza);
  FPdf.Retangulo(x, y, w, h);
  FPdf.PreencherCaminho();
  FPdf.Restaurar();
}

double TCanvas::AlturaTexto(double w, const std::string& aTexto, const TFonte& aFonte) {
  return Ajustado(w, aTexto, aFonte, aFonte.Tamanho).Altura;
}

// Returns the layout's full height even when it was clipped or not drawn: a 5 mm text in a 3 mm
// box gives 5, so the caller can tell that it did not fit.
double TCanvas::Desenhar(double x, double y, double w, double h, const TLayoutAjustado& aLayout) {
  if (!FDesenhar) return aLayout.Altura;
  // Lines are set at the width; only a text taller than its box is clipped at its foot.
  const bool cortar = aLayout.Altura > h;
  if (cortar) {
    FPdf.Salvar();
    FPdf.Recortar(x, y, w, h);
  }
  FPdf.Layout(x, y, aLayout.Layout.get());
  if (cortar) FPdf.Restaurar();
  return aLayout.Altura;
}

double TCanvas::Texto(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte) {
  return Desenhar(x, y, w, h, Ajustado(w, aTexto, aFonte, aFonte.Tamanho));
}

double TCanvas::Rotulo(double x, double y, double w, double h, const std::string& aTexto, const TFonte& aFonte) {
  return Desenhar(x, y, w, h, Ajustado(w, aTexto, aFonte, aFonte.Tamanho, true));
}

// Finds or builds the layout of a text at width w, its font reduced down to aPiso when it would
// wrap; aPiso equal to the font's size means no reduction. The returned reference must be used
// before the next call, which may empty the cache.
const TCanvas::TLayoutAjustado& TCanvas::Ajustado(double w, const std::string& aTexto, TFonte aFonte, double aPiso,
                                                  bool aDoModelo) {
  // The numbers go in as raw bytes of fixed length ahead of the text, so two different requests
  // cannot run together into one key. The floor is included because it changes the resulting size.
  std::string chave(reinterpret_cast<const char*>(&w), sizeof w);
  for (double numero : {aFonte.Tamanho, aPiso}) chave.append(reinterpret_cast<const char*>(&numero), sizeof numero);
  chave += static_cast<char>(aFonte.Negrito);
  chave += static_cast<char>(aFonte.Alinhamento);
  // Cut at the same limit as the layout's text, so what lies beyond it does not matter to either.
  chave.append(aTexto, 0, std::min(aTexto.size(), kTextoMax));
  // Captions go to the thread's cache and outlive this canvas; values stay in the canvas's own.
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
  // Answered without a layout, since Pango gives even an empty text the height of a line.
  if (aTexto.empty()) return aFonte;
  const TLayoutAjustado& a = Ajustado(w, aTexto, aFonte, aPiso);
  aAltura = a.Altura;
  return a.Fonte;
}

double TCanvas::TextoAjustado(double x, double y, double w, const std::string& aTexto, const TFonte& aFonte,
                              double aPiso) {
  if (aTexto.empty()) return 0;
  const TLayoutAjustado& a = Ajustado(w, aTexto, aFonte, aPiso);
  if (FDesenhar) FPdf.Layout(x, y, a.Layout.get());
  return a.Altura;
}

namespace {
constexpr double kTopoValor = 2.6;  // the caption's height above a field's value
constexpr double kFolgaValor = 0.5;
}  // namespace

// The height Campo needs for this value: a 3 mm text gives 2.6 + 3 + 0.5 = 6.1. The inner width
// and the floor must stay the same as in Campo, or the measure no longer matches what is drawn and
// the cached layout is not reused.
double TCanvas::AlturaCampo(double w, const std::string& aValor, double aTamanho, TAlinhamento aAlinhamento) {
  if (aValor.empty()) return 0;
  double altura = 0;
  Ajustar(w - 1.2, aValor, {aTamanho, false, aAlinhamento}, kPisoValor, altura);
  return kTopoValor + altura + kFolgaValor;
}

void TCanvas::Campo(double x, double y, double w, double h, const std::string& aLegenda, const std::string& aValor,
                    TAlinhamento aAlinhamento, double aTamanho) {
  Caixa(x, y, w, h);
  Rotulo(x + 0.6, y + 0.3, w - 1.2, 2.4, aLegenda, {4.5, false, TAlinhamento::Esquerda});
  // Drawn without a height limit, unlike the caption, so h should come from AlturaCampo when the
  // value may take several lines.
  if (!aValor.empty()) TextoAjustado(x + 0.6, y + kTopoValor, w - 1.2, aValor, {aTamanho, false, aAlinhamento}, kPisoValor);
}

// The byte offset where the text must be cut so that the lines before it fit in aAltura. With 3 mm
// lines and 7 mm, the bottoms are 3, 6 and 9, so the start of the third line is returned; when all
// the lines fit, it is the text's size.
std::size_t TCanvas::CortarNaAltura(double w, const std::string& aTexto, const TFonte& aFonte, double aAltura) {
  TLayout layout(NovoLayout(w, aTexto, aFonte));
  PangoLayoutIter* linha = pango_layout_get_iter(layout.get());
  std::size_t corte = aTexto.size();
  bool primeira = true;
  do {
    PangoRectangle logico;
    pango_layout_iter_get_line_extents(linha, nullptr, &logico);
    // The first line is kept even when it is too tall, so a caller that prints a long text in
    // pieces moves forward each time.
    if (!primeira && static_cast<double>(logico.y + logico.height) / PANGO_SCALE > aAltura) {
      corte = static_cast<std::size_t>(pango_layout_iter_get_line_readonly(linha)->start_index);
      break;
    }
    primeira = false;
  } while (pango_layout_iter_next_line(linha));
  pango_layout_iter_free(linha);
  return std::min(corte, aTexto.size());
}

// Coordinates are relative to (x, y) and turned until Desvirar restores the saved state, so the
// two calls must come in pairs.
void TCanvas::Virar(double x, double y) {
  FPdf.Salvar();
  FPdf.Transladar(x, y);
  FPdf.GirarQuartoEsquerda();
}

void TCanvas::Desvirar() { FPdf.Restaurar(); }

void TCanvas::Barras(double x, double y, double w, double h, const std::vector<int>& aModulos) {
  if (!FDesenhar) return;
  int total = 0;
  for (int m : aModulos) total += m;
  // Also covers the empty list that Code128C gives for a text it cannot encode, and avoids
  // dividing by zero.
  if (total == 0) return;
  const double modulo = w / total;
  double posicao = x;
  for (std::size_t i = 0; i < aModulos.size(); ++i) {
    // Even positions are bars, odd ones spaces. Modules {2, 1, 1} across 8 mm make 2 mm each: a 4
    // mm bar, a 2 mm space and a 2 mm bar. The bars gather in one path, filled once at the end.
    if (i % 2 == 0) FPdf.Retangulo(posicao, y, aModulos[i] * modulo, h);
    posicao += aModulos[i] * modulo;
  }
  FPdf.PreencherCaminho();
}

void TCanvas::Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem) {
  if (!FDesenhar) return;
  const int iw = cairo_image_surface_get_width(aImagem), ih = cairo_image_surface_get_height(aImagem);
  if (iw <= 0 || ih <= 0) return;
  // The smaller ratio keeps the proportions and fits both sides: 200 x 100 pixels in a 30 x 30 box
  // scale by 0.15 to 30 x 15, placed 7.5 mm down.
  const double escala = std::min(w / iw, h / ih);
  FPdf.Imagem(x + (w - iw * escala) / 2, y + (h - ih * escala) / 2, iw * escala, ih * escala, aImagem);
}

void TCanvas::Faixa(double x, double y, double w, double h, const std::string& aTexto) {
  const TFonte fonte{22, true, TAlinhamento::Centro};
  const double altura = AlturaTexto(w, aTexto, fonte);
  if (FDesenhar) {
    FPdf.Salvar();
    FPdf.Cinza(0.55);
  }
  // Centred in the height: a 10 mm text in a 40 mm band starts 15 mm down. One taller than the
  // band starts at its top and is clipped.
  Texto(x, y + std::max(0.0, (h - altura) / 2), w, h, aTexto, fonte);
  if (FDesenhar) FPdf.Restaurar();
}

}  // namespace krv::report
