/*
 * Checks the conversions between the enum types and their texts in both directions. The tests
 * mostly walk a table of value and text pairs, convert each row one way and back, and then try
 * texts or ordinals outside the table. Two behaviours are kept apart: some converters raise, with
 * a message compared in full or in parts, and others fall back to a default value. The raising
 * ones also take a folder for their error log, which the shared fixture supplies and the last test
 * reads back.
 */
#include "common/krvNFeType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/krvNFeException.h"
#include "rtl/StringList.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own Dir. The
// last test depends on this: it counts the lines of the log and would see failures of other tests
// if the folder were shared.
class TypeTest : public ::testing::Test {
protected:
  test::TempDir Dir;  // error logs of the failing conversions land here
};

TEST_F(TypeTest, VersaoManualTexts) {
  const struct {
    TVersaoManual value;
    const char* text;
  } table[] = {{vm202a, "2.0.2a"}, {vm30, "3.0"}, {vm40, "4.0"}, {vm50, "5.0"}, {vm50a, "5.0a"}, {vm60, "6.0"}};
  for (const auto& row : table) {
    EXPECT_EQ(VersaoManualParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaVersaoManual(row.text, Dir.Path()), row.value);
  }
  // The match is exact: wrong case, a blank before or after, a shortened "6" and the empty text
  // are all refused. The message repeats the input unchanged, so for "" two blanks stand between
  // "informada:" and "não".
  for (const char* bad : {"5.0A", " 5.0a", "6", "", "6.0 "}) {
    SCOPED_TRACE(bad);
    try {
      TextoParaVersaoManual(bad, Dir.Path());
      // ADD_FAILURE records the failure without leaving the test, so the remaining texts are still
      // tried; FAIL would return at the first one accepted.
      ADD_FAILURE() << "accepted";
    } catch (const EkrvNFeVersaoManualException& e) {
      EXPECT_EQ(e.Message(), std::string("Versão do Manual informada: ") + bad +
                                 " não é suportada. \rUtilize: 2.0.2a, 3.0, 4.0, 5.0, 5.0a ou 6.0");
    }
  }
}

TEST_F(TypeTest, VersaoEsquemaTextsInEveryCase) {
  const struct {
    TVersaoEsquema value;
    const char* text;
  } table[] = {{pl_005a, "pl_005a"},   {pl_005f, "pl_005f"}, {pl_006e, "pl_006e"}, {pl_006v, "pl_006v"},
               {pl_008i1, "pl_008i1"}, {pl_008i2, "pl_008i2"}, {pl_009, "pl_009"},  {pl_009g, "pl_009g"},
               {pl_009q, "pl_009q"},   {pl_010a, "pl_010a"}, {pl_010b, "pl_010b"}};
  for (const auto& row : table) {
    EXPECT_EQ(VersaoEsquemaParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaVersaoEsquema(row.text, Dir.Path()), row.value);
  }
  // Upper and lower case are equal for schema packages, unlike for manual versions, where "5.0A"
  // is refused.
  EXPECT_EQ(TextoParaVersaoEsquema("PL_009G", Dir.Path()), pl_009g);
  EXPECT_EQ(TextoParaVersaoEsquema("Pl_008I2", Dir.Path()), pl_008i2);
  // Covers the ordinals that the table above leaves out. It needs the enum to run without gaps
  // from 0 to kVersaoEsquemaCount - 1, and it proves only that both directions agree, not that the
  // text itself is the right one.
  for (int v = 0; v < kVersaoEsquemaCount; ++v) {
    const auto value = static_cast<TVersaoEsquema>(v);
    EXPECT_EQ(TextoParaVersaoEsquema(VersaoEsquemaParaTexto(value), Dir.Path()), value);
  }
}

TEST_F(TypeTest, UnknownVersaoEsquemaListsAllPackages) {
  try {
    TextoParaVersaoEsquema("pl_011", Dir.Path());
    FAIL() << "accepted";
  } catch (const EkrvNFeVersaoManualException& e) {
    const std::string prefix = "Versão de Esquema informado: pl_011 não é suportada. \rUtilize as seguintes versões: ";
    // rfind with position 0 tests for a prefix. This has to be an ASSERT, because substr below
    // throws when the message is shorter than the prefix.
    ASSERT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();
    const std::string list = e.Message().substr(prefix.size());
    EXPECT_EQ(list.rfind("pl_005a, pl_005b, ", 0), 0u);
    EXPECT_TRUE(list.ends_with(", pl_010a, pl_010b")) << list;
    EXPECT_NE(list.find(", pl_008i, pl_008i1, pl_008i2, pl_009, pl_009g, "), std::string::npos);
    // A list of n names has n - 1 commas, so this ties the message to the size of the enum: a
    // package added to the enum but not to the message fails here.
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), kVersaoEsquemaCount - 1);
  }
}

