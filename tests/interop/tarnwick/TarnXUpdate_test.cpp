// UpdateResource against the loopback HTTPS file server (its fault switches included), and the request
// to the local update service against a plain loopback server.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/LoopbackServers.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv {
namespace {

using nlohmann::json;

// Large enough to pass every size cap of the download.
constexpr long long Oversized = (16LL << 20) + 1;

// The two contents differ, so the tests can tell whether the file was replaced. They are written
// and read as binary because the "\r\n" must survive.
const char* const OldContent = "[SP]\r\nNfeStatusServico4=https://antigo\r\n";
const char* const NewContent = "[SP]\r\nNfeStatusServico4=https://novo\r\nendereco=https://portal\r\n";

// A zip archive of (entry name, content) pairs written to fileName.
void WriteZip(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& entries) {
  // A failed ASSERT in this helper leaves the helper only; the calling test goes on and fails at
  // its own checks.
  int error = 0;
  // ZIP_TRUNCATE discards an archive already at that path, so a loop can write the same name again
  // without keeping entries of the previous case.
  zip_t* z = zip_open(fileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, content] : entries) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive is
    // closed, so entries must live until zip_close returns; the reference parameter ensures that.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
  }
  // The archive reaches the disk only here, so a write error shows up at this call and not while
  // entries are added.
  ASSERT_EQ(zip_close(z), 0);
}

// Couples an HTTPS server with a client that accepts the certificate of that server, and starts
// each test with a target file that holds OldContent.
class TarnXUpdate : public ::testing::Test {
protected:
  TarnXUpdate() : Server(test::THttpsServerOptions{test::TestPki().ServerCert, test::TestPki().ServerKey, false, ""}) {
    Tarn.HttpSettings().ArquivoCadeiaCertificados = test::TestPki().CaCert;
    // The target lies one folder below Dir on purpose: an entry with "../" that was obeyed would
    // land in Dir itself, where the tests look for it.
    Target = Folder() + "nfeServidoresProd.ini";
    rtl::WriteBinaryFile(Target, OldContent);
  }

  // Creates the folder whenever it is called, so callers can write to it at once. The result ends
  // in a slash and file names are simply appended.
  std::string Folder() const {
    const std::string f = Dir / "servidores/";
    rtl::ForceDirectories(f);
    return f;
  }

  test::TempDir Dir;
  test::THttpsTestServer Server;
  TkrvTarnX Tarn;
  std::string Target;
};

TEST_F(TarnXUpdate, TheEntryOfTheTargetsNameReplacesTheFile) {
  struct Case {
    const char* Entry;
    const char* Archive;
  } cases[] = {
      {"nfeServidoresProd.ini", "nfeServidoresProd.zip"},
      {"ini/NFESERVIDORESPROD.INI", "nfeServidoresProd.zip"},  // folders and case of the entry ignored
      {"../nfeServidoresProd.ini", "nfeServidoresProd.zip"},   // the "../" cannot place the file elsewhere
      {"nfeServidoresProd.ini", "pacote.zip"},
  };
  for (const auto& c : cases) {
    // The previous case left NewContent behind; without this reset a case that did nothing would
    // pass.
    rtl::WriteBinaryFile(Target, OldContent);
    // A second file and a folder entry accompany the wanted one, so it has to be found by name and
    // cannot be taken merely because it is the only file.
    WriteZip(rtl::JoinPath(Server.Root(), c.Archive),
             {{"leiame.txt", "outro arquivo"}, {"pasta/", ""}, {c.Entry, NewContent}});
    Tarn.UpdateResource(Server.Url(std::string("/files/") + c.Archive), Target);
    EXPECT_EQ(rtl::ReadBinaryFile(Target), NewContent) << c.Entry;
    // The listing must hold the target alone, which also shows that no temporary or partial file
    // stays beside it.
    EXPECT_EQ(rtl::ListFiles(Folder()), std::vector<std::string>{"nfeServidoresProd.ini"}) << c.Entry;
    EXPECT_FALSE(rtl::FileExists(Dir / "nfeServidoresProd.ini")) << c.Entry;
  }

  // A host may keep the file under a name of its own: the archive's name then identifies the entry.
  const std::string renamed = Folder() + "servidores-producao.ini";
  // The archive of this name was last written by the "../" case, so its entry is still
  // "../nfeServidoresProd.ini". That matches the archive's name but not the target's.
  Tarn.UpdateResource(Server.Url("/files/nfeServidoresProd.zip"), renamed);
  EXPECT_EQ(rtl::ReadBinaryFile(renamed), NewContent);
}

