// The configuration file: every key through a save and a load, files written on Windows hosts, the
// protection of secrets, loads that fail, the INI-object forms, the file-name rules and CheckConfig.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Drives the engine's configuration through its public setters, LoadConfig, SaveConfig and
// CheckConfig, inside a module folder the fixture supplies. A table of keys pairs a setter with a
// reader, so one loop can fill an engine, save it and compare it with a second engine that loaded
// the file. Two snapshot helpers turn an engine, or the library object it owns, into one string,
// and the failing-load test compares those strings before and after. The order of calls matters
// there: taking the engine snapshot creates the library and pushes settings into it. The last
// tests cover file-name resolution, the order of the checks and several engines creating the same
// folders at once.
template <class T>
std::string Str(const T& v) {
  // The branch must be chosen at compile time, because the cast in the other one would not compile
  // for a string. Booleans and enumerations come out as their number, so false reads "0" and a
  // port of 587 reads "587".
  if constexpr (std::is_convertible_v<T, std::string>) return std::string(v);
  else return std::to_string(static_cast<long long>(v));
}

// Both functions take the engine as a parameter, so the same row can fill one engine and read
// another. Reading as text lets strings, numbers, booleans and enumerations share one comparison.
struct TChave {
  std::string secao, nome;
  std::function<void(TkrvNFe&)> definir;
  std::function<std::string(TkrvNFe&)> ler;
  std::string segredo;  // for a secret: its clear value, which the file must not show
};