TEST_F(TypeTest, ConjuntoVersaoEsquemaInOrdinalOrder) {
  EXPECT_EQ(ConjuntoVersaoEsquemaParaTexto({}), "");
  // The values are passed in descending order and come out ascending, so the text follows the
  // ordinals and not the order in which the caller wrote them.
  EXPECT_EQ(ConjuntoVersaoEsquemaParaTexto({pl_010b, pl_009, pl_008i2}), "pl_008i2, pl_009, pl_010b");
  EXPECT_EQ(ConjuntoVersaoEsquemaParaTexto({pl_006s}), "pl_006s");
}

TEST_F(TypeTest, VersaoEsquemaBelongsToManualByRange) {
  // The rows sample both sides of each change of manual: pl_006j still gives vm40 while pl_006m
  // gives vm50, and pl_008i2 still gives vm50a while pl_009 gives vm60. A package added to the
  // enum must land in the right range.
  const struct {
    TVersaoEsquema value;
    TVersaoManual manual;
  } table[] = {{pl_005a, vm30},  {pl_005f, vm30},   {pl_006e, vm40},   {pl_006j, vm40},  {pl_006m, vm50},
               {pl_006v, vm50},  {pl_008a, vm50a},  {pl_008h, vm50a},  {pl_008i2, vm50a}, {pl_009, vm60},
               {pl_009q, vm60},  {pl_010b, vm60}};
  for (const auto& row : table) {
    SCOPED_TRACE(VersaoEsquemaParaTexto(row.value));
    EXPECT_EQ(VersaoEsquemaParaVersaoManual(row.value, Dir.Path()), row.manual);
  }
  try {
    // An ordinal outside the ranges raises; it is not assigned to the nearest manual.
    VersaoEsquemaParaVersaoManual(static_cast<TVersaoEsquema>(42), Dir.Path());
    FAIL() << "accepted";
  } catch (const EkrvNFeVersaoManualException& e) {
    EXPECT_EQ(e.Message(), "A Versão de Esquema não está referenciada a nenhuma versão de Manual de Integração.");
  }
}

TEST_F(TypeTest, ModoOperacaoTexts) {
  const struct {
    TModoOperacao value;
    const char* text;
  } table[] = {{moNormal, "NORMAL"}, {moSVCAN, "SVCAN"}, {moSVCRS, "SVCRS"}, {moEPEC, "EPEC"}};
  for (const auto& row : table) {
    EXPECT_EQ(ModoOperacaoParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaModoOperacao(row.text, Dir.Path()), row.value);
  }
  EXPECT_EQ(TextoParaModoOperacao("svcan", Dir.Path()), moSVCAN);
  EXPECT_EQ(TextoParaModoOperacao("Normal", Dir.Path()), moNormal);
  EXPECT_EQ(TextoParaModoOperacao("ePeC", Dir.Path()), moEPEC);
  // The two directions differ on unknown input: an unknown ordinal quietly becomes "NORMAL", while
  // an unknown text such as "SCAN" raises.
  EXPECT_EQ(ModoOperacaoParaTexto(static_cast<TModoOperacao>(9)), "NORMAL");
  try {
    TextoParaModoOperacao("SCAN", Dir.Path());
    FAIL() << "accepted";
  } catch (const EkrvNFeModoOperacaoException& e) {
    EXPECT_EQ(e.Message(), "Modo Operação informado: SCAN não é suportado. \rUtilize: Normal, EPEC, SVCAN ou SVCRS");
  }
}

TEST_F(TypeTest, UseTLSTexts) {
  const struct {
    TUseTLS value;
    const char* text;
  } table[] = {{utNoTLSSupport, "NoTLSSupport"},
               {utUseImplicitTLS, "UseImplicitTLS"},
               {utUseRequireTLS, "UseRequireTLS"},
               {utUseExplicitTLS, "UseExplicitTLS"}};
  for (const auto& row : table) {
    EXPECT_EQ(UseTLSParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaUseTLS(row.text, Dir.Path()), row.value);
  }
  EXPECT_EQ(TextoParaUseTLS("userequiretls", Dir.Path()), utUseRequireTLS);
  EXPECT_EQ(UseTLSParaTexto(static_cast<TUseTLS>(7)), "NoTLSSupport");
  // The refusal comes as EkrvNFeModoOperacaoException, the same type TextoParaModoOperacao raises,
  // so a handler can tell the two apart only by the message.
  try {
    TextoParaUseTLS("STARTTLS", Dir.Path());
    FAIL() << "accepted";
  } catch (const EkrvNFeModoOperacaoException& e) {
    EXPECT_EQ(e.Message(), "UseTLS informado: STARTTLS não é suportado. \rUtilize: NoTLSSupport, UseImplicitTLS, "
                           "UseRequireTLS ou UseExplicitTLS");
  }
}

