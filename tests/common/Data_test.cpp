/*
 * Checks the objects that hold a host's DANFE and e-mail settings, the certificate text list and
 * the reader of long INI values. The DANFE tests set values, call GetParams and compare the whole
 * dump, so the order of its keys and its line ends are part of what is fixed here. The list tests
 * look at when the assignment handler runs and what it can see at that moment. The INI tests write
 * a value first and then read it back through LerStringIni, from a file or from memory.
 */
#include "common/krvNFeData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Gives each test a fresh program folder, so the expanded template paths are predictable and no
// template lies there unless the test writes one.
class DanfeSettingsTest : public ::testing::Test {
protected:
  test::TempDir Dir;  // the program folder the default templates are taken in
};

TEST_F(DanfeSettingsTest, FreshSettingsDumpWithExpandedTemplates) {
  // Nothing is set before the dump, so the text below is also the record of the defaults. Booleans
  // are written as -1 for true and 0 for false: printing duplicates and the pickup and delivery
  // address start switched on, the other flags start off.
  TDanfeSettings settings;
  const std::string danfe = Dir / "Templates/Vm50a/Danfe/";
  const std::string expected =
      "ModeloRetrato=" + danfe + "retrato.rtm\r\n"
      "ModeloPaisagem=" + danfe + "paisagem.rtm\r\n"
      "LogotipoEmitente=\r\n"
      "FraseContingencia=Danfe em contingência - Impresso em decorrência de problemas técnicos\r\n"
      "FraseHomologacao=SEM VALOR FISCAL\r\n"
      "QtdeCopias=1\r\n"
      "ImprimirVolume=0\r\n"
      "ImprimirDuplicata=-1\r\n"
      "ImprimirUnidadeTributada=0\r\n"
      "ModeloRetratoCancelamento=" + danfe + "RetratoCanc.rtm\r\n"
      "MensagemPartilhaAutomatica=0\r\n"
      "MensagemFCP=0\r\n"
      "ImprimirFrenteVerso=DESABILITADO\r\n"
      "ImprimirLocalRetiradaEntrega=-1\r\n"
      "InfCplQuebrarLinhaAut=0\r\n"
      "MensagemIcmsDesonerado=0\r\n"
      "ModeloDanfeXmlResumo=" + danfe + "Resumo.rtm\r\n"
      "EmailEmitente=\r\n";
  // The dump is taken twice, here and at the end. The second must be identical, which would fail
  // if paths already expanded were expanded again.
  EXPECT_EQ(settings.GetParams(), expected);
  // The expanded defaults stay in the object.
  EXPECT_EQ(settings.ModeloRetrato(), danfe + "retrato.rtm");
  EXPECT_EQ(settings.ModeloPaisagem(), danfe + "paisagem.rtm");
  EXPECT_EQ(settings.ModeloRetratoCancelamento(), danfe + "RetratoCanc.rtm");
  EXPECT_EQ(settings.ModeloDanfeXmlResumo(), danfe + "Resumo.rtm");
  EXPECT_EQ(settings.GetParams(), expected);
}

TEST_F(DanfeSettingsTest, DefaultTemplatesFoundInAnyLetterCaseOnDisk) {
  // The folders are created in lower case while the default is spelled "Templates/Vm50a/Danfe". On
  // a file system that tells case apart, the default path as spelled would not open.
  rtl::ForceDirectories(Dir / "templates/vm50a/danfe");
  rtl::WriteTextFile(Dir / "templates/vm50a/danfe/retrato.rtm", "rtm");
  TDanfeSettings settings;
  // The returned text is not needed; the call is made because the paths it expands stay in the
  // object.
  settings.GetParams();
  EXPECT_EQ(settings.ModeloRetrato(), Dir / "templates/vm50a/danfe/retrato.rtm");
  EXPECT_TRUE(rtl::FileExists(settings.ModeloRetrato()));
}

