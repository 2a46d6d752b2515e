/*
 * Writes a PDF file by hand. Drawing calls append operators to the open page in FPagina, while
 * finished pages and images go straight to FArquivo; the two buffers let an image be written while
 * its page is still open. Object numbers are reserved before their bytes exist, and AbrirObjeto
 * records where each one starts. Fonts, shared resources and the page tree are complete only at
 * the end, so Concluir writes them last, followed by the offset table, and gives the file away.
 * Font subsets are shared by the documents of a thread, so one document stays on one thread from
 * its first text to Concluir.
 */
#include "interop/tarnwick/report/krvReportPdf.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

// An inch is 72 points and 25.4 mm: 210 mm become about 595.276 points.
constexpr double kPontosPorMm = 72.0 / 25.4;

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run short and
// the error code is not looked at.
void Inteiro(std::string& aSaida, long long aValor) {
  char buffer[24];
  aSaida.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, aValor).ptr);
}

// One compressor per thread and level, reset for each stream: setting one up costs more than a page's
// content takes to compress.
class TCompressor {
public:
  explicit TCompressor(int aNivel) {
    if (deflateInit(&FFluxo, aNivel) != Z_OK) throw ETarnwickException("Não foi possível comprimir o PDF do documento.");
  }
  ~TCompressor() { deflateEnd(&FFluxo); }
  // A copy would end the same zlib state twice.
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
  std::string Comprimir(std::string_view aDados) {
    // Starts a new stream but keeps the memory and the level that deflateInit set up.
    deflateReset(&FFluxo);
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can take all the
    // input; anything but Z_STREAM_END is therefore an error. The unused tail is cut off
    // afterwards.
    std::string saida(deflateBound(&FFluxo, static_cast<uLong>(aDados.size())), '\0');
    FFluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aDados.data()));
    FFluxo.avail_in = static_cast<uInt>(aDados.size());
    FFluxo.next_out = reinterpret_cast<Bytef*>(saida.data());
    FFluxo.avail_out = static_cast<uInt>(saida.size());
    if (deflate(&FFluxo, Z_FINISH) != Z_STREAM_END) throw ETarnwickException("Não foi possível comprimir o PDF do documento.");
    saida.resize(saida.size() - FFluxo.avail_out);
    return saida;
  }

private:
  z_stream FFluxo{};
};

std::string Comprimir(std::string_view aDados, int aNivel) {
  // Pages, images and character maps come at this level and reuse the thread's compressor. Font
  // subsets use another level and are made rarely, so theirs is built and ended on the spot.
  if (aNivel == Z_BEST_SPEED) {
    static thread_local TCompressor rapido(Z_BEST_SPEED);
    return rapido.Comprimir(aDados);
  }
  return TCompressor(aNivel).Comprimir(aDados);
}

// A font face as the files of the thread embed it: a subset with the glyphs' own numbers, made once and
// made again only when a document uses a glyph it lacks, so that most documents copy it as it is.
struct TSubconjunto {
  // Holds a reference: the thread's table is keyed by this pointer, and a freed face could let
  // another one take the same address.
  hb_face_t* Face;
  hb_font_t* Medidas;  // at the face's own units
  double Unidades;
  // Only grows: the seeded glyphs plus those the documents of the thread have used so far.
  hb_set_t* Glifos = hb_set_create();
  // Empty until the first Cobrir, which takes that as a sign that the subset must be made.
  std::string Programa;  // compressed
  // The size before compression, which a TrueType font must declare as /Length1.
  std::size_t Tamanho = 0;
  bool Cff = false;
  // Letters, digits and hyphens only; Cobrir puts a tag and a '+' in front.
  std::string Nome;
  // These heights and the box below are in thousandths of the font size, the unit of PDF font
  // descriptors.
  int Ascendente = 0, Descendente = 0, Maiusculas = 0;
  int Caixa[4] = {0, 0, 0, 0};

