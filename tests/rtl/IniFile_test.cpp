/*
 * Drives two ini classes over real files and checks both the values read back and the exact bytes
 * on disk. TIniFile puts each write straight into its file, while TMemIniFile keeps changes in
 * memory until UpdateFile. Many tests therefore write through one object and read through a
 * freshly built one, so the answer comes from the file and not from the writer's memory. The
 * fixture gives each test its own folder and a file name in it, but does not create the file.
 */
#include "rtl/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::rtl {
namespace {

class IniFileTest : public ::testing::Test {
protected:
  test::TempDir dir;
  // Must stay below dir: members are initialised in declaration order and this one is built from
  // it.
  std::string file = dir / "nfeConfig.ini";
};

TEST_F(IniFileTest, RoundTripKeepsAccentsAndLongValues) {
  // The repeated piece is 18 bytes in UTF-8, so the loop stops after 5689 rounds at 102402 bytes.
  // The value ends in a space, which has to survive the round trip too.
  std::string longValue;
  while (longValue.size() < 100 * 1024) longValue += "Ação é ótima; ";  // well past 64 KiB
  {
    TIniFile ini(file);
    ini.WriteString("Emitente", "RazaoSocial", "Padaria São João Ltda.");
    ini.WriteString("Emitente", "Observacao", longValue);
    ini.WriteInteger("Geral", "Ambiente", 2);
  }
  const std::string bytes = ReadBinaryFile(file);
  EXPECT_TRUE(IsValidUtf8(bytes));
  // The file is UTF-8 without a byte-order mark.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The first line break ends the long value, the second is the empty line that separates two
  // sections.
  EXPECT_TRUE(bytes.ends_with("\r\n\r\n[Geral]\r\nAmbiente=2\r\n"));
  EXPECT_EQ(bytes.find('\n'), bytes.find('\r') + 1);

  TMemIniFile back(file);
  EXPECT_EQ(back.ReadString("Emitente", "RazaoSocial", ""), "Padaria São João Ltda.");
  EXPECT_EQ(back.ReadString("Emitente", "Observacao", ""), longValue);
  EXPECT_EQ(back.ReadInteger("Geral", "Ambiente", 0), 2);
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase) {
  TMemIniFile ini;
  ini.WriteString("Geral", "DiretorioLog", "\\Log");
  // A different spelling must find the existing section and key and replace the value, not add a
  // second entry.
  ini.WriteString("GERAL", "diretoriolog", "\\Log2");  // the same key
  EXPECT_EQ(ini.ReadString("geral", "DIRETORIOLOG", ""), "\\Log2");
  EXPECT_TRUE(ini.SectionExists("gErAl"));
  EXPECT_TRUE(ini.ValueExists("GERAL", "DiretorioLog"));
  EXPECT_FALSE(ini.ValueExists("Geral", "Outro"));
  TStringList keys;
  ini.ReadSection("geral", keys);
  EXPECT_EQ(keys.Items(), std::vector<std::string>{"DiretorioLog"});  // first spelling kept
}

TEST_F(IniFileTest, BooleansAndNumbers) {
  // Spaces around a number do not stop it from being read (" 2 " gives 2), and 0x1F is read as
  // hexadecimal: 16 + 15 = 31.
  WriteTextFile(file,
                "[B]\r\num=1\r\nzero=0\r\nmenos=-1\r\ntexto=true\r\nvazio=\r\ndois= 2 \r\nhex=0x1F\r\n"
                "real=1,5\r\nponto=2.25\r\n");
  TMemIniFile ini(file);
  struct Case {
    const char* key;
    bool def;
    bool expected;
  };
  // A boolean is read as a number, and one other than zero is true, -1 included. Text that is not
  // a number, an empty value and an absent key give the default, so "texto=true" appears with both
  // defaults to show that the word itself has no effect.
  const Case cases[] = {
      {"um", false, true},    {"zero", true, false},  {"menos", false, true}, {"texto", true, true},
      {"texto", false, false}, {"vazio", true, true}, {"ausente", true, true}, {"dois", false, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadBool("B", c.key, c.def), c.expected) << c.key << " " << c.def;
  EXPECT_EQ(ini.ReadInteger("B", "dois", 0), 2);
  EXPECT_EQ(ini.ReadInteger("B", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("B", "texto", 7), 7);
  // Either decimal mark is accepted on reading, whereas WriteFloat below stores a comma.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("B", "real", 0), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("B", "ponto", 0), 2.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("B", "texto", 9.5), 9.5);

  ini.WriteBool("B", "sim", true);
  ini.WriteBool("B", "nao", false);
  ini.WriteFloat("B", "f", 0.75);
  EXPECT_EQ(ini.ReadString("B", "sim", ""), "1");
  EXPECT_EQ(ini.ReadString("B", "nao", ""), "0");
  EXPECT_EQ(ini.ReadString("B", "f", ""), "0,75");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("B", "f", 0), 0.75);
}

TEST_F(IniFileTest, WrittenWithMode0600AndAtomically) {
  // The mask belongs to the whole process, so it is put back as soon as the file is written.
  const mode_t oldMask = ::umask(0);  // even with no umask the file stays private
  {
    TIniFile ini(file);
    ini.WriteString("Certificado", "Senha", "enc:abc");
  }
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A reader holding the old file still sees it whole: the new text is a new file renamed over it.
  const std::string snapshot = dir / "snapshot.ini";
  // A hard link is a second name for the same file. Rewriting in place would change the text under
  // both names; a rename moves only the first name to new content.
  ASSERT_EQ(::link(file.c_str(), snapshot.c_str()), 0);
  TIniFile ini(file);
  ini.WriteString("Certificado", "Senha", "enc:def");
  EXPECT_NE(ReadTextFile(snapshot).find("Senha=enc:abc"), std::string::npos);
  EXPECT_NE(ReadTextFile(file).find("Senha=enc:def"), std::string::npos);

  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  // The two are the ini file and the snapshot link.
  EXPECT_EQ(entries, 2);
}

TEST_F(IniFileTest, FailedWriteLeavesNothingBehind) {
  ForceDirectories(file);  // a folder where the file should go: the rename must fail
  TMemIniFile ini(file);
  ini.WriteString("S", "k", "v");
  // Building the object and writing to it in memory must both succeed over the folder; only the
  // update raises.
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  // The one entry left is the folder itself, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, ReadsEveryEncoding) {
  struct Case {
    const char* name;
    // A std::string, because the UTF-16 row contains zero bytes. Its length is given by hand: 2
    // bytes of mark plus 35 characters of 2 bytes make 72.
    std::string bytes;
  };
  // A lone E3 byte followed by a plain letter is not valid UTF-8, which is what sets the first row
  // apart from the second. The last row also ends without a line break.
  const Case cases[] = {
      {"Windows-1252", "[Emitente]\r\nCidade=S\xE3o Jo\xE3o del-Rei\r\n"},
      {"UTF-8", "[Emitente]\r\nCidade=São João del-Rei\r\n"},
      {"UTF-8 BOM", "\xEF\xBB\xBF[Emitente]\nCidade=São João del-Rei\n"},
      {"UTF-16 LE BOM", std::string("\xFF\xFE[\0E\0m\0i\0t\0e\0n\0t\0e\0]\0\r\0\n\0C\0i\0d\0a\0d\0e\0=\0S\0\xE3\0o\0 \0"
                                    "J\0o\0\xE3\0o\0 \0d\0e\0l\0-\0R\0e\0i\0",
                                    72)},
  };
  for (const auto& c : cases) {
    WriteBinaryFile(file, c.bytes);
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString("emitente", "cidade", "?"), "São João del-Rei") << c.name;
  }
}

TEST_F(IniFileTest, LineParsingAndComments) {
  WriteTextFile(file,
                "; configuração\r\n[ Geral ]\r\n  Chave  =  valor com espaço  \r\n# outro comentário\r\n"
                "linha solta\r\nURL=http://h/?a=b\r\n=sem chave\r\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Geral", "Chave", ""), "  valor com espaço  ");
  EXPECT_EQ(ini.ReadString("Geral", "URL", ""), "http://h/?a=b");
  TStringList values;
  ini.ReadSectionValues("geral", values);
  // Only lines with a key are listed. The value keeps its outer spaces, and the split is at the
  // first "=", so the one inside the URL stays in the value.
  EXPECT_EQ(values.Items(), (std::vector<std::string>{"Chave=  valor com espaço  ", "URL=http://h/?a=b"}));

