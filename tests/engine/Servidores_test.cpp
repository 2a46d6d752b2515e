// The servers files: the project's own files against the public address list, the sections of the
// operation modes and of the national environment, and the refresh of the files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/LoopbackServers.h"
#include "support/TestPki.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

// One address stands for both environments and every state or authority: ConferirServicos compares
// GTINConsulta1 with it directly instead of looking it up in the public list.
const char* const kGtin = "https://dfe-servico.svrs.rs.gov.br/ws/ccgConsGTIN/ccgConsGTIN.asmx";

// The public address list: the authority of each state and the addresses of each authority.
class TEnderecosPublicos {
 public:
  // Only the "55" object of the JSON is kept, so the keys that Autorizador and Estados see are
  // those of that object.
  TEnderecosPublicos() {
    FXml = FUtils.LoadFromFile(SharedDir() + "data/wsnfe_4.00_mod55.xml");
    FAutorizadores = nlohmann::json::parse(rtl::ReadTextFile(SharedDir() + "data/autorizadores.json"))["55"];
  }
  // at() throws on an unknown key, so a state absent from the list stops the test instead of
  // yielding an empty authority.
  std::string Autorizador(const std::string& aUF) const { return FAutorizadores.at(aUF).get<std::string>(); }
  std::vector<std::string> Estados() const {
    std::vector<std::string> ufs;
    // The keys kept are those of two letters other than AN, the national environment, which has a
    // test of its own.
    for (const auto& [uf, autorizador] : FAutorizadores.items())
      if (uf.size() == 2 && uf != "AN") ufs.push_back(uf);
    return ufs;
  }
  // The address of an authority's service in an environment; empty when it offers none.
  std::string Endereco(const std::string& aAutorizador, TAmbienteKind aAmbiente, const std::string& aServico) {
    std::string valor;
    // For SP in homologation and NfeStatusServico the path is
    // /WS/UF[sigla='SP']/homologacao/NfeStatusServico. The call's own result is not looked at:
    // empty text is what tells ConferirServicos that the authority lacks the service.
    FUtils.XPathSelectSingleNode(
        FXml,
        "/WS/UF[sigla='" + aAutorizador + "']/" + (aAmbiente == akProducao ? "producao/" : "homologacao/") + aServico,
        valor, "", true);
    // The engine's address is compared exactly, so blanks around the text in the XML must go; a
    // node holding only blanks then counts as not offered.
    return rtl::Trim(valor);
  }

 private:
  TkrvTarnUtils FUtils;
  std::string FXml;
  nlohmann::json FAutorizadores;
};

// The service names the engine reads for layout 4.00 and the authority's service behind each.
const std::pair<const char*, const char*> kServicos400[] = {
    {"NfeStatusServico4", "NfeStatusServico"}, {"NfeRecepcao4", "NfeAutorizacao"},
    {"NfeRetRecepcao4", "NfeRetAutorizacao"},  {"NfeConsulta4", "NfeConsultaProtocolo"},
    {"NfeInutilizacao4", "NfeInutilizacao"},   {"CadConsulta4", "NfeConsultaCadastro"},
    {"nfeRecepcaoEvento4", "RecepcaoEvento"},
};
// The national services, read from the section of the state (or of the authority standing in for it).
const std::pair<const char*, const char*> kServicosNacionais[] = {
    {"nfeDistDFeInteresse", "NfeDistribuicaoDFe"},
    {"nfeConsultaDFe", "NfeDistribuicaoDFe"},
    {"nfeConsultaNFDest", "NfeConsultaDest"},
    {"NFeDownloadNf", "NfeDownloadNF"},
};

