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

TkrvFieldDef Campo(std::string_view aNome, int aTamanho = kTexto) {
  return {std::string(aNome), TkrvFieldKind::Texto, aTamanho};
}

const char* const kRespostaXMotivo =
    "//*[local-name()=\"retEvento\"]/*[local-name()=\"infEvento\"]/*[local-name()=\"xMotivo\"]";
const char* const kRespostaNProt =
    "//*[local-name()=\"retEvento\"]/*[local-name()=\"infEvento\"]/*[local-name()=\"nProt\"]";

}  // namespace

TkrvEventoDadosImpressao::TkrvEventoDadosImpressao(TkrvTarnUtils& aUtils,
                                                   const std::initializer_list<TkrvFieldDef>& aCampos)
    : FUtils(aUtils), FDataSource(std::make_unique<TkrvDataSource>()),
      FDataSet(std::make_unique<TkrvDataSet>("Dados")) {
  FDataSource->SetDataSet(FDataSet.get());
  for (const TkrvFieldDef& campo : aCampos) FDataSet->AdicionarCampo(campo.Name, campo.Kind, campo.Size);
}

TkrvEventoDadosImpressao::~TkrvEventoDadosImpressao() = default;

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

std::string TkrvCCeDadosImpressao::SelecionarUltimoEvento(const std::string& aDocumento) {
  rtl::TStringList eventos;
  if (!FUtils.XPathSelectNodes(aDocumento, "//*[local-name()=\"procEventoNFe\"]", eventos)) return {};
  int escolhido = 0;
  std::int64_t maior = 0;
  for (int i = 0; i < eventos.Count(); ++i) {
    const std::int64_t seq = rtl::StrToInt(ObterValorTag("nSeqEvento", eventos[i]));
    if (i == 0 || seq > maior || maior == 0) {
      escolhido = i;
      maior = seq;
    }
  }
  return eventos[escolhido];
}

void TkrvCCeDadosImpressao::PreencherDados() {
  const std::string documento = Documento();
  const std::string evento = SelecionarUltimoEvento(documento);
  TkrvDataSet& d = DataSet();
  d.Set("CNPJ", CnpjOuCpf(evento));
  d.Set("chNFe", ObterValorTag("chNFe", evento));
  d.Set("nProt", ObterValorTag("nProt", evento));
  d.Set("dhRegEvento", DataHora(ObterValorTag("dhRegEvento", evento)));
  d.Set("nSeqEvento", ObterValorTag("nSeqEvento", evento));
  std::string correcao = TkrvTarnUtils::Unescape(ObterValorTag("xCorrecao", evento));
  if (!fLineDelimiter.empty()) correcao = rtl::StringReplace(correcao, fLineDelimiter, "\r\n");
  d.Set("xCorrecao", correcao);
  d.Set("cOrgao", ObterValorTag("cOrgao", evento));
  std::string destinatario = ObterValorTag("CNPJDest", evento);
  if (destinatario.empty()) destinatario = ObterValorTag("CPFDest", evento);
  // The letter names neither party; the note it corrects does, and the recipient's number when the
  // authority's answer gave none.
  if (const std::string nfe = NFeDaCarta(ObterValorTag("chNFe", evento), documento); !nfe.empty()) {
    const std::string emitente = ObterValorTag("emit", nfe), dest = ObterValorTag("dest", nfe);
    d.Set("xNomeEmit", TkrvTarnUtils::Unescape(ObterValorTag("xNome", emitente)));
    d.Set("xNomeDest", TkrvTarnUtils::Unescape(ObterValorTag("xNome", dest)));
    if (destinatario.empty()) destinatario = CnpjOuCpf(dest);
  }
  d.Set("CPFCNPJDest", destinatario);
  d.Set("tpEvento", ObterValorTag("tpEvento", evento));
  // The environment the letter was registered in: a test one's letter is printed as having no value.
  d.Set("tpAmb", ObterValorTag("tpAmb", evento));
  // The reason is the authority's answer: its infEvento, not the request's, which comes first.
  std::string motivo;
  if (!evento.empty() && FUtils.XPathSelectSingleNode(evento, kRespostaXMotivo, motivo, "", true))
    d.Set("xMotivo", motivo);
}

