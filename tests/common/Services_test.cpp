// The converter and the DANFE component are reached through factories. Until their subsystems are
// linked in, the objects the factories make take their settings and fail clearly when asked to work.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "danfe/krvNFeDanfe.h"
#include "rules/krvNFeConverter.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// gtest builds a new fixture for each test, so each test has its own folder and the log counted in
// the first cannot pick up lines from the second.
class ServicesTest : public ::testing::Test {
protected:
  test::TempDir Dir;  // program folder: the "not available" failures log here
};

TEST_F(ServicesTest, DefaultObjectsTakeSettingsAndFailWhenAskedToWork) {
  // Made up front, so the log check at the end does not depend on either object creating the
  // folder it is given.
  rtl::ForceDirectories(Dir / "LogErro");
  auto converter = TkrvNFeConverter::Create();
  converter->SetDiretorioTemplates("Templates\\");
  converter->SetDiretorioLogErro(Dir / "LogErro/");
  try {
    converter->ConvertToXml("lote.tx2", "4.00", lkTXTDataSet, pl_010b, false);
    // FAIL returns from the test body and throws nothing by default, so the catch below cannot
    // mistake it for the expected refusal.
    FAIL() << "converted";
  } catch (const EkrvNFeException& e) {
    // The catch would also take a derived class; comparing the class name pins the exact one.
    EXPECT_STREQ(e.ClassName(), "EkrvNFeException");
    EXPECT_EQ(e.Message(), "O conversor de lotes não está disponível nesta instalação.");
  }
  EXPECT_THROW(converter->ConvertXmlToDataSet("<NFe/>", "", pl_010b, false), EkrvNFeException);

  auto danfe = TkrvNFeDanfe::Create();
  danfe->SetVersao(vm60);
  danfe->SetDiretorioLogErro(Dir / "LogErro/");
  danfe->SetXML("<NFe/>");
  danfe->SetParams("QtdeCopias=1\r\n");
  // Pointers to members let one loop run the four operations; the name goes into the trace, so a
  // failure tells which one it was.
  const std::vector<std::pair<const char*, void (TkrvNFeDanfe::*)()>> operations = {
      {"Imprimir", &TkrvNFeDanfe::Imprimir},
      {"Visualizar", &TkrvNFeDanfe::Visualizar},
      {"Editar", &TkrvNFeDanfe::Editar},
      {"Exportar", &TkrvNFeDanfe::Exportar}};
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    try {
      ((*danfe).*operation)();
      FAIL() << "printed";
    } catch (const EkrvNFeReportException& e) {
      EXPECT_EQ(e.Message(), "A impressão do DANFE não está disponível nesta instalação.");
    }
  }
  EXPECT_THROW(CreateNFeDanfeDados30()->ObterCodBarraDadosNFe(), EkrvNFeReportException);

  rtl::TStringList log;  // the component's failures went to the folder it was given
  log.LoadFromFile(Dir / "LogErro/nfe_exception.log");
  // Six matches one line for each refused call on the two objects given this folder: two on the
  // converter and four on the component. The data object was given no folder.
  EXPECT_EQ(log.Count(), 6);
}

TEST_F(ServicesTest, ScopedFakesRecordAndRestoreTheDefaults) {
  // Both states are declared outside the inner block because they are read after the fakes and the
  // objects made from them are gone.
  test::FakeConverterState conv;
  test::FakeDanfeState danfe;
  {
    test::ScopedFakeConverter c(conv);
    test::ScopedFakeDanfe d(danfe);
    // Declared after the scoped fakes, so it is destroyed before them at the end of the block;
    // that is why Destroyed can be 1 below.
    auto converter = TkrvNFeConverter::Create();
    converter->SetDiretorioTemplates("Templates\\");
    EXPECT_EQ(converter->ConvertToXml("lote.tx2", "4.00", lkTXTDataSet, pl_010b, false), conv.XmlResult);
    auto ds = converter->ConvertXmlToDataSet("<NFe/>", "", pl_008i2, true);
    // The static_cast on the next line is valid only for this dynamic type, so a mismatch has to
    // end the test here.
    ASSERT_NE(dynamic_cast<test::FakeNFeDataSets*>(ds.get()), nullptr);
    EXPECT_EQ(static_cast<test::FakeNFeDataSets&>(*ds).VersaoEsquema, pl_008i2);

    auto component = TkrvNFeDanfe::Create();
    component->SetVersao(vm60);
    component->SetXML("<nfeProc/>");
    component->SetParams("QtdeCopias=1\r\nSalvarComo=" + (Dir / "danfe.pdf") + "\r\n");
    component->Exportar();
  }
  EXPECT_EQ(conv.Created, 1);
  EXPECT_EQ(conv.Destroyed, 1);
  EXPECT_EQ(conv.DiretorioTemplates, std::vector<std::string>{"Templates\\"});
  ASSERT_EQ(conv.ToXml.size(), 1u);
  EXPECT_EQ(conv.ToXml[0].Layout, lkTXTDataSet);
  // An ASSERT, since the lines below index the first element.
  ASSERT_EQ(danfe.Operations.size(), 1u);
  EXPECT_EQ(danfe.Operations[0].Name, "Exportar");
  EXPECT_EQ(danfe.Operations[0].XML, "<nfeProc/>");
  EXPECT_EQ(danfe.Operations[0].Param("QtdeCopias"), "1");
  EXPECT_EQ(danfe.Versoes, std::vector<TVersaoManual>{vm60});
  EXPECT_TRUE(rtl::FileExists(Dir / "danfe.pdf"));

  // The defaults are back.
  EXPECT_THROW(TkrvNFeConverter::Create()->ConvertToXml("", "", lkTXTDic, pl_010b, false), EkrvNFeException);
  EXPECT_THROW(TkrvNFeDanfe::Create()->Imprimir(), EkrvNFeReportException);
  // Still 1 after two more objects were created, so those came from the default factories and not
  // from the fakes.
  EXPECT_EQ(conv.Created, 1);
  EXPECT_EQ(danfe.Created, 1);
}

}  // namespace
}  // namespace krv