  // A new HarfBuzz font is scaled to the face's units per em, so its measures arrive in font units
  // and Milesimos can convert them.
  explicit TSubconjunto(hb_face_t* aFace)
      : Face(hb_face_reference(aFace)), Medidas(hb_font_create(aFace)), Unidades(hb_face_get_upem(aFace)) {
    if (Unidades <= 0) Unidades = 1000;
    hb_font_extents_t extensao{};
    hb_font_get_h_extents(Medidas, &extensao);
    Ascendente = Milesimos(extensao.ascender);
    Descendente = Milesimos(extensao.descender);
    hb_position_t maiusculas = 0;
    // A font that does not state its capital height gets the ascender's in its place.
    Maiusculas = hb_ot_metrics_get_position(Medidas, HB_OT_METRICS_TAG_CAP_HEIGHT, &maiusculas)
                     ? Milesimos(maiusculas)
                     : Ascendente;
    // The font's bounding box is four big-endian signed 16-bit numbers at bytes 36 to 43 of
    // "head", hence the minimum of 44 bytes. The bytes FF 38 read as -200, which is -98 at 2048
    // units per em. A shorter or absent table leaves the box at zeros.
    hb_blob_t* head = hb_face_reference_table(aFace, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int tamanho = 0;
    const auto* dados = reinterpret_cast<const unsigned char*>(hb_blob_get_data(head, &tamanho));
    if (tamanho >= 44)
      for (int i = 0; i < 4; ++i)
        Caixa[i] = Milesimos(static_cast<std::int16_t>(dados[36 + 2 * i] << 8 | dados[37 + 2 * i]));
    hb_blob_destroy(head);
    char nome[64];
    unsigned int comprimento = sizeof nome;
    if (hb_ot_name_get_utf8(aFace, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &comprimento, nome) == 0)
      comprimento = 0;
    // Spaces, slashes and brackets would end or break a PDF name, so they are dropped; a name with
    // nothing left becomes "Fonte".
    for (unsigned int i = 0; i < comprimento && nome[i]; ++i)
      if (std::isalnum(static_cast<unsigned char>(nome[i])) || nome[i] == '-') Nome += nome[i];
    if (Nome.empty()) Nome = "Fonte";
    // The characters of the notes, so that the first subset already serves nearly every document.
    for (hb_codepoint_t c = 0x20; c <= 0x17F; ++c)
      if (c < 0x7F || c >= 0xA0) Semear(c);
    for (hb_codepoint_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0xFFFDu})
      Semear(c);
  }
  ~TSubconjunto() {
    hb_set_destroy(Glifos);
    hb_font_destroy(Medidas);
    hb_face_destroy(Face);
  }
  TSubconjunto(const TSubconjunto&) = delete;
  TSubconjunto& operator=(const TSubconjunto&) = delete;

  // Rounds to the nearest whole number: 1901 units of 2048 give 928.
  int Milesimos(double aValor) const { return static_cast<int>(std::lround(aValor * 1000.0 / Unidades)); }
  // Exact, so that a run set without kerning needs no adjustment between its glyphs.
  double Largura(hb_codepoint_t aGlifo) const { return hb_font_get_glyph_h_advance(Medidas, aGlifo) * 1000.0 / Unidades; }
  void Semear(hb_codepoint_t aCaractere) {
    hb_codepoint_t glifo = 0;
    // A character the font lacks adds nothing to the set.
    if (hb_font_get_nominal_glyph(Medidas, aCaractere, &glifo)) hb_set_add(Glifos, glifo);
  }

  // Makes sure the subset holds every glyph of aUsados.
  void Cobrir(const std::map<unsigned, std::string>& aUsados) {
    // With a program already made and no new glyph, the existing subset is used unchanged.
    // Otherwise the new glyphs join the earlier ones, so what one document needed stays for the
    // next.
    bool falta = Programa.empty();
    for (const auto& usado : aUsados)
      if (!hb_set_has(Glifos, usado.first)) {
        hb_set_add(Glifos, usado.first);
        falta = true;
      }
    if (!falta) return;
    hb_subset_input_t* entrada = hb_subset_input_create_or_fail();
    if (!entrada) throw ETarnwickException("Não foi possível incorporar a fonte " + Nome + " ao PDF.");
    hb_set_union(hb_subset_input_glyph_set(entrada), Glifos);
    // The glyph numbers must survive, because the pages written by now already contain them and
    // both font kinds are addressed by the original number.
    hb_subset_input_set_flags(entrada, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* fora = hb_subset_input_set(entrada, HB_SUBSET_SETS_DROP_TABLE_TAG);
    // The text is already shaped and is written as glyph numbers, so the tables for substitution,
    // positioning, kerning and character lookup would only add size.
    for (hb_tag_t tabela : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                            HB_TAG('k', 'e', 'r', 'n'), HB_TAG('c', 'm', 'a', 'p')})
      hb_set_add(fora, tabela);
    hb_face_t* subconjunto = hb_subset_or_fail(Face, entrada);
    hb_subset_input_destroy(entrada);
    if (!subconjunto) throw ETarnwickException("Não foi possível incorporar a fonte " + Nome + " ao PDF.");
    hb_blob_t* blob = hb_face_reference_blob(subconjunto);
    unsigned int tamanho = 0;
    const char* dados = hb_blob_get_data(blob, &tamanho);
    const std::string_view programa(dados ? dados : "", dados ? tamanho : 0);
    Tamanho = programa.size();
    Programa = Comprimir(programa, Z_DEFAULT_COMPRESSION);
    hb_blob_t* cff = hb_face_reference_table(subconjunto, HB_TAG('C', 'F', 'F', ' '));
    // The outline format decides how Concluir declares the font: a "CFF " table means PostScript
    // outlines, its absence TrueType ones.
    Cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    hb_blob_destroy(blob);
    hb_face_destroy(subconjunto);
    // A new subset is a new font to a reader: it gets its own tag.
    std::size_t hash = std::hash<std::string_view>{}(programa);
    std::string etiqueta;
    for (int i = 0; i < 6; ++i, hash /= 26) etiqueta += static_cast<char>('A' + hash % 26);
    // Cutting at the '+' replaces the tag of an earlier subset instead of stacking a second one.
    Nome = etiqueta + "+" + Nome.substr(Nome.find('+') == std::string::npos ? 0 : Nome.find('+') + 1);
  }
};