// One row per key: a value unlike both the engine's default and the key's read default.
#define K(sec, key, obj, prop, val) \
  TChave{sec, key, [](TkrvNFe& n) { obj.Set##prop(val); }, [](TkrvNFe& n) { return Str(obj.prop()); }, ""}
// Differs from K in that the value is kept in segredo too, which makes the save test demand a
// sealed entry and search the raw file for the clear text. The obj argument is pasted inside the
// lambdas, so the n written in the rows is their own parameter.
#define KS(sec, key, obj, prop, val) \
  TChave{sec, key, [](TkrvNFe& n) { obj.Set##prop(val); }, [](TkrvNFe& n) { return Str(obj.prop()); }, val}

// The rows are applied from top to bottom, so their order is part of the test. The macros' lambdas
// capture nothing, which is why a row that needs modulo or token is written out in full. Those
// capture by value, since the functions outlive this call.
std::vector<TChave> Chaves(const std::string& modulo) {
  // At 5000 characters the refresh token also shows that a long secret is sealed and read back
  // without being cut.
  const std::string token(5000, 'R');
  return {
      TChave{"NFE", "DiretorioLogErro", [modulo](TkrvNFe& n) { n.SetDiretorioLogErro(modulo + "erros"); },
             [](TkrvNFe& n) { return n.DiretorioLogErro(); }, ""},
      K("NFE", "DiretorioLog", n, DiretorioLog, "logs\\"),
      K("NFE", "DiagnosticMode", n, DiagnosticMode, false),
      K("NFE", "CNPJ", n, CNPJ, "12345678000195"),
      K("NFE", "CnpjSoftwareHouse", n, CnpjSoftwareHouse, "11222333000181"),
      KS("NFE", "TokenSoftwareHouse", n, TokenSoftwareHouse, "token-da-software-house"),
      // The name goes first: an empty name with a certificate file set would be asked of the library.
      TChave{"NFE", "NomeCertificado", [](TkrvNFe& n) { n.NomeCertificado().SetText("EMPRESA TESTE LTDA:12345678000195"); },
             [](TkrvNFe& n) { return n.NomeCertificado().Text(); }, ""},
      K("NFE", "CaminhoCertificado", n, CaminhoCertificado, "certs\\empresa.pfx"),
      KS("NFE", "SenhaCertificado", n, SenhaCertificado, "senha-do-pfx"),
      K("NFE", "TipoCertificado", n, TipoCertificado, ckSmartCard),
      K("NFE", "VersaoManual", n, VersaoManual, vm50a),
      K("NFE", "DiretorioTemplates", n, DiretorioTemplates, "Modelos\\"),
      K("NFE", "DiretorioEsquemas", n, DiretorioEsquemas, "Xsd\\"),
      K("NFE", "ArquivoServidoresHom", n, ArquivoServidoresHom, "hom.ini"),
      K("NFE", "ArquivoServidoresProd", n, ArquivoServidoresProd, "prod.ini"),
      K("NFE", "Ambiente", n, Ambiente, akProducao),
      K("NFE", "ValidarEsquema", n, ValidarEsquemaAntesEnvio, true),
      K("NFE", "IgnoreInvalidCertificates", n, IgnoreInvalidCertificates, true),
      KS("NFE", "PinCode", n, PinCode, "pin-7319"),
      K("NFE", "ConexaoSegura", n, ConexaoSegura, false),
      K("NFE", "Proxy", n, Proxy, "proxy.local:3128"),
      KS("NFE", "Senha", n, Senha, "senha-do-proxy"),
      K("NFE", "Usuario", n, Usuario, "usuario-proxy"),
      K("NFE", "TimeOut", n, TimeOut, 45000),
      K("NFE", "CaracteresRemoverAcentos", n, CaracteresRemoverAcentos, "çÇãÃ"),
      K("NFE", "UF", n, UF, "RS"),
      K("NFE", "DiretorioTemporario", n, DiretorioTemporario, "temporario\\"),
      K("NFE", "ModoOperacao", n, ModoOperacao, moSVCAN),
      K("NFE", "SalvarLogsEmDisco", n, SalvarLogsEmDisco, false),
      K("NFE", "AnexarDanfePDF", n, AnexarDanfePDF, false),
      K("NFE", "AtualizarArquivoServidores", n, AtualizarArquivoServidores, false),
      K("NFE", "IdCSRT", n, IdCSRT, "01"),
      KS("NFE", "CSRT", n, CSRT, "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"),
      K("NFE", "HttpLibs", n, HttpLibs, "curl"),
      K("NFE", "ArquivoCadeiaCertificados", n, ArquivoCadeiaCertificados, "cadeia-icp.pem"),
      K("NFE", "UrlArquivoServidores", n, UrlArquivoServidores, "https://downloads.exemplo.com.br"),
      K("NFE", "TelemetriaUrl", n, TelemetriaUrl, "https://telemetria.exemplo.com.br"),
      K("NFE", "TelemetriaInstalacao", n, TelemetriaInstalacao, "instalacao-42"),
      K("NFE", "TamanhoMaximoResposta", n, TamanhoMaximoResposta, 2 << 20),
      K("NFE", "MaxSizeLoteEnvio", n, MaxSizeLoteEnvio, 250),
      K("NFE", "DiretorioXmlDestinatario", n, DiretorioXmlDestinatario, "dest\\"),
      K("NFE", "DiretorioDownloads", n, DiretorioDownloads, "baixados\\"),

      K("MAIL", "Servidor", n.EmailSettings(), ServidorSmtp, "smtp.exemplo.com.br"),
      K("MAIL", "EmailRemetente", n.EmailSettings(), EmailRemetente, "nfe@empresa.com.br"),
      K("MAIL", "EmailDestinatario", n.EmailSettings(), EmailDestinatario, "cliente@exemplo.com.br"),
      K("MAIL", "Assunto", n.EmailSettings(), Assunto, "Nota Fiscal Eletrônica nº 123"),
      K("MAIL", "Mensagem", n.EmailSettings(), Mensagem, "Segue a NF-e em anexo."),
      K("MAIL", "Usuario", n.EmailSettings(), Usuario, "nfe@empresa.com.br"),
      KS("MAIL", "Senha", n.EmailSettings(), Senha, "senha-do-smtp"),
      K("MAIL", "Porta", n.EmailSettings(), Porta, 587),
      K("MAIL", "Autenticacao", n.EmailSettings(), Autenticacao, true),
      K("MAIL", "TimeOut", n.EmailSettings(), TimeOut, 15000),
      K("MAIL", "CCo", n.EmailSettings(), CCo, "arquivo@empresa.com.br"),
      K("MAIL", "CC", n.EmailSettings(), CC, "contador@exemplo.com.br"),
      K("MAIL", "ConteudoHtml", n.EmailSettings(), ConteudoHtml, true),
      K("MAIL", "UseSecureBlackBox", n.EmailSettings(), UseSecureBlackBox, true),
      K("MAIL", "QtdeTentativas", n.EmailSettings(), QtdeTentativas, 5),
      K("MAIL", "UseTLS", n.EmailSettings(), UseTLS, utUseImplicitTLS),
      K("MAIL", "ProvedorOAuth", n.EmailSettings(), ProvedorOAuth, "GOOGLE"),
      TChave{"MAIL", "RefreshToken", [token](TkrvNFe& n) { n.EmailSettings().SetRefreshToken(token); },
             [](TkrvNFe& n) { return n.EmailSettings().RefreshToken(); }, token},
      KS("MAIL", "AccessToken", n.EmailSettings(), AccessToken, "ya29.token-de-acesso"),
      K("MAIL", "ExpireIn", n.EmailSettings(), ExpireIn, "3600"),
      K("MAIL", "UseOAuth2", n.EmailSettings(), UseOAuth2, true),
      K("MAIL", "ClientId", n.EmailSettings(), ClientId, "cliente.apps.exemplo"),
      KS("MAIL", "ClientSecret", n.EmailSettings(), ClientSecret, "segredo-do-cliente"),
      K("MAIL", "TenantId", n.EmailSettings(), TenantId, "inquilino"),

      K("DANFE", "FraseHomologacao", n.DanfeSettings(), FraseHomologacao, "HOMOLOGAÇÃO - SEM VALOR"),
      K("DANFE", "LogotipoEmitente", n.DanfeSettings(), LogotipoEmitente, "logo.bmp"),
      K("DANFE", "FraseContingencia", n.DanfeSettings(), FraseContingencia, "Emitida em contingência"),
      K("DANFE", "ModeloRetrato", n.DanfeSettings(), ModeloRetrato, "retrato.rtm"),
      K("DANFE", "ModeloPaisagem", n.DanfeSettings(), ModeloPaisagem, "paisagem.rtm"),
      K("DANFE", "ModeloDanfeSimplificado", n.DanfeSettings(), ModeloDanfeSimplificado, "simplificado.rtm"),
      K("DANFE", "LineDelimiter", n.DanfeSettings(), LineDelimiter, ";"),
      K("DANFE", "QtdeCopias", n.DanfeSettings(), QtdeCopias, 2),
      K("DANFE", "InfCplMaxCol", n.DanfeSettings(), InfCplMaxCol, 80),
      K("DANFE", "InfCplMaxRow", n.DanfeSettings(), InfCplMaxRow, 9),
      K("DANFE", "InfCplQuebrarLinhaAut", n.DanfeSettings(), InfCplQuebrarLinhaAut, true),
      K("DANFE", "ImprimirVolume", n.DanfeSettings(), ImprimirVolume, true),
      K("DANFE", "ImprimirDuplicata", n.DanfeSettings(), ImprimirDuplicata, false),
      K("DANFE", "MensagemPartilhaAutomatica", n.DanfeSettings(), MensagemPartilhaAutomatica, false),
      K("DANFE", "MensagemFCP", n.DanfeSettings(), MensagemFCP, true),
      K("DANFE", "ImprimirUnidadeTributada", n.DanfeSettings(), ImprimirUnidadeTributada, true),
      K("DANFE", "DanfeSimplificado", n, DanfeSimplificado, true),
      K("DANFE", "ModeloRTMCCe", n.DanfeSettings(), ModeloRTMCCe, "cce.rtm"),
      K("DANFE", "ImprimirObsCont", n.DanfeSettings(), ImprimirObsCont, false),
      K("DANFE", "ModeloRetratoCancelamento", n.DanfeSettings(), ModeloRetratoCancelamento, "canc.rtm"),
      K("DANFE", "ImprimirFrenteVerso", n.DanfeSettings(), ImprimirFrenteVerso, fvHorizontal),
      K("DANFE", "ImprimirLocalRetiradaEntrega", n.DanfeSettings(), ImprimirLocalRetiradaEntrega, true),
      K("DANFE", "MensagemIcmsDesonerado", n.DanfeSettings(), MensagemIcmsDesonerado, false),
      K("DANFE", "ModeloDanfeXmlResumo", n.DanfeSettings(), ModeloDanfeXmlResumo, "resumo.rtm"),
      K("DANFE", "EmailEmitente", n.DanfeSettings(), EmailEmitente, "fiscal@empresa.com.br"),
      K("DANFE", "ImprimirVlrTotalDanfeSimplificado", n.DanfeSettings(), ImprimirVlrTotalDanfeSimplificado, false),
      K("DANFE", "MensagemIcmsMonofasico", n.DanfeSettings(), MensagemIcmsMonofasico, false),
      K("DANFE", "ExibirAcrescimoEDesconto", n.DanfeSettings(), ExibirAcrescimoEDesconto, true),
  };
}

#undef K
#undef KS

// The whole configuration of an engine, as SaveConfig writes it into an in-memory object.
std::string Fotografia(TkrvNFe& n) {
  // An object without a file name keeps the snapshot off the disk. Two engines, or one engine at
  // two moments, have the same saved settings when these texts are equal. Taking it is not a
  // passive read: SaveConfig also makes the engine use its library.
  rtl::TMemIniFile ini;
  n.SaveConfig(&ini);
  return ini.GetText();
}

class ConfigTest : public EngineTest {};

// Checks the round trip in both directions: each table row must be in the file, and each key in
// the file must have a table row. A key added to SaveConfig without a row here therefore fails the
// test.
TEST_F(ConfigTest, SaveThenLoadRestoresEveryKeyWithSecretsSealedInTheFile) {
  const std::vector<TChave> chaves = Chaves(Modulo());
  TkrvNFe origem;
  for (const TChave& c : chaves) c.definir(origem);
  origem.SaveConfig(Arquivo("nfeConfig.ini"));

  const std::string arquivo = Arquivo("nfeConfig.ini");
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  // The mask drops the file-type bits, so a regular file with mode 0100600 compares as 0600: read
  // and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The file is examined twice, parsed for single values and as raw text, so that a clear secret
  // is found even if it lands under another key.
  rtl::TMemIniFile gravado(arquivo);
  const std::string texto = Texto(arquivo);
  std::set<std::string> naTabela;
  for (const TChave& c : chaves) {
    // Names are lower-cased here and again at the lookup, so a key that the engine writes with
    // other capitals still matches its row. Section names are compared as they stand.
    naTabela.insert(c.secao + "." + rtl::LowerCase(c.nome));
    EXPECT_TRUE(gravado.ValueExists(c.secao, c.nome)) << c.nome;
    if (!c.segredo.empty()) {
      EXPECT_THAT(gravado.ReadString(c.secao, c.nome, ""), StartsWith("enc:")) << c.nome;
      EXPECT_THAT(texto, Not(HasSubstr(c.segredo))) << c.nome;
    }
  }
  // The table covers every key the file holds ("Repositorio" is written only, never read).
  for (const char* secao : {"NFE", "MAIL", "DANFE"}) {
    // A fresh list for each section keeps names of the previous section from being looked up under
    // the wrong prefix.
    rtl::TStringList nomes;
    gravado.ReadSection(secao, nomes);
    for (const std::string& nome : nomes.Items()) {
      if (nome == "Repositorio") continue;
      EXPECT_TRUE(naTabela.count(std::string(secao) + "." + rtl::LowerCase(nome))) << secao << "." << nome;
    }
  }
  // The value follows the certificate kind: the table chose ckSmartCard, while ckFile gives
  // CURRENT_USER_STORE in the next test.
  EXPECT_EQ(gravado.ReadString("NFE", "Repositorio", ""), "SMART_CARD_USER_STORE");

  TkrvNFe destino;
  // The comparison is with what the first engine reads back, not with the literal in the table,
  // because setters may change what they are given, as they do with folders. A key the load
  // skipped would still show, since the table's values differ from the defaults.
  destino.LoadConfig(arquivo);
  for (const TChave& c : chaves) EXPECT_EQ(c.ler(destino), c.ler(origem)) << c.secao << "." << c.nome;
}

TEST_F(ConfigTest, WhatSaveWritesForTheCertificateStoreAndTheEnvironment) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetTipoCertificado(ckFile);
  // A PIN is set although the certificate is a file. The assertions below expect the key to be
  // written with an empty value, so the PIN does not reach the disk.
  nfe.SetPinCode("1234");
  nfe.NomeCertificado().SetText("EMPRESA");
  nfe.SaveConfig(Arquivo("a.ini"));
  rtl::TMemIniFile ini(Arquivo("a.ini"));
  EXPECT_EQ(ini.ReadString("NFE", "Repositorio", ""), "CURRENT_USER_STORE");
  EXPECT_EQ(ini.ReadString("NFE", "TipoCertificado", ""), "FILE");
  EXPECT_TRUE(ini.ValueExists("NFE", "PinCode"));
  // The default "x" tells an empty value from a missing key: a missing key would return "x".
  EXPECT_EQ(ini.ReadString("NFE", "PinCode", "x"), "");
  // The environment was not set in this test, so "2" is what an untouched engine writes. On
  // loading, 1 selects production.
  EXPECT_EQ(ini.ReadString("NFE", "Ambiente", ""), "2");
  EXPECT_EQ(ini.ReadString("NFE", "NomeCertificado", ""), "EMPRESA");
  // No certificate file set before any operation: neither certificate key is written.
  EXPECT_FALSE(ini.ValueExists("NFE", "CaminhoCertificado"));
  EXPECT_FALSE(ini.ValueExists("NFE", "SenhaCertificado"));
}

// Covers what a file edited by hand on Windows brings: CRLF line ends, backslashes in paths,
// single-byte accents, mixed letter case in named values and secrets without the "enc:" prefix.
// Keys left out of the text are checked for their defaults.
TEST_F(ConfigTest, FileWrittenOnAWindowsHostLoads) {
  const std::string texto =
      "[NFE]\r\n"
      "DiretorioLog=Log\\\r\n"
      "DiretorioLogErro=LogErro\\\r\n"
      "DiagnosticMode=0\r\n"
      "CNPJ=12345678000195\r\n"
      "TipoCertificado=SmartCard\r\n"
      "PinCode=4321\r\n"
      "VersaoManual=6.0\r\n"
      "DiretorioTemplates=\\Templates\\\r\n"
      "DiretorioEsquemas=Esquemas\\\r\n"
      "ArquivoServidoresHom=Servidores\\nfeServidoresHom.ini\r\n"
      "Ambiente=1\r\n"
      "ValidarEsquema=1\r\n"
      "IgnoreInvalidCertificates=0\r\n"
      "ConexaoSegura=0\r\n"
      "TimeOut=30000\r\n"
      "CaracteresRemoverAcentos=áéíóúçÇ\r\n"
      "UF=sp\r\n"
      "ModoOperacao=svcan\r\n"
      "SalvarLogsEmDisco=0\r\n"
      "Senha=proxy-em-texto\r\n"
      "DiretorioXmlDestinatario=XmlDestinatario\\\r\n"
      "\r\n"
      "[MAIL]\r\n"
      "Servidor=smtp.exemplo.com.br\r\n"
      "Assunto=Nota Fiscal Eletrônica nº 123\r\n"
      "Autenticacao=1\r\n"
      "UseTLS=useexplicittls\r\n"
      "Senha=smtp-em-texto\r\n"
      "\r\n"
      "[DANFE]\r\n"
      "FraseHomologacao=SEM VALOR FISCAL - HOMOLOGAÇÃO\r\n"
      "ImprimirDuplicata=0\r\n"
      "ImprimirFrenteVerso=vertical\r\n"
      "QtdeCopias=2\r\n";
  // The literal is UTF-8, so it is converted first to put Windows-1252 bytes on disk: "á" becomes
  // one byte instead of two. The accented assertions below then prove that the load converts it
  // back.
  Escrever(Arquivo("nfeConfig.ini"), rtl::Utf8ToCp1252(texto));

  TkrvNFe nfe;
  // An empty name selects nfeConfig.ini in the module folder, the file just written.
  nfe.LoadConfig("");
  // A relative folder is placed under the module folder and its backslash becomes a slash: "Log\"
  // is read back as the module path plus "Log/".
  EXPECT_EQ(nfe.DiretorioLog(), Modulo() + "Log/");
  EXPECT_EQ(nfe.DiretorioLogErro(), Modulo() + "LogErro/");
  // The folder was not made by this test, so loading the error-log setting is what creates it.
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "LogErro"));
  EXPECT_FALSE(nfe.DiagnosticMode());
  EXPECT_EQ(nfe.TipoCertificado(), ckSmartCard);
  EXPECT_EQ(nfe.PinCode(), "4321");  // plain text from a hand-written file
  // The leading backslash does not make the path absolute, and the manual version adds a
  // subfolder: "\Templates\" with version 6.0 ends in "Templates/vm60/".
  EXPECT_EQ(nfe.DiretorioTemplates(), Modulo() + "Templates/vm60/");
  EXPECT_EQ(nfe.DiretorioEsquemas(), Modulo() + "Esquemas/vm60/");
  EXPECT_EQ(nfe.ArquivoServidoresHom(), Modulo() + "Servidores/nfeServidoresHom.ini");
  // This key is absent from the text, so the default file name is placed straight in the module
  // folder, without the "Servidores" folder used for the other file.
  EXPECT_EQ(nfe.ArquivoServidoresProd(), Modulo() + "nfeServidoresProd.ini");
  EXPECT_EQ(nfe.Ambiente(), akProducao);
  EXPECT_TRUE(nfe.ValidarEsquemaAntesEnvio());
  EXPECT_FALSE(nfe.ConexaoSegura());
  EXPECT_EQ(nfe.TimeOut(), 30000);
  EXPECT_EQ(nfe.CaracteresRemoverAcentos(), "áéíóúçÇ");
  EXPECT_EQ(nfe.UF(), "SP");
  // Named values are matched without regard to case: "svcan" here, "useexplicittls" and "vertical"
  // further down.
  EXPECT_EQ(nfe.ModoOperacao(), moSVCAN);
  EXPECT_FALSE(nfe.SalvarLogsEmDisco());
  EXPECT_EQ(nfe.Senha(), "proxy-em-texto");
  EXPECT_EQ(nfe.DiretorioXmlDestinatario(), Modulo() + "XmlDestinatario/");
  // From here on, several checks concern keys missing from the text: a batch size of 500, a mail
  // timeout of 30000, 3 attempts and 68 columns are read defaults.
  EXPECT_EQ(nfe.MaxSizeLoteEnvio(), 500);
  const TkrvEmailSettings& mail = nfe.EmailSettings();
  EXPECT_EQ(mail.ServidorSmtp(), "smtp.exemplo.com.br");
  EXPECT_EQ(mail.Assunto(), "Nota Fiscal Eletrônica nº 123");
  EXPECT_TRUE(mail.Autenticacao());
  EXPECT_EQ(mail.UseTLS(), utUseExplicitTLS);
  EXPECT_EQ(mail.Senha(), "smtp-em-texto");
  EXPECT_EQ(mail.TimeOut(), 30000);
  EXPECT_EQ(mail.QtdeTentativas(), 3);
  const TDanfeSettings& danfe = nfe.DanfeSettings();
  EXPECT_EQ(danfe.FraseHomologacao(), "SEM VALOR FISCAL - HOMOLOGAÇÃO");
  EXPECT_FALSE(danfe.ImprimirDuplicata());
  EXPECT_EQ(danfe.ImprimirFrenteVerso(), fvVertical);
  EXPECT_EQ(danfe.QtdeCopias(), 2);
  EXPECT_TRUE(danfe.ImprimirObsCont());
  EXPECT_TRUE(danfe.MensagemIcmsDesonerado());
  EXPECT_EQ(danfe.InfCplMaxCol(), 68);
}

TEST_F(ConfigTest, ReadDefaultsOfAFileWithoutKeys) {
  // Two present but unusable values stand next to the missing keys: 3 is neither environment, and
  // "sim" is not a number.
  Escrever(Arquivo("vazio.ini"), "[NFE]\r\nAmbiente=3\r\nValidarEsquema=sim\r\n");
  rtl::ForceDirectories(Arquivo("Templates/"));  // "\Templates" names the folder only when it exists
  TkrvNFe nfe;
  // Diagnostic mode is not switched off in this test. With it on, a load is refused when this CNPJ
  // is empty, as the last case of the failing-load test shows.
  nfe.SetCnpjSoftwareHouse("11222333000181");
  // Set to true first, so that the false expected below can only come from the load and not from
  // the engine's earlier state.
  nfe.SetValidarEsquemaAntesEnvio(true);
  nfe.LoadConfig("vazio.ini");
  EXPECT_EQ(nfe.UF(), "SP");
  EXPECT_EQ(nfe.Ambiente(), akHomologacao);  // only 1 is production
  EXPECT_FALSE(nfe.ValidarEsquemaAntesEnvio());  // a value that is not a number gives the default
  EXPECT_TRUE(nfe.ConexaoSegura());
  EXPECT_EQ(nfe.TipoCertificado(), ckFile);
  EXPECT_EQ(nfe.VersaoManual(), vm60);
  EXPECT_EQ(nfe.ModoOperacao(), moNormal);
  EXPECT_EQ(nfe.DiretorioTemplates(), Modulo() + "Templates/vm60/");
  EXPECT_EQ(nfe.ArquivoServidoresHom(), Modulo() + "nfeServidoresHom.ini");
  EXPECT_EQ(nfe.EmailSettings().UseTLS(), utUseRequireTLS);
  EXPECT_TRUE(nfe.DanfeSettings().ImprimirDuplicata());
  EXPECT_TRUE(nfe.DanfeSettings().MensagemPartilhaAutomatica());
  EXPECT_EQ(nfe.DanfeSettings().ImprimirFrenteVerso(), fvDesabilitado);
}

TEST_F(ConfigTest, FileCertificateKindEmptiesThePin) {
  Escrever(Arquivo("nfeConfig.ini"), "[NFE]\r\nTipoCertificado=FILE\r\nPinCode=1234\r\n");
  TkrvNFe nfe;
  nfe.SetCnpjSoftwareHouse("11222333000181");
  // The engine's own PIN differs from the one in the file, so the empty result proves that both
  // were dropped.
  nfe.SetPinCode("9999");
  nfe.LoadConfig("");
  EXPECT_EQ(nfe.PinCode(), "");
  // No SaveConfig is called here. The file held PinCode=1234 before, so finding it empty means
  // that the load itself rewrote the file. Anyone changing LoadConfig must expect it to write as
  // well as read in this case.
  rtl::TMemIniFile ini(Arquivo("nfeConfig.ini"));
  EXPECT_TRUE(ini.ValueExists("NFE", "PinCode"));
  EXPECT_EQ(ini.ReadString("NFE", "PinCode", "x"), "");
}

// An engine that lets the test look at its library object without pushing the settings into it.
class TNFeComBiblioteca : public TkrvNFe {
 public:
  // A borrowed pointer: the engine owns the library object through the unique_ptr it receives. It
  // stays null until the engine asks for the library, so tests must check it before use.
  TkrvTarnX* Biblioteca = nullptr;

 protected:
  // The raw pointer is taken before the return hands ownership to the engine, as the local
  // unique_ptr is empty afterwards.
  std::unique_ptr<TkrvTarnX> CriarTarn() override {
    auto tarn = std::make_unique<TkrvTarnX>();
    Biblioteca = tarn.get();
    return tarn;
  }
};

// What the library holds of the settings.
std::string FotografiaBiblioteca(const TkrvTarnX& t) {
  // The settings are reached through a non-const reference, hence the cast. The objects passed in
  // by the test are not const themselves, and the function reads fields without writing to them.
  TkrvTarnX& b = const_cast<TkrvTarnX&>(t);
  const TTarnSignerSettings& s = b.SignerSettings();
  const TTarnHttpSettings& h = b.HttpSettings();
  const TTarnEmailSettings& m = b.EmailSettings();
  // Each value is followed by a bar, so empty fields keep their place and a value that moves to a
  // neighbouring field changes the text: "a||" is not "|a|".
  std::string f;
  for (const std::string& v : {s.PIN, s.CertificatePath, s.CertificateName, s.CertificatePassword,
                               std::to_string(s.CertificateKind), h.PIN, h.Proxy, h.ProxyUser, h.ProxyPassword,
                               h.CertificatePath, h.CertificateName, h.CertificatePassword,
                               std::to_string(h.CertificateKind), std::to_string(h.TimeOut),
                               h.ArquivoCadeiaCertificados, m.Assunto, m.ServidorSmtp, m.Usuario, m.Senha})
    f += v + "|";
  return f;
}

// Each case must fail and leave no trace, whether the settings come from a file or from an INI
// object. The cases break at different depths, from a single bad value to the step after the last
// key has been read, so an undo that covers just part of the load is caught.
TEST_F(ConfigTest, LoadThatFailsAtAnyStepLeavesTheEngineAndTheLibraryAsTheyWere) {
  struct Caso {
    std::string chaves, mensagem;
  };
  // Faults met while keys are being read carry this prefix. The last case, refused after the
  // reading, does not, and its expected text starts without it.
  const std::string prefixo = "Erro ao carregar configurações: ";
  const Caso casos[] = {
      {"[NFE]\r\nUF=XX\r\n", prefixo + "a sigla da UF XX, é inválida."},
      {"[NFE]\r\nVersaoManual=5.0A\r\n", prefixo + "Versão do Manual informada: 5.0A não é suportada."},
      {"[NFE]\r\nModoOperacao=Contingencia\r\n", prefixo + "Modo Operação informado: Contingencia não é suportado."},
      {"[MAIL]\r\nUseTLS=SSL\r\n", prefixo + "UseTLS informado: SSL não é suportado."},
      {"[NFE]\r\nTipoCertificado=SMARTCARD\r\nPinCode=enc:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n", prefixo},
      // The library exists (the snapshot used it): a new certificate name is checked, and fails, after
      // the file's certificate path has been pushed into the library.
      {"[NFE]\r\nNomeCertificado=OUTRO\r\n", prefixo},
      {"[NFE]\r\nCaminhoCertificado=outro.pfx\r\nSenhaCertificado=outra\r\nNomeCertificado=OUTRO\r\n", prefixo},
      // Every key read: the count of the load itself is refused.
      {"[NFE]\r\nDiagnosticMode=1\r\nCnpjSoftwareHouse=\r\nUF=RS\r\n",
       "O CNPJ SoftwareHouse não foi configurado corretamente."},
  };
  // A new engine is built for each of the two forms and each case, so a trace left by one failure
  // cannot hide or cause another.
  for (const bool objeto : {false, true}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.chaves + (objeto ? " (INI object)" : " (file)"));
      TNFeComBiblioteca nfe;
      nfe.SetDiagnosticMode(false);
      nfe.SetUF("PR");
      nfe.SetCNPJ("11111111000191");
      // The starting values differ both from the defaults and from those in the faulty text, so
      // falling back to a default is seen as clearly as a partial load.
      nfe.SetVersaoManual(vm50a);
      nfe.SetTipoCertificado(ckLocalMachine);
      nfe.EmailSettings().SetAssunto("antes");
      nfe.DanfeSettings().SetQtdeCopias(3);
      nfe.NomeCertificado().SetText("ANTES");
      // This call must come before the pointer is used: saving is what makes the engine create its
      // library.
      const std::string antes = Fotografia(nfe);
      ASSERT_NE(nfe.Biblioteca, nullptr);
      const std::string bibliotecaAntes = FotografiaBiblioteca(*nfe.Biblioteca);
      // Keys before the faulty one and in every section, so that a partial load would show.
      const std::string texto = "[NFE]\r\nCNPJ=99999999000191\r\nDiretorioLog=outro\\\r\nMaxSizeLoteEnvio=7\r\n"
                                "[MAIL]\r\nAssunto=depois\r\nServidor=smtp.outro\r\n[DANFE]\r\nQtdeCopias=9\r\n" +
                                c.chaves;
      // The case's keys come last, under a section header that the text already contains. The test
      // depends on both parts of a repeated section being read, so that good values precede the
      // bad one.
      Escrever(Arquivo("ruim.ini"), texto);
      rtl::TMemIniFile ini;
      ini.SetText(texto);
      // The base exception class is used because the cases end in different kinds of failure, and
      // the text is what tells them apart.
      const std::string msg = MensagemDe<EkrvException>([&] {
        if (objeto) nfe.LoadConfig(&ini);
        else nfe.LoadConfig("ruim.ini");
      });
      EXPECT_THAT(msg, StartsWith(c.mensagem));
      // Read after the failed load and before the save at the end, so the final comparison
      // isolates what that save does to the file.
      const std::string depois = Texto(Arquivo("ruim.ini"));
      // The library first: the snapshot of the engine pushes its settings into it again.
      EXPECT_EQ(FotografiaBiblioteca(*nfe.Biblioteca), bibliotecaAntes);
      // The text comparison covers the saved keys as a whole. The three getters after it give a
      // readable failure for values that would show a half-done load, such as a batch size of 7.
      EXPECT_EQ(Fotografia(nfe), antes);
      EXPECT_EQ(nfe.VersaoManual(), vm50a);
      EXPECT_EQ(nfe.MaxSizeLoteEnvio(), 500);
      EXPECT_EQ(nfe.UF(), "PR");
      // Nor is the faulty file the engine's configuration file now.
      nfe.SaveConfig("");
      EXPECT_EQ(Texto(Arquivo("ruim.ini")), depois);
    }
  }
}

