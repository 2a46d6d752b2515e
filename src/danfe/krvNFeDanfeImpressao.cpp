/*
 * Turns an XML document into report data and has the report engine print, preview, edit or export
 * it. The four operations share Operar, which reads the document, loads parameters, fills the data
 * sets, passes them to the engine as JSON, runs the operation and empties the data sets. The kind
 * tests, the template choice and the fillers all read fDocumento, so it must be set first. Events
 * and summaries use fillers created on demand, notes the print data created by SetVersao.
 */
#include "danfe/krvNFeDanfeImpressao.h"

#include "common/krvNFeUtils.h"
#include "danfe/krvDanfeJson.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "rtl/Strings.h"

namespace krv {

// The three event fillers were built with a reference to FUtils, so it is released last, whatever
// the order in which the members are declared.
TkrvNFeDanfeImpressao::~TkrvNFeDanfeImpressao() {
  fDados.reset();
  fDadosCCe.reset();
  fDadosCanc.reset();
  FTarn.reset();
  fDadosResumo.reset();
  FUtils.reset();
}

// The print data is replaced as a whole, so anything set on the previous object is lost and the
// two phrases are given again.
void TkrvNFeDanfeImpressao::SetVersao(TVersaoManual aValue) {
  fVersaoManual = aValue;
  fDados.reset();
  fDados = CriarDanfeDados(aValue);
  fDados->SetFraseContingencia("DANFE em Contingência - impresso em decorrência de problemas técnicos");
  fDados->SetFraseHomologacao("SEM VALOR FISCAL");
}

// The engine is created on first use and then kept. The defaults are set only at creation, so
// later changes to its settings survive from one operation to the next.
TkrvReportEngine& TkrvNFeDanfeImpressao::ObterTarn() {
  if (!FTarn) {
    FTarn = CriarReportEngine();
    FTarn->PrintSettings().Copies = 1;
    FTarn->PrintSettings().Duplex = 0;
  }
  return *FTarn;
}

// The utilities and the three fillers are created together, so after any call here the filler
// pointers are set.
TkrvTarnUtils& TkrvNFeDanfeImpressao::ObterUtils() {
  if (!FUtils) {
    FUtils = std::make_unique<TkrvTarnUtils>();
    fDadosCCe = std::make_unique<TkrvCCeDadosImpressao>(*FUtils);
    fDadosCanc = std::make_unique<TkrvCancDadosImpressao>(*FUtils);
    fDadosResumo = std::make_unique<TkrvResumoDadosImpressao>(*FUtils);
  }
  return *FUtils;
}

TkrvNFeDanfeDadosBase& TkrvNFeDanfeImpressao::DadosDefinidos() {
  // The print data exists only once a manual version is known.
  if (!fDados) throw EkrvNFeReportException("Versão do Manual não definida para a impressão.", fDiretorioLogErro);
  return *fDados;
}

void TkrvNFeDanfeImpressao::Imprimir() { Operar(&TkrvReportEngine::PrintReport); }
void TkrvNFeDanfeImpressao::Visualizar() { Operar(&TkrvReportEngine::PreviewReport); }
void TkrvNFeDanfeImpressao::Editar() { Operar(&TkrvReportEngine::EditReport); }
void TkrvNFeDanfeImpressao::Exportar() { Operar(&TkrvReportEngine::ExportReport); }

void TkrvNFeDanfeImpressao::Operar(void (TkrvReportEngine::*aRelatorio)()) {
  try {
    // One reading of the document serves the kind, the template and the print data alike.
    fDocumento = ConteudoDocumentoDanfe(XML());
    CarregarParametros();
    // An export without a destination fails here, before any data is loaded.
    if (aRelatorio == &TkrvReportEngine::ExportReport && rtl::Trim(ObterTarn().PrintSettings().SaveAs).empty())
      throw EkrvNFeReportException("Arquivo de destino da exportação não informado (SalvarComo).", fDiretorioLogErro);
    CarregarDadosRelatorio();
    (ObterTarn().*aRelatorio)();
    LimparDataSets();
  } catch (const std::exception& e) {
    // Whatever failed above, the caller receives an EkrvException with the same message, not the
    // original type.
    throw EkrvException(e.what(), fDiretorioLogErro);
  }
}

bool TkrvNFeDanfeImpressao::EhCCe() {
  try {
    return ObterUtils().GetValueTag("tpEvento", fDocumento, "evento", 0) == "110110";
  } catch (const std::exception&) {
    throw EkrvNFeReportException("Foi encontrado um erro ao verificar se o XML é uma CCe", fDiretorioLogErro);
  }
}

bool TkrvNFeDanfeImpressao::EhCancelamento() {
  // With the cancelled stripe switched on, a cancellation event is not treated as a separate kind.
  // The call stays outside the try so that the message about an undefined version is kept.
  if (DadosDefinidos().ImprimirTarjaCancelada()) return false;
  try {
    return ObterUtils().GetValueTag("tpEvento", fDocumento, "evento", 0) == "110111";
  } catch (const std::exception&) {
    throw EkrvNFeReportException("Foi encontrado um erro ao verificar se o XML é um Cancelamento",
                                 fDiretorioLogErro);
  }
}

bool TkrvNFeDanfeImpressao::EhResumo() {
  try {
    // Without the closing bracket the search also finds a tag that has attributes.
    return rtl::LowerCase(fDocumento).find("<resnfe") != std::string::npos;
  } catch (const std::exception&) {
    throw EkrvNFeReportException("Foi encontrado um erro ao verificar se o XML é Resumo", fDiretorioLogErro);
  }
}

// The first match wins, and a document that matches nothing counts as a note. Anything but a CCe
// passes through EhCancelamento and therefore needs a manual version.
TkrvNFeDanfeImpressao::TTipoDocumento TkrvNFeDanfeImpressao::TipoDocumento() {
  if (EhCCe()) return TTipoDocumento::CCe;
  if (EhCancelamento()) return TTipoDocumento::Cancelamento;
  if (EhResumo()) return TTipoDocumento::Resumo;
  return TTipoDocumento::NFe;
}

void TkrvNFeDanfeImpressao::CarregarDadosRelatorio() {
  std::vector<table::TTable*> fontes;
  TkrvEventoDadosImpressao* evento = nullptr;
  // TipoDocumento calls EhCCe first, which creates the fillers, so the pointers taken below are
  // not null.
  switch (TipoDocumento()) {
    case TTipoDocumento::CCe: evento = fDadosCCe.get(); break;
    case TTipoDocumento::Cancelamento: evento = fDadosCanc.get(); break;
    case TTipoDocumento::Resumo: evento = fDadosResumo.get(); break;
    case TTipoDocumento::NFe: {
      if (XML().empty()) throw EkrvNFeReportException("XML para impressão da Danfe está vazio.", fDiretorioLogErro);
      TkrvNFeDanfeDadosBase& dados = DadosDefinidos();
      dados.SetXml(fDocumento);
      dados.PopulaDataSet();
      fontes = FontesRelatorioDanfe(dados);
      break;
    }
  }
  // An event or summary supplies a single table, whereas a note supplies several; evento stays
  // null for a note.
  if (evento) {
    evento->SetXml(fDocumento);
    evento->PopulaDataSet();
    fontes.push_back(&evento->DataSet());
  }
  ObterTarn().PrintSettings().DataJson = DataSetsParaJson(fontes);
}

// Landscape is chosen only for tpImp 2; any other or absent value gives portrait. An empty path is
// returned unexpanded, so the caller can still recognise it as empty.
std::string TkrvNFeDanfeImpressao::ObterArquivoRtm() {
  std::string arquivo;
  if (EhCCe()) arquivo = TkrvTarnUtils::GetValueParam(Params(), "ArquivoRtm");
  else arquivo = ObterValorTag("tpImp", fDocumento) == "2" ? fModeloPaisagem : fModeloRetrato;
  return arquivo.empty() ? arquivo : TkrvTarnUtils::ExpandPath(arquivo);
}

// Fillers that were never created and slots without a data set are skipped.
void TkrvNFeDanfeImpressao::LimparDataSets() {
  if (fDados)
    for (std::size_t i = 0; i < kDanfeDataSetCount; ++i)
      if (table::TTable* dataSet = fDados->DataSet(static_cast<TDanfeDataSet>(i))) dataSet->EmptyDataSet();
  for (TkrvEventoDadosImpressao* evento : {static_cast<TkrvEventoDadosImpressao*>(fDadosCanc.get()),
                                           static_cast<TkrvEventoDadosImpressao*>(fDadosCCe.get()),
                                           static_cast<TkrvEventoDadosImpressao*>(fDadosResumo.get())})
    if (evento) evento->LimparDataSet();
}

void InstalarDanfe() {
  SetNFeDanfeFactory([] { return std::unique_ptr<TkrvNFeDanfe>(std::make_unique<TkrvNFeDanfeImpressao>()); });
  InstalarDanfeDados30();
  SetReportEngineFactory(MotorRelatoriosPdf());
}

}  // namespace krv
