/*
 * Draws electronic invoices one after another on a shared canvas, as the full DANFE in portrait or
 * landscape or as a small simplified sheet. For the full form a planning pass runs first: it calls
 * the block methods with drawing off to learn where they end, measures the item rows and decides
 * which items and how much complementary text each page takes. The drawing pass then calls the
 * same methods on those decisions, so both passes must agree on widths, fonts and paddings. The
 * blocks stacked above the items take the current y in millimetres and return the y below them.
 */
#include <algorithm>
#include <string>
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include <vector>

#include "interop/tarnwick/report/krvCode128.h"
#include "interop/tarnwick/report/krvReportFormato.h"
#include "interop/tarnwick/report/krvReportLayouts.h"
#include "rtl/Strings.h"

namespace krv::report {

namespace {

constexpr double kLinha = 7;         // smallest height of a row of fields
constexpr double kTitulo = 3.2;      // height of a block's title
constexpr double kAdicionais = 32;   // height of the additional data block (the page's height is less across)
constexpr double kAdicionaisPaisagem = 24;
constexpr double kLinhaItemMin = 3;  // smallest item row
// The stub itself is 13 mm high; the other 6 mm are the gap left for the cut.
constexpr double kCanhoto = 19;      // the receipt stub and the cut beside it
constexpr double kFonteInfCpl = 6.5;
// Serves twice: InfCplDaNota removes a line equal to this text from the incoming data, and Paginar
// puts it back once, at the head of what continues.
constexpr const char* kContinuacao = "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES";

struct TColuna {
  const char* Legenda;
  double Largura;  // share of a 200 mm wide table
  TAlinhamento Alinhamento;
};

// The shares add up to 200, so with W = 200 each one is its width in millimetres. The position in
// this table is the column number that ValorColuna switches on; reordering one means reordering
// the other.
constexpr TColuna kColunas[] = {
    {"CÓDIGO", 15, TAlinhamento::Esquerda},       {"DESCRIÇÃO DO PRODUTO / SERVIÇO", 52, TAlinhamento::Esquerda},
    {"NCM/SH", 12, TAlinhamento::Centro},         {"O/CST", 8, TAlinhamento::Centro},
    {"CFOP", 8, TAlinhamento::Centro},            {"UN", 7, TAlinhamento::Centro},
    {"QUANT.", 13, TAlinhamento::Direita},        {"VALOR UNIT.", 14, TAlinhamento::Direita},
    {"VALOR TOTAL", 14, TAlinhamento::Direita},   {"B.CÁLC. ICMS", 13, TAlinhamento::Direita},
    {"VALOR ICMS", 12, TAlinhamento::Direita},    {"VALOR IPI", 11, TAlinhamento::Direita},
    {"ALÍQ. ICMS", 10, TAlinhamento::Direita},    {"ALÍQ. IPI", 11, TAlinhamento::Direita}};
constexpr std::size_t kNumColunas = std::size(kColunas);
// Must stay the index of the O/CST entry in kColunas: it selects the value in ValorColuna and the
// caption that changes to O/CSOSN in CabecalhoItens.
constexpr std::size_t kColunaCst = 3;

// Origin and tax situation: "000" for a CST, "0/202" for a CSOSN, whose four digits would read as one code.
std::string OrigemSituacao(const TRecord& aItem) {
  // The slash depends only on a length of 3: origin "0" with "00" gives "000", with "202" gives
  // "0/202".
  const std::string& cst = aItem.Get(impressao::ItemCST);
  return aItem.Get(impressao::ItemORIG) + (cst.size() == 3 ? "/" : "") + cst;
}

std::string ValorColuna(const TRecord& aItem, std::size_t aColuna) {
  switch (aColuna) {
    case 0: return aItem.Get(impressao::ItemCodigo);
    case 1:
      // The item's note goes on a line of its own under the description, and is measured and
      // wrapped with it as one text.
      return aItem.Get(impressao::ItemObs).empty() ? aItem.Get(impressao::ItemDescricao)
                                          : aItem.Get(impressao::ItemDescricao) + "\n" + aItem.Get(impressao::ItemObs);
    case 2: return aItem.Get(impressao::ItemNCM);
    case kColunaCst: return OrigemSituacao(aItem);
    case 4: return aItem.Get(impressao::ItemCFOP);
    case 5: return aItem.Get(impressao::ItemUnidade);
    case 6: return Quantidade(aItem.Get(impressao::ItemQuantidade));
    case 7: return Quantidade(aItem.Get(impressao::ItemVUnit));
    case 8: return Dinheiro(aItem.Get(impressao::ItemVTotal));
    case 9: return Dinheiro(aItem.Get(impressao::ItemBCalcIcms));
    case 10: return Dinheiro(aItem.Get(impressao::ItemVIcms));
    case 11: return Dinheiro(aItem.Get(impressao::ItemVIPI));
    case 12: return Dinheiro(aItem.Get(impressao::ItemAliqIcms));
    default: return Dinheiro(aItem.Get(impressao::ItemAliqIPI));
  }
}

// The lines of a text split at CR LF, CR or LF.
std::vector<std::string> Linhas(const std::string& aTexto) {
  // Starts with one empty line so that linhas.back() is valid from the first character on.
  std::vector<std::string> linhas(1);
  for (std::size_t i = 0; i < aTexto.size(); ++i) {
    const char c = aTexto[i];
    if (c == '\r' || c == '\n') {
      // The LF of a CR LF pair is skipped here, otherwise each such pair would yield an extra
      // empty line.
      if (c == '\r' && i + 1 < aTexto.size() && aTexto[i + 1] == '\n') ++i;
      linhas.emplace_back();
    } else {
      linhas.back() += c;
    }
  }
  // A final line break does not open a line, so "a\nb\n" gives two lines and an empty text gives
  // none. Only one empty line is dropped: "a\n\n" still gives "a" and an empty line.
  if (linhas.back().empty()) linhas.pop_back();
  return linhas;
}

// The complementary information as the note wrote it, in the two parts the print data chose for the first
// page and the continuation: a line the print data cut (as long as the cut's width, or every line when it
// wrapped at words) runs on into the next, a word cut between the parts goes whole to the continuation, the
// continuation's heading goes, and so do the lines of the duplicates, which the billing block shows.
struct TInfCpl {
  std::string Primeira, Resto;
};
TInfCpl InfCplDaNota(const TRecord& N, const TModelo& M) {
  std::vector<std::string> primeira = Linhas(N.Get(impressao::ObsContribuinte));
  std::vector<std::string> resto = Linhas(N.Get(impressao::ContinuaObsContribuinte));
  if (!resto.empty() && resto.front() == kContinuacao) resto.erase(resto.begin());
  // Tells whether a line was broken by the print data rather than by the note. The length is
  // counted in characters, not bytes, since accented letters take two bytes in UTF-8: with
  // InfCplMaxCol = 80, a line of exactly 80 characters counts as cut and one of 79 as a real end
  // of line.
  const auto cortada = [&](const std::string& aLinha) {
    return M.InfCplQuebrar ||
           (M.InfCplMaxCol > 0 && rtl::Utf8Length(aLinha) == static_cast<std::size_t>(M.InfCplMaxCol));
  };
  // Text wrapped at words has no word split between the parts, so this applies only to cuts at a
  // fixed column. Ending in "em par" with the continuation starting at "celas iguais", the first
  // part keeps "em " and the continuation starts with "parcelas iguais".
  if (!M.InfCplQuebrar && !primeira.empty() && !resto.empty() && cortada(primeira.back())) {
    const std::size_t espaco = primeira.back().rfind(' ');
    // Without a space the whole line is taken as one word and moves. When the line ends in a
    // space, inicio is its size and nothing moves.
    const std::size_t inicio = espaco == std::string::npos ? 0 : espaco + 1;
    resto.front().insert(0, primeira.back().substr(inicio));
    primeira.back().erase(inicio);
    // The line was a single word and has moved entirely; leaving it would add an empty line to the
    // first part.
    if (primeira.back().empty()) primeira.pop_back();
  }
  // These strings are compared whole with the joined lines, so their wording, spacing and
  // unformatted values must equal what the print data writes in the complementary information. A
  // line that differs in one character stays in the text.
  std::vector<std::string> duplicatas;
  if (N.Get(impressao::imprimirDuplicata) == "1")
    for (const TRecord& d : N.Detail(impressao::DadosCobranca))
      duplicatas.push_back("Parcela Num.: " + d.Get(impressao::NumDuplicata) + ", Venc.: " + d.Get(impressao::DtVencimento) +
                           ", Valor: " + d.Get(impressao::ValorDuplicata));
  // Rebuilds the note's own lines from the cut ones. Pieces collect in atual without a separator
  // until a line that is not cut, or the last one, closes it; only then is it compared with the
  // duplicates, because a duplicate's line may itself have been cut in two.
  const auto juntar = [&](const std::vector<std::string>& aLinhas) {
    std::string texto, atual;
    for (std::size_t i = 0; i < aLinhas.size(); ++i) {
      atual += aLinhas[i];
      if (i + 1 < aLinhas.size() && cortada(aLinhas[i])) continue;
      if (std::find(duplicatas.begin(), duplicatas.end(), atual) == duplicatas.end()) texto += atual + "\n";
      atual.clear();
    }
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
    return texto;
  };
  return {juntar(primeira), juntar(resto)};
}

// Lays out and draws one note in the full form. It keeps references to the canvas, the note and
// the model, so these must outlive it, and the page plan it holds belongs to that note alone.
// Paisagem is declared before X0 and W because their initializers read it. In landscape the stub
// takes a 19 mm strip at the left: a 297 mm page with a margin of 5 leaves X0 = 24 and W = 268.
class TDanfe {
public:
  TDanfe(TCanvas& aCanvas, const TRecord& aNota, const TModelo& aModelo, cairo_surface_t* aLogo)
      : C(aCanvas),
        N(aNota),
        M(aModelo),
        Logo(aLogo),
        Paisagem(aModelo.Layout == TLayout::DanfePaisagem),
        X0(aModelo.Margem + (Paisagem ? kCanhoto : 0)),
        W(aCanvas.Largura() - 2 * aModelo.Margem - (Paisagem ? kCanhoto : 0)) {}

