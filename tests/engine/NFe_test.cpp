// The engine component: defaults, the state list, folder rules, the owned objects and the checks made
// before an operation reaches the web-service object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFE30Intf.h"
#include "engine/krvNFE50aIntf.h"
#include "engine/krvNFE60Intf.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/FakeServices.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

// Drives a newly made engine in each test through its setters, then compares what the getters, the
// owned objects and the exceptions report. Settings are stored first and turned into full paths
// under Modulo() when read. ObterTarn starts the library, copies the settings into it and makes
// the web-service object, so the tests that look at that object call it beforehand.
// AtualizarNFeData and ConfiguracaoEventos carry the same settings to the configuration record and
// to the events component. Several tests keep a reference to an owned object and read later
// changes through it.
class NFeTest : public EngineTest {};

// The module folder is listed after construction, after the reads and again once the engine is
// destroyed, so a file written at any of those stages would show up.
TEST_F(NFeTest, NewEngineHasTheDefaultsAndTouchesNoFile) {
  {
    TkrvNFe nfe;
    EXPECT_TRUE(rtl::ListFiles(Modulo(), "*").empty());
    EXPECT_EQ(nfe.UF(), "");
    EXPECT_EQ(nfe.Ambiente(), akHomologacao);
    EXPECT_EQ(nfe.VersaoManual(), vm60);
    EXPECT_EQ(nfe.ModoOperacao(), moNormal);
    EXPECT_EQ(nfe.MaxSizeLoteEnvio(), 500);
    EXPECT_TRUE(nfe.AnexarDanfePDF());
    EXPECT_TRUE(nfe.AtualizarArquivoServidores());
    EXPECT_TRUE(nfe.DiagnosticMode());
    EXPECT_TRUE(nfe.SalvarLogsEmDisco());
    EXPECT_EQ(nfe.TimeOut(), 0);
    EXPECT_FALSE(nfe.IgnoreInvalidCertificates());
    EXPECT_FALSE(nfe.ConexaoSegura());
    EXPECT_EQ(nfe.TipoCertificado(), ckMemory);
    EXPECT_EQ(nfe.CaracteresRemoverAcentos(), "áéíóúàèìòùâêîôûäëïöüãõñçÁÉÍÓÚÀÈÌÒÙÂÊÎÔÛÄËÏÖÜÃÕÑÇºª");
    EXPECT_EQ(nfe.Versao(), "14.1.6.47");
    // The version can be written without an error, but the write has no effect: the getter goes on
    // returning the built-in number.
    nfe.SetVersao("1.0");
    EXPECT_EQ(nfe.Versao(), "14.1.6.47");
    EXPECT_EQ(nfe.NFeInterface(), nullptr);
    EXPECT_TRUE(rtl::ListFiles(Modulo(), "*").empty());
  }
  // These three flags are true in TkrvNFe and false in a plain TkrvCustomNFe, so moving a default
  // from one class to the other changes what a host sees.
  TkrvCustomNFe custom;
  EXPECT_FALSE(custom.AnexarDanfePDF());
  EXPECT_FALSE(custom.AtualizarArquivoServidores());
  EXPECT_FALSE(custom.DiagnosticMode());
  EXPECT_TRUE(rtl::ListFiles(Modulo(), "*").empty());
}

// Nothing has been set, so each folder getter supplies a default name under the module folder, and
// the template and schema folders add the version folder as well. The servers file has no default:
// it stays empty until it is given a name, which is then completed to a full path.
TEST_F(NFeTest, ReadFormsOfTheFoldersOfANewEngine) {
  TkrvNFe nfe;
  EXPECT_EQ(nfe.DiretorioLog(), Modulo() + "Log/");
  EXPECT_EQ(nfe.DiretorioLogErro(), Modulo() + "LogErro/");
  EXPECT_EQ(nfe.DiretorioTemplates(), Modulo() + "Templates/vm60/");
  EXPECT_EQ(nfe.DiretorioEsquemas(), Modulo() + "Esquemas/vm60/");
  EXPECT_EQ(nfe.DiretorioXmlDestinatario(), Modulo() + "XmlDestinatario/");
  EXPECT_EQ(nfe.DiretorioDownloads(), Modulo() + "Downloads/");
  EXPECT_EQ(nfe.ArquivoServidoresHom(), "");
  nfe.SetArquivoServidoresHom("nfeServidoresHom.ini");
  EXPECT_EQ(nfe.ArquivoServidoresHom(), Modulo() + "nfeServidoresHom.ini");
  nfe.SetUF("RS");
  // The state's folder is the templates folder plus the current UF, which is why the UF is written
  // first.
  EXPECT_EQ(nfe.GetDiretorioTemplatesUF(), Modulo() + "Templates/vm60/RS/");
}