TEST_F(ConfigTest, MissingFileChangesNothing) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetUF("MG");
  // The engine names its default file even though nothing exists there yet. Keeping the name
  // allows the check, at the end, that neither failed load replaced it.
  const std::string atual = nfe.ConfigINI().FileName();
  EXPECT_EQ(atual, Modulo() + "nfeConfig.ini");
  EXPECT_EQ(MensagemDe<EkrvConfigINIException>([&] { nfe.LoadConfig(""); }),
            "Arquivo " + Modulo() + "nfeConfig.ini não foi encontrado");
  EXPECT_EQ(MensagemDe<EkrvConfigINIException>([&] { nfe.LoadConfig("falta.ini"); }),
            "Arquivo " + Modulo() + "falta.ini não foi encontrado");
  EXPECT_EQ(nfe.UF(), "MG");
  EXPECT_EQ(nfe.ConfigINI().FileName(), atual);
}

TEST_F(ConfigTest, LongTokensLoadWhole) {
  const std::string token(200000, 'T');
  // Both tokens are plain text, and the second is one character longer, so neither a cut value nor
  // swapped keys can pass. DiagnosticMode=0 is in the file, which keeps the load from needing a
  // software-house CNPJ.
  Escrever(Arquivo("nfeConfig.ini"), "[NFE]\r\nDiagnosticMode=0\r\n[MAIL]\r\nRefreshToken=" + token +
                                         "\r\nAccessToken=" + token + "A\r\n");
  TkrvNFe nfe;
  nfe.LoadConfig("");
  EXPECT_EQ(nfe.EmailSettings().RefreshToken(), token);
  EXPECT_EQ(nfe.EmailSettings().AccessToken(), token + "A");
}