  void Desenhar(bool aPrimeiroDocumento) {
    const std::vector<TRecord>& itens = N.Detail(impressao::DadosItens);
    // Must come before any drawing: it fills FPaginas, FAlturas and FInfCplPrimeira, and the
    // header prints FPaginas.size() as the total in "FOLHA 1/3".
    Paginar(itens);
    for (std::size_t pagina = 0; pagina < FPaginas.size(); ++pagina) {
      const TPaginaItens& p = FPaginas[pagina];
      // The break comes before every page except the first one of the first document, so pages are
      // separated and no blank sheet opens the file.
      if (pagina || !aPrimeiroDocumento) C.NovaPagina();
      // Page numbers start at 1 while the index starts at 0.
      double y = pagina == 0 ? BlocosPrimeira() : Cabecalho(M.Margem, pagina + 1);
      const double inicio = y;
      if (!p.Continuacao.empty()) {
        Adicionais(y, "DADOS ADICIONAIS (CONTINUAÇÃO)", p.Continuacao, p.AlturaContinuacao, false);
        y += p.AlturaContinuacao;
      }
      // The first page shows the item table's heading even for a note without items; a later page
      // shows it only when it has items.
      if (p.PrimeiroItem < p.UltimoItem || pagina == 0) {
        const double inicioItens = y;
        y = CabecalhoItens(y);
        // FAlturas runs parallel to the note's items, so the same index gives the row the height
        // it was planned with.
        for (std::size_t i = p.PrimeiroItem; i < p.UltimoItem; ++i) y = Item(y, itens[i], FAlturas[i]);
        // Stamped after the rows and across the whole item area, down to its planned end, even
        // when the rows fill only part of it.
        Faixas(inicioItens, p.FimItens - inicioItens);
      } else {
        // A page with only continued text has no item area, so the stamp covers the text block
        // instead.
        Faixas(inicio, y - inicio);
      }
      if (pagina == 0) {
        Issqn(p.FimItens);
        // FimItens was set by taking the heights of these two blocks from the footer's line, so
        // the box ends exactly there. The call without arguments is the overload that gives the
        // box's height.
        Adicionais(p.FimItens + IssqnAltura(), "DADOS ADICIONAIS", FInfCplPrimeira, Adicionais(), true);
      }
      Rodape();
    }
  }

private:
  // The plan of one page. Equal PrimeiroItem and UltimoItem mean that it carries no items.
  struct TPaginaItens {
    std::size_t PrimeiroItem, UltimoItem;  // the items on the page, one past the last
    double FimItens;                       // where the item area ends
    std::string Continuacao;               // the complementary information continued on it
    // Includes the block's title and its inner padding, not just the text.
    double AlturaContinuacao = 0;
  };

