/*
 * Fills the print table "Dados" from the XML of an event or a summary. The base class clears the
 * table, appends one record and lets PreencherDados of the derived class write its fields; the
 * summary class replaces that flow, because it appends a record for each summary found. Values are
 * mostly read by tag name from the document that Documento extracts from FXml. Where a request and
 * its answer share a tag, an XPath bound to the answer is used instead.
 */
#include "danfe/krvEventoDadosImpressao.h"

#include <cmath>

#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDados.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr int kTexto = 255;

// Every print field is text, whatever the XML holds, and is 255 wide unless a size is given.
table::TFieldDef Campo(std::string_view aNome, int aTamanho = kTexto) {
  return {std::string(aNome), table::TFieldType::ftString, aTamanho};
}

// The path goes through retEvento because the event request has an infEvento of its own. Comparing
// local-name() makes the match independent of namespaces and prefixes.
const char* const kRespostaXMotivo =
    "//*[local-name()=\"retEvento\"]/*[local-name()=\"infEvento\"]/*[local-name()=\"xMotivo\"]";
const char* const kRespostaNProt =
    "//*[local-name()=\"retEvento\"]/*[local-name()=\"infEvento\"]/*[local-name()=\"nProt\"]";

}  // namespace

TkrvEventoDadosImpressao::TkrvEventoDadosImpressao(TkrvTarnUtils& aUtils,
                                                   const std::initializer_list<table::TFieldDef>& aCampos)
    : FUtils(aUtils), FDataSet(std::make_unique<table::TTable>("Dados")) {
  // The fields are defined before Open, so the table has its full layout when the first record is
  // appended.
  for (const table::TFieldDef& campo : aCampos) FDataSet->AddField(campo);
  FDataSet->Open();
}

TkrvEventoDadosImpressao::~TkrvEventoDadosImpressao() = default;

// The record must be appended before PreencherDados runs, since that only sets fields of the
// current record. Clearing first keeps an earlier document's data out of the print.
void TkrvEventoDadosImpressao::PopulaDataSet() {
  LimparDataSet();
  FDataSet->Append();
  PreencherDados();
  FDataSet->Post();
}

std::string TkrvEventoDadosImpressao::Documento() const { return ConteudoDocumentoDanfe(FXml); }

std::string TkrvEventoDadosImpressao::DataHora(const std::string& aXsd) {
  const rtl::TDateTime valor = TkrvTarnUtils::XsdDateTimeToDateTime(aXsd);
  double dia = 0;
  return std::modf(valor, &dia) == 0.0 ? rtl::DateToStr(valor) : rtl::DateTimeToStr(valor);
}

// The CNPJ wins; the CPF is read only when that is empty, and the result is empty when neither is
// present. The tags are searched in whatever text is passed, so callers hand over just the part
// that concerns the wanted party.
std::string TkrvEventoDadosImpressao::CnpjOuCpf(const std::string& aXml) {
  const std::string cnpj = ObterValorTag("CNPJ", aXml);
  return cnpj.empty() ? ObterValorTag("CPF", aXml) : cnpj;
}

// ---- correction letter ----

TkrvCCeDadosImpressao::TkrvCCeDadosImpressao(TkrvTarnUtils& aUtils)
    : TkrvEventoDadosImpressao(aUtils, {Campo(impressao::CNPJ), Campo(impressao::chNFe), Campo(impressao::nProt),
                                        Campo(impressao::dhRegEvento), Campo(impressao::nSeqEvento),
                                        Campo(impressao::xCorrecao, 1000), Campo(impressao::cOrgao),
                                        Campo(impressao::LogotipoEmitente), Campo(impressao::CPFCNPJDest, 14),
                                        Campo(impressao::xMotivo, 1000), Campo(impressao::tpEvento, 14),
                                        Campo(impressao::tpAmb, 1), Campo(impressao::xNomeEmit),
                                        Campo(impressao::xNomeDest)}) {}

// Finds the note the letter corrects, trying the separately supplied XML first and the letter's
// own document second. A candidate counts only when it contains infNFe and its ID equals the
// letter's key, so the names of a different note are never printed. Without a key or a match the
// result is empty.
std::string TkrvCCeDadosImpressao::NFeDaCarta(const std::string& aChave, const std::string& aDocumento) const {
  if (aChave.empty()) return {};
  for (const std::string& texto : {FXmlNFe.empty() ? std::string() : ConteudoDocumentoDanfe(FXmlNFe), aDocumento}) {
    if (AcharInicioTag(texto, "infNFe") == std::string_view::npos) continue;
    try {
      if (TkrvNFeXmlUtils::getIDNotaXPath(texto, false) == aChave) return texto;
    } catch (const std::exception&) {
      // A note that does not read gives no names; the letter prints without them.
    }
  }
  return {};
}