TEST_F(TypeTest, TextsWithFallbacks) {
  const struct {
    TCertificadoKind value;
    const char* text;
  } kinds[] = {{ckMemory, "MEMORY"},
               {ckLocalMachine, "LOCALMACHINE"},
               {ckFile, "FILE"},
               {ckActiveDiretory, "ACTIVEDIRECTORY"},
               {ckSmartCard, "SMARTCARD"}};
  for (const auto& row : kinds) {
    EXPECT_EQ(CertificadoKindParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaCertificadoKind(row.text), row.value);
  }
  EXPECT_EQ(TextoParaCertificadoKind("SmartCard"), ckSmartCard);
  // These converters take no log folder and do not raise here: an unknown or empty text gives
  // ckFile, and for the duplex setting further down fvDesabilitado. A misspelt setting therefore
  // goes unnoticed by the caller.
  EXPECT_EQ(TextoParaCertificadoKind("PKCS11"), ckFile);
  EXPECT_EQ(TextoParaCertificadoKind(""), ckFile);
  EXPECT_EQ(CertificadoKindParaTexto(static_cast<TCertificadoKind>(8)), "FILE");

  const struct {
    TImprimirFrenteVersoKind value;
    const char* text;
  } sides[] = {{fvDesabilitado, "DESABILITADO"}, {fvVertical, "VERTICAL"}, {fvHorizontal, "HORIZONTAL"}};
  for (const auto& row : sides) {
    EXPECT_EQ(ImprimirFrenteVersoParaTexto(row.value), row.text);
    EXPECT_EQ(TextoParaImprimirFrenteVerso(row.text), row.value);
  }
  EXPECT_EQ(TextoParaImprimirFrenteVerso("Vertical"), fvVertical);
  EXPECT_EQ(TextoParaImprimirFrenteVerso("Desabilitado"), fvDesabilitado);
  EXPECT_EQ(TextoParaImprimirFrenteVerso(""), fvDesabilitado);
  EXPECT_EQ(TextoParaImprimirFrenteVerso("DUPLEX"), fvDesabilitado);
  EXPECT_EQ(ImprimirFrenteVersoParaTexto(static_cast<TImprimirFrenteVersoKind>(5)), "DESABILITADO");

  EXPECT_EQ(AmbienteParaTexto(akProducao), "1");
  EXPECT_EQ(AmbienteParaTexto(akHomologacao), "2");
  // True is written as "-1", not "1", so a reader that compares with "1" would take it for false.
  EXPECT_EQ(BoolParaTexto(true), "-1");
  EXPECT_EQ(BoolParaTexto(false), "0");
}

TEST_F(TypeTest, EventCodes) {
  EXPECT_EQ(TipoPedidoProrrogacaoParaTexto(tEPP1), "111500");
  EXPECT_EQ(TipoPedidoProrrogacaoParaTexto(tEPP2), "111501");
  EXPECT_EQ(TipoCancelamentoPedidoProrrogacaoParaTexto(tECPP1), "111502");
  EXPECT_EQ(TipoCancelamentoPedidoProrrogacaoParaTexto(tECPP2), "111503");

  const struct {
    std::string (*routine)(int);
    const char* name;
    std::string expected;  // the texts of the codes -1 to 10, joined by '|'
  } table[] = {
      {TipoAtorInteressadoParaTexto, "TipoAtorInteressado", "||1|2|3|||||||"},
      {TipoAutorizacaoAtorInteressadoParaTexto, "TipoAutorizacaoAtorInteressado", "|0|1|||||||||"},
      {TipoAtorComprovanteEntregaParaTexto, "TipoAtorComprovanteEntrega", "||1|2|3||5|6|||9|"},
      {TipoInsucessoEntregaParaTexto, "TipoInsucessoEntrega", "||1|2|3|4||||||"},
  };
  for (const auto& row : table) {
    std::string got;
    // No bar precedes the text of -1, so twelve codes give eleven bars. In "||1|2|3||5|6|||9|" the
    // codes -1, 0, 4, 7, 8 and 10 give empty texts, which shows that unknown codes neither raise
    // nor fall back to a neighbour.
    for (int code = -1; code <= 10; ++code) got += (code > -1 ? "|" : "") + row.routine(code);
    EXPECT_EQ(got, row.expected) << row.name;
  }
}

TEST_F(TypeTest, FailingConversionsLogWithTheCallersFolder) {
  EXPECT_THROW(TextoParaVersaoManual("9.9", Dir.Path()), EkrvNFeVersaoManualException);
  EXPECT_THROW(TextoParaModoOperacao("x", Dir.Path()), EkrvNFeModoOperacaoException);
  rtl::TStringList lines;
  lines.LoadFromFile(Dir / "nfe_exception.log");
  // Both messages contain a "\r", yet the log must read back as exactly two lines, one for each
  // failure and in the order they happened.
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_NE(lines[0].find("EkrvNFeVersaoManualException : Versão do Manual informada: 9.9"), std::string::npos);
  EXPECT_NE(lines[1].find("EkrvNFeModoOperacaoException : Modo Operação informado: x"), std::string::npos);
}

}  // namespace
}  // namespace krv
