// The engine's small operations that post nothing to the authority: the access key of an NF-e, the
// contingency barcode data of its DANFE and the request to the update service of this machine.
#include <unistd.h>

#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

// The last two values swap places on the way: this signature takes aCodSistema before aTpEmis,
// while MontarChaveNFe takes aTpEmis first. All of them are strings, so the compiler accepts a
// mix-up and the result is simply another key. The state code comes from aUF, not from the record
// that AtualizarNFeData refreshes, so an engine that sets that record to "AN" still gets the key
// of the issuing state. TkrvNFeSCAN takes the check digit from index 43 of the result, so it
// relies on a key of 44 characters.
std::string TkrvNFe::CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                     const std::string& aCNPJCPF, const std::string& aModelo,
                                     const std::string& aSerie, const std::string& aNRNota,
                                     const std::string& aCodSistema, const std::string& aTpEmis) {
  return ExecutarOperacao("CalculaChaveNFe", "CalculaChaveNFE", [&] {
    AtualizarNFeData();
    // Its failures are logged where the engine's are, never beside the host's program.
    return MontarChaveNFe(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aTpEmis, aCodSistema,
                          DiretorioLogErro());
  });
}

// The data object is local to the call, so nothing of one NF-e carries over to the next. The XML
// must be set before the barcode data is asked for.
std::string TkrvNFe::CalcularCodigoBarrasNFeOffline(const std::string& aXmlEnvio) {
  TkrvNFeDanfeDados30 dados;
  dados.SetXml(aXmlEnvio);
  return dados.ObterCodBarraDadosNFe();
}

namespace {

// The update service listens on the loopback interface only: the address is never resolved.
constexpr const char* kEnderecoAtualizador = "http://127.0.0.1:3210/";
constexpr int kTimeoutAtualizador = 1000000000;

const char* Sinal(bool aLigado) { return aLigado ? "1" : "0"; }

}  // namespace

// Every check throws before the request is built, so the update service is not called with a blank
// or malformed version or a path that does not exist.
bool TkrvNFe::AtualizarVersao(const std::string& aVersao, TAutoUpdaterNFeOptions aOpcoes) {
  return ExecutarOperacao("AtualizarVersao", [&] {
    if (rtl::Trim(aVersao).empty())
      throw EkrvNFeAutoUpdaterException("Favor preencher o parâmetro aVersao", DiretorioLogErro());
    if (!FormatoVersaoValido(aVersao))
      throw EkrvNFeAutoUpdaterException("Parâmetro aVersao com valor inválido.", DiretorioLogErro());
    // Only the servers file of the current environment has to exist; in production a missing
    // homologation file does not stop the update.
    const bool producao = Ambiente() == akProducao;
    const std::string servidores = producao ? ArquivoServidoresProd() : ArquivoServidoresHom();
    if (!ArquivoExiste(servidores))
      throw EkrvNFeAutoUpdaterException::CreateFmt(producao ? "Caminho do arquivo de servidor de Produção inválido. %s"
                                                            : "Caminho do arquivo de servidor de Homologação inválido. %s",
                                                   {servidores}, DiretorioLogErro());
    const std::string esquemas = DiretorioEsquemas();
    if (!DiretorioExiste(esquemas))
      throw EkrvNFeAutoUpdaterException::CreateFmt("Caminho da pasta Esquemas inválido. %s", {esquemas},
                                                   DiretorioLogErro());
    const std::string templates = DiretorioTemplates();
    if (!DiretorioExiste(templates))
      throw EkrvNFeAutoUpdaterException::CreateFmt("Caminho da pasta Templates inválido. %s", {templates},
                                                   DiretorioLogErro());
    // Keeps the text up to and including the last slash of either kind: "C:\nfe\ini\prod.ini"
    // gives "C:\nfe\ini\". A bare file name gives an empty folder, because npos + 1 wraps to 0.
    const std::string pastaInis = servidores.substr(0, servidores.find_last_of("\\/") + 1);
    // One name=value pair per line, with CRLF between lines and none after the last. With only
    // auNFeReiniciarAplicacao chosen, the last three lines end in 1, 0 and 0.
    const std::string conteudo = rtl::Join(
        "\r\n", std::vector<std::string>{"pastaEsquemas=" + esquemas, "pastaTemplates=" + templates, "pastaInis=" + pastaInis,
                  std::string("reiniciarAplicacao=") + Sinal(aOpcoes.Contains(auNFeReiniciarAplicacao)),
                  std::string("naoAtualizarRTMs=") + Sinal(aOpcoes.Contains(auNFeNaoAtualizarRTMs)),
                  std::string("naoMostrarProgresso=") + Sinal(aOpcoes.Contains(auNFeNaoMostrarProgresso))});
    // The result is true when the service answered with any text and false when the answer was
    // empty; the text itself is not examined.
    return !RequisitarAtualizacaoLocal(aVersao, "NFE", conteudo, "GET", kEnderecoAtualizador, kTimeoutAtualizador,
                                       static_cast<int>(::getpid()))
                .empty();
  });
}

std::string TkrvNFe::RequisitarAtualizacaoLocal(const std::string& aVersao, const std::string& aDocumento,
                                                const std::string& aContent, const std::string& aMethod,
                                                const std::string& aURL, int aTimeout, int aPid) {
  return ObterTarn().RequestAutoUpdaterLocal(aVersao, aDocumento, aContent, aMethod, aURL, aTimeout, aPid);
}

// FalharObsoleto counts the call and its failure and then throws, which is why no value is
// returned here.
std::string TkrvNFe::CancelarNF(const std::string&, const std::string&, const std::string&) {
  FalharObsoleto("CancelarNF", "O método CancelarNF está obsoleto. Utilize: CancelarNFeEvento");
}

std::string TkrvNFe::GerarNotasAleatorias(int, const std::string&) {
  FalharObsoleto("GerarNotasAleatorias", "O método GerarNotasAleatorias está obsoleto.");
}

// With telemetry active and no software-house CNPJ configured, the counting call throws and the
// items are not added.
void TkrvNFe::AdicionarItens(const std::string& aNumItens, const std::string& aQtdeItens) {
  // Its use is counted, its failures are not.
  RegistrarAcaoTelemetria("AdicionarItens");
  ObterEventos().ItensQuantidade()->AdicionarItens(aNumItens, aQtdeItens);
}

}  // namespace krv