TEST_F(NFeTest, UfWritesAreCheckedAgainstTheStateList) {
  TkrvNFe nfe;
  nfe.SetUF("sp");
  EXPECT_EQ(nfe.UF(), "SP");
  EXPECT_EQ(nfe.ObterCodigoLocal(), "35");
  // Case is forgiven, as "sp" showed, but an empty value, an inner space or extra text after the
  // letters is not. The message repeats the value as it was given, and the earlier UF survives
  // each refusal.
  for (const char* invalida : {"XX", "", "S P", "SP=35"}) {
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.SetUF(invalida); }),
              std::string("a sigla da UF ") + invalida + ", é inválida.")
        << invalida;
    EXPECT_EQ(nfe.UF(), "SP");
  }
  // AN is accepted as a UF here and has the local code 91, although ObterCodigoUF refuses it in
  // the next test.
  nfe.SetUF("an");
  EXPECT_EQ(nfe.UF(), "AN");
  EXPECT_EQ(nfe.ObterCodigoLocal(), "91");
}

// Unlike ObterCodigoLocal, which gives the current UF's code as text, this lookup takes the state
// as an argument and returns a number. It ignores case, and an unknown state raises an exception
// instead of returning a default.
TEST_F(NFeTest, ObterCodigoUFKnowsTheTwentySevenStatesOnly) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  EXPECT_EQ(nfe.ObterCodigoUF("rs"), 43);
  EXPECT_EQ(nfe.ObterCodigoUF("TO"), 17);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ObterCodigoUF("AN"); }), "UF AN não encontrada.");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ObterCodigoUF("XX"); }), "UF XX não encontrada.");
}

TEST_F(NFeTest, TemplateAndSchemaFoldersCarryTheManualVersionFolder) {
  // Only Modelos exists on disk; Outros does not, and its row expects the same treatment, so the
  // result does not depend on the folder being there.
  rtl::ForceDirectories(Arquivo("Modelos/"));
  struct Caso {
    std::string setting;
    TVersaoManual versao;
    std::string esperado;
  };
  // A last component that is already a version folder is replaced, in any case: with vm30,
  // "\Modelos\VM50\" becomes Modelos/vm30/ under the module folder, its leading separator not
  // making it absolute. Any other last component gets the version folder appended. Version vm202a
  // has no folder of its own and uses vm30.
  const Caso casos[] = {
      {Modulo() + "Modelos/", vm50a, Modulo() + "Modelos/vm50a/"},
      // Without the final separator the last component is cut off, existing or not.
      {Modulo() + "NaoExiste", vm50a, Modulo() + "vm50a/"},
      {Modulo() + "Modelos/vm40/", vm60, Modulo() + "Modelos/vm60/"},
      {"\\Modelos\\VM50\\", vm30, Modulo() + "Modelos/vm30/"},
      {"Modelos\\", vm202a, Modulo() + "Modelos/vm30/"},
      {"Outros\\", vm40, Modulo() + "Outros/vm40/"},
  };
  for (const Caso& c : casos) {
    // A new engine for each row keeps one row's version and folders from reaching the next.
    TkrvNFe nfe;
    nfe.SetVersaoManual(c.versao);
    nfe.SetDiretorioTemplates(c.setting);
    nfe.SetDiretorioEsquemas(c.setting);
    EXPECT_EQ(nfe.DiretorioTemplates(), c.esperado) << c.setting;
    EXPECT_EQ(nfe.DiretorioEsquemas(), c.esperado) << c.setting;
  }
}