// An archive of one file is that file whatever its name there (the maker may rename it between
// releases); its folders still place nothing elsewhere.
TEST_F(TarnXUpdate, TheOnlyFileOfAnArchiveReplacesTheFileWhateverItsName) {
  // None of these names matches the target or the archive pacote.zip, so only the rule for a
  // single file can accept them.
  for (const char* entry : {"nfeServidoresProd_v2.ini", "../x", "pasta/servidores.txt"}) {
    rtl::WriteBinaryFile(Target, OldContent);
    // The folder entry does not count as a file: the archive has two entries but is still an
    // archive of one file.
    WriteZip(rtl::JoinPath(Server.Root(), "pacote.zip"), {{"pasta/", ""}, {entry, NewContent}});
    Tarn.UpdateResource(Server.Url("/files/pacote.zip"), Target);
    EXPECT_EQ(rtl::ReadBinaryFile(Target), NewContent) << entry;
    EXPECT_EQ(rtl::ListFiles(Folder()), std::vector<std::string>{"nfeServidoresProd.ini"}) << entry;
    EXPECT_FALSE(rtl::FileExists(Dir / "x")) << entry;
  }
}

TEST_F(TarnXUpdate, AFailedDownloadLeavesTheFileAsItWas) {
  // Two files, so the rule for a single file does not apply, and neither has the target's name.
  // With one file less this archive would be accepted.
  WriteZip(rtl::JoinPath(Server.Root(), "traversal.zip"), {{"../x", NewContent}, {"leiame.txt", "outro"}});
  // Once folders are ignored both entries have the same name, and the choice between them would be
  // arbitrary.
  WriteZip(rtl::JoinPath(Server.Root(), "two.zip"),
           {{"nfeServidoresProd.ini", NewContent}, {"copia/nfeServidoresProd.ini", NewContent}});
  // A good archive. The interrupted transfer and the plain http case ask for it, so their failure
  // comes from the transport and not from the content.
  WriteZip(rtl::JoinPath(Server.Root(), "nfeServidoresProd.zip"), {{"nfeServidoresProd.ini", NewContent}});
  // 16 << 20 is 16777216, so the path asks the server for 16777217 bytes.
  const std::string big = std::to_string(Oversized);
  struct Case {
    std::string Url, Expected;
  } cases[] = {
      {Server.Url("/files/traversal.zip"), "não contém o arquivo nfeServidoresProd.ini"},
      {Server.Url("/files/two.zip"), "tem mais de um arquivo nfeServidoresProd.ini"},
      {Server.Url("/oversized/" + big), "excede o tamanho máximo"},
      {Server.Url("/oversized-declared/" + big), "excede o tamanho máximo"},
      {Server.Url("/drop/nfeServidoresProd.zip"), "foi interrompido"},
      {Server.Url("/badzip"), "não é um zip válido"},
      {Server.Url("/files/ausente.zip"), "o servidor respondeu HTTP 404"},
      {"http://127.0.0.1:" + std::to_string(Server.Port()) + "/files/nfeServidoresProd.zip", "somente https"},
  };
  // The target is not rewritten between cases. OldContent comes from the fixture's constructor
  // alone and must outlast all the failures in a row.
  for (const auto& c : cases) {
    try {
      Tarn.UpdateResource(c.Url, Target);
      ADD_FAILURE() << c.Url;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
    EXPECT_EQ(rtl::ReadBinaryFile(Target), OldContent) << c.Url;
    EXPECT_EQ(rtl::ListFiles(Folder()), std::vector<std::string>{"nfeServidoresProd.ini"}) << c.Url;
    EXPECT_FALSE(rtl::FileExists(Dir / "x")) << c.Url;
  }
}

TEST_F(TarnXUpdate, AnUntrustedServerIsRefused) {
  // The second server differs from the fixture's in its certificate and key. Its archive is good
  // and has the right name, so only the certificate can cause the refusal.
  test::THttpsTestServer other(
      test::THttpsServerOptions{test::TestPki().OtherServerCert, test::TestPki().OtherServerKey, false, ""});
  WriteZip(rtl::JoinPath(other.Root(), "nfeServidoresProd.zip"), {{"nfeServidoresProd.ini", NewContent}});
  try {
    Tarn.UpdateResource(other.Url("/files/nfeServidoresProd.zip"), Target);
    ADD_FAILURE() << "downloaded from an untrusted server";
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("não é confiável"), std::string::npos) << e.what();
  }
  EXPECT_EQ(rtl::ReadBinaryFile(Target), OldContent);
}