  ini.WriteString("Geral", "Nova", "1");
  const std::string text = ReadTextFile(file);
  // Rewriting trims the section name and the key but keeps comments and lines that are not
  // entries. The new key goes right after the last real key, ahead of "=sem chave".
  EXPECT_EQ(text,
            "; configuração\r\n[Geral]\r\nChave=  valor com espaço  \r\n# outro comentário\r\nlinha solta\r\n"
            "URL=http://h/?a=b\r\nNova=1\r\n=sem chave\r\n");
}

TEST_F(IniFileTest, AValueCannotAddLinesToTheFile) {
  TIniFile ini(file);
  // The value is cut at its first line break, so neither the section nor the key after it reaches
  // the file.
  ini.WriteString("S", "k", "abc\r\n[Outra]\r\nx=1");
  TMemIniFile back(file);
  EXPECT_EQ(back.ReadString("S", "k", ""), "abc");
  EXPECT_FALSE(back.SectionExists("Outra"));
}

TEST_F(IniFileTest, WriteThroughSeesOtherWriters) {
  // Both objects are opened before the file exists, so b can keep the first key only by taking in
  // the file's current content when it writes.
  TIniFile a(file);
  TIniFile b(file);
  a.WriteString("S", "primeira", "1");
  b.WriteString("S", "segunda", "2");  // must not drop what a wrote
  EXPECT_EQ(a.ReadString("S", "segunda", ""), "2");
  TMemIniFile back(file);
  EXPECT_EQ(back.ReadString("S", "primeira", ""), "1");
  EXPECT_EQ(back.ReadString("S", "segunda", ""), "2");
}

TEST_F(IniFileTest, MemoryFileWritesOnlyOnUpdate) {
  TMemIniFile ini(file);
  ini.WriteString("S", "k", "v");
  EXPECT_FALSE(FileExists(file));
  ini.UpdateFile();
  EXPECT_EQ(ReadTextFile(file), "[S]\r\nk=v\r\n");
  TMemIniFile unnamed;
  unnamed.WriteString("S", "k", "v");
  unnamed.UpdateFile();  // nothing to write to
}

TEST_F(IniFileTest, SectionsEraseAndText) {
  TMemIniFile ini;
  ini.SetText("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Items(), (std::vector<std::string>{"A", "B"}));
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_EQ(ini.GetText(), "[A]\r\ny=2\r\n");
  ini.SetText("[A]\r\nx=1\r\n[a]\r\ny=2\r\n");  // a repeated section continues the first
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  // The key under the second header moves into the first section, and the repeated header is gone
  // from the text.
  EXPECT_EQ(ini.GetText(), "[A]\r\nx=1\r\ny=2\r\n");
}

}  // namespace
}  // namespace krv::rtl