// A document may hold several correction letters; the one with the highest nSeqEvento is printed.
// Without any procEventoNFe the result is empty, and the caller then reads its fields from an
// empty text.
std::string TkrvCCeDadosImpressao::SelecionarUltimoEvento(const std::string& aDocumento) {
  rtl::TStringList eventos;
  if (!FUtils.SelectByLocalName(aDocumento, "procEventoNFe", eventos)) return {};
  int escolhido = 0;
  std::int64_t maior = 0;
  for (int i = 0; i < eventos.Count(); ++i) {
    const std::int64_t seq = rtl::StrToInt(ObterValorTag("nSeqEvento", eventos[i]));
    // For sequences 1, 3, 2 the second event is kept, as 2 is not above 3. Equal positive numbers
    // keep the earlier event, but while the highest is still 0 the next event replaces it.
    if (i == 0 || seq > maior || maior == 0) {
      escolhido = i;
      maior = seq;
    }
  }
  return eventos[escolhido];
}

// Fields come from the selected event alone, not from the whole document, so that values of
// different letters do not mix. The party names are the exception: they come from the note and
// stay unset when none matches.
void TkrvCCeDadosImpressao::PreencherDados() {
  const std::string documento = Documento();
  const std::string evento = SelecionarUltimoEvento(documento);
  table::TTable& dados = DataSet();
  dados.FieldByName(impressao::CNPJ).SetAsString(CnpjOuCpf(evento));
  dados.FieldByName(impressao::chNFe).SetAsString(ObterValorTag("chNFe", evento));
  dados.FieldByName(impressao::nProt).SetAsString(ObterValorTag("nProt", evento));
  dados.FieldByName(impressao::dhRegEvento).SetAsString(DataHora(ObterValorTag("dhRegEvento", evento)));
  dados.FieldByName(impressao::nSeqEvento).SetAsString(ObterValorTag("nSeqEvento", evento));
  std::string correcao = TkrvTarnUtils::Unescape(ObterValorTag("xCorrecao", evento));
  // The delimiter is looked for after unescaping, so it must be given in its plain form. An empty
  // delimiter leaves the text as it is.
  if (!fLineDelimiter.empty()) correcao = rtl::StringReplace(correcao, fLineDelimiter, "\r\n");
  dados.FieldByName(impressao::xCorrecao).SetAsString(correcao);
  dados.FieldByName(impressao::cOrgao).SetAsString(ObterValorTag("cOrgao", evento));
  // The recipient's number is taken from the first source that has one: CNPJDest, then CPFDest,
  // then the note's dest element.
  std::string destinatario = ObterValorTag("CNPJDest", evento);
  if (destinatario.empty()) destinatario = ObterValorTag("CPFDest", evento);
  // The letter names neither party; the note it corrects does, and the recipient's number when the
  // authority's answer gave none.
  if (const std::string nfe = NFeDaCarta(ObterValorTag("chNFe", evento), documento); !nfe.empty()) {
    // Each party's element is cut out first, because issuer and recipient use the same tags for
    // name and number.
    const std::string emitente = ObterValorTag("emit", nfe), dest = ObterValorTag("dest", nfe);
    dados.FieldByName(impressao::xNomeEmit).SetAsString(TkrvTarnUtils::Unescape(ObterValorTag("xNome", emitente)));
    dados.FieldByName(impressao::xNomeDest).SetAsString(TkrvTarnUtils::Unescape(ObterValorTag("xNome", dest)));
    if (destinatario.empty()) destinatario = CnpjOuCpf(dest);
  }
  dados.FieldByName(impressao::CPFCNPJDest).SetAsString(destinatario);
  dados.FieldByName(impressao::tpEvento).SetAsString(ObterValorTag("tpEvento", evento));
  // The environment the letter was registered in: a test one's letter is printed as having no value.
  dados.FieldByName(impressao::tpAmb).SetAsString(ObterValorTag("tpAmb", evento));
  // The reason is the authority's answer: its infEvento, not the request's, which comes first.
  std::string motivo;
  // With no event selected there is nothing to query, and the field stays unset, as it does when
  // the answer holds no reason.
  if (!evento.empty() && FUtils.XPathSelectSingleNode(evento, kRespostaXMotivo, motivo, "", true))
    dados.FieldByName(impressao::xMotivo).SetAsString(motivo);
}

// ---- cancellation ----

TkrvCancDadosImpressao::TkrvCancDadosImpressao(TkrvTarnUtils& aUtils)
    : TkrvEventoDadosImpressao(aUtils, {Campo(impressao::ChaveCancelamento), Campo(impressao::CodOrgao),
                                        Campo(impressao::ChaveNFe), Campo(impressao::DataHoraPedido),
                                        Campo(impressao::NumSeqEvento), Campo(impressao::NumProtAutorizacaoNFe),
                                        Campo(impressao::Justificativa), Campo(impressao::TipoEvento),
                                        Campo(impressao::Motivo), Campo(impressao::DataHoraRegistro),
                                        Campo(impressao::NumProtCancelamento)}) {}

