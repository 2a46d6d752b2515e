// The validator control of this platform: the audit of a real NF-e against the official schemas and the
// rules it is handed, its answer in text and JSON, the count it reads back, what never leaves the
// machine, the page it writes in place of a window and the settings file without the password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/marquell/krvMarquellLocal.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs a TkrvMarquellLocal through its numbered properties and ValidarXml, then compares the
// answer as text or parsed JSON and reads the rejection count back as a property. Amostra is the
// document that passes, and the failing ones are mostly the same text with a few strings swapped,
// so the tests depend on the literal content of that sample. Properties set on the control hold
// for the calls that follow, which makes the order of statements inside a test matter. Schema and
// rule findings come back as an answer, while a validation that cannot be carried out throws
// EMarquellException.
std::string Amostra() { return rtl::ReadTextFile(SamplesDir() + "nfe_layout4_com_prot.xml"); }
// Two schema violations: a letter in the numeric code, and the nature of the operation missing.
std::string Quebrada() {
  // Both replacements match the sample literally, so it has to keep exactly this cNF and this
  // natOp line for the document to carry the two errors the tests count.
  return rtl::StringReplace(rtl::StringReplace(Amostra(), "<cNF>00001030</cNF>", "<cNF>ABC</cNF>"),
                            "<natOp>Venda de producao do estabelecimento</natOp>", "");
}

// GoogleTest builds a new fixture for each test, so properties or rules set in one test do not
// reach the next.
class MarquellLocalTest : public ::testing::Test {
protected:
  MarquellLocalTest() {
    // The package folder itself as the schema root.
    FControle.SetPropriedade(marquell::kDiretorioEsquemas, SchemasDir() + "PL_010_V1.30/");
  }
  // std::get throws std::bad_variant_access if the property holds another type, so this also pins
  // the count as text, such as "2", and not as a number.
  std::string Total() { return std::get<std::string>(FControle.Propriedade(marquell::kTotalRejeicao)); }
  TkrvMarquellLocal FControle;
};

TEST_F(MarquellLocalTest, ARealNFePassesAndABrokenOneListsItsSchemaErrors) {
  EXPECT_EQ(FControle.ValidarXml(Amostra(), ""), "Nenhuma rejeição encontrada.");
  EXPECT_EQ(Total(), "0");

  // The second argument is what separates the findings in the answer. With "|" the two errors
  // split cleanly, in document order: cNF first, then the missing natOp.
  const std::string resposta = FControle.ValidarXml(Quebrada(), "|");
  const std::vector<std::string> linhas = rtl::Split(resposta, '|');
  // ASSERT and not EXPECT, because the next lines index linhas[0] and linhas[1] and would read
  // past the end of a shorter answer.
  ASSERT_EQ(linhas.size(), 2u) << resposta;
  EXPECT_THAT(linhas[0], StartsWith("Rejeição: Linha "));
  EXPECT_THAT(linhas[0], HasSubstr("cNF"));
  EXPECT_THAT(linhas[1], HasSubstr("natOp"));
  EXPECT_EQ(Total(), "2");

  // JSON, with the checks listed when asked.
  FControle.SetPropriedade(marquell::kTipoResposta, 1);
  FControle.SetPropriedade(marquell::kExibirRegrasValidacao, -1);
  // The parsed object is const, and nlohmann's const operator[] does not add a missing key but
  // requires it to exist, so the fields read below must all be present in the answer.
  const auto json = nlohmann::json::parse(FControle.ValidarXml(Quebrada(), ""));
  EXPECT_EQ(json["documento"], "nfeProc");
  EXPECT_EQ(json["versao"], "4.00");
  // The schema name does not follow the root element: nfeProc is checked against procNFe.
  EXPECT_EQ(json["esquema"], "procNFe_v4.00.xsd");
  EXPECT_EQ(json["rejeicoes"].size(), 2u);
  EXPECT_TRUE(json["regras"].empty());
}

