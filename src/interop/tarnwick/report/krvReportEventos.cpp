/*
 * Draws correction letters, cancellations and note summaries on a canvas, one per record of
 * "Dados". DesenharEvento sets up a single drawing position and passes it by reference to the
 * function for the kind. The blocks add their height to the shared Y, so the order of the calls is
 * the order on the page. Letters and cancellations take a new page per record, while summaries
 * follow one another down the page.
 */
#include <algorithm>
#include <string>

#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "interop/tarnwick/report/krvCode128.h"
#include "interop/tarnwick/report/krvReportFormato.h"
#include "interop/tarnwick/report/krvReportLayouts.h"

namespace krv::report {

namespace {

// The least height of a row of fields; Resumo also counts in it when deciding whether to break the
// page.
constexpr double kLinha = 9;

constexpr const char* kCondicoesCCe =
    "A Carta de Correção é disciplinada pelo § 1º-A do art. 7º do Convênio S/N, de 15 de dezembro de 1970, e pode "
    "ser utilizada para regularização de erro ocorrido na emissão de documento fiscal, desde que o erro não esteja "
    "relacionado com: I - as variáveis que determinam o valor do imposto tais como: base de cálculo, alíquota, "
    "diferença de preço, quantidade, valor da operação ou da prestação; II - a correção de dados cadastrais que "
    "implique mudança do remetente ou do destinatário; III - a data de emissão ou de saída.";

// X and W stay fixed while Y is the top of the next free space. A new block must add its own
// height to Y, or the next one is drawn over it.
struct TPosicao {
  TCanvas& C;
  double X, W, Y;