// The name=value pairs of a query, decoded.
std::vector<std::pair<std::string, std::string>> QueryValues(const std::string& query) {
  // A list of pairs and not a map, so that the order of the parameters and repeated names take
  // part in the comparison.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : rtl::Split(query, '&')) {
    // Each item must contain '='. The first one separates name and value, because an '=' inside a
    // value arrives percent-encoded.
    const auto eq = item.find('=');
    int n = 0;
    // Length 0 makes curl measure the text itself, and n receives the decoded length. The call
    // decodes %XX but leaves '+' alone, so a space sent as '+' would show as a difference.
    char* raw = curl_easy_unescape(nullptr, item.c_str() + eq + 1, 0, &n);
    out.emplace_back(item.substr(0, eq), std::string(raw, static_cast<size_t>(n)));
    // Memory handed out by curl has to go back through curl_free.
    curl_free(raw);
  }
  return out;
}

class TarnXUpdater : public ::testing::Test {
protected:
  TarnXUpdater() : Service(test::THttpsServerOptions{"", "", true, ""}) {}

  // The server keeps each request as JSON text. The newest is parsed on each call, so the result
  // follows the latest request; with none yet it is a JSON null.
  json LastRequest() const {
    const auto requests = Service.Requests();
    return requests.empty() ? json() : json::parse(requests.back());
  }

  test::TempDir Dir;
  test::THttpsTestServer Service;
  TkrvTarnX Tarn;
};

TEST_F(TarnXUpdater, RequestCarriesItsValuesAndTheReplyIsReadAsText) {
  // Backslashes, '=' and line breaks are in the content on purpose: in a query they must be
  // encoded to come back unchanged.
  const std::string content =
      "pastaEsquemas=C:\\App\\Esquemas\\\r\npastaTemplates=C:\\App\\Templates\\\r\npastaInis=C:\\App\\\r\n"
      "reiniciarAplicacao=0\r\nnaoAtualizarRTMs=0\r\nnaoMostrarProgresso=1";
  struct Case {
    std::string Reply, Expected;
  } cases[] = {
      {"", ""},  // no update
      {"  atualizacao iniciada\r\n", "atualizacao iniciada"},
      {"vers\xE3o 4.0.1.2", "versão 4.0.1.2"},  // not UTF-8: read as Windows-1252
  };
  for (const auto& c : cases) {
    // The reply is read from this file, so it has to be written before the call it is meant for.
    rtl::WriteBinaryFile(rtl::JoinPath(Service.Root(), "updater-reply"), c.Reply);
    EXPECT_EQ(Tarn.RequestAutoUpdaterLocal("4.0.1.2", "NFE", content, "GET", Service.Url("/updater"), 1000000000, 4321),
              c.Expected);
  }
  // The three cases send the same request and differ only in the reply, so looking at the last one
  // is enough.
  const json r = LastRequest();
  EXPECT_EQ(r["method"], "GET");
  const std::string path = r["path"];
  ASSERT_EQ(path.rfind("/updater?", 0), 0u) << path;
  // "/updater?" has 9 characters, so the query starts at position 9. The order of the four
  // parameters is part of what is checked.
  EXPECT_EQ(QueryValues(path.substr(9)),
            (std::vector<std::pair<std::string, std::string>>{
                {"versao", "4.0.1.2"}, {"documento", "NFE"}, {"pid", "4321"}, {"conteudo", content}}));

  // A method in lower case must reach the server as "POST", and the content then travels in the
  // body as it is, with no encoding.
  Tarn.RequestAutoUpdaterLocal("4.0.1.2", "NFE", content, "post", Service.Url("/updater/"), 0, 1);
  EXPECT_EQ(LastRequest()["method"], "POST");
  EXPECT_EQ(LastRequest()["body"], content);
}

TEST_F(TarnXUpdater, OnlyTheLocalMachineIsAsked) {
  const std::string port = std::to_string(Service.Port());
  // The second host merely begins with the loopback address, so comparing a prefix would let it
  // through. The https case names this machine but has the wrong scheme, and the last one has a
  // good address with a method that is refused.
  struct Case {
    std::string Url, Method, Expected;
  } cases[] = {
      {"http://192.0.2.10:" + port + "/updater", "GET", "deve estar nesta máquina"},
      {"http://127.0.0.1.example.com:" + port + "/", "GET", "deve estar nesta máquina"},
      {"https://127.0.0.1:" + port + "/updater", "GET", "deve estar nesta máquina"},
      {"file:///etc/passwd", "GET", "deve estar nesta máquina"},
      {"http://127.0.0.1:" + port + "/updater", "DELETE", "não suportado"},
  };
  for (const auto& c : cases) {
    try {
      Tarn.RequestAutoUpdaterLocal("4.0.1.2", "NFE", "", c.Method, c.Url, 1000, 1);
      ADD_FAILURE() << c.Url;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
  }
  // Some cases aim at the port of this very server, so the empty list shows that they were refused
  // before anything was sent.
  EXPECT_TRUE(Service.Requests().empty());
}

}  // namespace
}  // namespace krv
