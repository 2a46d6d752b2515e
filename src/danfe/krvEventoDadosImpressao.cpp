#include "danfe/krvEventoDadosImpressao.h"

#include <cmath>

#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDados.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr int kTexto = 255;

TkrvFieldDef Campo(const char* aNome, int aTamanho = kTexto) { return {aNome, TkrvFieldKind::Texto, aTamanho}; }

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
    : TkrvEventoDadosImpressao(aUtils, {Campo("CNPJ"), Campo("chNFe"), Campo("nProt"), Campo("dhRegEvento"),
                                        Campo("nSeqEvento"), Campo("xCorrecao", 1000), Campo("cOrgao"),
                                        Campo("LogotipoEmitente"), Campo("CPFCNPJDest", 14),
                                        Campo("xMotivo", 1000), Campo("tpEvento", 14), Campo("tpAmb", 1)}) {}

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
  const std::string evento = SelecionarUltimoEvento(Documento());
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
    : TkrvEventoDadosImpressao(aUtils, {Campo("ChaveCancelamento"), Campo("CodOrgao"), Campo("ChaveNFe"),
                                        Campo("DataHoraPedido"), Campo("NumSeqEvento"),
                                        Campo("NumProtAutorizacaoNFe"), Campo("Justificativa"),
                                        Campo("TipoEvento"), Campo("Motivo"), Campo("DataHoraRegistro"),
                                        Campo("NumProtCancelamento")}) {}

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
    : TkrvEventoDadosImpressao(aUtils, {Campo("chNFe"), Campo("xNome"), Campo("CNPJ"), Campo("IE"), Campo("dhEmi"),
                                        Campo("tpNF"), Campo("vNF"), Campo("digVal"), Campo("dhRecbto"),
                                        Campo("nProt"), Campo("cSitNFe")}) {}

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