  void Titulo(const std::string& aTexto, const std::string& aSubtitulo) {
    // Y grows by what Texto returns, not by the fixed 10 passed to it, so the subtitle follows the
    // title's actual height.
    Y += C.Texto(X, Y, W, 10, aTexto, {13, true, TAlinhamento::Centro}) + 1;
    if (!aSubtitulo.empty()) Y += C.Texto(X, Y, W, 8, aSubtitulo, {8, false, TAlinhamento::Centro}) + 3;
  }
  void Chave(const std::string& aChave) {
    // The bars are centred with 15% of the width free on each side: with W = 190 they start 28.5
    // in and are 133 wide. They are 12 high, and the step of 13 leaves a gap of 1.
    C.Barras(X + W * 0.15, Y, W * 0.7, 12, Code128C(aChave));
    Y += 13;
    C.Campo(X, Y, W, kLinha, "CHAVE DE ACESSO DA NF-e", EmGruposDeQuatro(aChave), TAlinhamento::Centro, 10);
    Y += kLinha;
  }
  // Fields side by side in equal widths, the row as tall as its tallest value.
  void Linha(std::initializer_list<std::pair<const char*, std::string>> aCampos) {
    const double w = W / static_cast<double>(aCampos.size());
    double h = kLinha;
    // The heights are measured in a first pass because the frames of a row share one height, which
    // must be known before the first is drawn.
    for (const auto& campo : aCampos) h = std::max(h, C.AlturaCampo(w, campo.second, 9));
    double x = X;
    for (const auto& [legenda, valor] : aCampos) {
      C.Campo(x, Y, w, h, legenda, valor, TAlinhamento::Esquerda, 9);
      x += w;
    }
    Y += h;
  }
  // A framed text as tall as it needs, below a caption.
  void Bloco(const char* aLegenda, const std::string& aTexto, double aTamanho = 9) {
    // Measured with the same width and font size as the Texto call below; change one and the other
    // must follow, or the text no longer fits its frame. The extra 5 is 3 above the text for the
    // caption and 2 below it.
    const double h = C.AlturaTexto(W - 2, aTexto, {aTamanho}) + 5;
    C.Caixa(X, Y, W, h);
    C.Rotulo(X + 0.6, Y + 0.3, W - 1.2, 2.4, aLegenda, {4.5});
    C.Texto(X + 1, Y + 3, W - 2, h - 3, aTexto, {aTamanho});
    Y += h;
  }
};

void CCe(TPosicao& p, const TRecord& r) {
  const bool homologacao = r.Get(impressao::tpAmb) == "2";
  p.Titulo("CARTA DE CORREÇÃO ELETRÔNICA", "Documento auxiliar do evento de correção da NF-e");
  if (homologacao)
    p.Y += p.C.Rotulo(p.X, p.Y, p.W, 6, "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                     {9, true, TAlinhamento::Centro}) + 2;
  p.Chave(r.Get(impressao::chNFe));
  p.Linha({{"NOME / RAZÃO SOCIAL DO EMITENTE", r.Get(impressao::xNomeEmit)}, {"CNPJ / CPF DO EMITENTE", CnpjCpf(r.Get(impressao::CNPJ))}});
  p.Linha({{"NOME / RAZÃO SOCIAL DO DESTINATÁRIO", r.Get(impressao::xNomeDest)},
           {"CNPJ / CPF DO DESTINATÁRIO", CnpjCpf(r.Get(impressao::CPFCNPJDest))}});
  p.Linha({{"ÓRGÃO", r.Get(impressao::cOrgao)},
           {"SEQUÊNCIA DO EVENTO", r.Get(impressao::nSeqEvento)},
           {"DATA E HORA DO REGISTRO", DataHora(r.Get(impressao::dhRegEvento))},
           {"PROTOCOLO", r.Get(impressao::nProt)}});
  // With no reason in the data the row is left out, not drawn as an empty frame.
  if (!r.Get(impressao::xMotivo).empty()) p.Linha({{"SITUAÇÃO", r.Get(impressao::xMotivo)}});
  p.Bloco("CORREÇÃO", r.Get(impressao::xCorrecao), 10);
  p.Bloco("CONDIÇÕES DE USO", kCondicoesCCe, 7);
  // A letter registered in the test environment bears the mark below its blocks, where it hides no text.
  if (homologacao) p.C.Faixa(p.X, p.Y + 10, p.W, 60, "SEM VALOR FISCAL");
}

// Takes its values from other field names than CCe does, such as ChaveNFe where CCe reads chNFe. A
// name missing from the record prints as a blank value.
void Cancelamento(TPosicao& p, const TRecord& r) {
  p.Titulo("CANCELAMENTO DE NF-e", "Documento auxiliar do evento de cancelamento da NF-e");
  p.Chave(r.Get(impressao::ChaveNFe));
  p.Linha({{"PROTOCOLO DE AUTORIZAÇÃO DA NF-e", r.Get(impressao::NumProtAutorizacaoNFe)},
           {"ÓRGÃO", r.Get(impressao::CodOrgao)},
           {"SEQUÊNCIA DO EVENTO", r.Get(impressao::NumSeqEvento)}});
  p.Linha({{"TIPO DO EVENTO", r.Get(impressao::TipoEvento)}, {"DATA E HORA DO PEDIDO", r.Get(impressao::DataHoraPedido)}});
  p.Bloco("JUSTIFICATIVA", r.Get(impressao::Justificativa));
  p.Linha({{"PROTOCOLO DO CANCELAMENTO", r.Get(impressao::NumProtCancelamento)},
           {"DATA E HORA DO REGISTRO", r.Get(impressao::DataHoraRegistro)}});
  if (!r.Get(impressao::Motivo).empty()) p.Linha({{"SITUAÇÃO", r.Get(impressao::Motivo)}});
  p.Linha({{"IDENTIFICAÇÃO DO EVENTO", r.Get(impressao::ChaveCancelamento)}});
}

// A code other than these three gives an empty text, so the field is drawn without a value.
const char* Situacao(const std::string& aCodigo) {
  if (aCodigo == "1") return "Autorizada";
  if (aCodigo == "2") return "Denegada";
  if (aCodigo == "3") return "Cancelada";
  return "";
}

void Resumo(TPosicao& p, const TRecord& r) {
  // The left inset p.X also serves as the bottom margin. With a height of 297 and X = 10 the limit
  // is 287: at Y = 260 the three rows of 9 end at 287 and stay, at Y = 261 a new page starts.
  if (p.Y + 3 * kLinha > p.C.Altura() - p.X) {
    p.C.NovaPagina();
    p.Y = p.X;
  }
  p.C.Texto(p.X, p.Y, p.W, 5, "NF-e " + EmGruposDeQuatro(r.Get(impressao::chNFe)), {8, true});
  p.Y += 5;
  p.Linha({{"EMITENTE", r.Get(impressao::xNome)}, {"CNPJ / CPF", CnpjCpf(r.Get(impressao::CNPJ))}, {"IE", r.Get(impressao::IE)}});
  p.Linha({{"EMISSÃO", r.Get(impressao::dhEmi)},
           {"TIPO", r.Get(impressao::tpNF) == "0" ? "0 - ENTRADA" : r.Get(impressao::tpNF) == "1" ? "1 - SAÍDA" : r.Get(impressao::tpNF)},
           {"VALOR TOTAL", r.Get(impressao::vNF)},
           {"SITUAÇÃO", Situacao(r.Get(impressao::cSitNFe))}});
  p.Linha({{"PROTOCOLO", r.Get(impressao::nProt)}, {"AUTORIZAÇÃO", r.Get(impressao::dhRecbto)}, {"DIGEST", r.Get(impressao::digVal)}});
  p.Y += 3;
}

}  // namespace

void DesenharEvento(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo) {
  // The same inset applies left, right and top: with a width of 210 and a margin of 5, X and Y are
  // 10 and W is 190.
  TPosicao p{aCanvas, aModelo.Margem + 5, aCanvas.Largura() - 2 * (aModelo.Margem + 5), aModelo.Margem + 5};
  // Drawn once, before the records, so the logo appears on the first page only; the 17 is its
  // height of 15 and a gap of 2.
  if (aLogo) {
    aCanvas.Imagem(p.X, p.Y, 30, 15, aLogo);
    p.Y += 17;
  }
  if (aDados.Kind == TDocumentKind::Resumo) p.Titulo("RESUMO DE NF-e", "Notas fiscais eletrônicas de interesse do destinatário");
  bool primeiro = true;
  for (const TRecord& r : aDados.Dados()) {
    if (aDados.Kind == TDocumentKind::Resumo) {
      Resumo(p, r);
      continue;
    }
    // Breaking before each record but the first avoids a blank page at the end. Y goes back to the
    // top inset, without the room the logo took.
    if (!primeiro) {
      aCanvas.NovaPagina();
      p.Y = aModelo.Margem + 5;
    }
    primeiro = false;
    // Any kind that is neither Resumo nor CCe is drawn as a cancellation, so the caller must not
    // bring the data of a DANFE here.
    if (aDados.Kind == TDocumentKind::CCe) CCe(p, r);
    else Cancelamento(p, r);
  }
}

}  // namespace krv::report
