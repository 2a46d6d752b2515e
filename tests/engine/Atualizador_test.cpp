// The request to the update service of this machine: the checks before it, what it carries, the answer
// read as a Boolean, and the refusal of any address off the loopback interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

// The library object with the update service replaced by a recorder that answers FResposta.
class TTarnAtualizador : public TkrvTarnX {
public:
  // Empty until a test sets it, and AtualizarVersao reports an empty answer as false.
  std::string Resposta;
  // The text arguments in the order of the call. It stays empty while no request is made, which is
  // how the tests tell that a check stopped the update.
  std::vector<std::string> Pedido;
  int Timeout = 0, Pid = 0;
  std::string RequestAutoUpdaterLocal(const std::string& aVersao, const std::string& aDocumento,
                                      const std::string& aContent, const std::string& aMethod, const std::string& aURL,
                                      int aTimeout, int aPid) override {
    // Each call replaces the record, so it describes the last request only.
    Pedido = {aVersao, aDocumento, aContent, aMethod, aURL};
    Timeout = aTimeout;
    Pid = aPid;
    return Resposta;
  }
};

class AtualizadorTest : public EngineTest {
protected:
  // Builds the least that the checks before a request need: a schemas folder and a templates
  // folder for vm60, and a servers file for homologation. No production file is created, which the
  // failing cases rely on.
  AtualizadorTest() {
    rtl::ForceDirectories(Arquivo("Esquemas/vm60"));
    rtl::ForceDirectories(Arquivo("Templates/vm60"));
    Escrever(Arquivo("inis/nfeServidoresHom.ini"), "[SP]\r\n");
    FNFe.SetDiagnosticMode(false);
    FNFe.SetArquivoServidoresHom(Arquivo("inis/nfeServidoresHom.ini"));
  }
  TNFeComTarn<TTarnAtualizador> FNFe;
};

TEST_F(AtualizadorTest, TheRequestCarriesTheFoldersAndTheOptions) {
  // The recorder has not been given an answer yet, so the result is false even though the request
  // was made.
  EXPECT_FALSE(FNFe.AtualizarVersao("4.0.12.0", {auNFeNaoMostrarProgresso}));
  TTarnAtualizador& tarn = FNFe.Tarn();
  // Stops the test if no request was recorded, since the lines below index its parts.
  ASSERT_EQ(tarn.Pedido.size(), 5u);
  EXPECT_EQ(tarn.Pedido[0], "4.0.12.0");
  EXPECT_EQ(tarn.Pedido[1], "NFE");
  // The content is a list of name=value lines joined by CR LF, with none after the last. The
  // folder in pastaInis is derived from the path of the servers file, so
  // ".../inis/nfeServidoresHom.ini" gives ".../inis/". Each option becomes 1 when it is in the set
  // and 0 otherwise.
  EXPECT_EQ(tarn.Pedido[2], "pastaEsquemas=" + FNFe.DiretorioEsquemas() + "\r\npastaTemplates=" + FNFe.DiretorioTemplates() +
                                "\r\npastaInis=" + Arquivo("inis/") +
                                "\r\nreiniciarAplicacao=0\r\nnaoAtualizarRTMs=0\r\nnaoMostrarProgresso=1");
  EXPECT_EQ(tarn.Pedido[3], "GET");
  EXPECT_EQ(tarn.Pedido[4], "http://127.0.0.1:3210/");
  EXPECT_EQ(tarn.Timeout, 1000000000);
  // The service is told the process id of the calling program, here the test itself.
  EXPECT_EQ(tarn.Pid, static_cast<int>(getpid()));
  // Any answer means an update was taken.
  tarn.Resposta = "ok";
  EXPECT_TRUE(FNFe.AtualizarVersao("4.0.12.0", {auNFeReiniciarAplicacao, auNFeNaoAtualizarRTMs}));
  // The opposite choice of options, so that each flag is seen both as 0 and as 1.
  EXPECT_THAT(tarn.Pedido[2], HasSubstr("reiniciarAplicacao=1\r\nnaoAtualizarRTMs=1\r\nnaoMostrarProgresso=0"));
}

TEST_F(AtualizadorTest, NothingIsAskedBeforeTheChecksPass) {
  // The rows share one FNFe and run in order, so what a row prepares stays in force for those
  // after it. This is why the last row goes back to homologation and to the existing servers file:
  // otherwise the servers check would fail before the schemas folder is looked at. A version needs
  // exactly four parts, none of them negative.
  struct {
    std::string Versao;
    // Changes the engine's settings just before the call; the rows about the version leave them
    // alone.
    std::function<void()> Preparar;
    std::string Mensagem;
  } casos[] = {
      {" ", [] {}, "Favor preencher o parâmetro aVersao"},
      {"1.2.3", [] {}, "Parâmetro aVersao com valor inválido."},
      {"1.2.3.4.5", [] {}, "Parâmetro aVersao com valor inválido."},
      {"1.-2.3.4", [] {}, "Parâmetro aVersao com valor inválido."},
      {"1.2.3.4", [&] { FNFe.SetArquivoServidoresHom(Arquivo("inis/falta.ini")); },
       "Caminho do arquivo de servidor de Homologação inválido. " + Arquivo("inis/falta.ini")},
      {"1.2.3.4", [&] { FNFe.SetAmbiente(akProducao); FNFe.SetArquivoServidoresProd(Arquivo("prod.ini")); },
       "Caminho do arquivo de servidor de Produção inválido. " + Arquivo("prod.ini")},
      {"1.2.3.4", [&] { FNFe.SetAmbiente(akHomologacao); FNFe.SetArquivoServidoresHom(Arquivo("inis/nfeServidoresHom.ini")); FNFe.SetDiretorioEsquemas(Arquivo("semEsquemas/")); },
       "Caminho da pasta Esquemas inválido. " + Arquivo("semEsquemas/vm60/")},
  };
  for (const auto& c : casos) {
    c.Preparar();
    EXPECT_EQ(MensagemDe<EkrvNFeAutoUpdaterException>([&] { FNFe.AtualizarVersao(c.Versao, {}); }), c.Mensagem);
  }
  // A relative name ending in a backslash has to resolve to the folder made by the fixture. If it
  // did not, the message would be about the schemas and the templates check would not be reached.
  FNFe.SetDiretorioEsquemas("Esquemas\\");
  FNFe.SetDiretorioTemplates(Arquivo("semTemplates/"));
  EXPECT_EQ(MensagemDe<EkrvNFeAutoUpdaterException>([&] { FNFe.AtualizarVersao("1.2.3.4", {}); }),
            "Caminho da pasta Templates inválido. " + Arquivo("semTemplates/vm60/"));
  // None of the refused calls, in the table or after it, may have got as far as the service.
  EXPECT_TRUE(FNFe.Tarn().Pedido.empty());
}

TEST_F(AtualizadorTest, TheUpdateServiceIsReachedOnlyOnThisMachine) {
  // A plain engine object is used instead of the recorder, so the real request function does the
  // refusing.
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  for (const char* endereco : {"http://192.0.2.10:3210/", "https://127.0.0.1:3210/", "http://127.0.0.1.example.com:3210/"})
    EXPECT_THAT(MensagemDe<ETarnwickException>(
                    [&] { nfe.RequisitarAtualizacaoLocal("1.2.3.4", "NFE", "x", "GET", endereco, 1000, 1); }),
                HasSubstr("O serviço de atualização deve estar nesta máquina"))
        << endereco;
}

}  // namespace
}  // namespace krv::test
