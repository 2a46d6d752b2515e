// The demo end to end, as scripts/demo runs it: its own simulator and test certificate, then status,
// signing, batch, receipt and the checked distribution file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "rtl/Paths.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct TExecucao {
  int Status = -1;
  std::string Saida;
};

// Runs the demo with the arguments (already quoted), its output and errors together; the work folder it
// announces is removed afterwards.
TExecucao Demo(const std::string& aArgumentos) {
  TExecucao r;
  FILE* p = popen(("'" + BuildDir() + "examples/demo' " + aArgumentos + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.Saida.append(buf, n);
  const int status = pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string marca = "Pasta de trabalho: ";
  const std::size_t pos = r.Saida.find(marca);
  if (pos != std::string::npos) {
    const std::string pasta = r.Saida.substr(pos + marca.size(), r.Saida.find('\n', pos) - pos - marca.size());
    if (pasta.find("quelbix-demo") != std::string::npos) rtl::RemoveTree(pasta);
  }
  return r;
}

TEST(Demo, BuiltInNFeIsAuthorisedAndItsDistributionFileChecks) {
  const TExecucao r = Demo("");
  EXPECT_EQ(r.Status, 0) << r.Saida;
  EXPECT_THAT(r.Saida, Not(HasSubstr("não aplica as regras")));  // issued now: every rule applies
  for (const char* linha : {"Resposta: cStat=107 xMotivo=Serviço em Operação",
                            "Resposta: cStat=103 xMotivo=Lote recebido com sucesso",
                            "Resposta: cStat=105 xMotivo=Lote em processamento",
                            "Resposta: cStat=104 xMotivo=Lote processado",
                            "cStat=100 xMotivo=Autorizado o uso da NF-e",
                            "-nfe.xml\n",
                            "procNFe_v4.00.xsd: válido",
                            "xmlsec1 --verify (cadeia da AC de teste): assinatura válida"})
    EXPECT_THAT(r.Saida, HasSubstr(linha));
}

TEST(Demo, NFeOfAFileIsSignedAgainAndSent) {
  // A real NF-e with its authority's protocol and an old signature, indented.
  const TExecucao r = Demo("--nfe '" + SamplesDir() + "nfe_layout4_com_prot.xml'");
  EXPECT_EQ(r.Status, 0) << r.Saida;
  EXPECT_THAT(r.Saida, HasSubstr("a assinatura que o arquivo trazia foi removida"));
  // Sent to its own state's authority, signed with a certificate of its issuer; issued in 2018, it goes
  // with the emission-date rules off, and the demo says so.
  EXPECT_THAT(r.Saida, HasSubstr("Certificado de teste: EMPRESA 06929383000163:06929383000163"));
  EXPECT_THAT(r.Saida, HasSubstr("Simulador da SEFAZ (RS, homologação)"));
  EXPECT_THAT(r.Saida, HasSubstr("NF-e emitida em 2018-09-25T00:00:00-03:00: o simulador não aplica as regras da "
                                 "data de emissão (228 e 703)"));
  EXPECT_THAT(r.Saida, HasSubstr("XmlDestinatario/43180906929383000163550010000000261000010301-nfe.xml"));
  EXPECT_THAT(r.Saida, HasSubstr("assinatura válida"));
}

TEST(Demo, MissingFileOrUnknownOptionFails) {
  const TExecucao falta = Demo("--nfe /nao/existe.xml");
  EXPECT_EQ(falta.Status, 1);
  EXPECT_THAT(falta.Saida, HasSubstr("Falha"));
  EXPECT_EQ(Demo("--outra").Status, 2);
}

}  // namespace
}  // namespace krv::test