TEST_F(ConfigTest, IniObjectFormsUseTheCallersObjectAndKeepNone) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  // The typed null pointer selects the form that takes an INI object. It must raise a
  // configuration error with its own text, and the same holds for saving.
  EXPECT_EQ(MensagemDe<EkrvConfigINIException>([&] { nfe.LoadConfig(static_cast<rtl::TCustomIniFile*>(nullptr)); }),
            "O parâmetro não pode ser nil para realizar o LoadConfig");
  EXPECT_EQ(MensagemDe<EkrvConfigINIException>([&] { nfe.SaveConfig(static_cast<rtl::TCustomIniFile*>(nullptr)); }),
            "O parâmetro não pode ser nil para realizar o SaveConfig");

  const std::string token(3000, 'k');
  rtl::TMemIniFile entrada;
  entrada.SetText("[NFE]\r\nUF=RS\r\nDiagnosticMode=0\r\n[MAIL]\r\nRefreshToken=" + token + "\r\n");
  nfe.LoadConfig(&entrada);
  EXPECT_EQ(nfe.UF(), "RS");
  EXPECT_EQ(nfe.EmailSettings().RefreshToken(), token);  // read from the object, not from a file
  EXPECT_NE(&nfe.ConfigINI(), &entrada);
  // After a load from an object, the engine's own INI has no file name, so it is tied neither to
  // the caller's object nor to a file on disk.
  EXPECT_EQ(nfe.ConfigINI().FileName(), "");

  rtl::TMemIniFile saida;
  nfe.SaveConfig(&saida);
  EXPECT_EQ(saida.ReadString("NFE", "UF", ""), "RS");
  EXPECT_NE(&nfe.ConfigINI(), &saida);
  EXPECT_FALSE(rtl::FileExists(Arquivo("nfeConfig.ini")));  // nothing reaches the disk

  // A failing load through an object does not keep the object either.
  rtl::TMemIniFile ruim;
  ruim.SetText("[NFE]\r\nUF=XX\r\n");
  // Checked by address, since the caller's object goes out of scope in its own time and a kept
  // pointer would dangle. The state from the earlier good load, "RS", must remain.
  EXPECT_THROW(nfe.LoadConfig(&ruim), EkrvNFeConfigException);
  EXPECT_NE(&nfe.ConfigINI(), &ruim);
  EXPECT_EQ(nfe.UF(), "RS");
}