  // Scales the share to the actual width: with W = 268 the description's 52 becomes 69.68 mm.
  double LarguraColuna(std::size_t i) const { return kColunas[i].Largura * W / 200; }
  TFonte FonteColuna(std::size_t i) const { return {M.Fonte, false, kColunas[i].Alinhamento}; }
  // A model font below 6 points becomes its own floor, so it is never shrunk further; a font of 7
  // may go down to 6.
  double Piso() const { return std::min(TCanvas::kPisoValor, M.Fonte); }
  // An item row is as tall as its tallest column.
  double AlturaItem(const TRecord& aItem) {
    double altura = kLinhaItemMin;
    // Width, font and floor have to match those in Item, or a value would wrap differently when
    // drawn and leave its row. The 0.8 is the 0.4 mm offset above the text in Item plus as much
    // below it.
    for (std::size_t i = 0; i < kNumColunas; ++i) {
      double h = 0;
      C.Ajustar(LarguraColuna(i) - 1, ValorColuna(aItem, i), FonteColuna(i), Piso(), h);
      altura = std::max(altura, h + 0.8);
    }
    return altura;
  }
  double Adicionais() const { return Paisagem ? kAdicionaisPaisagem : kAdicionais; }
  // The box takes 70 % of the width and the text keeps 1 mm free at each side. The same value
  // serves to cut the text and to draw it, which keeps the line breaks equal.
  double LarguraInfCpl() const { return W * 0.7 - 2; }
  double LarguraContinuacao() const { return W - 2; }

  // The blocks of the first page above the items; returns where the items start.
  double BlocosPrimeira() {
    double y = M.Margem;
    if (Paisagem) {
      // The stub is drawn in turned axes from the bottom left corner, so its width runs along the
      // page's height. y stays at the margin because X0 already leaves the strip free.
      C.Virar(M.Margem, C.Altura() - M.Margem);
      Canhoto(0, 0, C.Altura() - 2 * M.Margem);
      C.Desvirar();
    } else {
      y = Canhoto(X0, y, W);
    }
    y = Cabecalho(y, 1);
    y = Destinatario(y);
    y = Faturas(y);
    y = Imposto(y);
    return Transporte(y);
  }

