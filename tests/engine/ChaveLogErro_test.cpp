// A key that cannot be built leaves its error line in the engine's error-log folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

TEST_F(EngineTest, AKeyThatCannotBeBuiltIsLoggedWithTheEnginesFailures) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetDiretorioLogErro(Arquivo("erros/"));
  EXPECT_THROW(nfe.CalculaChaveNFe("2018-09-25", "43", "1", "55", "1", "26", "1", "1"), EkrvNFeCheckParams);
  EXPECT_THAT(Texto(Arquivo("erros/nfe_exception.log")), HasSubstr("Falha ao montar chave da NFe"));
  EXPECT_FALSE(rtl::FileExists(Arquivo("nfe_exception.log")));
}

}  // namespace
}  // namespace krv::test
