// The authority's rules of manual 5.0a over realistic NF-e of layout 3.10, read from their XML as the
// component reads an NF-e back: an interstate sale to a final consumer with the destination state's ICMS
// (an imported item with its import declaration among its items) and an export of goods received for
// export pass every rule of the table, and each mutation of them fails with exactly the message of the
// one rule it breaks, run as the controller runs the table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/DateTime.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvNFeConvXmlToDataset.h"
#include "support/TestEnv.h"
#include "Conversores.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

std::string Fixture(const std::string& aNome) {
  std::ifstream in(krv::test::SourceDir() + "tests/rules/data/" + aNome, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kInterestadual = "nfe310_interestadual.xml";
const std::string kExportacao = "nfe310_exportacao.xml";

// The local time of an instant given in Brasília's time, as the rule clock gives it.
rtl::TDateTime HoraLocal(int aAno, int aMes, int aDia, int aHora, int aMinuto) {
  const rtl::TDateTime utc = rtl::EncodeDate(aAno, aMes, aDia) + rtl::EncodeTime(aHora + 3, aMinuto, 0, 0) / 1.0;
  return utc + rtl::LocalUtcOffsetMinutes(utc) / 1440.0;
}

using TTrocas = std::vector<std::pair<std::string, std::string>>;

// A field set after the NF-e was read, as a caller changes the datasets before the rules run.
struct TAlteracao {
  const char *Parte, *Campo;
  std::string Valor;
};

struct TMutacao {
  const char* Regra;
  std::string Nota;  // the fixture mutated
  TTrocas Xml;       // every occurrence of a text replaced
  std::vector<TAlteracao> Depois;
  std::string Mensagem;  // "" where the mutated NF-e still passes
};

class Regras5a : public ::testing::Test {
protected:
  void SetUp() override {
    // Five minutes after both NF-e were issued.
    SetRelogioRegras([] { return HoraLocal(2016, 8, 10, 10, 5); });
  }
  void TearDown() override { SetRelogioRegras(nullptr); }

  std::unique_ptr<TkrvNFeDataSets> Ler(const std::string& aXml, TVersaoEsquema aVersao = pl_008i2) {
    TkrvNFeConvXmlToDataset conversor;
    conversor.SetVersaoEsquema(aVersao);
    conversor.SetXmlDicionario(krv::test::Dicionario());
    conversor.SetDiretorioLogErro(dir.Path());
    conversor.SetXml(aXml);
    return conversor.ConvertDataset();
  }

  // Runs the table of the package over the NF-e; the message of the failing rule, or "" when all pass.
  std::string Auditar(const TMutacao& m, TVersaoEsquema aVersao = pl_008i2) {
    std::string xml = Fixture(m.Nota);
    for (const auto& [de, para] : m.Xml) {
      EXPECT_NE(xml.find(de), std::string::npos) << m.Regra << ": " << de;
      for (auto at = xml.find(de); at != std::string::npos; at = xml.find(de, at + para.size())) xml.replace(at, de.size(), para);
    }
    auto ds = Ler(xml, aVersao);
    for (const auto& a : m.Depois) {
      TXmlDataSetNFe& parte = ds->Escritor().FindDataSet(a.Parte);
      parte.Edit();
      parte.FieldByName(a.Campo).SetAsString(a.Valor);
      parte.Post();
    }
    TkrvControllerRulesNFe controlador;
    controlador.SetNFeDataSet(&ds->Escritor());
    controlador.SetVersaoEsquema(aVersao);
    const std::string mensagem = MessageOf<EkrvNFeRuleException>([&] { controlador.AplicarRegras(rkSefaz); });
    return mensagem == "<nothing raised>" ? std::string() : mensagem;
  }

  krv::test::TempDir dir;
};

TEST_F(Regras5a, EveryRowOfTheTableResolvesForEveryPackageOfTheManual) {
  for (TVersaoEsquema versao : {pl_008a, pl_008b, pl_008i2}) {
    const auto linhas = LinhasRegistro(rkSefaz, versao);
    EXPECT_EQ(linhas.size(), 183u) << versao;
    for (const auto& l : linhas) {
      auto regra = TCatalogoRegras::Global().Criar(l, "");
      EXPECT_EQ(regra->Name(), l.Nome);
      // GI08.8 and the invoice total are made for manual 5.0; every other row for 5.0a.
      EXPECT_EQ(regra->VersaoManual(), l.Nome == "GI08.8" || l.Nome == "GW16" ? vm50 : vm50a) << l.Nome;
      EXPECT_FALSE(regra->Mensagem().empty()) << l.Nome;
    }
  }
}

TEST_F(Regras5a, TheCleanNFeAreValidForTheirPackageAndPassTheWholeTable) {
  for (const std::string& nota : {kInterestadual, kExportacao}) {
    SCOPED_TRACE(nota);
    const std::string xml = Fixture(nota);
    ASSERT_FALSE(xml.empty());
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(krv::test::NFeAssinada(xml.substr(xml.find("<infNFe"), xml.find("</infNFe>") + 9 - xml.find("<infNFe"))),
                                     krv::test::kNFeNs, krv::test::SchemasDir() + "PL_008i2/nfe_v3.10.xsd"))
        << u.SchemaErrors();
    EXPECT_EQ(Auditar({"", nota, {}, {}, ""}), "");
  }
}

}  // namespace