  // Fixes what goes on each page: the first page has the party and tax blocks and the first part of the
  // complementary information; the next ones the header, then what continues of that information, then
  // items. A page is made only for items or the continuation.
  void Paginar(const std::vector<TRecord>& aItens) {
    C.SetDesenhar(false);
    const double inicioPrimeira = BlocosPrimeira();
    // The page number passed and the still empty page count do not matter here: both are drawn in
    // a box of fixed height.
    const double inicioSeguintes = Cabecalho(M.Margem, 1);
    // Has to be back on before Desenhar goes on, as the flag belongs to the canvas and would also
    // silence the notes that follow.
    C.SetDesenhar(true);
    FAlturas.clear();
    for (const TRecord& item : aItens) FAlturas.push_back(AlturaItem(item));

    // The first part goes in the box as far as it fits; the rest continues, whole, on the next pages.
    const TInfCpl infCpl = InfCplDaNota(N, M);
    // Room for text inside the box: 32 - 3.2 - 3.3 = 25.5 mm in portrait and 17.5 mm in landscape.
    // Adicionais gives the text half a millimetre more than this, so the last line that fits is
    // not clipped.
    const double caixa = Adicionais() - kTitulo - 3.3;
    const std::size_t corte = C.CortarNaAltura(LarguraInfCpl(), infCpl.Primeira, {kFonteInfCpl}, caixa);
    FInfCplPrimeira = infCpl.Primeira.substr(0, corte);
    std::string continua = infCpl.Primeira.substr(corte);
    // Keeps what is left of the first part and the second part on separate lines; without it their
    // words would run together.
    if (!continua.empty() && !infCpl.Resto.empty() && continua.back() != '\n') continua += '\n';
    continua += infCpl.Resto;
    // The limit is applied before the heading is added, which bounds the number of continuation
    // pages. With nothing to continue the text stays empty, so the heading alone never causes a
    // page.
    if (!continua.empty()) continua = std::string(kContinuacao) + "\n" + std::string(TCanvas::Limitado(continua));

    // Footer texts start 1 mm below this line. With a margin of 5 in portrait it lies at 288, and
    // the first page's items end at 256, or at 245.8 when the note has the services block.
    const double base = C.Altura() - M.Margem - 4;  // the footer's line
    // Has to equal what CabecalhoItens adds to y: the title and the 4 mm row of captions.
    const double cabecalhoItens = kTitulo + 4;
    std::size_t i = 0;
    // The body runs at least once, so a note without items still gets its first page.
    do {
      const bool primeira = FPaginas.empty();
      TPaginaItens p{i, i, primeira ? base - Adicionais() - IssqnAltura() : base, {}, 0};
      double y = primeira ? inicioPrimeira : inicioSeguintes;
      if (!primeira && !continua.empty()) {
        const double livre = base - y - kTitulo - 3.3;
        // At least one line is taken even when none fits, so continua shrinks on every later page
        // and the loop ends.
        const std::size_t ate = C.CortarNaAltura(LarguraContinuacao(), continua, {kFonteInfCpl}, livre);
        p.Continuacao = continua.substr(0, ate);
        continua.erase(0, ate);
        // Measured on the piece kept for this page, so a short ending leaves the rest of the page
        // to the items.
        p.AlturaContinuacao = C.AlturaTexto(LarguraContinuacao(), p.Continuacao, {kFonteInfCpl}) + kTitulo + 3.3;
        y += p.AlturaContinuacao;
      }
      y += cabecalhoItens;
      // Rows are placed while they fit. Where no continued text precedes it, the page's first row
      // is placed even if it is too tall, since otherwise it would move from page to page without
      // end. For example, with blocks ending at 190 rows start at 197.2, and 19 rows of 3 mm end
      // at 254.2; a twentieth would reach 257.2, beyond 256.
      while (i < aItens.size() && (y + FAlturas[i] <= p.FimItens || (i == p.PrimeiroItem && p.Continuacao.empty())))
        y += FAlturas[i++];
      p.UltimoItem = i;
      FPaginas.push_back(std::move(p));
    } while (i < aItens.size() || !continua.empty());
  }