TEST_F(ConfigTest, ConfigFileNameRules) {
  // What exists on disk decides the answers, so this folder and two files are prepared first.
  // "outro.ini" is present and "x.ini" is not, which separates two of the cases below.
  rtl::ForceDirectories(Arquivo("conf/"));
  Escrever(Arquivo("conf/minha.ini"), "[NFE]\r\n");
  Escrever(Arquivo("outro.ini"), "[NFE]\r\n");
  struct Caso {
    std::string nome, esperado;
  };
  // A name inside an existing folder is kept even if the file is new, and letter case is matched
  // to what is on disk. A folder needs its final slash to receive the default file name. When the
  // folder is missing, the bare name is tried in the module folder: "outro.ini" is found there,
  // while "x.ini" is not and gives nfeConfig.ini.
  const Caso casos[] = {
      {"", Modulo() + "nfeConfig.ini"},
      {"conf\\minha.ini", Modulo() + "conf/minha.ini"},
      {"CONF/MINHA.INI", Modulo() + "conf/minha.ini"},
      {Modulo() + "conf/", Modulo() + "conf/nfeConfig.ini"},
      {Modulo() + "conf", Modulo() + "nfeConfig.ini"},
      {Modulo() + "conf/nova.ini", Modulo() + "conf/nova.ini"},
      {"/nao/existe/outro.ini", Modulo() + "outro.ini"},
      {"sem-pasta.ini", Modulo() + "sem-pasta.ini"},
      {"/nao/existe/x.ini", Modulo() + "nfeConfig.ini"},
      {"C:\\Config\\nfe.ini", Modulo() + "nfeConfig.ini"},
  };
  TkrvNFe nfe;
  for (const Caso& c : casos) EXPECT_EQ(nfe.ResolverArquivoConfig(c.nome), c.esperado) << c.nome;
}