// Reads the whole document instead of selecting one event, unlike the correction letter. The
// request and registration times are stored as the XML has them, without the conversion DataHora
// makes.
void TkrvCancDadosImpressao::PreencherDados() {
  const std::string documento = Documento();
  table::TTable& dados = DataSet();
  dados.FieldByName(impressao::ChaveCancelamento)
      .SetAsString(TkrvNFeXmlUtils::GetXMLAttribute(documento, "infEvento", "Id", FDiretorioLogErro));
  dados.FieldByName(impressao::CodOrgao).SetAsString(ObterValorTag("cOrgao", documento));
  dados.FieldByName(impressao::ChaveNFe).SetAsString(ObterValorTag("chNFe", documento));
  dados.FieldByName(impressao::DataHoraPedido).SetAsString(ObterValorTag("dhEvento", documento));
  dados.FieldByName(impressao::NumSeqEvento).SetAsString(ObterValorTag("nSeqEvento", documento));
  dados.FieldByName(impressao::NumProtAutorizacaoNFe).SetAsString(ObterValorTag("nProt", documento));
  dados.FieldByName(impressao::Justificativa).SetAsString(TkrvTarnUtils::Unescape(ObterValorTag("xJust", documento)));
  dados.FieldByName(impressao::TipoEvento).SetAsString(ObterValorTag("tpEvento", documento));
  dados.FieldByName(impressao::Motivo).SetAsString(TkrvTarnUtils::Unescape(ObterValorTag("xMotivo", documento)));
  dados.FieldByName(impressao::DataHoraRegistro).SetAsString(ObterValorTag("dhRegEvento", documento));
  std::string protocolo;
  // The tag nProt serves two numbers: the note's authorisation, read above by tag name, and the
  // cancellation's own protocol, which is taken from the answer here. Without an answer the second
  // field stays unset.
  if (FUtils.XPathSelectSingleNode(documento, kRespostaNProt, protocolo, "", true))
    dados.FieldByName(impressao::NumProtCancelamento).SetAsString(protocolo);
}

// ---- summaries ----

TkrvResumoDadosImpressao::TkrvResumoDadosImpressao(TkrvTarnUtils& aUtils)
    : TkrvEventoDadosImpressao(aUtils, {Campo(impressao::chNFe), Campo(impressao::xNome), Campo(impressao::CNPJ),
                                        Campo(impressao::IE), Campo(impressao::dhEmi), Campo(impressao::tpNF),
                                        Campo(impressao::vNF), Campo(impressao::digVal), Campo(impressao::dhRecbto),
                                        Campo(impressao::nProt), Campo(impressao::cSitNFe)}) {}

// No record is appended here, because PreencherDados appends one per summary; doing it in both
// places would leave an extra blank record.
void TkrvResumoDadosImpressao::PopulaDataSet() {
  LimparDataSet();
  PreencherDados();
}

void TkrvResumoDadosImpressao::PreencherDados() {
  rtl::TStringList resumos;
  // A document without summaries leaves the table with no records at all.
  if (!FUtils.SelectByLocalName(Documento(), "resNFe", resumos)) return;
  table::TTable& dados = DataSet();
  for (const std::string& resumo : resumos.Items()) {
    dados.Append();
    dados.FieldByName(impressao::CNPJ).SetAsString(CnpjOuCpf(resumo));
    dados.FieldByName(impressao::xNome).SetAsString(ObterValorTag("xNome", resumo));
    dados.FieldByName(impressao::chNFe).SetAsString(ObterValorTag("chNFe", resumo));
    dados.FieldByName(impressao::IE).SetAsString(ObterValorTag("IE", resumo));
    dados.FieldByName(impressao::dhEmi).SetAsString(DataHora(ObterValorTag("dhEmi", resumo)));
    dados.FieldByName(impressao::tpNF).SetAsString(ObterValorTag("tpNF", resumo));
    // MoedaBR expects a comma, so the XML point is replaced first: "1234.5" becomes "1234,5", then
    // 12345000 units of 1/10000, then "1.234,50". A missing or unreadable amount prints as "0,00".
    dados.FieldByName(impressao::vNF).SetAsString(
        FormatarMoedaBR(MoedaBR(rtl::StringReplace(ObterValorTag("vNF", resumo), ".", ",")).value_or(0)));
    dados.FieldByName(impressao::digVal).SetAsString(ObterValorTag("digVal", resumo));
    dados.FieldByName(impressao::dhRecbto).SetAsString(DataHora(ObterValorTag("dhRecbto", resumo)));
    dados.FieldByName(impressao::nProt).SetAsString(ObterValorTag("nProt", resumo));
    dados.FieldByName(impressao::cSitNFe).SetAsString(ObterValorTag("cSitNFe", resumo));
    dados.Post();
  }
}

}  // namespace krv
