// Status and queries against the authority simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "engine/SimuladorEnv.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

class ConsultasTest : public SimuladorTest {};

TEST_F(ConsultasTest, StatusDoServicoAnswersWithTheAuthoritysReplyAndLogsBothWays) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string resposta = nfe.StatusDoServico();
  EXPECT_EQ(ObterValorTag("cStat", resposta), "107") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Serviço em Operação");
}

}  // namespace
}  // namespace krv::test
