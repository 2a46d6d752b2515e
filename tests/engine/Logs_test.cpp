// Request and reply logs: the files and events of the writer, names that stay in the log folder, and
// the host's listing and reading of the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "engine/ServicosWebTestEnv.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAreArray;

// Serves both events. OnLog passes no text, so Conteudo stays empty in its records.
struct TEvento {
  std::string Nome, ID, Arquivo, Conteudo;
};

class LogsTest : public ServicosWebTest {
 protected:
  // Registers both handlers before a test body runs, so every log written by a test lands in the
  // vectors. The lambdas capture this, so they must not be called once the fixture is gone.
  LogsTest() {
    Nfe.SetOnLog([this](const std::string& n, const std::string& id, const std::string& f) {
      OnLog.push_back({n, id, f, ""});
    });
    Nfe.SetOnLogContent(
        [this](const std::string& n, const std::string& id, const std::string& f, const std::string& c) {
          OnLogContent.push_back({n, id, f, c});
        });
  }
  // Ends in a slash, so a bare file name can be appended directly. The tests expect logs here as
  // long as they do not set another folder.
  std::string PastaLog() { return Modulo() + "Log/"; }
  // Every file under the program folder, relative to it.
  std::vector<std::string> Arquivos() {
    // Only regular files are collected: an empty folder left behind does not show up, while a file
    // in a nested folder appears with its relative path.
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Modulo()))
      if (e.is_regular_file()) nomes.push_back(std::filesystem::relative(e.path(), Modulo()).string());
    return nomes;
  }
  // The bytes expected on disk for a logged text. "a\nb" becomes "a\r\nb\r\n", and a text that
  // already ends in CR LF gets no second one.
  static std::string ComCrLf(const std::string& aTexto) {
    std::string r = rtl::ToCrLf(aTexto);
    if (!r.ends_with("\r\n")) r += "\r\n";
    return r;
  }

  // Neither vector is cleared during a test, so an index follows the order of the GravarLog calls
  // and back() is the latest one.
  std::vector<TEvento> OnLog, OnLogContent;
};

TEST_F(LogsTest, RequestAndReplyOfAStatusQueryAreLoggedByKind) {
  Configurar(vm60);
  const std::string pedido = WS().GetPedido_Status();
  Nfe.GravarLog(pedido, "ped-sta", "", "");
  const std::string resposta = WS().StatusDoServico();
  Nfe.GravarLog(resposta, "sta", "", "");

  // The sizes are asserted, not just expected, because the indexing below would read past the end
  // if an event were missing.
  ASSERT_EQ(OnLog.size(), 2u);
  ASSERT_EQ(OnLogContent.size(), 2u);
  // Without an identifier the name is the time of the log.
  EXPECT_THAT(OnLog[0].Arquivo, MatchesRegex(PastaLog() + "[0-9]{17}-ped-sta\\.xml"));
  // MatchesRegex must match the whole path, so a name ending in "-ped-sta.xml" would fail here.
  EXPECT_THAT(OnLog[1].Arquivo, MatchesRegex(PastaLog() + "[0-9]{17}-sta\\.xml"));
  EXPECT_EQ(OnLog[1].Nome, "sta");
  // The two events differ in what they call the file: OnLog gives the full path, OnLogContent the
  // bare name.
  EXPECT_EQ(OnLogContent[1].Arquivo, rtl::ExtractFileName(OnLog[1].Arquivo));
  // The event carries the text as it was passed in; the line-end conversion applies to the file
  // alone.
  EXPECT_EQ(OnLogContent[1].Conteudo, resposta);
  // UTF-8 without a byte-order mark, lines ended by CR LF.
  EXPECT_EQ(rtl::ReadBinaryFile(OnLog[0].Arquivo), ComCrLf(pedido));
  EXPECT_EQ(rtl::ReadBinaryFile(OnLog[1].Arquivo), ComCrLf(resposta));
  EXPECT_THAT(rtl::ReadBinaryFile(OnLog[1].Arquivo), HasSubstr("<xMotivo>Serviço em Operação</xMotivo>"));
}