// One engine goes through the steps, each curing the previous fault and exposing the next. The
// order of the steps is therefore the order in which CheckConfig looks, and moving a check breaks
// the messages expected here.
TEST_F(ConfigTest, CheckConfigStopsAtTheFirstFault) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  // A plain file with this name later stands where a parent folder would be needed, so
  // "arquivo/dest/" cannot be created.
  Escrever(Arquivo("arquivo"), "x");
  struct Passo {
    std::function<void()> mudar;
    std::string mensagem;  // empty: the check passes
  };
  const Passo passos[] = {
      {[] {}, "O campo UF está vazio."},
      {[&] { nfe.SetUF("SP"); }, "O campo CNPJ está vazio."},
      {[&] { nfe.SetCNPJ("123"); }, "CNPJ deve conter 14 dígitos ou 11 dígitos quando for CPF. 123"},
      {[&] {
         // Eleven digits are accepted as a CPF, so the check moves on to the log folder. There
         // "a/b/c/" is refused because its parent "a/b" does not exist.
         nfe.SetCNPJ("52998224725");
         nfe.SetDiretorioLog(Modulo() + "a/b/c/");
       },
       "O diretório para salvar os Logs, é inválido. " + Modulo() + "a/b/c/"},
      {[&] {
         nfe.SetDiretorioLog(Modulo() + "a/");  // one new folder in an existing parent is made
         // Production makes both server lists count. Only the production list exists at this step,
         // so the message must be about the homologation one, which is looked at first.
         nfe.SetAmbiente(akProducao);
         nfe.SetArquivoServidoresHom("hom.ini");
         nfe.SetArquivoServidoresProd("prod.ini");
         Escrever(Arquivo("prod.ini"), "[SP]\r\n");
       },
       "Caminho dos servidores de Homologação inválido. " + Modulo() + "hom.ini"},
      {[&] {
         Escrever(Arquivo("hom.ini"), "[SP]\r\n");
         rtl::DeleteFile(Arquivo("prod.ini"));
       },
       "Caminho dos servidores de Produção inválido. " + Modulo() + "prod.ini"},
      {[&] {
         // The list is put back, or the check would stop at it again and not reach the recipient
         // folder.
         Escrever(Arquivo("prod.ini"), "[SP]\r\n");
         nfe.SetDiretorioXmlDestinatario(Modulo() + "arquivo/dest/");
       },
       "O caminho configurado para salvar o XMLDestinatario é inválido. " + Modulo() + "arquivo/dest/"},
      {[&] {
         nfe.SetDiretorioXmlDestinatario("dest\\");
         // Zero is the value just below the limit and 1, in the last step, is the smallest that
         // passes.
         nfe.SetMaxSizeLoteEnvio(0);
       },
       "O tamanho máximo para o lote está com valor menor que um."},
      {[&] { nfe.SetMaxSizeLoteEnvio(1); }, ""},
  };
  for (const Passo& p : passos) {
    p.mudar();
    if (p.mensagem.empty()) {
      EXPECT_NO_THROW(nfe.CheckConfig());
    } else {
      EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.CheckConfig(); }), p.mensagem);
    }
  }
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "a"));
}