TEST_F(MarquellLocalTest, TheRulesRunOnAValidDocumentAndEachFindingCountsOnce) {
  int chamadas = 0;
  // The callback hands back two lists, the names of the rules it ran and the findings. It counts
  // its own calls through a reference to a local, so no validation may run once the test body has
  // ended.
  FControle.SetRegrasNegocio([&](const std::string&, const std::string&) {
    ++chamadas;
    return TResultadoRegras{{"GA03", "GB07"},
                            {"[GB07]: 539 - Rejeição: Duplicidade de NF-e.\r\nVerifique o Campo: nNF", "Outra falha"}};
  });
  FControle.SetPropriedade(marquell::kExibirRegrasValidacao, -1);
  // The answer lists the schema, then the rules, then the findings. The line break inside the
  // first finding becomes two blanks, one for each of \r and \n, which keeps one finding per line.
  // A finding that opens with its own "[GB07]" tag stays as it is, and the bare "Outra falha" gets
  // the "Rejeição: " prefix.
  EXPECT_THAT(rtl::Split(rtl::StringReplace(FControle.ValidarXml(Amostra(), ""), "\r\n", "\n"), '\n'),
              ElementsAre("Esquema: procNFe_v4.00.xsd", "Regra: GA03", "Regra: GB07",
                          "[GB07]: 539 - Rejeição: Duplicidade de NF-e.  Verifique o Campo: nNF", "Rejeição: Outra falha"));
  // Five lines were answered but two count, since the schema and rule lines are not findings.
  EXPECT_EQ(Total(), "2");
  // The rules read values of a document that passed its schema.
  FControle.ValidarXml(Quebrada(), "");
  // Still 1: the broken document stopped at its schema errors and the callback was not called for
  // it.
  EXPECT_EQ(chamadas, 1);
}

TEST_F(MarquellLocalTest, WhatIsNotAnNFeIsAFindingAndAMissingSchemaAFailure) {
  EXPECT_EQ(FControle.ValidarXml("<NFe><aberto>", ""), "Rejeição: o XML informado não é um documento XML bem formado.");
  EXPECT_EQ(FControle.ValidarXml("<retConsStatServ versao=\"4.00\"/>", ""),
            "Rejeição: o documento retConsStatServ não é uma NF-e (NFe, nfeProc ou enviNFe).");
  // This folder has no schema for the sample's version. That throws instead of returning a
  // finding, so a check that could not run is not mistaken for a verdict on the document.
  FControle.SetPropriedade(marquell::kDiretorioEsquemas, SchemasDir() + "PL_008i2/");
  EXPECT_THROW(FControle.ValidarXml(Amostra(), ""), EMarquellException);
  // The document's version names no schema outside the folder.
  FControle.SetPropriedade(marquell::kDiretorioEsquemas, SchemasDir() + "PL_009_V4/");
  std::string fora = Amostra();
  // The search text is 13 characters long. The replacement does not contain it, so searching again
  // from the same position moves on to the next occurrence and the loop ends.
  for (std::size_t i = fora.find("versao=\"4.00\""); i != std::string::npos; i = fora.find("versao=\"4.00\"", i))
    fora.replace(i, 13, "versao=\"/../../x\"");
  try {
    // GoogleTest records the failure once the whole message has been built, so a ValidarXml that
    // throws skips the record and goes straight to the catch.
    ADD_FAILURE() << "a version naming another folder was taken: " << FControle.ValidarXml(fora, "");
  } catch (const EMarquellException& e) {
    EXPECT_NE(std::string(e.what()).find("Nome de esquema inválido"), std::string::npos) << e.what();
  }
}