// The helpers take the engine as the caller left it: state, environment and operation mode are set
// first, and each lookup then goes through Endereco.
class ServidoresTest : public EngineTest {
 protected:
  // An engine on the project's servers files.
  void Configurar(TkrvNFe& aNfe) {
    aNfe.SetDiagnosticMode(false);
    // With the refresh off, the project's own resource files, which these tests read in place, are
    // not replaced by downloaded ones.
    aNfe.SetAtualizarArquivoServidores(false);
    aNfe.SetArquivoServidoresHom(SourceDir() + "resources/nfeServidoresHom.ini");
    aNfe.SetArquivoServidoresProd(SourceDir() + "resources/nfeServidoresProd.ini");
    aNfe.ObterTarn();
  }
  // Callers change the state, environment or mode between lookups, so the engine's data is brought
  // up to date each time before the interface is asked.
  static std::string Endereco(TkrvNFe& aNfe, const std::string& aServico) {
    aNfe.AtualizarNFeData();
    return aNfe.ObterNFeInterface().GetWSAddress(aServico, true);
  }
  // Turns the missing-address exception into text that can be compared. If an address is found,
  // the fixed text returned differs from any expected message, so the check fails readably; an
  // exception of another type passes through and fails the test.
  static std::string Falta(TkrvNFe& aNfe, const std::string& aServico) {
    try {
      Endereco(aNfe, aServico);
    } catch (const EkrvNFeAddressException& e) {
      return e.Message();
    }
    return "endereço encontrado";
  }
  // Every layout 4.00 service of the engine as it stands resolves to the authority's address, or fails
  // with the missing-address message where the authority offers none.
  static void ConferirServicos(TkrvNFe& aNfe, TEnderecosPublicos& aPublicos, const std::string& aAutorizador) {
    // The missing-address message names the servers file in use, which depends on the environment.
    const std::string arquivo =
        aNfe.Ambiente() == akProducao ? aNfe.ArquivoServidoresProd() : aNfe.ArquivoServidoresHom();
    // The engine and the public list name services differently: NfeRecepcao4, for instance, is
    // checked against NfeAutorizacao. An empty expected address turns the check round, and the
    // engine must then fail with the exact message.
    for (const auto& [servico, doAutorizador] : kServicos400) {
      const std::string esperado = aPublicos.Endereco(aAutorizador, aNfe.Ambiente(), doAutorizador);
      if (esperado.empty())
        EXPECT_EQ(Falta(aNfe, servico),
                  std::string("Servidor para ") + servico + " não definido no arquivo: " + arquivo);
      else
        EXPECT_EQ(Endereco(aNfe, servico), esperado) << servico;
    }
    EXPECT_EQ(Endereco(aNfe, "GTINConsulta1"), kGtin);
    ConferirNacionais(aNfe, aPublicos);
  }
  // The expected address is taken from AN whatever state or mode the engine has, so each section
  // must repeat the national addresses. There is no branch for a missing one: the exception would
  // escape and fail the test.
  static void ConferirNacionais(TkrvNFe& aNfe, TEnderecosPublicos& aPublicos) {
    for (const auto& [servico, doNacional] : kServicosNacionais)
      EXPECT_EQ(Endereco(aNfe, servico), aPublicos.Endereco("AN", aNfe.Ambiente(), doNacional)) << servico;
  }
};

TEST_F(ServidoresTest, EveryStateAndEnvironmentResolvesEveryLayout400Service) {
  TEnderecosPublicos publicos;
  TkrvNFe nfe;
  Configurar(nfe);
  // Guards the loops below, which would pass without checking anything if the list came back
  // empty. The 27 are the 26 states and the Federal District.
  ASSERT_EQ(publicos.Estados().size(), 27u);
  // Two environments by 27 states, with 7 layout services, the GTIN query and 4 national services
  // each: 2 x 27 x 12 = 648 lookups.
  for (TAmbienteKind ambiente : {akHomologacao, akProducao}) {
    nfe.SetAmbiente(ambiente);
    for (const std::string& uf : publicos.Estados()) {
      SCOPED_TRACE(uf + (ambiente == akProducao ? " produção" : " homologação"));
      nfe.SetUF(uf);
      ConferirServicos(nfe, publicos, publicos.Autorizador(uf));
    }
  }
}