// Several engines find the same folder missing at the same moment and try to create it. Losing
// that race must not count as an invalid folder.
TEST_F(ConfigTest, EightEnginesMakingTheSameNewFoldersAllPass) {
  Escrever(Arquivo("hom.ini"), "[SP]\r\n");
  constexpr int kMotores = 8;
  std::vector<std::unique_ptr<TkrvNFe>> motores;
  for (int i = 0; i < kMotores; ++i) {
    auto& nfe = *motores.emplace_back(std::make_unique<TkrvNFe>());
    nfe.SetDiagnosticMode(false);
    nfe.SetUF("SP");
    nfe.SetCNPJ("12345678000195");
    nfe.SetArquivoServidoresHom("hom.ini");
  }
  int falhas = 0;
  // Each round uses a new folder name, so the folders are missing again each time. Twenty rounds
  // of eight engines give 160 checks and many chances for the calls to overlap.
  for (int rodada = 0; rodada < 20; ++rodada) {
    const std::string pasta = Modulo() + "rodada" + std::to_string(rodada) + "/";
    for (auto& nfe : motores) {
      nfe->SetDiretorioLog(pasta + "Log/");
      nfe->SetDiretorioXmlDestinatario(pasta + "dest/");
    }
    // The shared parent is made beforehand because CheckConfig creates one new level and refuses a
    // path whose parent is missing.
    ASSERT_TRUE(rtl::CreateDir(pasta));
    std::atomic<int> prontos{0}, erros{0};
    std::vector<std::thread> threads;
    for (auto& nfe : motores)
      threads.emplace_back([&, motor = nfe.get()] {
        // Acts as a starting gate: a thread reports in, then yields until all eight have done so.
        // Without it the first could finish its folders before the last had started.
        ++prontos;
        while (prontos < kMotores) std::this_thread::yield();
        // An exception leaving a thread function would end the whole test program, so it is
        // counted here instead and judged after the rounds.
        try {
          motor->CheckConfig();
        } catch (const std::exception&) {
          ++erros;
        }
      });
    // The threads refer to the counters of this round, so they must have ended before the loop
    // body does. Joining also makes the error count final before it is added.
    for (std::thread& t : threads) t.join();
    falhas += erros;
    // Made for the user alone.
    struct stat st {};
    ASSERT_EQ(::stat((pasta + "Log").c_str(), &st), 0);
    // Mask 0077 picks the group and other bits: a folder with mode 0700 gives 0, while 0755 would
    // give 0055 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
  }
  EXPECT_EQ(falhas, 0);
}

}  // namespace
}  // namespace krv::test