TEST_F(DanfeSettingsTest, SetValuesDumpInOrderAndOtherSettingsStayOut) {
  TDanfeSettings s;
  s.SetModeloRetrato("/modelos/r.rtm");
  s.SetModeloPaisagem("/modelos/p.rtm");
  s.SetLogotipoEmitente("/img/logo.png");
  // In the dump the carriage return and the line feed each become a space, hence the two spaces
  // before "SalvarComo" in the expected text.
  s.SetFraseContingencia("Contingência\r\nSalvarComo=/tmp/x.pdf");  // a line break must not add a key
  s.SetFraseHomologacao("TESTE");
  s.SetQtdeCopias(3);
  s.SetImprimirVolume(true);
  s.SetImprimirDuplicata(false);
  s.SetImprimirUnidadeTributada(true);
  s.SetModeloRetratoCancelamento("/modelos/c.rtm");
  s.SetMensagemPartilhaAutomatica(true);
  s.SetMensagemFCP(true);
  s.SetImprimirFrenteVerso(fvHorizontal);
  s.SetImprimirLocalRetiradaEntrega(false);
  s.SetInfCplQuebrarLinhaAut(true);
  s.SetMensagemIcmsDesonerado(true);
  s.SetModeloDanfeXmlResumo("/modelos/s.rtm");
  s.SetEmailEmitente("nfe@empresa.com.br");
  // Not part of the dump.
  s.SetLineDelimiter(";");
  s.SetModeloRTMCCe("/modelos/cce.rtm");
  s.SetImprimirObsCont(true);
  s.SetConfigTextoRodapeEsq("esquerda");
  s.SetMensagemIcmsMonofasico(true);
  s.SetExibirAcrescimoEDesconto(true);

  EXPECT_EQ(s.GetParams(),
            "ModeloRetrato=/modelos/r.rtm\r\n"
            "ModeloPaisagem=/modelos/p.rtm\r\n"
            "LogotipoEmitente=/img/logo.png\r\n"
            "FraseContingencia=Contingência  SalvarComo=/tmp/x.pdf\r\n"
            "FraseHomologacao=TESTE\r\n"
            "QtdeCopias=3\r\n"
            "ImprimirVolume=-1\r\n"
            "ImprimirDuplicata=0\r\n"
            "ImprimirUnidadeTributada=-1\r\n"
            "ModeloRetratoCancelamento=/modelos/c.rtm\r\n"
            "MensagemPartilhaAutomatica=-1\r\n"
            "MensagemFCP=-1\r\n"
            "ImprimirFrenteVerso=HORIZONTAL\r\n"
            "ImprimirLocalRetiradaEntrega=0\r\n"
            "InfCplQuebrarLinhaAut=-1\r\n"
            "MensagemIcmsDesonerado=-1\r\n"
            "ModeloDanfeXmlResumo=/modelos/s.rtm\r\n"
            "EmailEmitente=nfe@empresa.com.br\r\n");
  EXPECT_EQ(s.FraseContingencia(), "Contingência\r\nSalvarComo=/tmp/x.pdf");  // the setting itself is kept

  // A value outside the enumeration is dumped as the disabled state, so a reader of the dump still
  // gets a known word.
  s.SetImprimirFrenteVerso(static_cast<TImprimirFrenteVersoKind>(7));
  rtl::TStringList lines;
  lines.SetText(s.GetParams());
  EXPECT_EQ(lines.Values("ImprimirFrenteVerso"), "DESABILITADO");
}

TEST(DanfeSettingsLimits, NonPositiveLineLimitsTakeTheDefaults) {
  // Zero and negative limits fall back to 7 rows and 68 columns. Positive ones are kept as given,
  // down to 1, and the two limits do not influence each other.
  const struct {
    int given, row, col;
  } table[] = {{0, 7, 68}, {-3, 7, 68}, {12, 12, 12}, {1, 1, 1}};
  for (const auto& c : table) {
    TDanfeSettings s;
    s.SetInfCplMaxRow(c.given);
    s.SetInfCplMaxCol(c.given);
    EXPECT_EQ(s.InfCplMaxRow(), c.row) << c.given;
    EXPECT_EQ(s.InfCplMaxCol(), c.col) << c.given;
  }
  TDanfeSettings fresh;
  EXPECT_EQ(fresh.InfCplMaxRow(), 7);
  EXPECT_EQ(fresh.InfCplMaxCol(), 68);
  EXPECT_EQ(fresh.LineDelimiter(), "|");
}

TEST(EmailSettings, StartEmptyWithoutTLS) {
  TkrvEmailSettings e;
  // Texts must start empty and numbers at zero, so that a field the host did not fill in can be
  // recognised.
  for (const std::string& text : {e.EmailDestinatario(), e.EmailRemetente(), e.ServidorSmtp(), e.Usuario(),
                                  e.Senha(), e.Assunto(), e.Mensagem(), e.CCo(), e.CC(), e.RefreshToken(),
                                  e.AccessToken(), e.ExpireIn(), e.ProvedorOAuth(), e.ClientId(),
                                  e.ClientSecret(), e.TenantId()})
    EXPECT_TRUE(text.empty());
  EXPECT_EQ(e.Porta(), 0);
  EXPECT_EQ(e.TimeOut(), 0);
  EXPECT_EQ(e.QtdeTentativas(), 0);
  EXPECT_FALSE(e.Autenticacao());
  EXPECT_FALSE(e.ConteudoHtml());
  EXPECT_FALSE(e.UseSecureBlackBox());
  EXPECT_FALSE(e.UseOAuth2());
  EXPECT_EQ(e.UseTLS(), utNoTLSSupport);
}