TEST_F(NFeTest, ErrorLogFolderIsCreatedOrFallsBackToTheDefault) {
  TkrvNFe nfe;
  // There is no final separator here either, yet the last component is kept and created, unlike in
  // the template and schema folders, where it is cut off.
  nfe.SetDiretorioLogErro(Modulo() + "erros/dia");
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "erros/dia"));
  EXPECT_EQ(nfe.DiretorioLogErro(), Modulo() + "erros/dia/");

  Escrever(Arquivo("arquivo"), "x");  // a file where a folder would have to be made
  // The folder cannot be made below a plain file. The setter does not throw; the getter reports
  // the default folder instead of the unusable one.
  nfe.SetDiretorioLogErro(Modulo() + "arquivo/sub");
  EXPECT_EQ(nfe.DiretorioLogErro(), Modulo() + "LogErro/");

  // The error log of a failure lands in the folder the engine reads.
  nfe.SetDiretorioLogErro("LogErro\\");
  // The refusal reaches the caller as an exception and is also written to nfe_exception.log, so
  // both are checked.
  EXPECT_THROW(nfe.SetUF("XX"), EkrvCheckParams);
  EXPECT_THAT(Texto(Modulo() + "LogErro/nfe_exception.log"), HasSubstr("a sigla da UF XX, é inválida."));
}

TEST_F(NFeTest, FolderWritesCreateTheirFolders) {
  TkrvNFe nfe;
  nfe.SetDiretorioTemporario("tmp\\nfe");
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "tmp/nfe"));
  nfe.SetDiretorioTemporario("");  // keeps the current setting
  EXPECT_EQ(nfe.DiretorioTemporario(), Modulo() + "tmp/nfe/");
  nfe.SetDiretorioXmlDestinatario("dest\\");
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "dest"));
  EXPECT_EQ(nfe.DiretorioXmlDestinatario(), Modulo() + "dest/");
  // An empty value means something different here than for the temporary folder: it selects the
  // default Downloads folder and creates it.
  nfe.SetDiretorioDownloads("");
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "Downloads"));
}

TEST_F(NFeTest, WebServiceObjectChecksBeforeAnOperation) {
  TkrvNFe nfe;
  // The version already has its default, vm60, but the web-service object does not exist until the
  // library is fetched, and this is the message for that state. It comes before the checks of the
  // servers file.
  EXPECT_EQ(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }), "Versão do Manual não definida");

  nfe.ObterTarn();
  EXPECT_EQ(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }),
            "Arquivo de servidores de homologação não informado");
  nfe.SetArquivoServidoresHom("hom.ini");
  EXPECT_EQ(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }),
            "Arquivo \"" + Modulo() + "hom.ini\" de servidores de homologação não encontrado");
  // A section header alone is enough: at this point the file has to exist, not to hold addresses.
  Escrever(Arquivo("hom.ini"), "[SP]\r\n");
  EXPECT_EQ(&nfe.ObterNFeInterface(), nfe.NFeInterface());

  // The checks follow the current environment, so the valid homologation file does not help once
  // production is chosen. The same two steps, name given and then file found, are repeated for the
  // other file.
  nfe.SetAmbiente(akProducao);
  EXPECT_EQ(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }),
            "Arquivo de servidores de produção não informado");
  nfe.SetArquivoServidoresProd("PROD.INI");
  EXPECT_EQ(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }),
            "Arquivo \"" + Modulo() + "PROD.INI\" de servidores de produção não encontrado");
  Escrever(Arquivo("prod.ini"), "[SP]\r\n");  // the host's spelling differs only in case
  EXPECT_NO_THROW(nfe.ObterNFeInterface());
}