TEST_F(ServidoresTest, ContingencyModesReadTheirAuthorityWhateverTheState) {
  TEnderecosPublicos publicos;
  TkrvNFe nfe;
  Configurar(nfe);
  struct Caso {
    TModoOperacao Modo;
    const char* Secao;
  } casos[] = {{moSVCAN, "SVCAN"}, {moSVCRS, "SVCRS"}};
  for (TAmbienteKind ambiente : {akHomologacao, akProducao}) {
    nfe.SetAmbiente(ambiente);
    for (const Caso& c : casos) {
      nfe.SetModoOperacao(c.Modo);
      // The expected authority is the contingency section itself, not Autorizador(uf), so a lookup
      // that still followed the state would show up as a wrong address.
      for (const char* uf : {"SP", "AM", "RS", "MA"}) {
        SCOPED_TRACE(std::string(c.Secao) + " " + uf);
        nfe.SetUF(uf);
        ConferirServicos(nfe, publicos, c.Secao);
      }
    }
  }
  // EPEC keeps the state's own services.
  nfe.SetModoOperacao(moEPEC);
  nfe.SetUF("SP");
  // The loop above ended on production, hence the environment expected here.
  EXPECT_EQ(Endereco(nfe, "NfeStatusServico4"), publicos.Endereco("SP", akProducao, "NfeStatusServico"));
}

TEST_F(ServidoresTest, TheNationalEnvironmentHasItsServicesOnly) {
  TEnderecosPublicos publicos;
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetUF("AN");
  for (TAmbienteKind ambiente : {akHomologacao, akProducao}) {
    nfe.SetAmbiente(ambiente);
    EXPECT_EQ(Endereco(nfe, "nfeRecepcaoEvento4"), publicos.Endereco("AN", ambiente, "RecepcaoEvento"));
    ConferirNacionais(nfe, publicos);
    // Only the start of the message is checked here; ConferirServicos checks it whole, with the
    // file name.
    EXPECT_THAT(Falta(nfe, "NfeStatusServico4"), HasSubstr("Servidor para NfeStatusServico4 não definido"));
  }
}

TEST_F(ServidoresTest, EachFileNamesThePortalOfItsEnvironment) {
  // The line breaks on both sides demand a whole line ending in CRLF. The refresh tests below show
  // why it matters: a downloaded file without its environment's portal line is refused.
  EXPECT_THAT(rtl::ReadTextFile(SourceDir() + "resources/nfeServidoresProd.ini"),
              HasSubstr("\r\nendereco=https://www.nfe.fazenda.gov.br/portal/webServices.aspx\r\n"));
  EXPECT_THAT(rtl::ReadTextFile(SourceDir() + "resources/nfeServidoresHom.ini"),
              HasSubstr("\r\nendereco=https://hom.nfe.fazenda.gov.br/portal/webServices.aspx\r\n"));
}

// ---- Refresh ---------------------------------------------------------------------------------------

const char* const kAntigoProd = "[SP]\r\nNfeStatusServico4=https://antigo-prod\r\n";
// The old files have no [PORTAL] section, so a restore has to bring back their text as it was,
// without holding it to the rule for downloads.
const char* const kAntigoHom = "[SP]\r\nNfeStatusServico4=https://antigo-hom\r\n";
const char* const kNovoProd =
    "[PORTAL]\r\nendereco=https://www.nfe.fazenda.gov.br/portal/webServices.aspx\r\n[SP]\r\nNfeStatusServico4=https://"
    "novo-prod\r\n";
// Key and host are partly in capitals on purpose: the refresh tests expect this file to be
// accepted, so the portal check must ignore case.
const char* const kNovoHom =
    "[PORTAL]\r\nENDERECO=https://HOM.nfe.fazenda.gov.br/portal/webServices.aspx\r\n[SP]\r\nNfeStatusServico4=https://"
    "novo-hom\r\n";