TEST_F(MarquellLocalTest, NoDocumentLeavesTheMachine) {
  FControle.SetPropriedade(marquell::kModoOperacao, 1);
  for (const char* servidor : {"", "http://localhost:8181/validadorgui/validar", "ftp://x"}) {
    FControle.SetPropriedade(marquell::kServidor, std::string(servidor));
    try {
      FControle.ValidarXml(Amostra(), "");
      ADD_FAILURE() << servidor;
    } catch (const EMarquellException& e) {
      EXPECT_THAT(e.Message(), StartsWith("Validação remota recusada")) << servidor;
    }
  }
  // An https address is refused as well, so it is not the scheme that decides. Fetching the rules
  // is refused in the same way.
  FControle.SetPropriedade(marquell::kServidor, std::string("https://validador.example/validar"));
  EXPECT_THROW(FControle.ValidarXml(Amostra(), ""), EMarquellException);
  EXPECT_THROW(FControle.DownloadRegras(), EMarquellException);
}

TEST_F(MarquellLocalTest, ThePageShownIsWrittenWithTheAnswerKeptInert) {
  const std::string resposta = R"({"rejeicoes":["Rejeição: </script><script>alert(1)</script>"]})";
  FControle.SetPropriedade(marquell::kLinguagemResposta, 1);
  FControle.ShowHtml(resposta);
  // In the script form "</" is written as "<\/", which JavaScript reads as the same string but
  // which does not close the script element for the HTML parser.
  EXPECT_THAT(FControle.PaginaHtml(), HasSubstr("var resultado = {\"rejeicoes\":[\"Rejeição: <\\/script>"));
  EXPECT_THAT(FControle.PaginaHtml(), Not(HasSubstr("</script><script>")));
  const std::string arquivo = FControle.ArquivoHtml();
  FControle.SetPropriedade(marquell::kLinguagemResposta, 0);
  FControle.ShowHtml(resposta);
  // In the other form the answer is page text, so its quotes and angle brackets become HTML
  // entities inside the pre element.
  EXPECT_THAT(FControle.PaginaHtml(), HasSubstr("<pre>{&quot;rejeicoes&quot;:[&quot;Rejeição: &lt;/script&gt;"));
  // One page file, replaced by each call, gone with the control.
  EXPECT_EQ(FControle.ArquivoHtml(), arquivo);
  EXPECT_EQ(rtl::ReadTextFile(arquivo), FControle.PaginaHtml());
  // Declared outside the block so the path survives the control and can be checked after its
  // destructor has run.
  std::string outro;
  {
    TkrvMarquellLocal controle;
    controle.ShowHtml(resposta);
    outro = controle.ArquivoHtml();
    EXPECT_NE(outro, arquivo);
    EXPECT_TRUE(rtl::FileExists(outro));
  }
  // The folder goes too, not just the page. FControle is still alive here, so the folder removed
  // must belong to the destroyed control alone.
  EXPECT_FALSE(rtl::DirectoryExists(rtl::ExtractFilePath(outro)));
}

TEST_F(MarquellLocalTest, TheSettingsFileKeepsEverythingButThePassword) {
  TempDir pasta;
  const std::string arquivo = pasta.Path() + "marquell.ini";
  FControle.SetPropriedade(marquell::kSenha, std::string("segredo"));
  FControle.SetPropriedade(marquell::kLogin, std::string("usuario"));
  FControle.SetPropriedade(marquell::kTimeout, 5000);
  FControle.SaveConfig(arquivo);
  EXPECT_THAT(rtl::ReadTextFile(arquivo), Not(HasSubstr("segredo")));
  TkrvMarquellLocal outro;
  outro.LoadConfig(arquivo);
  EXPECT_EQ(std::get<std::string>(outro.Propriedade(marquell::kLogin)), "usuario");
  // The INI file stores text, yet the value must come back as an int32, since std::get throws on
  // any other alternative.
  EXPECT_EQ(std::get<std::int32_t>(outro.Propriedade(marquell::kTimeout)), 5000);
  EXPECT_EQ(std::get<std::string>(outro.Propriedade(marquell::kSenha)), "");
  // This path was set by the fixture's constructor and not in this test, so it can only have
  // reached the second control through the file.
  EXPECT_EQ(std::get<std::string>(outro.Propriedade(marquell::kDiretorioEsquemas)), SchemasDir() + "PL_010_V1.30/");
}

}  // namespace
}  // namespace krv::test