TEST_F(LogsTest, ABatchIdCannotPlaceALogOutsideTheLogFolder) {
  Configurar(vm60);
  TkrvTarnUtils utils;
  // Parent folders, a subfolder, Windows separators, a drive prefix and a bare "..", each used as
  // the batch identifier.
  for (const char* id : {"../../x", "a/b", "..\\..\\y", "C:\\z", ".."}) {
    SCOPED_TRACE(id);
    const std::string lote = Lote("1");
    // The request is logged under a name computed beforehand, the reply with an empty name that
    // the writer must fill from the identifier. Both routes have to neutralise the same id.
    const std::string nomeEnvio = utils.GetLogFileName("env-lot", id);
    Nfe.GravarLog(lote, "env-lot", id, nomeEnvio);
    Nfe.GravarLog(WS().EnviarNF(id, lote, false), "rec", id, "");
    // Only the file name is altered; the event still reports the identifier exactly as given.
    EXPECT_EQ(OnLog.back().ID, id);
    EXPECT_EQ(rtl::ExtractFilePath(OnLog.back().Arquivo), PastaLog());
    EXPECT_THAT(OnLog.back().Arquivo, EndsWith("-rec.xml"));
    EXPECT_EQ(rtl::ReadBinaryFile(PastaLog() + nomeEnvio), ComCrLf(lote));
  }
  for (const std::string& arquivo : Arquivos())
    EXPECT_TRUE(arquivo.starts_with("Log/") || arquivo == "servidores.ini") << arquivo;
  // A name the caller gives must be a plain file name too.
  EXPECT_ANY_THROW(Nfe.GravarLog("x", "env-lot", "1", "../fora-env-lot.xml"));
  // Taken from the log folder, "../" leads to the program folder, so this is where the refused
  // file would have appeared.
  EXPECT_FALSE(rtl::FileExists(Modulo() + "fora-env-lot.xml"));
}

TEST_F(LogsTest, WithoutSavingToDiskOnlyTheContentEventFires) {
  Nfe.SetSalvarLogsEmDisco(false);
  Nfe.SetDiretorioLog(Modulo() + "arquivo/sub");  // not even a valid folder: nothing is written
  Nfe.GravarLog("<a/>", "ped-sta", "1", "");
  Nfe.GravarLog("<b/>", "sta", "1", "");
  EXPECT_TRUE(OnLog.empty());
  ASSERT_EQ(OnLogContent.size(), 2u);
  // An identifier replaces the time in the name: id "1" and kind "ped-sta" give "1-ped-sta.xml".
  EXPECT_EQ(OnLogContent[0].Arquivo, "1-ped-sta.xml");
  EXPECT_EQ(OnLogContent[1].Nome, "sta");
  EXPECT_TRUE(Arquivos().empty());
}

TEST_F(LogsTest, TheWriterKeepsAnExplicitNameAndFailsWithoutAFolder) {
  // Mixes a lone LF, a lone CR and a missing final line end; each must reach the file as CR LF.
  Nfe.GravarLog("linha 1\nlinha 2\rlinha 3", "qualquer", "9", "proprio.xml");
  EXPECT_EQ(rtl::ReadBinaryFile(PastaLog() + "proprio.xml"), "linha 1\r\nlinha 2\r\nlinha 3\r\n");
  EXPECT_EQ(OnLog.back().Arquivo, PastaLog() + "proprio.xml");

  Escrever(Arquivo("arquivo"), "x");  // a file where the folder would have to be
  Nfe.SetDiretorioLog(Modulo() + "arquivo/sub\\");
  // Counted after the successful log above, so the check at the end shows that the failed one
  // fired no content event.
  const auto eventos = OnLogContent.size();
  try {
    Nfe.GravarLog("<a/>", "sta", "1", "");
    ADD_FAILURE() << "nothing was raised";
  } catch (const EkrvLogException& e) {
    // The folder is read back from the property, so the check does not depend on how the mixed
    // separators are stored.
    EXPECT_EQ(e.Message(), "Diretório de log não pode ser criado ou está vazio: " + Nfe.DiretorioLog());
  }
  EXPECT_EQ(OnLogContent.size(), eventos);
}