std::unordered_map<hb_face_t*, std::unique_ptr<TSubconjunto>>& SubconjuntosDaThread() {
  // The entries live until the thread ends. Each sits behind a pointer, so the addresses that
  // documents hold stay valid when the table grows.
  static thread_local std::unordered_map<hb_face_t*, std::unique_ptr<TSubconjunto>> subconjuntos;
  return subconjuntos;
}

// Four hexadecimal digits of a 16-bit unit, as PDF hex strings write glyph ids and UTF-16.
void Hex4(std::string& aSaida, unsigned aUnidade) {
  for (int s = 12; s >= 0; s -= 4) aSaida += "0123456789abcdef"[(aUnidade >> s) & 0xF];
}

// Writes UTF-16 units, with a surrogate pair above U+FFFF: U+1F600 leaves F600 after the
// subtraction and becomes d83d de00. Invalid or cut-off UTF-8 ends the text there, keeping what
// came before.
void Utf16(std::string& aSaida, std::string_view aTexto) {
  const auto unidade = [&](unsigned u) { Hex4(aSaida, u); };
  const gchar* p = aTexto.data();
  const gchar* fim = p + aTexto.size();
  while (p < fim) {
    const gunichar c = g_utf8_get_char_validated(p, fim - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
    if (c >= 0x10000) {
      unidade(0xD800 + ((c - 0x10000) >> 10));
      unidade(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unidade(c);
    }
    p = g_utf8_next_char(p);
  }
}

}  // namespace

// What one document knows of a font: Sub belongs to the thread and is shared, while the number,
// the object and the characters are the document's own.
struct TPdf::TFonteUsada {
  TSubconjunto* Sub;
  int Indice;
  int Objeto;
  // Ordered by glyph, which lets Concluir write the widths of consecutive glyphs as one group.
  std::map<unsigned, std::string> Texto;  // glyph -> the characters it shows
};

TPdf::TPdf(double aLargura, double aAltura) : FLargura(aLargura), FAltura(aAltura) {
  // An object's number is its index in FOffsets. The catalogue and the page tree must be reserved
  // first, since their numbers 1 and 2 are written literally elsewhere.
  FOffsets.push_back(0);  // object 0
  NovoObjeto();           // 1: catalogue
  NovoObjeto();           // 2: page tree
  FRecursos = NovoObjeto();
  // The second line is a comment with bytes above 127, the customary sign that the file is binary
  // and must not be converted as text.
  FArquivo = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  NovaPagina();
}

TPdf::~TPdf() {
  // Releases the references that Imagem took.
  for (const auto& [imagem, indice] : FImagensDesenhadas) cairo_surface_destroy(imagem);
}

void TPdf::Numero(std::string& aSaida, double aValor) {
  char buffer[40];
  // PDF has no notation for infinity or NaN, so they become 0. The clamp keeps the text to 13
  // characters at most, well within the buffer.
  if (!std::isfinite(aValor)) aValor = 0;
  aValor = std::clamp(aValor, -1e7, 1e7);
  // to_chars writes a point whatever the locale. Trailing zeros then go: 12.500 becomes "12.5",
  // 3.000 becomes "3", and -0.0001, first "-0.000", ends as "0".
  char* fim = std::to_chars(buffer, buffer + sizeof buffer, aValor, std::chars_format::fixed, 3).ptr;
  while (fim > buffer && fim[-1] == '0') --fim;
  if (fim > buffer && fim[-1] == '.') --fim;
  std::string_view texto(buffer, static_cast<std::size_t>(fim - buffer));
  if (texto == "-0" || texto.empty()) texto = "0";
  aSaida += texto;
}

// PDF is postfix: the operands come first, then the operator.
void TPdf::Numeros(std::initializer_list<double> aNumeros, const char* aOperador) {
  for (double n : aNumeros) {
    Numero(FPagina, n);
    FPagina += ' ';
  }
  FPagina += aOperador;
  FPagina += '\n';
}

void TPdf::NovaPagina() {
  // An empty FPagina means that no page is open, as on the constructor's call; FecharPagina clears
  // it for this test.
  if (!FPagina.empty()) FecharPagina();
  // Millimetres from the top left corner.
  FPagina = "q\n";
  // Scales to points and turns the y axis downwards, since PDF counts from the bottom. On a page
  // 297 mm high, y = 0 lands at 841.89 points and y = 297 at 0.
  Numeros({kPontosPorMm, 0, 0, -kPontosPorMm, 0, FAltura * kPontosPorMm}, "cm");
}

// Multiplies into the current matrix, so the shift adds to earlier ones and lasts until the
// graphics state is restored.
void TPdf::Transladar(double x, double y) { Numeros({1, 0, 0, 1, x, y}, "cm"); }

// The point (x, y) goes to (y, -x): with y pointing down, (10, 0) lands at (0, -10), so text that
// ran right now runs up.
void TPdf::GirarQuartoEsquerda() { Numeros({0, -1, 1, 0, 0, 0}, "cm"); }

// Intersects with the clip in force, so it can only shrink; restoring the graphics state is the
// way back. The "n" ends the path without painting it.
void TPdf::Recortar(double x, double y, double w, double h) { Numeros({x, y, w, h}, "re W n"); }

void TPdf::Cinza(double aCinza) { Numeros({aCinza}, "g"); }

void TPdf::Contornar(double aEspessura) {
  Numero(FPagina, aEspessura);
  FPagina += " w S\n";
}

TPdf::TFonteUsada* TPdf::FonteDe(PangoFont* aFonte) {
  hb_font_t* hb = aFonte ? pango_font_get_hb_font(aFonte) : nullptr;
  hb_face_t* face = hb ? hb_font_get_face(hb) : nullptr;
  // A run without a font of glyphs (none installed) has nothing to draw.
  if (!face || hb_face_get_glyph_count(face) == 0) return nullptr;
  // Within a document the same face keeps one number and one object, however many sizes use it.
  for (const auto& usada : FFontes)
    if (usada->Sub->Face == face) return usada.get();
  auto& subconjuntos = SubconjuntosDaThread();
  std::unique_ptr<TSubconjunto>& sub = subconjuntos[face];
  if (!sub) sub = std::make_unique<TSubconjunto>(face);
  // The size is read before the element is added, so the first font is F1. Its object number is
  // reserved now and written in Concluir.
  FFontes.push_back(std::make_unique<TFonteUsada>(TFonteUsada{sub.get(), static_cast<int>(FFontes.size()) + 1, NovoObjeto(), {}}));
  return FFontes.back().get();
}

void TPdf::Layout(double x, double y, PangoLayout* aLayout) {
  const char* texto = pango_layout_get_text(aLayout);
  const PangoMatrix* matriz = pango_context_get_matrix(pango_layout_get_context(aLayout));
  const double escala = matriz ? pango_matrix_get_font_scale_factor(matriz) : 1;
  PangoLayoutIter* linha = pango_layout_get_iter(aLayout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(linha);
    // Pango marks the end of each line with a null run. In a do-while loop "continue" goes to the
    // condition, so the iterator still advances.
    if (!run) continue;
    PangoRectangle logico;
    pango_layout_iter_get_run_extents(linha, nullptr, &logico);
    // Pango's positions are integers in units of 1/PANGO_SCALE; the baseline is used for y because
    // PDF places glyphs on it.
    Glifos(x + static_cast<double>(logico.x) / PANGO_SCALE,
           y + static_cast<double>(pango_layout_iter_get_baseline(linha)) / PANGO_SCALE, run, texto, escala > 0 ? escala : 1);
  } while (pango_layout_iter_next_run(linha));
  pango_layout_iter_free(linha);
}

void TPdf::Glifos(double x, double aBase, PangoGlyphItem* aRun, const char* aTexto, double aEscala) {
  PangoGlyphString* glifos = aRun->glyphs;
  if (glifos->num_glyphs <= 0) return;
  TFonteUsada* usada = FonteDe(aRun->item->analysis.font);
  if (!usada) return;
  TFonteUsada& fonte = *usada;
  PangoFontDescription* descricao = pango_font_describe_with_absolute_size(aRun->item->analysis.font);
  // The font's size is in device units; the page is drawn in the layout's own.
  const double tamanho = static_cast<double>(pango_font_description_get_size(descricao)) / PANGO_SCALE / aEscala;
  pango_font_description_free(descricao);
  // Also protects the division by tamanho further down.
  if (tamanho <= 0) return;
  // Where each glyph's characters end: at the next cluster's start, or the item's end.
  std::vector<int> inicios(glifos->log_clusters, glifos->log_clusters + glifos->num_glyphs);
  // In right-to-left runs the clusters come in descending order; sorting lets upper_bound find the
  // next start either way.
  std::sort(inicios.begin(), inicios.end());
  // Cluster positions count from the start of the item, not of the layout's text.
  const char* item = aTexto + aRun->item->offset;

  FPagina += "BT\n/F";
  Inteiro(FPagina, fonte.Indice);
  FPagina += ' ';
  Numero(FPagina, tamanho);
  FPagina += " Tf\n";
  bool aberto = false, hex = false;
  double caneta = 0, linhaY = 0;
  int avanco = 0;
  for (int i = 0; i < glifos->num_glyphs; ++i) {
    const PangoGlyphInfo& g = glifos->glyphs[i];
    const double gx = x + static_cast<double>(avanco + g.geometry.x_offset) / PANGO_SCALE;
    const double gy = aBase + static_cast<double>(g.geometry.y_offset) / PANGO_SCALE;
    // Advances before the empty glyph is skipped, so an invisible space still moves what follows.
    avanco += g.geometry.width;
    if (g.glyph == PANGO_GLYPH_EMPTY) continue;
    const bool desconhecido = (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 || g.glyph > 0xFFFF;
    // Glyph 0 is the font's own sign for a missing character; it stands in for unknown glyphs and
    // for numbers that do not fit four hexadecimal digits.
    const unsigned gid = desconhecido ? 0 : g.glyph;
    // Every glyph drawn goes into the font; only the first glyph of a cluster carries its characters (a
    // cluster's glyphs stand together).
    std::string& caracteres = fonte.Texto[gid];
    // The first characters recorded for a glyph stay, even if it later shows others. Further
    // glyphs of a cluster stay empty, so that copied text does not repeat.
    if (caracteres.empty()) {
      const int inicio = glifos->log_clusters[i];
      const auto proximo = std::upper_bound(inicios.begin(), inicios.end(), inicio);
      const int fim = proximo == inicios.end() ? aRun->item->length : *proximo;
      const bool primeiro = i == 0 || glifos->log_clusters[i - 1] != inicio;
      if (desconhecido) caracteres = "\xEF\xBF\xBD";
      else if (primeiro && fim > inicio) caracteres.assign(item + inicio, static_cast<std::size_t>(fim - inicio));
    }
    if (!aberto || gy != linhaY) {
      if (hex) FPagina += '>';
      if (aberto) FPagina += "] TJ\n";
      // The negative scale undoes the page's downward y axis, which would otherwise draw the
      // letters upside down.
      Numeros({1, 0, 0, -1, gx, gy}, "Tm");
      FPagina += '[';
      aberto = true;
      hex = false;
      caneta = gx;
      linhaY = gy;
    } else {
      // A TJ number moves the pen back by thousandths of the font size. With size 2, the pen at 10
      // and the glyph due at 10.1, it is -50, which moves it 0.1 forward.
      const double ajuste = (caneta - gx) * 1000 / tamanho;
      // A smaller gap is left alone without touching caneta, so small differences add up until
      // they are worth a correction.
      if (std::fabs(ajuste) >= 0.5) {
        if (hex) FPagina += '>';
        hex = false;
        FPagina += ' ';
        Numero(FPagina, ajuste);
        FPagina += ' ';
        caneta = gx;
      }
    }
    if (!hex) FPagina += '<';
    hex = true;
    Hex4(FPagina, gid);
    // The reader advances by the width declared in /W, so the pen must follow that same width and
    // not Pango's.
    caneta += fonte.Sub->Largura(gid) * tamanho / 1000;
  }
  if (hex) FPagina += '>';
  if (aberto) FPagina += "] TJ\n";
  FPagina += "ET\n";
}

void TPdf::Imagem(double x, double y, double w, double h, cairo_surface_t* aImagem) {
  // A surface is embedded once and drawn by number from then on, so a logo repeated on each page
  // is stored a single time.
  const auto desenhada = std::find_if(FImagensDesenhadas.begin(), FImagensDesenhadas.end(),
                                      [&](const auto& d) { return d.first == aImagem; });
  if (desenhada != FImagensDesenhadas.end()) {
    DesenharImagem(x, y, w, h, desenhada->second);
    return;
  }
  // The pixels are read as 32 bits each: an image of another format is first painted into one.
  cairo_surface_t* convertida = nullptr;
  if (const cairo_format_t formato = cairo_image_surface_get_format(aImagem);
      formato != CAIRO_FORMAT_ARGB32 && formato != CAIRO_FORMAT_RGB24) {
    convertida = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(aImagem),
                                            cairo_image_surface_get_height(aImagem));
    cairo_t* cr = cairo_create(convertida);
    cairo_set_source_surface(cr, aImagem, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  const std::size_t indice = EmbutirImagem(convertida ? convertida : aImagem);
  if (convertida) cairo_surface_destroy(convertida);
  if (indice == 0) return;
  // The reference keeps the address from being reused by another surface, which would be mistaken
  // for this one.
  FImagensDesenhadas.emplace_back(cairo_surface_reference(aImagem), indice);
  DesenharImagem(x, y, w, h, indice);
}

// Embeds the pixels as an image object; its number among the page resources' images (from 1), 0 for an
// empty image.
std::size_t TPdf::EmbutirImagem(cairo_surface_t* aImagem) {
  // Completes pending drawing before the pixels are read directly.
  cairo_surface_flush(aImagem);
  const int largura = cairo_image_surface_get_width(aImagem), altura = cairo_image_surface_get_height(aImagem);
  const int passo = cairo_image_surface_get_stride(aImagem);
  const unsigned char* dados = cairo_image_surface_get_data(aImagem);
  if (largura <= 0 || altura <= 0 || !dados) return 0;
  const bool alfa = cairo_image_surface_get_format(aImagem) == CAIRO_FORMAT_ARGB32;
  std::string rgb, mascara;
  rgb.reserve(static_cast<std::size_t>(largura) * altura * 3);
  bool transparente = false;
  for (int linha = 0; linha < altura; ++linha) {
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(dados + static_cast<std::ptrdiff_t>(linha) * passo);
    for (int coluna = 0; coluna < largura; ++coluna) {
      const std::uint32_t p = pixel[coluna];
      // In RGB24 the top byte is undefined, so those pixels count as opaque.
      const unsigned a = alfa ? p >> 24 : 255;
      // Cairo keeps colour multiplied by alpha.
      for (int s : {16, 8, 0}) {
        const unsigned c = (p >> s) & 0xFF;
        // Undoes the multiplication, rounding to nearest: colour 64 at alpha 128 gives (64 * 255 +
        // 64) / 128 = 128. Alpha 0 would divide by zero and has no colour to recover.
        rgb += static_cast<char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
      }
      mascara += static_cast<char>(a);
      transparente = transparente || a != 255;
    }
  }
  std::string dicionario = "/Type /XObject /Subtype /Image /Width ";
  Inteiro(dicionario, largura);
  dicionario += " /Height ";
  Inteiro(dicionario, altura);
  dicionario += " /BitsPerComponent 8 /Interpolate true";
  // PDF keeps transparency in a separate grey image of the same size. An opaque image goes without
  // it and stays smaller.
  if (transparente) {
    const int smask = NovoObjeto();
    Stream(smask, dicionario + " /ColorSpace /DeviceGray", mascara, true);
    dicionario += " /SMask ";
    Inteiro(dicionario, smask);
    dicionario += " 0 R";
  }
  const int objeto = NovoObjeto();
  Stream(objeto, dicionario + " /ColorSpace /DeviceRGB", rgb, true);
  FImagens.push_back(objeto);
  return FImagens.size();
}

void TPdf::DesenharImagem(double x, double y, double w, double h, std::size_t aIndice) {
  Salvar();
  // The image's unit square has its origin at the bottom left.
  Numeros({w, 0, 0, -h, x, y + h}, "cm");
  FPagina += "/Im";
  Inteiro(FPagina, static_cast<long long>(aIndice));
  FPagina += " Do\n";
  Restaurar();
}

void TPdf::AbrirObjeto(int aNumero) {
  // The offset must be taken before the header is written, as the table in Concluir points to the
  // object's first byte.
  FOffsets[static_cast<std::size_t>(aNumero)] = FArquivo.size();
  Inteiro(FArquivo, aNumero);
  FArquivo += " 0 obj\n";
}

void TPdf::Stream(int aNumero, std::string_view aDicionario, std::string_view aDados, bool aComprimir) {
  // /Length counts the stored bytes, so compression has to come before the dictionary.
  const std::string comprimido = aComprimir ? Comprimir(aDados, Z_BEST_SPEED) : std::string();
  const std::string_view dados = aComprimir ? std::string_view(comprimido) : aDados;
  AbrirObjeto(aNumero);
  FArquivo += "<< ";
  FArquivo += aDicionario;
  FArquivo += " /Length ";
  Inteiro(FArquivo, static_cast<long long>(dados.size()));
  if (aComprimir) FArquivo += " /Filter /FlateDecode";
  FArquivo += " >>\nstream\n";
  FArquivo += dados;
  FArquivo += "\nendstream\nendobj\n";
}

void TPdf::FecharPagina() {
  // Closes the "q" of NovaPagina; states saved in between must have been restored by now.
  FPagina += "Q\n";
  const int conteudo = NovoObjeto(), pagina = NovoObjeto();
  Stream(conteudo, "", FPagina, true);
  FPagina.clear();
  AbrirObjeto(pagina);
  FArquivo += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  Numero(FArquivo, FLargura * kPontosPorMm);
  FArquivo += ' ';
  Numero(FArquivo, FAltura * kPontosPorMm);
  FArquivo += "] /Contents ";
  Inteiro(FArquivo, conteudo);
  // Every page points to the same resources object, whose content is not known before Concluir.
  FArquivo += " 0 R /Resources ";
  Inteiro(FArquivo, FRecursos);
  FArquivo += " 0 R >>\nendobj\n";
  FPaginas.push_back(pagina);
}

std::string TPdf::Concluir() {
  // The constructor opened a page, so even a document without drawing has one.
  FecharPagina();
  for (const auto& fonte : FFontes) {
    TSubconjunto& sub = *fonte->Sub;
    // Has to come first: it can change the program, its size, its format and its name, all of
    // which are written below.
    sub.Cobrir(fonte->Texto);
    const int cid = NovoObjeto(), descritor = NovoObjeto(), programa = NovoObjeto(), unicode = NovoObjeto();
    std::string d = sub.Cff ? "/Subtype /OpenType" : "/Length1 ";
    if (!sub.Cff) Inteiro(d, static_cast<long long>(sub.Tamanho));
    AbrirObjeto(programa);
    // Written directly because the program is already compressed and Stream would compress it
    // again.
    FArquivo += "<< " + d + " /Length ";
    Inteiro(FArquivo, static_cast<long long>(sub.Programa.size()));
    FArquivo += " /Filter /FlateDecode >>\nstream\n";
    FArquivo += sub.Programa;
    FArquivo += "\nendstream\nendobj\n";

    AbrirObjeto(descritor);
    FArquivo += "<< /Type /FontDescriptor /FontName /" + sub.Nome + " /Flags 32 /FontBBox [";
    for (int i = 0; i < 4; ++i) {
      Inteiro(FArquivo, sub.Caixa[i]);
      FArquivo += i < 3 ? " " : "]";
    }
    FArquivo += " /ItalicAngle 0 /Ascent ";
    Inteiro(FArquivo, sub.Ascendente);
    FArquivo += " /Descent ";
    Inteiro(FArquivo, sub.Descendente);
    FArquivo += " /CapHeight ";
    Inteiro(FArquivo, sub.Maiusculas);
    FArquivo += " /StemV 80 ";
    FArquivo += sub.Cff ? "/FontFile3 " : "/FontFile2 ";
    Inteiro(FArquivo, programa);
    FArquivo += " 0 R >>\nendobj\n";

    AbrirObjeto(cid);
    FArquivo += sub.Cff ? "<< /Type /Font /Subtype /CIDFontType0" : "<< /Type /Font /Subtype /CIDFontType2";
    FArquivo += " /BaseFont /" + sub.Nome +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    Inteiro(FArquivo, descritor);
    FArquivo += " 0 R";
    // Needed for TrueType only: it says that the character numbers in the pages are glyph numbers.
    if (!sub.Cff) FArquivo += " /CIDToGIDMap /Identity";
    FArquivo += " /W [";
    // Consecutive glyphs share one list: glyphs 5, 6 and 9 give "5 [w5 w6 ] 9 [w9 ]".
    for (auto it = fonte->Texto.begin(); it != fonte->Texto.end();) {
      Inteiro(FArquivo, it->first);
      FArquivo += " [";
      unsigned seguinte = it->first;
      for (; it != fonte->Texto.end() && it->first == seguinte; ++it, ++seguinte) {
        Numero(FArquivo, sub.Largura(it->first));
        FArquivo += ' ';
      }
      FArquivo += "] ";
    }
    FArquivo += "] >>\nendobj\n";

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n";
    std::vector<std::pair<unsigned, const std::string*>> mapa;
    // Glyphs without characters of their own are left out, and readers extract nothing for them.
    for (const auto& [glifo, texto] : fonte->Texto)
      if (!texto.empty()) mapa.emplace_back(glifo, &texto);
    // A bfchar block may hold at most 100 entries: 250 go out as 100, 100 and 50.
    for (std::size_t inicio = 0; inicio < mapa.size(); inicio += 100) {
      const std::size_t fim = std::min(mapa.size(), inicio + 100);
      Inteiro(cmap, static_cast<long long>(fim - inicio));
      cmap += " beginbfchar\n";
      for (std::size_t i = inicio; i < fim; ++i) {
        cmap += '<';
        Hex4(cmap, mapa[i].first);
        cmap += "> <";
        Utf16(cmap, *mapa[i].second);
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    Stream(unicode, "", cmap, true);

    AbrirObjeto(fonte->Objeto);
    FArquivo += "<< /Type /Font /Subtype /Type0 /BaseFont /" + sub.Nome + " /Encoding /Identity-H /DescendantFonts [";
    Inteiro(FArquivo, cid);
    FArquivo += " 0 R] /ToUnicode ";
    Inteiro(FArquivo, unicode);
    FArquivo += " 0 R >>\nendobj\n";
  }

  AbrirObjeto(FRecursos);
  FArquivo += "<< /Font << ";
  for (const auto& fonte : FFontes) {
    FArquivo += "/F";
    Inteiro(FArquivo, fonte->Indice);
    FArquivo += ' ';
    Inteiro(FArquivo, fonte->Objeto);
    FArquivo += " 0 R ";
  }
  FArquivo += ">> /XObject << ";
  for (std::size_t i = 0; i < FImagens.size(); ++i) {
    FArquivo += "/Im";
    // Counts from 1, like the numbers that EmbutirImagem returned and the pages use.
    Inteiro(FArquivo, static_cast<long long>(i + 1));
    FArquivo += ' ';
    Inteiro(FArquivo, FImagens[i]);
    FArquivo += " 0 R ";
  }
  FArquivo += ">> >>\nendobj\n";

  AbrirObjeto(2);
  FArquivo += "<< /Type /Pages /Kids [";
  for (int pagina : FPaginas) {
    Inteiro(FArquivo, pagina);
    FArquivo += " 0 R ";
  }
  FArquivo += "] /Count ";
  Inteiro(FArquivo, static_cast<long long>(FPaginas.size()));
  FArquivo += " >>\nendobj\n";
  AbrirObjeto(1);
  FArquivo += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  // The last number reserved; the table that follows must cover every object.
  const int info = NovoObjeto();
  AbrirObjeto(info);
  FArquivo += "<< /Creator (quelbix) /Producer (quelbix) >>\nendobj\n";

  const std::size_t xref = FArquivo.size();
  FArquivo += "xref\n0 ";
  Inteiro(FArquivo, static_cast<long long>(FOffsets.size()));
  FArquivo += "\n0000000000 65535 f \n";
  for (std::size_t i = 1; i < FOffsets.size(); ++i) {
    char linha[21];
    // An entry must be exactly 20 bytes, since readers jump to entry n by multiplication: ten
    // digits, five digits, the letter, two spaces between them, then a space and a newline. The
    // 21st byte of the buffer takes the terminator, which is not appended.
    std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", FOffsets[i]);
    FArquivo.append(linha, 20);
  }
  FArquivo += "trailer\n<< /Size ";
  Inteiro(FArquivo, static_cast<long long>(FOffsets.size()));
  FArquivo += " /Root 1 0 R /Info ";
  Inteiro(FArquivo, info);
  FArquivo += " 0 R >>\nstartxref\n";
  Inteiro(FArquivo, static_cast<long long>(xref));
  FArquivo += "\n%%EOF\n";
  // Moves the buffer out instead of copying it, so the object is spent after this call.
  return std::move(FArquivo);
}

}  // namespace krv::report