// ---- cancellation ----

TkrvCancDadosImpressao::TkrvCancDadosImpressao(TkrvTarnUtils& aUtils)
    : TkrvEventoDadosImpressao(aUtils, {Campo(impressao::ChaveCancelamento), Campo(impressao::CodOrgao),
                                        Campo(impressao::ChaveNFe), Campo(impressao::DataHoraPedido),
                                        Campo(impressao::NumSeqEvento), Campo(impressao::NumProtAutorizacaoNFe),
                                        Campo(impressao::Justificativa), Campo(impressao::TipoEvento),
                                        Campo(impressao::Motivo), Campo(impressao::DataHoraRegistro),
                                        Campo(impressao::NumProtCancelamento)}) {}

void TkrvCancDadosImpressao::PreencherDados() {
  const std::string documento = Documento();
  TkrvDataSet& d = DataSet();
  d.Set("ChaveCancelamento", TkrvNFeXmlUtils::GetXMLAttribute(documento, "infEvento", "Id", FDiretorioLogErro));
  d.Set("CodOrgao", ObterValorTag("cOrgao", documento));
  d.Set("ChaveNFe", ObterValorTag("chNFe", documento));
  d.Set("DataHoraPedido", ObterValorTag("dhEvento", documento));
  d.Set("NumSeqEvento", ObterValorTag("nSeqEvento", documento));
  d.Set("NumProtAutorizacaoNFe", ObterValorTag("nProt", documento));
  d.Set("Justificativa", TkrvTarnUtils::Unescape(ObterValorTag("xJust", documento)));
  d.Set("TipoEvento", ObterValorTag("tpEvento", documento));
  d.Set("Motivo", TkrvTarnUtils::Unescape(ObterValorTag("xMotivo", documento)));
  d.Set("DataHoraRegistro", ObterValorTag("dhRegEvento", documento));
  std::string protocolo;
  if (FUtils.XPathSelectSingleNode(documento, kRespostaNProt, protocolo, "", true))
    d.Set("NumProtCancelamento", protocolo);
}

// ---- summaries ----

TkrvResumoDadosImpressao::TkrvResumoDadosImpressao(TkrvTarnUtils& aUtils)
    : TkrvEventoDadosImpressao(aUtils, {Campo(impressao::chNFe), Campo(impressao::xNome), Campo(impressao::CNPJ),
                                        Campo(impressao::IE), Campo(impressao::dhEmi), Campo(impressao::tpNF),
                                        Campo(impressao::vNF), Campo(impressao::digVal), Campo(impressao::dhRecbto),
                                        Campo(impressao::nProt), Campo(impressao::cSitNFe)}) {}

void TkrvResumoDadosImpressao::PopulaDataSet() {
  LimparDataSet();
  PreencherDados();
}

void TkrvResumoDadosImpressao::PreencherDados() {
  rtl::TStringList resumos;
  if (!FUtils.XPathSelectNodes(Documento(), "//*[local-name()=\"resNFe\"]", resumos)) return;
  TkrvDataSet& d = DataSet();
  for (const std::string& resumo : resumos.Items()) {
    d.Append();
    d.Set("CNPJ", CnpjOuCpf(resumo));
    d.Set("xNome", ObterValorTag("xNome", resumo));
    d.Set("chNFe", ObterValorTag("chNFe", resumo));
    d.Set("IE", ObterValorTag("IE", resumo));
    d.Set("dhEmi", DataHora(ObterValorTag("dhEmi", resumo)));
    d.Set("tpNF", ObterValorTag("tpNF", resumo));
    d.Set("vNF", FormatarMoedaBR(MoedaBR(rtl::StringReplace(ObterValorTag("vNF", resumo), ".", ",")).value_or(0)));
    d.Set("digVal", ObterValorTag("digVal", resumo));
    d.Set("dhRecbto", DataHora(ObterValorTag("dhRecbto", resumo)));
    d.Set("nProt", ObterValorTag("nProt", resumo));
    d.Set("cSitNFe", ObterValorTag("cSitNFe", resumo));
    d.Post();
  }
}

}  // namespace krv
