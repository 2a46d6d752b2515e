// A process killed between the authority's answer and the distribution files loses nothing authorised:
// what it kept (the send log and the link files) builds the files on the next query.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "engine/SimuladorEnv.h"

namespace krv::test {
namespace {

class DurabilidadeTest : public SimuladorTest {
protected:
  std::vector<std::string> Destinatarios() const { return rtl::ListFiles(Modulo() + "XmlDestinatario", "*-nfe.xml"); }
};

TEST_F(DurabilidadeTest, ABatchAuthorisedAsTheProcessDiesIsBuiltOnTheNextQuery) {
  const std::string primeira = NovaNFe(), segunda = NovaNFe();
  const std::vector<std::string> chaves{Chave(primeira), Chave(segunda)};

  // The child sends the batch and queries its receipt; it is killed right after the processed receipt's
  // reply reaches its log, before any distribution file is written.
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    try {
      TkrvNFe nfe;
      Configurar(nfe);
      nfe.SetOnLog([](const std::string& aNome, const std::string&, const std::string&) {
        if (aNome == "pro-rec") ::kill(::getpid(), SIGKILL);
      });
      nfe.ConsultarRecibo(ObterNumeroRecibo(nfe.EnviarNF("31", nfe.AssinarNota(primeira + segunda), false)));
    } catch (...) {
    }
    ::_exit(1);  // not reached when the reply came
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << "the child ended without the reply";
  EXPECT_TRUE(Destinatarios().empty());
  std::string recibo;
  for (const std::string& f : rtl::ListFiles(Modulo() + "XmlDestinatario"))
    if (f.size() == 15) recibo = f;
  ASSERT_EQ(recibo.size(), 15u) << "the receipt's link file was not kept";

  TkrvNFe nfe;
  Configurar(nfe);
  const std::string resposta = nfe.ConsultarRecibo(recibo);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "104") << resposta;
  EXPECT_EQ(Destinatarios(), (std::vector<std::string>{chaves[0] + "-nfe.xml", chaves[1] + "-nfe.xml"}));
  for (const std::string& chave : chaves) {
    std::string saida;
    EXPECT_TRUE(XmlsecVerifies(Texto(Destinatario(chave + "-nfe.xml")), "infNFe", TestPki().CaCert, &saida)) << saida;
  }
  // The link files served and are gone; only the distribution files stay.
  EXPECT_EQ(rtl::ListFiles(Modulo() + "XmlDestinatario").size(), 2u);
}

}  // namespace
}  // namespace krv::test