TEST_F(LogsTest, ListarLogsFiltersTheLogFolderByKind) {
  for (const char* nome : {"1-sta.xml", "1-ped-sta.xml", "35180906929383000163550010000000261000010301-nfe.xml",
                           "43180906929383000163550010000000261000010301-nfe.xml", "x-cce.xml", "y.txt"})
    Escrever(PastaLog() + nome, "<a/>");
  // A folder whose name matches the XML mask, to show that the listing does not tell it from a
  // file.
  rtl::ForceDirectories(PastaLog() + "pasta.xml");
  Nfe.SetDiagnosticMode(false);
  // Texto depends on the filter: for lfNFe it is the start of the name, so "3518" leaves out the
  // key starting with 4318; for lfCustom it is the whole mask.
  struct Caso {
    TLogFilter Filtro;
    const char* Texto;
    std::vector<std::string> Esperados;
  } casos[] = {
      {lfSta, "", {"1-sta.xml", "1-ped-sta.xml"}},  // the request kind ends in the reply kind
      {lfSta, "   ", {"1-sta.xml", "1-ped-sta.xml"}},
      {lfPedSta, "", {"1-ped-sta.xml"}},
      {lfNFe, "3518", {"35180906929383000163550010000000261000010301-nfe.xml"}},
      {lfCustom, "*-cce.xml", {"x-cce.xml"}},
      {lfCustom, "../*", {}},
      {lfInu, "", {}},
      // Files and folders alike.
      {lfXml,
       "",
       {"1-sta.xml", "1-ped-sta.xml", "35180906929383000163550010000000261000010301-nfe.xml",
        "43180906929383000163550010000000261000010301-nfe.xml", "x-cce.xml", "pasta.xml"}},
      {static_cast<TLogFilter>(99),
       "",
       {"1-sta.xml", "1-ped-sta.xml", "35180906929383000163550010000000261000010301-nfe.xml",
        "43180906929383000163550010000000261000010301-nfe.xml", "x-cce.xml", "pasta.xml"}},
  };
  rtl::TStringList lista;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Texto);
    // A leftover line before each call: the exact comparison below fails unless ListarLogs empties
    // the list first.
    lista.Add("linha antiga");
    Nfe.ListarLogs(&lista, c.Filtro, c.Texto);
    std::vector<std::string> caminhos;
    for (const std::string& nome : c.Esperados) caminhos.push_back(PastaLog() + nome);
    // Compared without order, since a folder listing guarantees none. The entries are full paths.
    EXPECT_THAT(lista.Items(), UnorderedElementsAreArray(caminhos));
  }
  try {
    Nfe.ListarLogs(nullptr, lfXml, "");
    ADD_FAILURE() << "nothing was raised";
  } catch (const EkrvNFeCheckParams& e) {
    EXPECT_EQ(e.Message(), "Parâmetro aList não foi instanciado (nil).");
  }
}

TEST_F(LogsTest, LerLogReadsAFileOfTheProgramFolderOrNamesTheMissingOne) {
  Nfe.SetDiagnosticMode(false);
  // Written beside the log folder, not in it: a relative name given to LerLog starts at the
  // program folder.
  Escrever(Arquivo("antigo-sta.xml"), "<retConsStatServ>ação</retConsStatServ>");
  EXPECT_EQ(Nfe.LerLog("antigo-sta.xml"), "<retConsStatServ>ação</retConsStatServ>");
  EXPECT_EQ(Nfe.LerLog(Arquivo("antigo-sta.xml")), "<retConsStatServ>ação</retConsStatServ>");
  try {
    // The message shows the resolved path, with the backslash turned into a slash.
    Nfe.LerLog("Log\\falta-sta.xml");
    ADD_FAILURE() << "nothing was raised";
  } catch (const EkrvNFeCheckParams& e) {
    EXPECT_EQ(e.Message(), "Arquivo de log " + Modulo() + "Log/falta-sta.xml não encontrado.");
  }
}

}  // namespace
}  // namespace krv::test