TEST_F(NFeTest, ServersIniIsReopenedOnlyWhenTheFileChanges) {
  TkrvNFe nfe;
  Escrever(Arquivo("hom.ini"), "[SP]\r\nNfeStatusServico4=https://hom\r\n");
  Escrever(Arquivo("prod.ini"), "[SP]\r\nNfeStatusServico4=https://prod\r\n");
  nfe.SetArquivoServidoresHom("hom.ini");
  nfe.SetArquivoServidoresProd("falta.ini");
  rtl::TCustomIniFile* hom = &nfe.ObterServersIni();
  // A second call with nothing changed gives back the same object, so a caller may compare
  // addresses to see that the file was not reopened.
  EXPECT_EQ(&nfe.ObterServersIni(), hom);
  EXPECT_EQ(hom->ReadString("SP", "NfeStatusServico4", ""), "https://hom");
  // The homologation file is still open, but it must not answer for production: a missing
  // production file raises an exception instead of falling back to it.
  nfe.SetAmbiente(akProducao);
  EXPECT_EQ(MensagemDe<EkrvFileNotFoundException>([&] { nfe.ObterServersIni(); }),
            "O arquivo de servidores informado não existe: " + Modulo() + "falta.ini");
  // The failed attempt leaves nothing behind that blocks the next one; naming an existing file is
  // enough to recover.
  nfe.SetArquivoServidoresProd("prod.ini");
  EXPECT_EQ(nfe.ObterServersIni().ReadString("SP", "NfeStatusServico4", ""), "https://prod");
}

TEST_F(NFeTest, WebServiceObjectFollowsTheManualVersionByExactClass) {
  TkrvNFe nfe;
  nfe.SetVersaoManual(vm50a);
  EXPECT_EQ(nfe.NFeInterface(), nullptr);  // nothing before the library's first use
  nfe.SetVersaoManual(vm60);
  nfe.ObterTarn();
  ASSERT_NE(nfe.NFeInterface(), nullptr);
  // typeid on the dereferenced pointer gives the object's actual class. A dynamic_cast would also
  // accept a derived class and could not tell the two versions apart.
  EXPECT_EQ(typeid(*nfe.NFeInterface()), typeid(TkrvNFE60Intf));
  EXPECT_EQ(nfe.NFeInterface()->DiretorioLogErro(), nfe.DiretorioLogErro());

  // A TkrvNFE60Intf is also a TkrvNFE50aIntf, yet it is not the object of version 5.0a.
  nfe.SetVersaoManual(vm50a);
  EXPECT_EQ(typeid(*nfe.NFeInterface()), typeid(TkrvNFE50aIntf));

  nfe.SetVersaoManual(vm30);
  // Versions 3.0 and 2.02a are served by the same class, so the address is kept to show that
  // neither the change of version nor another fetch replaces the object.
  const TkrvNFEInterface* antes = nfe.NFeInterface();
  EXPECT_EQ(typeid(*antes), typeid(TkrvNFE30Intf));
  nfe.SetVersaoManual(vm202a);
  EXPECT_EQ(nfe.NFeInterface(), antes);
  nfe.ObterTarn();
  EXPECT_EQ(nfe.NFeInterface(), antes);
}