// Returns void because the ASSERT macros need it. A failed one leaves only this function, and the
// caller goes on with the failure recorded.
void EscreverZip(const std::string& aArquivo, const std::string& aEntrada, const std::string& aConteudo) {
  int erro = 0;
  // Truncating starts from an empty archive, so publishing again replaces the entry; adding a name
  // already present would fail without the overwrite flag.
  zip_t* z = zip_open(aArquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  ASSERT_NE(z, nullptr);
  // The buffer is not copied, and the final 0 leaves it with the caller, so aConteudo must live
  // until zip_close, which is what writes the archive.
  zip_source_t* src = zip_source_buffer(z, aConteudo.data(), aConteudo.size(), 0);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(zip_file_add(z, aEntrada.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// The download of the library, for real, from the loopback server that serves the archives' folder
// under "/files/"; the addresses asked for are kept.
class TTarnDownload : public TkrvTarnX {
 public:
  std::vector<std::string> Pedidos;
  void UpdateResource(const std::string& aUrlResource, const std::string& aResourceFilename) override {
    // The address is kept before it is rewritten and before the download can fail, so tests see
    // what the engine asked for: /ini-servidores/nfe/nfeServidoresProd.zip is recorded while
    // /files/nfeServidoresProd.zip is fetched.
    Pedidos.push_back(aUrlResource);
    TkrvTarnX::UpdateResource(rtl::StringReplace(aUrlResource, "/ini-servidores/nfe/", "/files/"), aResourceFilename);
  }
};

using TNFeDownload = TNFeComTarn<TTarnDownload>;

class AtualizacaoTest : public EngineTest {
 protected:
  AtualizacaoTest()
      : Servidor(THttpsServerOptions{TestPki().ServerCert, TestPki().ServerKey, false, ""}),
        Prod(Arquivo("ini/nfeServidoresProd.ini")),
        Hom(Arquivo("ini/nfeServidoresHom.ini")) {
    Nfe.SetDiagnosticMode(false);
    Nfe.SetArquivoCadeiaCertificados(TestPki().CaCert);
    Nfe.SetUrlArquivoServidores(Servidor.Url("/"));
    // The engine gets relative names with a backslash, while the tests use Arquivo("ini/...");
    // both must lead to the same file.
    Nfe.SetArquivoServidoresProd("ini\\nfeServidoresProd.ini");
    Nfe.SetArquivoServidoresHom("ini\\nfeServidoresHom.ini");
    Escrever(Prod, kAntigoProd);
    Escrever(Hom, kAntigoHom);
    Publicar(kNovoProd, kNovoHom);
  }
  // Both archives are written on every call, which also brings back one that an earlier case
  // deleted.
  void Publicar(const std::string& aProd, const std::string& aHom) {
    EscreverZip(rtl::IncludeTrailingPathDelimiter(Servidor.Root()) + "nfeServidoresProd.zip", "nfeServidoresProd.ini",
                aProd);
    EscreverZip(rtl::IncludeTrailingPathDelimiter(Servidor.Root()) + "nfeServidoresHom.zip", "nfeServidoresHom.ini",
                aHom);
  }
  static void Idade(const std::string& aArquivo, long long aSegundos) {
    ASSERT_TRUE(rtl::SetFileAgeSeconds(aArquivo, aSegundos));
  }
  bool SemBackups() const {
    return !rtl::FileExists(Arquivo("ini/bkp_nfeServidoresProd.ini")) &&
           !rtl::FileExists(Arquivo("ini/bkp_nfeServidoresHom.ini"));
  }

  // Declared before the engine, so the server is running when the constructor body asks for its
  // address and is destroyed after the engine.
  THttpsTestServer Servidor;
  std::string Prod, Hom;
  TNFeDownload Nfe;
};

TEST_F(AtualizacaoTest, FilesYoungerThanFourHoursAreKept) {
  // 14340 seconds, one minute short of the limit of 14400, which leaves room for a slow run.
  Idade(Prod, 4 * 3600 - 60);
  Idade(Hom, 3600);
  Nfe.UpdateIniServidores();
  EXPECT_TRUE(Nfe.Tarn().Pedidos.empty());
  EXPECT_EQ(Texto(Prod), kAntigoProd);

  Nfe.SetAtualizarArquivoServidores(false);
  // Ten hours is well past the limit, so only the switch turned off above can be what prevents the
  // download.
  Idade(Prod, 10 * 3600);
  Nfe.UpdateIniServidores();
  EXPECT_TRUE(Nfe.Tarn().Pedidos.empty());
  EXPECT_EQ(Texto(Prod), kAntigoProd);
}

TEST_F(AtualizacaoTest, OneOldFileRefreshesBothAndTheirTimeStartsAgain) {
  Idade(Prod, 3600);
  // Exactly four hours already counts as old. Prod, only one hour old, is fetched all the same,
  // and first.
  Idade(Hom, 4 * 3600);
  Nfe.UpdateIniServidores();
  EXPECT_EQ(Nfe.Tarn().Pedidos, (std::vector<std::string>{Servidor.Url("/ini-servidores/nfe/nfeServidoresProd.zip"),
                                                          Servidor.Url("/ini-servidores/nfe/nfeServidoresHom.zip")}));
  EXPECT_EQ(Texto(Prod), kNovoProd);
  EXPECT_EQ(Texto(Hom), kNovoHom);
  // The age counts from the refresh; otherwise the second call below would download again.
  EXPECT_LT(rtl::FileAgeSeconds(Prod), 60);
  EXPECT_LT(rtl::FileAgeSeconds(Hom), 60);
  EXPECT_TRUE(SemBackups());
  // Refreshed now: the next call downloads nothing.
  Nfe.UpdateIniServidores();
  EXPECT_EQ(Nfe.Tarn().Pedidos.size(), 2u);
}

TEST_F(AtualizacaoTest, AMissingFileIsFetchedWithoutABackup) {
  // The constructor has just written Hom, so the missing file alone sets off the refresh of both.
  rtl::DeleteFile(Prod);
  Nfe.UpdateIniServidores();
  EXPECT_EQ(Texto(Prod), kNovoProd);
  EXPECT_EQ(Texto(Hom), kNovoHom);
  EXPECT_TRUE(SemBackups());

  // When the pair is refused, the file that was missing is missing again.
  rtl::DeleteFile(Prod);
  // The first half left the new Hom in place; the old text is written again so that a restore can
  // be told from a replacement.
  Escrever(Hom, kAntigoHom);
  // Prod is valid and only Hom lacks the portal line, yet neither may stay: the pair is accepted
  // or refused as a whole.
  Publicar(kNovoProd, "[SP]\r\n");
  Nfe.UpdateIniServidores();
  EXPECT_FALSE(rtl::FileExists(Prod));
  EXPECT_EQ(Texto(Hom), kAntigoHom);
  EXPECT_TRUE(SemBackups());
}

TEST_F(AtualizacaoTest, ARefusedRefreshPutsTheFilesBackAndTheCallerGoesOn) {
  struct Caso {
    const char* Nome;
    std::function<void()> Preparar;
  } casos[] = {
      {"sem a linha do portal", [&] { Publicar("[SP]\r\nNfeStatusServico4=https://intruso\r\n", kNovoHom); }},
      {"portal do outro ambiente", [&] { Publicar(kNovoProd, kNovoProd); }},
      {"arquivo ausente no servidor",
       [&] { rtl::DeleteFile(rtl::IncludeTrailingPathDelimiter(Servidor.Root()) + "nfeServidoresHom.zip"); }},
      {"endereço sem https", [&] { Nfe.SetUrlArquivoServidores("http://127.0.0.1:1"); }},
      // A backup left by an interrupted refresh never replaces the file in use.
      {"backup antigo",
       [&] {
         // Prod must end as kAntigoProd and not with this text, so the refresh has to make its own
         // backup over the stale one before restoring.
         Escrever(Arquivo("ini/bkp_nfeServidoresProd.ini"), "[SP]\r\nNfeStatusServico4=https://velho\r\n");
         Publicar("[SP]\r\n", kNovoHom);
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Escrever(Prod, kAntigoProd);
    Escrever(Hom, kAntigoHom);
    // Five hours, past the limit, so every case does attempt a refresh.
    Idade(Prod, 5 * 3600);
    // Good archives go up first and Preparar then spoils one thing, so each refusal has a single
    // cause.
    Publicar(kNovoProd, kNovoHom);
    c.Preparar();
    EXPECT_NO_THROW(Nfe.UpdateIniServidores());
    EXPECT_EQ(Texto(Prod), kAntigoProd);
    EXPECT_EQ(Texto(Hom), kAntigoHom);
    EXPECT_TRUE(SemBackups());
    // Undoes the case that changes the address; otherwise the next one would fail for that reason
    // instead of its own.
    Nfe.SetUrlArquivoServidores(Servidor.Url("/"));
  }
}

}  // namespace
}  // namespace krv::test