  // The receipt stub across the width from (x, y); returns where the page goes on below it.
  double Canhoto(double x, double y, double w) {
    const double h = kCanhoto - 6, wNumero = 30;
    C.Caixa(x, y, w - wNumero, h);
    C.Texto(x + 1, y + 0.5, w - wNumero - 2, 5,
            "RECEBEMOS DE " + N.Get(impressao::EmitNome) + " OS PRODUTOS E/OU SERVIÇOS CONSTANTES DA NOTA FISCAL ELETRÔNICA "
            "INDICADA AO LADO. EMISSÃO: " + DataHora(N.Get(impressao::DtEmissao)) + "  VALOR TOTAL: R$ " +
                Dinheiro(N.Get(impressao::ValorTotNota)) + "  DESTINATÁRIO: " + N.Get(impressao::DestNome),
            {5.5});
    C.Campo(x, y + 6, 40, h - 6, "DATA DE RECEBIMENTO", "");
    C.Campo(x + 40, y + 6, w - wNumero - 40, h - 6, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", "");
    C.Caixa(x + w - wNumero, y, wNumero, h);
    C.Texto(x + w - wNumero, y + 1, wNumero, h, "NF-e\nNº " + NumeroNota(N.Get(impressao::nNF)) + "\nSÉRIE " + N.Get(impressao::Serie),
            {8, true, TAlinhamento::Centro});
    return y + kCanhoto;
  }

  // The header's three boxes have a fixed height of 32 mm, and only the two rows of fields below
  // them can grow. The widths are 40, 17 and 43 % of W: 80, 34 and 86 mm when W is 200.
  double Cabecalho(double y, std::size_t aPagina) {
    const double h = 32, wEmit = W * 0.40, wDanfe = W * 0.17, wChave = W - wEmit - wDanfe;
    // Issuer.
    C.Caixa(X0, y, wEmit, h);
    double xTexto = X0 + 1, wTexto = wEmit - 2;
    // Without a logo the issuer's text takes the full box; with one it gives up 25 mm, 24 for the
    // image and 1 of space.
    if (Logo) {
      C.Imagem(X0 + 1, y + 1, 24, h - 2, Logo);
      xTexto += 25;
      wTexto -= 25;
    }
    const double nome = C.TextoAjustado(xTexto, y + 1, wTexto, N.Get(impressao::EmitNome), {9, true, TAlinhamento::Centro},
                                        TCanvas::kPisoValor);
    // The address starts under the name as actually set, but never less than 10 mm below the top
    // of the box, so a short name does not pull it up.
    C.TextoAjustado(xTexto, y + 2 + std::max(nome, 8.0), wTexto,
                    N.Get(impressao::EmitEnd) + (N.Get(impressao::EmitComplemento).empty() ? "" : " " + N.Get(impressao::EmitComplemento)) +
                        "\n" + N.Get(impressao::EmitBairro) + " - " + Cep(N.Get(impressao::EmitCep)) + "\n" + N.Get(impressao::EmitMun) + " - " +
                        N.Get(impressao::EmitUF) + "  Fone: " + Fone(N.Get(impressao::EmitFone)),
                    {7, false, TAlinhamento::Centro}, TCanvas::kPisoValor);
    // DANFE, operation, number and page.
    const double xDanfe = X0 + wEmit;
    C.Caixa(xDanfe, y, wDanfe, h);
    C.Rotulo(xDanfe, y + 1, wDanfe, 6, "DANFE", {12, true, TAlinhamento::Centro});
    C.Rotulo(xDanfe + 1, y + 6.5, wDanfe - 2, 6, "DOCUMENTO AUXILIAR DA NOTA FISCAL ELETRÔNICA",
            {5.5, false, TAlinhamento::Centro});
    C.Rotulo(xDanfe + 2, y + 13, wDanfe - 10, 6, "0 - ENTRADA\n1 - SAÍDA", {6});
    C.Caixa(xDanfe + wDanfe - 8, y + 13, 6, 5.5);
    C.Texto(xDanfe + wDanfe - 8, y + 13.3, 6, 5.5, EntradaSaida(N.Get(impressao::nTpNF)), {10, true, TAlinhamento::Centro});
    C.Texto(xDanfe, y + 20, wDanfe, 12,
            "Nº " + NumeroNota(N.Get(impressao::nNF)) + "\nSÉRIE " + N.Get(impressao::Serie) + "\nFOLHA " + std::to_string(aPagina) + "/" +
                std::to_string(FPaginas.size()),
            {7.5, true, TAlinhamento::Centro});
    // Barcode, key and the consultation note.
    const double xChave = xDanfe + wDanfe;
    C.Caixa(xChave, y, wChave, 12);
    C.Barras(xChave + 4, y + 1.5, wChave - 8, 9, Code128C(N.Get(impressao::CodBarra)));
    C.Campo(xChave, y + 12, wChave, 7, "CHAVE DE ACESSO", EmGruposDeQuatro(N.Get(impressao::CodBarra)), TAlinhamento::Centro,
            8);
    // The right column fills the header's height: 12 for the barcode, 7 for the key and 13 here
    // make 32.
    C.Caixa(xChave, y + 19, wChave, 13);
    // The second barcode and the consultation note share this box, and the note appears only when
    // there is no second code.
    if (!N.Get(impressao::CodBarraDadosNFe).empty()) {
      C.Barras(xChave + 4, y + 19.7, wChave - 8, 8, Code128C(N.Get(impressao::CodBarraDadosNFe)));
      C.Texto(xChave + 1, y + 28, wChave - 2, 4, EmGruposDeQuatro(N.Get(impressao::CodBarraDadosNFe)),
              {6, false, TAlinhamento::Centro});
    } else {
      C.Rotulo(xChave + 1, y + 21, wChave - 2, 10,
              "Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal ou no site da "
              "Sefaz Autorizadora",
              {7, false, TAlinhamento::Centro});
    }
    y += h;
    // Nature of the operation and protocol.
    const bool epec = !N.Get(impressao::nProtEpec).empty();
    // An EPEC protocol takes precedence over the authorization's and changes the caption with it.
    // With no protocol at all the field stays blank, without a lone dash and date.
    const std::string protocolo = epec ? N.Get(impressao::nProtEpec) : N.Get(impressao::nProt);
    y = Linha(y, {{"NATUREZA DA OPERAÇÃO", N.Get(impressao::NatOper), 57},
                  {epec ? "PROTOCOLO DE AUTORIZAÇÃO DO EPEC" : "PROTOCOLO DE AUTORIZAÇÃO DE USO",
                   protocolo.empty() ? "" : protocolo + " - " + DataHora(N.Get(impressao::dhRecbto)), 43,
                   TAlinhamento::Centro}});
    y = Linha(y, {{"INSCRIÇÃO ESTADUAL", N.Get(impressao::EmitIE), 1},
                  {"INSCRIÇÃO ESTADUAL DO SUBST. TRIB.", N.Get(impressao::EmitIEST), 1},
                  {"CNPJ / CPF", CnpjCpf(N.Get(impressao::EmitCNPJ)), 1}});
    return y + 1;
  }

  double Titulo(double y, const char* aTitulo) {
    C.Rotulo(X0, y, W, kTitulo, aTitulo, {6, true});
    return y + kTitulo;
  }

  // A row of fields whose widths are shares of the width, as tall as its tallest value needs.
  struct TCampo {
    const char* Legenda;
    std::string Valor;
    double Parte;
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
  };
  // Takes two passes because every box needs the height of the tallest before the first is drawn.
  // Shares are divided by their own sum, so they need not add up to 100: the first transport row
  // adds up to 105, and its 40 gives 76.2 mm of 200. A row is never lower than kLinha.
  double Linha(double y, std::initializer_list<TCampo> aCampos) {
    double total = 0, x = X0, h = kLinha;
    for (const TCampo& c : aCampos) total += c.Parte;
    // The size 8 is Campo's default; with the same size and alignment the value is measured
    // exactly as it is drawn.
    for (const TCampo& c : aCampos) h = std::max(h, C.AlturaCampo(W * c.Parte / total, c.Valor, 8, c.Alinhamento));
    for (const TCampo& c : aCampos) {
      const double w = W * c.Parte / total;
      C.Campo(x, y, w, h, c.Legenda, c.Valor, c.Alinhamento);
      x += w;
    }
    return y + h;
  }

  double Destinatario(double y) {
    y = Titulo(y, "DESTINATÁRIO / REMETENTE");
    const auto D = TAlinhamento::Direita;
    y = Linha(y, {{"NOME / RAZÃO SOCIAL", N.Get(impressao::DestNome), 60},
                  {"CNPJ / CPF", CnpjCpf(N.Get(impressao::DestCNPJ)), 22},
                  {"DATA DA EMISSÃO", DataHora(N.Get(impressao::DtEmissao)), 18, D}});
    y = Linha(y, {{"ENDEREÇO", N.Get(impressao::DestEnd) + (N.Get(impressao::DestComplemento).empty() ? "" : " " + N.Get(impressao::DestComplemento)), 50},
                  {"BAIRRO / DISTRITO", N.Get(impressao::DestBairro), 20},
                  {"CEP", Cep(N.Get(impressao::DestCep)), 12},
                  {"DATA DA SAÍDA/ENTRADA", DataHora(N.Get(impressao::DtSaida)), 18, D}});
    return Linha(y, {{"MUNICÍPIO", N.Get(impressao::DestMun), 40},
                     {"FONE / FAX", Fone(N.Get(impressao::DestFoneFax)), 18},
                     {"UF", N.Get(impressao::DestUF), 6},
                     {"INSCRIÇÃO ESTADUAL", N.Get(impressao::DestIE), 18},
                     {"HORA DA SAÍDA/ENTRADA", N.Get(impressao::hSaida), 18, D}});
  }

  // The duplicates and the invoice of the note's billing; none when it has no billing.
  std::vector<const TRecord*> Duplicatas() const {
    std::vector<const TRecord*> duplicatas;
    for (const TRecord& d : N.Detail(impressao::DadosCobranca))
      if (!d.Get(impressao::NumDuplicata).empty() || !d.Get(impressao::ValorDuplicata).empty()) duplicatas.push_back(&d);
    return duplicatas;
  }
  // The first invoice record with a number or a net value, or null when there is none.
  const TRecord* Fatura() const {
    for (const TRecord& f : N.Detail(impressao::DadosFatura))
      if (!f.Get(impressao::NumeroFatura).empty() || !f.Get(impressao::ValorLiquido).empty()) return &f;
    return nullptr;
  }

  double Faturas(double y) {
    // ImprimirDuplicata says whether the block is printed at all.
    if (N.Get(impressao::imprimirDuplicata) == "0") return y;
    const std::vector<const TRecord*> duplicatas = Duplicatas();
    const TRecord* fatura = Fatura();
    if (duplicatas.empty() && !fatura) return y;
    y = Titulo(y, "FATURA / DUPLICATAS");
    if (fatura) {
      const auto D = TAlinhamento::Direita;
      y = Linha(y, {{"NÚMERO DA FATURA", fatura->Get(impressao::NumeroFatura), 1},
                    {"VALOR ORIGINAL", Dinheiro(fatura->Get(impressao::valorOriginalFatura)), 1, D},
                    {"VALOR DO DESCONTO", Dinheiro(fatura->Get(impressao::ValorDesconto)), 1, D},
                    {"VALOR LÍQUIDO", Dinheiro(fatura->Get(impressao::ValorLiquido)), 1, D}});
    }
    const double w = W / 6;
    // Six duplicates to a row: eight of them make one row of six and one of two, the latter
    // keeping the same box width.
    for (std::size_t inicio = 0; inicio < duplicatas.size(); inicio += 6) {
      const std::size_t fim = std::min(duplicatas.size(), inicio + 6);
      const auto texto = [&](const TRecord& d) {
        return "Núm.: " + d.Get(impressao::NumDuplicata) + "\nVenc.: " + d.Get(impressao::DtVencimento) + "\nValor: R$ " +
               Dinheiro(d.Get(impressao::ValorDuplicata));
      };
      double h = 9;
      for (std::size_t i = inicio; i < fim; ++i) {
        double altura = 0;
        // Size and floor are both 6, so the text is not shrunk, only wrapped. Text, width and font
        // must be those of the drawing below, or the row's height would not match.
        C.Ajustar(w - 2, texto(*duplicatas[i]), {6}, 6, altura);
        h = std::max(h, altura + 1);
      }
      // Boxes are drawn in a second loop because the row's common height is known only after all
      // its texts were measured.
      for (std::size_t i = inicio; i < fim; ++i) {
        const double x = X0 + w * static_cast<double>(i - inicio);
        C.Caixa(x, y, w, h);
        C.TextoAjustado(x + 1, y + 0.5, w - 2, texto(*duplicatas[i]), {6}, 6);
      }
      y += h;
    }
    return y;
  }

  double Imposto(double y) {
    y = Titulo(y, "CÁLCULO DO IMPOSTO");
    const auto D = TAlinhamento::Direita;
    // Looks a field up by its plain name and formats it as money; a name has to match the print
    // data's field exactly.
    const auto v = [&](const char* aCampo) { return Dinheiro(N.Get(aCampo)); };
    y = Linha(y, {{"BASE DE CÁLC. DO ICMS", v("BaseCalcIcms"), 1, D},
                  {"VALOR DO ICMS", v("ValorIcms"), 1, D},
                  {"BASE DE CÁLC. ICMS S.T.", v("BaseCalcIcmsSubs"), 1, D},
                  {"VALOR DO ICMS SUBST.", v("ValorIcmsSubs"), 1, D},
                  {"V. IMP. IMPORTAÇÃO", v("ValorII"), 1, D},
                  {"V. ICMS UF REMET.", v("vICMSUFRemet"), 1, D},
                  {"V. FCP UF DEST.", v("vFCPUFDest"), 1, D},
                  {"V. FCP", v("ValorFCP"), 1, D},
                  {"V. TOTAL PRODUTOS", v("ValorTotProd"), 1, D}});
    return Linha(y, {{"VALOR DO FRETE", v("ValorFrete"), 1, D},
                     {"VALOR DO SEGURO", v("ValorSeguro"), 1, D},
                     {"DESCONTO", v("Desconto"), 1, D},
                     {"OUTRAS DESPESAS", v("OutrasDesp"), 1, D},
                     {"VALOR TOTAL IPI", v("ValorIPI"), 1, D},
                     {"V. ICMS UF DEST.", v("vICMSUFDest"), 1, D},
                     {"V. APROX. TRIBUTOS", v("ValorTotTrib"), 1, D},
                     {"V. TOTAL DA NOTA", v("ValorTotNota"), 1, D}});
  }

  double Transporte(double y) {
    y = Titulo(y, "TRANSPORTADOR / VOLUMES TRANSPORTADOS");
    const auto D = TAlinhamento::Direita;
    y = Linha(y, {{"NOME / RAZÃO SOCIAL", N.Get(impressao::TraNome), 40},
                  {"FRETE POR CONTA", N.Get(impressao::TraDescMod), 18},
                  {"CÓDIGO ANTT", N.Get(impressao::VeiCodigoANTT), 12},
                  {"PLACA DO VEÍCULO", N.Get(impressao::VeiPlaca), 12},
                  {"UF", N.Get(impressao::VeiUF), 5},
                  {"CNPJ / CPF", CnpjCpf(N.Get(impressao::TraCNPJ)), 18}});
    y = Linha(y, {{"ENDEREÇO", N.Get(impressao::TraEnd), 45},
                  {"MUNICÍPIO", N.Get(impressao::TraMun), 30},
                  {"UF", N.Get(impressao::TraUF), 5},
                  {"INSCRIÇÃO ESTADUAL", N.Get(impressao::TraIE), 20}});
    return Linha(y, {{"QUANTIDADE", N.Get(impressao::VolQuantidade), 1, D},
                     {"ESPÉCIE", N.Get(impressao::VolEspecie), 1},
                     {"MARCA", N.Get(impressao::VolMarca), 1},
                     {"NUMERAÇÃO", N.Get(impressao::VolNumeracao), 1},
                     {"PESO BRUTO", N.Get(impressao::VolPesoBruto), 1, D},
                     {"PESO LÍQUIDO", N.Get(impressao::VolPesoLiquido), 1, D}});
  }

  // Simples Nacional issuers (CRT 1 and 4) report a CSOSN where others report a CST.
  bool Csosn() const { return N.Get(impressao::EmitCRT) == "1" || N.Get(impressao::EmitCRT) == "4"; }

  double CabecalhoItens(double y) {
    y = Titulo(y, "DADOS DOS PRODUTOS / SERVIÇOS");
    double x = X0;
    for (std::size_t i = 0; i < kNumColunas; ++i) {
      C.Caixa(x, y, LarguraColuna(i), 4);
      C.Rotulo(x + 0.3, y + 0.5, LarguraColuna(i) - 0.6, 3.5,
              i == kColunaCst && Csosn() ? "O/CSOSN" : kColunas[i].Legenda, {4.5, false, TAlinhamento::Centro});
      x += LarguraColuna(i);
    }
    return y + 4;
  }

  // Draws the values with the settings AlturaItem measured them with, then frames the whole row in
  // one thin line of the planned height h.
  double Item(double y, const TRecord& aItem, double h) {
    double x = X0;
    for (std::size_t i = 0; i < kNumColunas; ++i) {
      C.TextoAjustado(x + 0.5, y + 0.4, LarguraColuna(i) - 1, ValorColuna(aItem, i), FonteColuna(i), Piso());
      x += LarguraColuna(i);
    }
    C.Caixa(X0, y, W, h, 0.05);
    return y + h;
  }

  // The services block, for a note that has services.
  double IssqnAltura() const {
    const std::string& servicos = N.Get(impressao::ValorTotServ);
    return servicos.empty() || servicos == "0,00" ? 0 : kTitulo + kLinha;
  }
  void Issqn(double y) {
    if (IssqnAltura() == 0) return;
    y = Titulo(y, "CÁLCULO DO ISSQN");
    const auto D = TAlinhamento::Direita;
    Linha(y, {{"INSCRIÇÃO MUNICIPAL", N.Get(impressao::EmitIM), 1},
              {"VALOR TOTAL DOS SERVIÇOS", Dinheiro(N.Get(impressao::ValorTotServ)), 1, D},
              {"BASE DE CÁLCULO DO ISSQN", Dinheiro(N.Get(impressao::BaseCalcISSQN)), 1, D},
              {"VALOR DO ISSQN", Dinheiro(N.Get(impressao::ValorTotISSQN)), 1, D}});
  }

  void Faixas(double y, double h) {
    std::string faixas;
    // Each phrase that is filled becomes one line of a single stamp, so a note may carry several
    // at once.
    for (const char* campo : {"FraseHomologacao", "TarjaCancelada", "TarjaDenegada"})
      if (!N.Get(campo).empty()) faixas += (faixas.empty() ? "" : "\n") + N.Get(campo);
    if (!faixas.empty() && h > 0) C.Faixa(X0, y, W, h, faixas);
  }

  // The additional data: the complementary information, beside the area reserved to the tax authority on
  // the first page, across the whole width where it continues.
  void Adicionais(double y, const char* aTitulo, const std::string& aTexto, double h, bool aFisco) {
    y = Titulo(y, aTitulo);
    const double wInf = aFisco ? W * 0.7 : W;
    C.Caixa(X0, y, wInf, h - kTitulo);
    C.Rotulo(X0 + 0.6, y + 0.3, wInf - 1.2, 2.4, "INFORMAÇÕES COMPLEMENTARES", {4.5});
    C.Texto(X0 + 1, y + 2.8, aFisco ? LarguraInfCpl() : LarguraContinuacao(), h - kTitulo - 2.8, aTexto,
            {kFonteInfCpl});
    if (!aFisco) return;
    C.Caixa(X0 + wInf, y, W - wInf, h - kTitulo);
    C.Rotulo(X0 + wInf + 0.6, y + 0.3, W - wInf - 1.2, 2.4, "RESERVADO AO FISCO", {4.5});
  }

  // The contingency phrase takes the place of the configured left text; the right text is printed
  // in either case.
  void Rodape() {
    const double y = C.Altura() - M.Margem - 3;
    std::string contingencia = N.Get(impressao::FraseContingencia);
    C.Texto(X0, y, W * 0.5, 3, contingencia.empty() ? N.Get(impressao::ConfigTextoRodapeEsq) : contingencia, {5.5});
    C.Texto(X0 + W * 0.5, y, W * 0.5, 3, N.Get(impressao::ConfigTextoRodapeDir), {5.5, false, TAlinhamento::Direita});
  }

  TCanvas& C;
  const TRecord& N;
  const TModelo& M;
  cairo_surface_t* Logo;
  bool Paisagem;
  double X0, W;
  // These three hold the plan made by Paginar: the pages, the height of each item and the part of
  // the complementary information that fits on the first page.
  std::vector<TPaginaItens> FPaginas;
  std::vector<double> FAlturas;
  std::string FInfCplPrimeira;
};

// The simplified DANFE: identification, key and barcode, the parties and the total, items in short.
void Simplificado(TCanvas& C, const TRecord& N, const TModelo& M) {
  const double x = M.Margem, w = C.Largura() - 2 * M.Margem;
  double y = M.Margem;
  y += C.Rotulo(x, y, w, 8, "DANFE SIMPLIFICADO", {11, true, TAlinhamento::Centro}) + 1;
  y += C.Texto(x, y, w, 20,
               std::string(EntradaSaida(N.Get(impressao::nTpNF)) == "0" ? "0 - ENTRADA" : "1 - SAÍDA") + "   Nº " + NumeroNota(N.Get(impressao::nNF)) +
                   "   SÉRIE " + N.Get(impressao::Serie) + "   EMISSÃO " + DataHora(N.Get(impressao::DtEmissao)),
               {8, false, TAlinhamento::Centro}) + 1;
  C.Barras(x + 5, y, w - 10, 12, Code128C(N.Get(impressao::CodBarra)));
  y += 13;
  C.Campo(x, y, w, 7, "CHAVE DE ACESSO", EmGruposDeQuatro(N.Get(impressao::CodBarra)), TAlinhamento::Centro, 9);
  y += 7;
  C.Campo(x, y, w, 7, "PROTOCOLO DE AUTORIZAÇÃO DE USO", N.Get(impressao::nProt) + " - " + DataHora(N.Get(impressao::dhRecbto)), TAlinhamento::Centro);
  y += 7;
  C.Campo(x, y, w, 10, "EMITENTE", N.Get(impressao::EmitNome) + " - " + CnpjCpf(N.Get(impressao::EmitCNPJ)) + " - IE " + N.Get(impressao::EmitIE));
  y += 10;
  C.Campo(x, y, w, 10, "DESTINATÁRIO", N.Get(impressao::DestNome) + " - " + CnpjCpf(N.Get(impressao::DestCNPJ)) + " - " + N.Get(impressao::DestMun) + "/" + N.Get(impressao::DestUF));
  y += 10;
  for (const TRecord& item : N.Detail(impressao::DadosItens)) {
    const std::string linha = item.Get(impressao::ItemCodigo) + "  " + item.Get(impressao::ItemDescricao) + "  " +
                              Quantidade(item.Get(impressao::ItemQuantidade)) + " " + item.Get(impressao::ItemUnidade) + " x " +
                              Quantidade(item.Get(impressao::ItemVUnit)) + " = " + Dinheiro(item.Get(impressao::ItemVTotal));
    // Keeps 12 mm free at the bottom for the total, which takes 9 mm below the last item. On a 148
    // mm page with a margin of 5, an item starting below 127 goes to a new page.
    if (y + 4 > C.Altura() - M.Margem - 12) {
      C.NovaPagina();
      y = M.Margem;
    }
    y += C.Texto(x, y, w, 8, linha, {M.Fonte});
  }
  C.Campo(x, y + 1, w, 8, "VALOR TOTAL DA NOTA", "R$ " + Dinheiro(N.Get(impressao::ValorTotNota)), TAlinhamento::Direita, 10);
  std::string faixas;
  // The contingency phrase is part of the stamp here because this form has no footer to show it.
  for (const char* campo : {"FraseHomologacao", "TarjaCancelada", "TarjaDenegada", "FraseContingencia"})
    if (!N.Get(campo).empty()) faixas += (faixas.empty() ? "" : "\n") + N.Get(campo);
  if (!faixas.empty()) C.Faixa(x, y + 10, w, 30, faixas);
}

}  // namespace

// Sizes in millimetres: A4 across, A6 for the simplified sheet, and upright A4 for every other
// layout.
TPagina PaginaDoLayout(TLayout aLayout) {
  if (aLayout == TLayout::DanfePaisagem) return {297, 210};
  if (aLayout == TLayout::DanfeSimplificado) return {105, 148};
  return {210, 297};
}

void DesenharDanfe(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo) {
  bool primeiro = true;
  for (const TRecord& nota : aDados.Dados()) {
    if (aModelo.Layout == TLayout::DanfeSimplificado) {
      if (!primeiro) aCanvas.NovaPagina();
      Simplificado(aCanvas, nota, aModelo);
    } else {
      // A new object for each note, so its page plan starts empty and the page numbers count
      // within that note.
      TDanfe(aCanvas, nota, aModelo, aLogo).Desenhar(primeiro);
    }
    primeiro = false;
  }
}

}  // namespace krv::report