TEST_F(NFeTest, LibraryReceivesTheSettingsOnEveryFetch) {
  TkrvNFe nfe;
  nfe.SetPinCode("4321");
  nfe.SetProxy("proxy:3128");
  nfe.SetUsuario("usuario");
  nfe.SetSenha("senha-proxy");
  nfe.SetTimeOut(15000);
  nfe.SetIgnoreInvalidCertificates(true);
  nfe.SetConexaoSegura(true);
  nfe.NomeCertificado().SetText("EMPRESA");
  nfe.SetCaminhoCertificado("cert.pfx");
  nfe.SetSenhaCertificado("senha-cert");
  nfe.SetArquivoCadeiaCertificados("cadeia.pem");
  nfe.EmailSettings().SetServidorSmtp("smtp.exemplo");
  nfe.EmailSettings().SetEmailDestinatario("cliente@exemplo");
  nfe.EmailSettings().SetUseTLS(utUseImplicitTLS);

  TkrvTarnX& tarn = nfe.ObterTarn();
  // http and signer are references into the library object, so the values pushed by the second
  // fetch below are visible through them without asking again.
  const TTarnHttpSettings& http = tarn.HttpSettings();
  const TTarnSignerSettings& signer = tarn.SignerSettings();
  EXPECT_EQ(http.PIN, "4321");
  EXPECT_EQ(signer.PIN, "4321");
  EXPECT_EQ(http.Proxy, "proxy:3128");
  EXPECT_EQ(http.ProxyUser, "usuario");
  EXPECT_EQ(http.ProxyPassword, "senha-proxy");
  EXPECT_EQ(http.TimeOut, 15000);
  EXPECT_TRUE(http.IgnoreInvalidCertificates);
  EXPECT_TRUE(http.ConexaoSegura);
  EXPECT_EQ(http.CertificateKind, tarn::tckFile);  // the library's start replaced the default kind
  EXPECT_EQ(signer.CertificateKind, tarn::tckFile);
  EXPECT_EQ(signer.SignatureOptions, 3);
  // This file sits directly in Templates, without the version folder that DiretorioTemplates adds.
  EXPECT_EQ(signer.AllowedElementsFile, Modulo() + "Templates/elementospermitidos.bin");
  EXPECT_EQ(http.CertificatePath, "cert.pfx");
  EXPECT_EQ(signer.CertificatePassword, "senha-cert");
  // The certificate name is held as a list of lines, and its text ends each line with a line
  // break, so one name arrives with CR and LF after it.
  EXPECT_EQ(http.CertificateName, "EMPRESA\r\n");
  EXPECT_EQ(http.ArquivoCadeiaCertificados, Modulo() + "cadeia.pem");
  EXPECT_EQ(tarn.EmailSettings().ServidorSmtp, "smtp.exemplo");
  EXPECT_EQ(tarn.EmailSettings().UseTLS, tarn::ttUseImplicitTLS);
  EXPECT_EQ(nfe.HttpLibs(), "wininet,sbb");

  // Cleared certificate values are not pushed; every other change is.
  nfe.SetCaminhoCertificado("");
  // The proxy is cleared next to the certificate path to show the difference: after the fetch the
  // proxy is empty while the path keeps its old value.
  nfe.SetProxy("");
  nfe.ObterTarn();
  EXPECT_EQ(http.CertificatePath, "cert.pfx");
  EXPECT_EQ(http.Proxy, "");
}

TEST_F(NFeTest, CertificateKindChosenByTheHostIsKeptWhenTheLibraryStarts) {
  TkrvNFe nfe;
  nfe.SetTipoCertificado(ckSmartCard);
  EXPECT_EQ(nfe.ObterTarn().HttpSettings().CertificateKind, tarn::tckSmartCard);
  EXPECT_EQ(nfe.TipoCertificado(), ckSmartCard);
  // The second engine leaves the kind alone, so starting the library turns its default ckMemory
  // into ckFile; the first engine's explicit choice was not overwritten.
  TkrvNFe outro;
  outro.ObterTarn();
  EXPECT_EQ(outro.TipoCertificado(), ckFile);
}

TEST_F(NFeTest, CertificateNameComesFromTheFileWhenTheListIsEmpty) {
  TkrvNFe nfe;
  // The list is kept by reference because NomeCertificado throws further down, while the list
  // itself must still be written to.
  TkrvCertStringNFe& lista = nfe.NomeCertificado();
  EXPECT_EQ(lista.Text(), "");  // no file: the library is not asked
  EXPECT_EQ(nfe.NFeInterface(), nullptr);
  nfe.SetCaminhoCertificado(Modulo() + "nao-existe.pfx");
  // With an empty list and a path set, reading the name has to open the certificate file, which
  // starts the library and then fails because the file is missing.
  EXPECT_ANY_THROW(nfe.NomeCertificado());
  // The library exists now: a new name goes to it and is checked; a failing check is reported as the
  // certificate store's failure. An empty name is pushed without a check.
  EXPECT_THROW(lista.SetText("EMPRESA"), EkrvCertStoreException);
  // The name is found in the signer settings although its check failed: it was pushed first and is
  // not taken back.
  EXPECT_THAT(nfe.ObterTarn().SignerSettings().CertificateName, HasSubstr("EMPRESA"));
  EXPECT_NO_THROW(lista.SetText(""));
  EXPECT_EQ(nfe.ObterTarn().SignerSettings().CertificateName, "");
}

