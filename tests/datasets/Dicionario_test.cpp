// The shipped dataset dictionaries: written from their source table, loadable, and linked as the writers
// and the rules expect (every part numbered, key fields hidden, masters present).
#include <gtest/gtest.h>

#include <cstdlib>

#include "datasets/krvXmlDataSetNFe.h"
#include "support/TestEnv.h"

using namespace krv;

namespace {

TEST(Dicionario, TheShippedFilesAreThoseTheSourceTableGives) {
  const std::string cmd = "python3 " + krv::test::SourceDir() + "tools/dicionario/gerar_dicionario.py --verificar";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Dicionario, BothFilesLoadWithNumberedPartsAndHiddenKeys) {
  for (const char* nome : {"NFeDataSets.xml", "NFeDataSets_Exportacao.xml"}) {
    TkrvXMLDataSetNFe ds;
    ds.SetActiveMasterSource(true);
    ds.SetXMLDicionario(krv::test::SourceDir() + "resources/Templates/Conversor/" + nome);
    EXPECT_EQ(ds.ListDataSets().size(), 61u) << nome;
    for (const auto& parte : ds.ListDataSets()) {
      ASSERT_NE(parte->FindField("handle"), nullptr) << parte->Name();
      EXPECT_FALSE(parte->FieldByName("handle").Visible());
      if (parte->XmlMasterSource().empty()) continue;
      EXPECT_EQ(parte->Master(), &ds.FindDataSet(parte->XmlMasterSource())) << parte->Name();
      EXPECT_FALSE(parte->FieldByName(parte->XMLKeyField()).Visible()) << parte->Name();
    }
    for (const auto& [detalhe, mestre] : {std::pair{"I", "H"}, {"N", "H"}, {"DI", "H"}, {"ADI", "DI"}, {"LACRE", "VOL"},
                                          {"LA18", "L1"}, {"EXPORTIND", "DETEXPORT"}})
      EXPECT_EQ(ds.FindDataSet(detalhe).XmlMasterSource(), mestre) << detalhe;
    // Free-text fields escape; codes and numbers are written as they are.
    EXPECT_TRUE(ds.Campo("xNome_E04").PermiteEscapar());
    EXPECT_TRUE(ds.Campo("infAdProd_V01").PermiteEscapar());
    EXPECT_FALSE(ds.Campo("vBC_N15").PermiteEscapar());
    EXPECT_EQ(ds.Campo("xNome_E04").TamanhoMapeadoDataSet(), 60);
    EXPECT_EQ(ds.Campo("vBC_N15").TpNode(), "elemento");
    EXPECT_EQ(ds.Campo("Id_A03").TpNode(), "");
  }
}

}  // namespace
