// Request and reply logs: the writer the operations use, and the host's listing and reading of the log
// folder. A log's name comes from the utility object, which keeps only safe characters of the kind and
// the identifier, so no identifier can place a file outside the log folder.
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "common/krvNFeTiposLog.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr const char* kPastaLogInvalida = "Diretório de log não pode ser criado ou está vazio: %s";

std::string PadraoDoTipo(const char* aTipo) { return std::string("*-") + aTipo + ".xml"; }

// File patterns of the filters; any value outside the table lists every XML file. The NF-e and denial
// files are distribution files that the log folder may hold too.
std::string PadraoDoFiltro(TLogFilter aFiltro, const std::string& aFiltroPersonalizado) {
  switch (aFiltro) {
    case lfNFe:
      return "*-nfe.xml";
    case lfEnvLot:
      return PadraoDoTipo(kLogEnvioLote);
    case lfRec:
      return PadraoDoTipo(kLogRecibo);
    case lfPedRec:
      return PadraoDoTipo(kLogPedidoRecibo);
    case lfProRec:
      return PadraoDoTipo(kLogProcessamentoRecibo);
    case lfDen:
      return "*-den.xml";
    case lfPedCan:
      return PadraoDoTipo(kLogPedidoCancelamento);
    case lfCan:
      return PadraoDoTipo(kLogCancelamento);
    case lfPedInu:
      return PadraoDoTipo(kLogPedidoInutilizacao);
    case lfInu:
      return PadraoDoTipo(kLogInutilizacao);
    case lfPedSit:
      return PadraoDoTipo(kLogPedidoSituacao);
    case lfSit:
      return PadraoDoTipo(kLogSituacao);
    case lfPedSta:
      return PadraoDoTipo(kLogPedidoStatus);
    case lfSta:
      return PadraoDoTipo(kLogStatus);
    case lfCustom:
      return aFiltroPersonalizado;
    case lfXml:
      break;
  }
  return "*.xml";
}

// The log folder made usable and created when missing; empty when it is neither.
std::string PastaDeLog(const std::string& aPasta) {
  const std::string pasta = ExpandirDiretorio(aPasta);
  if (pasta.empty()) return {};
  if (!DiretorioExiste(pasta)) rtl::ForceDirectories(rtl::ResolvePath(pasta));
  return DiretorioExiste(pasta) ? rtl::IncludeTrailingPathDelimiter(pasta) : std::string();
}

}  // namespace

void TkrvCustomNFe::GravarLog(const std::string& aContent, const std::string& aKind, const std::string& aID,
                              const std::string& aFileName) {
  TkrvTarnUtils& utils = ObterUtils();  // follows SalvarLogsEmDisco; its log events are the engine's
  const std::string nome = aFileName.empty() ? utils.GetLogFileName(aKind, aID) : aFileName;
  std::string pasta;
  if (FSalvarLogsEmDisco) {
    const std::string texto = DiretorioLog();
    pasta = PastaDeLog(texto);
    if (pasta.empty()) throw EkrvLogException::CreateFmt(kPastaLogInvalida, {texto}, DiretorioLogErro());
  }
  utils.Log(aContent, aKind, aID, nome, pasta);
}

void TkrvCustomNFe::ListarLogs(rtl::TStringList* aList, TLogFilter aFilter, const std::string& aCustomFilter) {
  ExecutarOperacao("ListarLogs", [&] {
    if (!aList) throw EkrvNFeCheckParams("Parâmetro aList não foi instanciado (nil).", DiretorioLogErro());
    const std::string texto = DiretorioLog();
    const std::string pasta = PastaDeLog(texto);
    if (pasta.empty()) throw EkrvNFeLogException::CreateFmt(kPastaLogInvalida, {texto}, DiretorioLogErro());
    std::string padrao = PadraoDoFiltro(aFilter, aCustomFilter);
    // A filter text narrows the kind: lfNFe with "35" lists "*35*-nfe.xml".
    if (!rtl::Trim(aCustomFilter).empty() && aFilter != lfCustom)
      padrao = rtl::Format("*%s%s", {aCustomFilter, padrao});
    aList->Clear();
    ListarArquivos(pasta, padrao, false, *aList);
  });
}

std::string TkrvNFe::LerLog(const std::string& aPathArquivoLog) {
  return ExecutarOperacao("LerLog", [&] {
    AtualizarNFeData();
    const std::string caminho = ExpandirDiretorio(aPathArquivoLog);
    const std::string arquivo = rtl::ResolveCaseInsensitive(rtl::ResolvePath(caminho));
    if (caminho.empty() || !rtl::FileExists(arquivo))
      throw EkrvNFeCheckParams::CreateFmt("Arquivo de log %s não encontrado.", {caminho}, DiretorioLogErro());
    return ObterUtils().LoadFromFile(arquivo);
  });
}

}  // namespace krv