TEST_F(NFeTest, ConfigurationRecordTakesTheSettings) {
  TkrvNFe nfe;
  nfe.SetUF("AN");
  nfe.SetCNPJ("12345678000195");
  nfe.SetAmbiente(akProducao);
  nfe.SetArquivoServidoresHom("hom.ini");
  nfe.SetArquivoServidoresProd("prod.ini");
  // Only the homologation file exists while production is the current environment, so the record
  // must not pick up the file of the other one.
  Escrever(Arquivo("hom.ini"), "[AN]\r\n");
  nfe.SetTimeOut(9);
  nfe.SetModoOperacao(moSVCRS);
  // A missing servers file leaves a null pointer in the record here, where ObterServersIni would
  // throw.
  nfe.AtualizarNFeData();
  const TNFeData& d = nfe.NFeData();
  EXPECT_EQ(d.ServersIni, nullptr);  // production file missing: nothing opened
  EXPECT_EQ(d.ArquivoServidoresProd, Modulo() + "prod.ini");
  EXPECT_EQ(d.AmbienteStr, "1");
  EXPECT_EQ(d.LocalCode, "91");
  EXPECT_EQ(d.UF, "AN");
  EXPECT_EQ(d.CNPJ, "12345678000195");
  EXPECT_EQ(d.TimeOut, 9);
  EXPECT_EQ(d.ModoOperacao, moSVCRS);
  EXPECT_EQ(d.DiretorioTemplates, Modulo() + "Templates/vm60/");
  EXPECT_EQ(d.DiretorioLog, Modulo() + "Log/");

  nfe.SetAmbiente(akHomologacao);
  nfe.SetVersaoManual(vm50a);  // the write refreshes the record
  EXPECT_EQ(d.ServersIni, &nfe.ObterServersIni());
  EXPECT_EQ(d.VersaoManual, vm50a);
  EXPECT_EQ(d.AmbienteStr, "2");
  EXPECT_EQ(d.DiretorioEsquemas, Modulo() + "Esquemas/vm50a/");

  // With no UF set there is no local code to look up; the refresh leaves it empty and does not
  // fail.
  TkrvNFe vazio;
  vazio.AtualizarNFeData();
  EXPECT_EQ(vazio.NFeData().LocalCode, "");
}

TEST_F(NFeTest, EventsComponentGetsStoredFoldersWhereSpecified) {
  TkrvNFe nfe;
  nfe.SetUF("PR");
  nfe.SetTokenSoftwareHouse("token");
  nfe.DanfeSettings().SetModeloRTMCCe("cce.rtm");
  // The configuration is a copy taken at the time of the call, so the folder written below appears
  // only in a newly requested one.
  TkrvNFeEventosConfig c = nfe.ConfiguracaoEventos();
  EXPECT_EQ(c.DiretorioDownloads, "");  // never set: the component receives it empty
  EXPECT_EQ(c.DiretorioLogErro, "");
  // This folder was not set either, but it arrives as its full default path, unlike the two above.
  EXPECT_EQ(c.DiretorioXmlDestinatario, Modulo() + "XmlDestinatario/");
  EXPECT_EQ(c.UF, "PR");
  EXPECT_EQ(c.UFWS, "PR");
  EXPECT_EQ(c.VersaoProduto, "14.1.6.47");
  EXPECT_EQ(c.Key, "token");
  EXPECT_EQ(c.ImpressaoCCeSettings.ModeloRTM, "cce.rtm");
  EXPECT_EQ(c.DiretorioTemplates, Modulo() + "Templates/vm60/");
  nfe.SetDiretorioDownloads("baixados\\");
  EXPECT_EQ(nfe.ConfiguracaoEventos().DiretorioDownloads, Modulo() + "baixados/");
}

