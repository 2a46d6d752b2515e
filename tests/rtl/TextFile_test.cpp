#include "rtl/TextFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "support/TestEnv.h"

namespace krv::rtl {
namespace {

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(TextFile, ReadHonoursBomAndFallsBackToWindows1252) {
  test::TempDir dir;
  const std::string expected = "Ação é € 😀\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8", expected, expected},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + expected, expected},
      {"UTF-16 LE", Utf16(u"Ação é € 😀\r\n", false), expected},
      {"UTF-16 BE", Utf16(u"Ação é € 😀\r\n", true), expected},
      {"UTF-16 unpaired surrogate", Utf16(u"a\xD800z", false), "a\xEF\xBF\xBDz"},
      {"Windows-1252", "A\xE7\xE3o \xE9 \x80\r\n", "Ação é €\r\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    WriteBinaryFile(dir / "t.txt", c.bytes);
    EXPECT_EQ(ReadTextFile(dir / "t.txt"), c.text) << c.name;
  }
}

TEST(TextFile, WritesUtf8WithBomOnlyWhenAsked) {
  test::TempDir dir;
  WriteTextFile(dir / "a.xml", "<a>ção</a>\r\n");
  EXPECT_EQ(ReadBinaryFile(dir / "a.xml"), "<a>ção</a>\r\n");
  WriteTextFile(dir / "b.xml", "<a/>", true);
  EXPECT_EQ(ReadBinaryFile(dir / "b.xml"), "\xEF\xBB\xBF<a/>");
  EXPECT_EQ(ReadTextFile(dir / "b.xml"), "<a/>");
  EXPECT_EQ(StripBom("\xEF\xBB\xBFx"), "x");
  EXPECT_EQ(StripBom("x"), "x");
}

TEST(TextFile, AppendCreatesThenAppends) {
  test::TempDir dir;
  AppendTextFile(dir / "log.txt", "linha 1\r\n");
  AppendTextFile(dir / "log.txt", "linha 2\r\n");
  EXPECT_EQ(ReadBinaryFile(dir / "log.txt"), "linha 1\r\nlinha 2\r\n");
  EXPECT_THROW(AppendTextFile(dir / "falta/log.txt", "x"), EInOutError);
}

TEST(TextFile, AtomicWriteSetsModeAndMissingFilesRaise) {
  test::TempDir dir;
  WriteFileAtomic(dir / "s.bin", std::string("\0\1\2", 3), 0600);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "s.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBinaryFile(dir / "s.bin"), std::string("\0\1\2", 3));
  EXPECT_THROW(ReadTextFile(dir / "nao-existe.txt"), EInOutError);
  EXPECT_THROW(ReadTextFile(dir.Path()), EInOutError);
  EXPECT_THROW(WriteTextFile(dir / "falta/x.txt", "x"), EInOutError);
  try {
    ReadBinaryFile(dir / "nao-existe.txt");
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("nao-existe.txt"), std::string::npos);
  }
}

// Written now or made durable later, a replaced file is whole and nothing of the write stays beside it.
TEST(TextFile, ReplacedFilesAreWholeEitherWayAndMakeDurableNamesWhatItCannotSync) {
  test::TempDir dir;
  for (TWriteSync sync : {TWriteSync::Now, TWriteSync::Later}) {
    WriteFileAtomic(dir / "a.xml", "antigo", 0644, sync);
    WriteFileAtomic(dir / "a.xml", "novo", 0644, sync);
    EXPECT_EQ(ReadBinaryFile(dir / "a.xml"), "novo");
  }
  WriteTextFile(dir / "b.xml", "b");
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"a.xml", "b.xml"}));
  EXPECT_NO_THROW(MakeDurable({dir.Path(), dir.Path() + "/"}));
  try {
    MakeDurable({dir.Path(), dir / "falta"});
    ADD_FAILURE() << "synced a missing folder";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("falta"), std::string::npos) << e.what();
  }
  EXPECT_THROW(MakeDurable({dir / "b.xml"}), EInOutError);  // a file is not a folder
}

}  // namespace
}  // namespace krv::rtl