TEST(CertStringNFe, AssigningTheWholeTextFiresOnce) {
  TkrvCertStringNFe list;
  std::vector<std::string> fired;
  // The handler receives the text as passed in, without the line end that Text() adds to the last
  // line. Keeping the calls in a vector shows how often it ran as well as with what.
  list.SetOnSetText([&fired](const std::string& aText) { fired.push_back(aText); });

  list.SetText("EMPRESA TESTE LTDA:12345678000195");
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], "EMPRESA TESTE LTDA:12345678000195");
  EXPECT_EQ(list.Text(), "EMPRESA TESTE LTDA:12345678000195\r\n");  // assigned before the handler runs

  // Changing single lines does not notify. A caller that builds the list line by line gets no
  // event until it assigns the whole text.
  list.Add("outra");
  list.Insert(0, "primeira");
  list.Delete(1);
  EXPECT_EQ(fired.size(), 1u);

  // The event has to come from an override of a virtual SetText. If the method merely hid the one
  // of the base class, this call would change the list without running the handler.
  rtl::TStringList& asBase = list;  // through the base class, as callers holding a list do
  asBase.SetText("B\r\nC");
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1], "B\r\nC");

  TkrvCertStringNFe silent;  // no handler: nothing to call
  silent.SetText("x");
  EXPECT_EQ(silent.Count(), 1);
}

TEST(CertStringNFe, HandlerSeesTheListAlreadyAssigned) {
  TkrvCertStringNFe list;
  int countSeen = -1;
  // The count is -1 until the handler runs, so a handler that is not called cannot be mistaken for
  // one that saw an empty list.
  list.SetOnSetText([&](const std::string&) { countSeen = list.Count(); });
  list.SetText("a\r\nb\r\nc");
  EXPECT_EQ(countSeen, 3);
}

class LerStringIniTest : public ::testing::Test {
protected:
  test::TempDir Dir;
};

TEST_F(LerStringIniTest, LongValuesComeBackWholeUpToTheLimit) {
  const std::string longToken(150000, 'A');
  // The limit of 200,001 characters falls on the "ç", which takes two bytes. A cut after 200,001
  // bytes would split that letter and leave an invalid text.
  const std::string tooLong = std::string(200000, 'B') + "ção" + std::string(100, 'C');  // counted in characters
  rtl::WriteTextFile(Dir / "nfeConfig.ini", "[MAIL]\r\nRefreshToken=" + longToken + "\r\nAccessToken=" + tooLong +
                                                "\r\nExpireIn=\r\n");
  // The file is complete before the reader is created on it.
  rtl::TIniFile ini(Dir / "nfeConfig.ini");

  EXPECT_EQ(LerStringIni(ini, "MAIL", "RefreshToken", ""), longToken);
  // Section and key are found whatever their letter case.
  EXPECT_EQ(LerStringIni(ini, "mail", "refreshtoken", ""), longToken);
  const std::string cut = LerStringIni(ini, "MAIL", "AccessToken", "");
  EXPECT_EQ(cut, std::string(200000, 'B') + "ç");  // 200,001 characters
  // The default stands in for a missing key or a missing section. A key that is present with
  // nothing after the equals sign is an answer of its own and gives an empty text, as the last
  // check shows.
  EXPECT_EQ(LerStringIni(ini, "MAIL", "TenantId", "padrão"), "padrão");
  EXPECT_EQ(LerStringIni(ini, "DANFE", "RefreshToken", "x"), "x");
  EXPECT_EQ(LerStringIni(ini, "MAIL", "ExpireIn", "x"), "");
}

TEST_F(LerStringIniTest, ReadsAnInMemoryObjectHandedIn) {
  // The value exists only in the object, so a reader that went back to a file by its name would
  // find nothing.
  rtl::TMemIniFile ini;  // no file behind it
  ini.WriteString("MAIL", "AccessToken", std::string(180000, 'z'));
  EXPECT_EQ(LerStringIni(ini, "MAIL", "AccessToken", ""), std::string(180000, 'z'));
}

}  // namespace
}  // namespace krv
