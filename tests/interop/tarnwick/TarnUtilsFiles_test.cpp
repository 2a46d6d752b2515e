// Files, folders and the request/reply logs of the utility object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Checks how TkrvTarnUtils names and writes its logs, resolves paths, and loads and saves text.
// Log builds a name from kind and id unless it is given one, writes the file and then fires its
// events, so a failed write stays silent. While a TempDir lives it serves as the program folder,
// which is why relative names land inside it and the tests create it first. Callbacks and the
// saving switch belong to the object and stay in force for its later calls.
TEST(TarnUtilsFiles, LogFileNamesAreDeterministicAndSafe) {
  TkrvTarnUtils u;
  struct Case { const char* Kind; const char* Id; const char* Name; };
  // Unsuitable characters become "_", and so does a leading dot: "../../etc/passwd" first turns
  // into ".._.._etc_passwd" and then into "_._.._etc_passwd". The two-byte "ã" gives one
  // underscore, not two. The kind is cleaned like the id, as "x/../y" shows.
  const Case cases[] = {
      {"env-lot", "000000000000123", "000000000000123-env-lot.xml"},
      {"sit", "35170358716523000119550010000000301000000300", "35170358716523000119550010000000301000000300-sit.xml"},
      {"ped-sta", "../../etc/passwd", "_._.._etc_passwd-ped-sta.xml"},
      {"gtin", "7891000 315507", "7891000_315507-gtin.xml"},
      {"ret", ".hidden", "_hidden-ret.xml"},
      {"cad", "São Paulo\\x", "S_o_Paulo_x-cad.xml"},
      {"x/../y", "1", "1-x_.._y.xml"},
      {"econf-env", "3517-1", "3517-1-econf-env.xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u.GetLogFileName(c.Kind, c.Id), c.Name) << c.Id;
    EXPECT_EQ(u.GetLogFileName(c.Kind, c.Id), u.GetLogFileName(c.Kind, c.Id));
    EXPECT_TRUE(rtl::IsSafeFileName(u.GetLogFileName(c.Kind, c.Id)));
  }
  // No id: the time takes its place.
  const std::string timed = u.GetLogFileName("sta", "");
  ASSERT_EQ(timed.size(), 17u + std::string("-sta.xml").size()) << timed;
  EXPECT_TRUE(rtl::IsDigits(timed.substr(0, 17)));
  // An id of 400 digits has to be shortened, as 255 is the usual file system limit for a single
  // name.
  EXPECT_LE(u.GetLogFileName("k", std::string(400, '9')).size(), 255u);
}

TEST(TarnUtilsFiles, LogWritesCrLfUtf8WithoutBomAndFiresBothEvents) {
  test::TempDir tmp;
  TkrvTarnUtils u;
  std::vector<std::string> onLog, onContent;
  // OnLog receives the full path, OnLogContent the bare file name together with the text.
  u.SetOnLog([&](const std::string& k, const std::string& id, const std::string& f) { onLog.push_back(k + "|" + id + "|" + f); });
  u.SetOnLogContent([&](const std::string& k, const std::string& id, const std::string& f, const std::string& c) {
    onContent.push_back(k + "|" + id + "|" + f + "|" + c);
  });
  u.Log("<a>\nação\r\n</a>", "ped-sta", "123", "", "Log\\");  // a relative folder, in the program folder
  const std::string path = tmp / "Log/123-ped-sta.xml";
  // Lone \n and existing \r\n both end up as a single \r\n, and a closing one is added.
  EXPECT_EQ(rtl::ReadBinaryFile(path), "<a>\r\nação\r\n</a>\r\n");
  ASSERT_EQ(onLog.size(), 1u);
  EXPECT_EQ(onLog[0], "ped-sta|123|" + path);
  ASSERT_EQ(onContent.size(), 1u);
  // The event carries the text as it was passed in, without the line endings changed for the file.
  EXPECT_EQ(onContent[0], "ped-sta|123|123-ped-sta.xml|<a>\nação\r\n</a>");

  // An explicit name is used as given, in the log folder, replacing an older file.
  u.Log("novo", "rec-sinc", "key", "key-env-sinc-ret.xml", tmp / "Log");
  u.Log("mais novo", "rec-sinc", "key", "key-env-sinc-ret.xml", tmp / "Log");
  EXPECT_EQ(rtl::ReadBinaryFile(tmp / "Log/key-env-sinc-ret.xml"), "mais novo\r\n");

  // With saving off nothing is written and OnLog stays quiet; OnLogContent still fires.
  u.SetSalvarLogs(false);
  u.Log("x", "sta", "9", "", tmp / "Off");
  EXPECT_FALSE(rtl::DirectoryExists(tmp / "Off"));
  // One call plus two with the explicit name make 3. OnLogContent also counts the call with saving
  // off, which makes 4.
  EXPECT_EQ(onLog.size(), 3u);
  EXPECT_EQ(onContent.size(), 4u);
  EXPECT_EQ(onContent.back(), "sta|9|9-sta.xml|x");
}

TEST(TarnUtilsFiles, LogRefusesNamesOutsideItsFolderAndAMissingFolder) {
  test::TempDir tmp;
  TkrvTarnUtils u;
  int fired = 0;
  u.SetOnLogContent([&](const std::string&, const std::string&, const std::string&, const std::string&) { ++fired; });
  // An explicit name with a path in it is refused and not cleaned, unlike an id, which is turned
  // into a harmless name.
  EXPECT_THROW(u.Log("x", "sta", "1", "../escape.xml", tmp / "Log"), ETarnwickException);
  EXPECT_THROW(u.Log("x", "sta", "1", "a/b.xml", tmp / "Log"), ETarnwickException);
  EXPECT_FALSE(rtl::FileExists(tmp / "escape.xml"));
  try {
    u.Log("x", "sta", "1", "", "");
    FAIL();
  } catch (const ETarnwickException& e) {
    // The message ends with the folder it was given, here empty, hence nothing after the colon.
    EXPECT_STREQ(e.what(), "Diretório de log não pode ser criado ou está vazio: ");
  }
  // A plain file stands where a folder would be needed, so "file/sub" cannot be created whatever
  // rights the user has.
  rtl::WriteTextFile(tmp / "file", "x");
  EXPECT_THROW(u.Log("x", "sta", "1", "", tmp / "file/sub"), ETarnwickException);
  EXPECT_EQ(fired, 0);  // a failed write fires nothing
  // An id from outside cannot climb out either.
  u.Log("x", "sta", "../../fora", "", tmp / "Log");
  EXPECT_TRUE(rtl::FileExists(tmp / "Log/_._.._fora-sta.xml"));
}

TEST(TarnUtilsFiles, PathsAreTakenInTheProgramFolder) {
  test::TempDir tmp;
  // Must exist before ExpandPath runs: "Templates" gets its closing separator because it is found
  // as a folder.
  rtl::ForceDirectories(tmp / "Templates");
  TkrvTarnUtils u;
  struct Case { std::string In; std::string Out; };
  // A leading backslash still means the program folder, whereas a path that starts with "/" is
  // absolute and stays as it is. An empty path gives the program folder itself.
  const Case expand[] = {{"Templates", tmp / "Templates/"},  // an existing folder gets its separator
                         {"\\Templates\\x.xml", tmp / "Templates/x.xml"},
                         {"Log\\", tmp / "Log/"},
                         {"/etc/hosts", "/etc/hosts"},
                         {"", tmp.Path()}};
  for (const Case& c : expand) EXPECT_EQ(u.ExpandPath(c.In), c.Out) << c.In;
  // Backslashes turn into slashes, and the result ends in exactly one. The empty path stays empty,
  // because adding a slash would make it the root folder.
  const Case fix[] = {{"C:\\Nfe\\Log", "C:/Nfe/Log/"}, {"/a/b//", "/a/b/"}, {"a\\b\\", "a/b/"}, {"/", "/"}, {"", ""}};
  for (const Case& c : fix) EXPECT_EQ(u.FixSlash(c.In), c.Out) << c.In;
  EXPECT_EQ(u.GetSpecialDirectories(1).back(), '/');
  EXPECT_TRUE(rtl::DirectoryExists(u.GetSpecialDirectories(1)));
  EXPECT_THROW(u.GetSpecialDirectories(99), ETarnwickException);
}

TEST(TarnUtilsFiles, LoadSaveAndAppend) {
  test::TempDir tmp;
  TkrvTarnUtils u;
  // 0xE7 opens a three-byte UTF-8 sequence, but 0xE3 cannot continue it, so the bytes are not
  // UTF-8 and are read as "ç" and "ã".
  rtl::WriteBinaryFile(tmp / "ansi.txt", "Corre\xE7\xE3o");  // not UTF-8: Windows-1252
  EXPECT_EQ(u.LoadFromFile("ansi.txt"), "Correção");       // relative to the program folder
  rtl::WriteBinaryFile(tmp / "bom.txt", "\xEF\xBB\xBFção");
  EXPECT_EQ(u.LoadFromFileUTF8(tmp / "bom.txt"), "ção");
  EXPECT_THROW(u.LoadFromFile(tmp / "missing.txt"), ETarnwickException);

  u.SaveToFile(tmp / "s.xml", "<a>\nç</a>");
  EXPECT_EQ(rtl::ReadBinaryFile(tmp / "s.xml"), "<a>\nç</a>");  // as given: UTF-8, no BOM
  u.SaveToFileUtf8(tmp / "s.xml", "<b/>");
  // The shorter text replaces the whole file, with nothing of the longer one left behind it.
  EXPECT_EQ(rtl::ReadBinaryFile(tmp / "s.xml"), "<b/>");
  // Saving does not create missing folders, whereas Log creates its own.
  EXPECT_THROW(u.SaveToFile(tmp / "no/such/folder/s.xml", "x"), ETarnwickException);

  // The first call creates the file; each call adds its own \r\n after the text.
  u.AppendToFile(tmp / "err.log", "[linha 1]");
  u.AppendToFile(tmp / "err.log", "[linha 2]");
  EXPECT_EQ(rtl::ReadBinaryFile(tmp / "err.log"), "[linha 1]\r\n[linha 2]\r\n");
}

}  // namespace
}  // namespace krv
