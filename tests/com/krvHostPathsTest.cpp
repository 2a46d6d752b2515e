// Windows paths as a business program writes them: an INI file with drive-letter paths, loaded through
// the automation object, finds its certificate, schema folder and servers file through the host's
// mapping, and the logs land in the folder it names; the host reads its own spelling back.
#include <gtest/gtest.h>

#include <string>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "ocx/krvEngineBridge.h"
#include "common/krvNFeUtils.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

#include "com/DriveC.h"
#include "ocx/native/krvEngineSession.h"
namespace krv::ocx {
namespace {

using test::TDriveC;

TEST(HostPaths, AnIniWithDrivePathsFindsItsFilesAndWritesItsLogsWhereItSays) {
  test::TempDir temp;
  const std::string drive = temp / "drive_c/";
  const std::string nfe = drive + "NFe/";
  rtl::ForceDirectories(nfe);
  test::TSefazSim sim;
  rtl::WriteBinaryFile(nfe + "Servidores.ini", sim.ServersIni("SP"));
  test::LinkSchemaFolder(nfe + "Esquemas/vm60");
  rtl::WriteBinaryFile(nfe + "empresa.pfx", rtl::ReadBinaryFile(test::TestPki().ClientP12));
  rtl::WriteBinaryFile(nfe + "cadeia.pem", rtl::ReadBinaryFile(test::TestPki().CaCert));
  // Written on Windows: CR LF, backslashes, drive letters (the password as a host may keep it, in the clear).
  rtl::WriteBinaryFile(nfe + "nfe.ini",
                       "[NFE]\r\n"
                       "CaminhoCertificado=C:\\NFe\\empresa.pfx\r\n"
                       "SenhaCertificado=" + test::TestPki().Password + "\r\n"
                       "ArquivoCadeiaCertificados=C:\\NFe\\cadeia.pem\r\n"
                       "DiretorioEsquemas=C:\\NFe\\Esquemas\\\r\n"
                       "ArquivoServidoresHom=C:\\NFe\\Servidores.ini\r\n"
                       "DiretorioLog=C:\\NFe\\Log\\\r\n"
                       "DiretorioXmlDestinatario=C:\\NFe\\XmlDestinatario\\\r\n"
                       "Ambiente=2\r\nUF=SP\r\nCNPJ=12345678000195\r\n"
                       "DiagnosticMode=0\r\nAtualizarArquivoServidores=0\r\n");

  std::unique_ptr<TEngineSession> session;
  ASSERT_TRUE(CreateEngineSession(TEngineKind::ekNFe, std::make_shared<TDriveC>(drive), session).Ok());
  std::vector<TBridgeValue> args{TBridgeValue::OfText("C:\\NFe\\nfe.ini")};
  TBridgeValue result;
  const TBridgeStatus load = session->Call(234, args, result);
  ASSERT_TRUE(load.Ok()) << load.Message;

  std::vector<TBridgeValue> none;
  const TBridgeStatus status = session->Call(218, none, result);
  ASSERT_TRUE(status.Ok()) << status.Message;
  EXPECT_NE(result.Text.find("<cStat>107</cStat>"), std::string::npos) << result.Text;

  // An NF-e sent and its receipt queried: the distribution file lands in the folder the INI names.
  std::vector<TBridgeValue> assinar{TBridgeValue::OfText(test::NFeExemplo(test::TNFeExemploOpcoes().ComNumero(77)))};
  ASSERT_TRUE(session->Call(215, assinar, result).Ok());
  std::vector<TBridgeValue> enviar{TBridgeValue::OfText("1"), result, TBridgeValue::OfBool(false)};
  const TBridgeStatus envio = session->Call(222, enviar, result);
  ASSERT_TRUE(envio.Ok()) << envio.Message;
  std::vector<TBridgeValue> recibo{TBridgeValue::OfText(ObterNumeroRecibo(result.Text))};
  const TBridgeStatus consulta = session->Call(223, recibo, result);
  ASSERT_TRUE(consulta.Ok()) << consulta.Message;
  EXPECT_NE(result.Text.find("<cStat>100</cStat>"), std::string::npos) << result.Text;
  const std::string chave = ExtrairChaveNFe(assinar[0].Text);
  EXPECT_TRUE(rtl::FileExists(nfe + "XmlDestinatario/" + ExtrairChaveNFe(enviar[1].Text) + "-nfe.xml"));

  int logs = 0;
  rtl::ForEachEntry(nfe + "Log/", [&](const std::string& aName) { logs += aName.find(".xml") != std::string::npos; });
  EXPECT_GE(logs, 2) << "request and reply logs in C:\\NFe\\Log\\";

  TBridgeValue pasta;
  ASSERT_TRUE(session->Get(111, pasta).Ok());
  EXPECT_EQ(pasta.Text, "C:\\NFe\\Log\\");
  rtl::SetForeignPathMapper(nullptr);
}

// A failure names the engine's files as the host spells them; the rest of the message is left as it is.
TEST(HostPaths, AFailureNamesItsFilesInTheHostsSpelling) {
  const TDriveC drive("/p/drive_c/");
  const struct {
    const char* Engine;
    const char* Host;
  } casos[] = {
      {"Arquivo de template do conversor não encontrado: /p/drive_c/Quelbix/Templates/vm60/Conversor/NFeDataSets.xml",
       "Arquivo de template do conversor não encontrado: C:\\Quelbix\\Templates\\vm60\\Conversor\\NFeDataSets.xml"},
      {"Arquivo \"/p/drive_c/Loja/servidores.ini\" de servidores de homologação não encontrado",
       "Arquivo \"C:\\Loja\\servidores.ini\" de servidores de homologação não encontrado"},
      {"Erro ao ler /p/drive_c/Program Files/Loja/a.pfx: senha inválida",
       "Erro ao ler C:\\Program Files\\Loja\\a.pfx: senha inválida"},
      {"Logs em /p/drive_c/Loja/Log/.", "Logs em C:\\Loja\\Log\\."},
      {"(/p/drive_c/a.xml) e (/p/drive_c/b.xml)", "(C:\\a.xml) e (C:\\b.xml)"},
      // Outside the host's drives, inside markup, in an address or a relative name: kept.
      {"Arquivo /usr/share/x.xml: <cStat>101</cStat> em https://127.0.0.1:4443/ws/x.asmx, pasta a/b",
       "Arquivo /usr/share/x.xml: <cStat>101</cStat> em https://127.0.0.1:4443/ws/x.asmx, pasta a/b"},
      {"Tipos de Ambiente:  1-Produção / 2-Homologação", "Tipos de Ambiente:  1-Produção / 2-Homologação"},
      {"opção /s ou /p/drive_c", "opção /s ou /p/drive_c"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(HostSpelling(drive, c.Engine), c.Host) << c.Engine;
}

}  // namespace
}  // namespace krv::ocx