TEST_F(NFeTest, TemplatesOfTheNewerVersionsAreBuiltIn) {
  TkrvNFe nfe;
  nfe.SetUF("SP");
  // The folder does not exist, so a template that loads must come from the program itself; the
  // check below also shows that loading does not create the folder.
  nfe.SetDiretorioTemplates(Modulo() + "sem-pasta/");
  const std::string nome = std::string(TkrvNFeTemplates::NomesTemplates().front());
  EXPECT_EQ(nfe.LoadTemplate(nome), TkrvNFeTemplates::LoadTemplate(vm60, "SP", nome, &nfe.NFeData()));
  EXPECT_FALSE(rtl::DirectoryExists(Modulo() + "sem-pasta"));

  nfe.SetVersaoManual(vm40);
  // Version 4.0 reads its templates from disk, in the folder of the version and then of the state,
  // so the setting must lead to a usable place.
  nfe.SetDiretorioTemplates("Templates\\");
  EXPECT_EQ(MensagemDe<EkrvTemplateNotFoundException>([&] { nfe.LoadTemplate("pedido_status.xml"); }),
            "Arquivo de template não encontrado: " + Modulo() + "Templates/vm40/SP/pedido_status.xml");
  // The file is written after the failed load, and the next call finds it: a missing template is
  // not remembered.
  Escrever(Arquivo("Templates/vm40/SP/pedido_status.xml"), "<consStatServ/>");
  EXPECT_EQ(nfe.LoadTemplate("pedido_status.xml"), "<consStatServ/>");
}

TEST_F(NFeTest, SoftwareHouseDocumentIsChecked) {
  TkrvNFe nfe;
  // One value is empty, one has the right length but wrong check digits (00 where 95 is valid),
  // and one is too short.
  for (const char* invalido : {"", "12345678000100", "123"})
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.ConfigurarSoftwareHouse(invalido, "k"); }),
              "CNPJ ou CPF da SoftwareHouse inválido.");
  EXPECT_EQ(nfe.CnpjSoftwareHouse(), "");
  nfe.ConfigurarSoftwareHouse("12345678000195", "chave");
  EXPECT_EQ(nfe.CnpjSoftwareHouse(), "12345678000195");
  EXPECT_EQ(nfe.TokenSoftwareHouse(), "chave");
  // An empty token is accepted as long as the document is valid.
  nfe.ConfigurarSoftwareHouse("52998224725", "");  // a CPF serves as well
  EXPECT_EQ(nfe.CnpjSoftwareHouse(), "52998224725");
}

TEST_F(NFeTest, DanfeComponentAndConverterTakeTheSettingsWhenMadeAndAfter) {
  // The fakes are declared outside the inner block so that they outlive the engine and can still
  // be asked, after it is gone, how many objects it destroyed.
  FakeDanfeState danfe;
  ScopedFakeDanfe comDanfe(danfe);
  FakeConverterState conversor;
  ScopedFakeConverter comConversor(conversor);
  {
    TkrvNFe nfe;
    nfe.SetVersaoManual(vm50a);
    nfe.SetDiretorioTemplates("Modelos\\");
    EXPECT_EQ(danfe.Created, 0);  // made on first use, not by these writes
    EXPECT_EQ(conversor.Created, 0);

    // The component is told the version once, on creation, with the value written before it
    // existed; later writes are passed on as they happen.
    nfe.ObterDanfe();
    ASSERT_EQ(danfe.Versoes.size(), 1u);
    EXPECT_EQ(danfe.Versoes[0], vm50a);
    nfe.SetVersaoManual(vm60);
    EXPECT_EQ(danfe.Versoes.back(), vm60);
    nfe.SetDiretorioLogErro("erros\\");
    EXPECT_EQ(danfe.DiretorioLogErro.back(), Modulo() + "erros/");

    nfe.ObterConversor();
    ASSERT_EQ(conversor.DiretorioTemplates.size(), 1u);
    // The folder was written under vm50a, but the converter is made after the change to vm60 and
    // receives the path as it reads now.
    EXPECT_EQ(conversor.DiretorioTemplates[0], Modulo() + "Modelos/vm60/");
    nfe.SetDiretorioTemplates("Outros\\");
    EXPECT_EQ(conversor.DiretorioTemplates.back(), Modulo() + "Outros/vm60/");
  }
  EXPECT_EQ(danfe.Destroyed, 1);
  EXPECT_EQ(conversor.Destroyed, 1);
}

}  // namespace
}  // namespace krv::test
