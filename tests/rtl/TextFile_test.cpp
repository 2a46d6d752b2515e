#include "rtl/TextFile.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "rtl/DurableChanges.h"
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

// Every entry of a folder, hidden ones (a write's temporary names) included.
std::vector<std::string> Entradas(const std::string& aPasta) {
  std::vector<std::string> nomes;
  ForEachEntry(aPasta, [&](const std::string& aNome) { nomes.push_back(aNome); });
  std::sort(nomes.begin(), nomes.end());
  return nomes;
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

TEST(TextFile, EveryWriterLeavesAFileForItsUserAlone) {
  test::TempDir dir;
  WriteTextFile(dir / "a.xml", "a");
  WriteTextFile(dir / "b.xml", "b", true);
  WriteBinaryFile(dir / "c.bin", "c");
  AppendTextFile(dir / "d.log", "d");
  WriteTextFiles({{dir / "e.xml", "e"}});
  WriteTextFileNames({dir / "f.xml", dir / "g.xml"}, "f");
  ASSERT_TRUE(ForceDirectories(dir / "h/i"));
  for (const char* nome : {"a.xml", "b.xml", "c.bin", "d.log", "e.xml", "f.xml", "g.xml", "h", "h/i"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / nome).c_str(), &st), 0) << nome;
    EXPECT_EQ(st.st_mode & 0077, 0u) << nome;
  }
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

// What was changed here is synced whatever became of it since: renamed, linked under more names, removed,
// its folder removed; a folder past the bound of files listed one by one is synced whole; two calls at once
// both succeed.
TEST(TextFile, MakeDurableSyncsWhatChangedHereWhateverBecameOfItSince) {
  test::TempDir dir;
  ForceDirectories(dir / "sub/fundo");
  WriteTextFile(dir / "sub/fundo/x.xml", "x");
  WriteTextFile(dir / "a.xml", "a");
  ASSERT_TRUE(RenameFile(dir / "a.xml", dir / "b.xml"));
  const auto falhas = WriteTextFileNames({dir / "l1", dir / "l2", dir / "l3"}, "ligado");
  EXPECT_TRUE(std::all_of(falhas.begin(), falhas.end(), [](const auto& f) { return !f; }));
  ASSERT_TRUE(DeleteFile(dir / "l1"));
  AppendTextFile(dir / "log.txt", "linha\r\n");
  RemoveTree(dir / "sub/fundo");
  EXPECT_NO_THROW(MakeDurable({dir.Path()}));
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"b.xml", "l2", "l3", "log.txt"}));
  EXPECT_EQ(ReadBinaryFile(dir / "l3"), "ligado");

  ForceDirectories(dir / "muitos");
  for (int i = 0; i <= 4096; ++i) WriteTextFile(dir / ("muitos/" + std::to_string(i)), "m");
  std::atomic<int> certos{0};
  std::vector<std::thread> chamadas;
  for (int t = 0; t < 2; ++t)
    chamadas.emplace_back([&] {
      try {
        MakeDurable({dir.Path()});
        ++certos;
      } catch (...) {
      }
    });
  for (std::thread& t : chamadas) t.join();
  EXPECT_EQ(certos, 2);
  EXPECT_EQ(ListFiles(dir / "muitos").size(), 4097u);
}

// A step's many files: each written whole, a failure reported in its own place while the others are
// written, and the host's names mapped on the calling thread only.
TEST(TextFile, WriteTextFilesWritesEachAndReportsEachFailure) {
  test::TempDir dir;
  ForceDirectories(dir / "c/NFe/");
  std::vector<TFileText> arquivos;
  for (int i = 0; i < 41; ++i) arquivos.push_back({"C:\\NFe\\" + std::to_string(i) + "-nfe.xml", "<n>" + std::to_string(i) + "</n>"});
  arquivos[7].FileName = "C:\\falta\\7-nfe.xml";  // a folder that is not there
  ForceDirectories(dir / "c/NFe/9-nfe.xml/");        // a folder where the file would go
  const std::thread::id eu = std::this_thread::get_id();
  std::atomic<int> deOutraLinha{0};
  SetForeignPathMapper([&](std::string_view aPath) -> std::string {
    if (std::this_thread::get_id() != eu) ++deOutraLinha;
    return dir / ("c/" + FixSeparators(aPath.substr(3)));
  });
  const std::vector<std::exception_ptr> falhas = WriteTextFiles(arquivos);
  SetForeignPathMapper(nullptr);
  EXPECT_EQ(deOutraLinha, 0);
  ASSERT_EQ(falhas.size(), arquivos.size());
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    if (i == 7 || i == 9) {
      EXPECT_THROW(std::rethrow_exception(falhas[i]), EInOutError) << i;
      continue;
    }
    EXPECT_FALSE(falhas[i]) << i;
    EXPECT_EQ(ReadBinaryFile(dir / ("c/NFe/" + std::to_string(i) + "-nfe.xml")), arquivos[i].Text) << i;
  }
  // and the folder 9-nfe.xml and the step's journal folder: no temporary file
  EXPECT_EQ(Entradas(dir / "c/NFe/").size(), arquivos.size());
  EXPECT_TRUE(DirectoryExists(dir / "c/NFe/.diario"));
  EXPECT_TRUE(WriteTextFiles({}).empty());
}

// Runs aSteps in a child process that dies by SIGKILL: at the hook the steps set (else the child fails), or
// once they end where aKilledAtTheEnd.
void ProcessoQueMorre(const std::function<void()>& aSteps, bool aKilledAtTheEnd) {
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    aSteps();
    if (aKilledAtTheEnd) ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << estado;
}

// A process that has written antigo.xml in a first step and dies once the journal of its second step
// (a.xml, b.xml, c.xml) is on disk, before those files are written.
void ProcessoMorreAposODiario(const test::TempDir& dir) {
  ASSERT_NO_FATAL_FAILURE(ProcessoQueMorre(
      [&] {
        const bool escrito = !WriteTextFiles({{dir / "antigo.xml", "antigo"}}).front();
        SetBeforeJournaledFiles([] { ::kill(::getpid(), SIGKILL); });
        if (escrito) WriteTextFiles({{dir / "a.xml", "a"}, {dir / "b.xml", "b"}, {dir / "c.xml", "c do filho"}});
      },
      false));
  // Looked at below the runtime: its first look into the folder would take the journal up.
  for (const char* nome : {"a.xml", "b.xml", "c.xml"}) ASSERT_NE(::access((dir / nome).c_str(), F_OK), 0) << nome;
  ASSERT_EQ(::access((dir / "antigo.xml").c_str(), F_OK), 0);
  ASSERT_EQ(Entradas(dir / ".diario").size(), 1u);
}

// A process that dies once its step's journal is on disk and before the files are written loses none of
// them: the next step that writes into the folder writes them as the journal holds them, unless a later
// write replaced one, and brings back none of the files of its earlier steps (written whole, removed since).
// The dead process's journal is gone afterwards.
TEST(TextFile, FilesOfAProcessThatDiedAfterItsJournalAreWrittenByTheNextStep) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ProcessoMorreAposODiario(dir));
  ASSERT_TRUE(DeleteFile(dir / "antigo.xml"));  // the host took it away
  WriteTextFile(dir / "c.xml", "c de depois");

  EXPECT_FALSE(WriteTextFiles({{dir / "d.xml", "d"}}).front());
  const struct {
    const char* Nome;
    const char* Texto;
  } casos[] = {{"a.xml", "a"}, {"b.xml", "b"}, {"c.xml", "c de depois"}, {"d.xml", "d"}};
  std::vector<std::string> nomes;
  for (const auto& caso : casos) {
    nomes.push_back(caso.Nome);
    EXPECT_EQ(ReadBinaryFile(dir / caso.Nome), caso.Texto) << caso.Nome;
  }
  EXPECT_EQ(ListFiles(dir.Path()), nomes);
  EXPECT_EQ(Entradas(dir / ".diario").size(), 1u);  // this process's own
}

// A file of a dead process's journal that the host removes before any step looks into the folder stays
// removed: the journal is taken up before the removal, not after it.
TEST(TextFile, AFileOfADeadProcessJournalRemovedFirstStaysRemoved) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ProcessoMorreAposODiario(dir));

  EXPECT_TRUE(DeleteFile(dir / "a.xml"));
  EXPECT_FALSE(WriteTextFiles({{dir / "d.xml", "d"}}).front());
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"antigo.xml", "b.xml", "c.xml", "d.xml"}));
}

// A journal that others may write (as one another account could place in a shared folder) names no file
// this process writes: it is left as it is.
TEST(TextFile, AJournalOthersMayWriteIsNotTakenUp) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ProcessoMorreAposODiario(dir));
  const std::string diario = dir / (".diario/" + Entradas(dir / ".diario").front());
  ASSERT_EQ(::chmod(diario.c_str(), 0666), 0);

  EXPECT_FALSE(WriteTextFiles({{dir / "d.xml", "d"}}).front());
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"antigo.xml", "d.xml"}));
  EXPECT_TRUE(FileExists(diario));
}

// A process that dies once the journal of a step's names (a batch's links) is on disk, before they are
// written, after a step of which one file could not be written: the next process finds the names, and the
// file of the earlier step, at its first look into the folder, with no write of its own there.
TEST(TextFile, NamesOfAProcessThatDiedAfterItsJournalAreThereAtTheFirstLook) {
  test::TempDir dir;
  const std::string texto = "env-lot=1-env-lot.xml\r\n";
  ASSERT_NO_FATAL_FAILURE(ProcessoQueMorre(
      [&] {
        const std::vector<std::exception_ptr> log =
            WriteTextFiles({{dir / "1-env-lot.xml", "log"}, {dir / "falta/2-env-lot.xml", "nunca"}});
        SetBeforeJournaledFiles([] { ::kill(::getpid(), SIGKILL); });
        const std::string chave = "35000000000000000000000000000000000000000001";
        if (!log[0] && log[1]) WriteTextFileNames({dir / "351000000000001", dir / chave}, texto);
      },
      false));
  ASSERT_NE(::access((dir / "351000000000001").c_str(), F_OK), 0);
  ASSERT_EQ(::access((dir / "1-env-lot.xml").c_str(), F_OK), 0);

  EXPECT_EQ(ReadTextFile(dir / "351000000000001"), texto);
  const std::string chave = "35000000000000000000000000000000000000000001";
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"1-env-lot.xml", chave, "351000000000001"}));
  EXPECT_EQ(ReadBinaryFile(dir / chave), texto);
  EXPECT_TRUE(Entradas(dir / ".diario").empty());  // taken up and gone
}

// Makes a journal's records look made in an earlier boot, as after a power cut: each record is "KRVJ", a
// state byte, its body's length, hash and moment (8 bytes each), the boot (36 bytes), then the body.
void DeOutroBoot(const std::string& aDiario) {
  std::string texto = ReadBinaryFile(aDiario);
  for (std::size_t em = 0; em + 65 <= texto.size() && texto.compare(em, 4, "KRVJ") == 0;) {
    std::uint64_t corpo = 0;
    for (int i = 0; i < 8; ++i)
      corpo |= static_cast<std::uint64_t>(static_cast<unsigned char>(texto[em + 5 + i])) << (8 * i);
    texto.replace(em + 29, 36, std::string(36, '0'));
    em += 65 + corpo;
  }
  const test::TempDir copia;
  WriteTextFile(copia / "d", texto);
  ASSERT_EQ(::rename((copia / "d").c_str(), aDiario.c_str()), 0);  // with its mode: this user's alone
}

// After a power cut the next process writes again what the disk lost of a dead process's journaled files as
// they were last written, and none that process removed (a served link).
TEST(TextFile, APowerCutBringsBackTheLastTextOfEachFileAndNoneRemoved) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ProcessoQueMorre(
      [&] {
        WriteTextFiles({{dir / "a.xml", "primeiro"}});
        WriteTextFiles({{dir / "a.xml", "segundo"}});
        WriteTextFileNames({dir / "351000000000001", dir / "351000000000002"}, "env-lot=1-env-lot.xml\r\n");
        DeleteFiles({dir / "351000000000001"});
      },
      true));  // before its journal is emptied
  ASSERT_EQ(Entradas(dir / ".diario").size(), 1u);
  ASSERT_NO_FATAL_FAILURE(DeOutroBoot(dir / (".diario/" + Entradas(dir / ".diario").front())));
  // what the disk lost
  ASSERT_EQ(::unlink((dir / "a.xml").c_str()), 0);
  ASSERT_EQ(::unlink((dir / "351000000000002").c_str()), 0);

  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"351000000000002", "a.xml"}));
  EXPECT_EQ(ReadBinaryFile(dir / "a.xml"), "segundo");
  EXPECT_EQ(ReadBinaryFile(dir / "351000000000002"), "env-lot=1-env-lot.xml\r\n");
  EXPECT_TRUE(Entradas(dir / ".diario").empty());
}

// A file written by steps whose journals lie in two folders (a step's journal is in the folder of its first
// file), then removed, is brought back by neither journal after a power cut.
TEST(TextFile, APowerCutBringsBackNoRemovedFileOfAnyJournal) {
  test::TempDir dir;
  ForceDirectories(dir / "sub/");
  ASSERT_NO_FATAL_FAILURE(ProcessoQueMorre(
      [&] {
        WriteTextFiles({{dir / "a.xml", "primeiro"}});
        WriteTextFiles({{dir / "sub/b.xml", "b"}, {dir / "a.xml", "segundo"}});
        DeleteFiles({dir / "a.xml"});
      },
      true));  // before its journals are emptied
  for (const std::string& pasta : {dir / "", dir / "sub/"}) {
    ASSERT_EQ(Entradas(pasta + ".diario").size(), 1u) << pasta;
    ASSERT_NO_FATAL_FAILURE(DeOutroBoot(pasta + ".diario/" + Entradas(pasta + ".diario").front()));
  }

  EXPECT_EQ(ListFiles(dir / "sub"), std::vector<std::string>{"b.xml"});
  EXPECT_TRUE(ListFiles(dir.Path()).empty());
  EXPECT_TRUE(Entradas(dir / "sub/.diario").empty());
  EXPECT_TRUE(Entradas(dir / ".diario").empty());
}

// A journal keeps its room when it is emptied, so records of before lie past the new ones: after a power cut
// none of them comes back, even where a new record ends right where an old one begins.
TEST(TextFile, APowerCutBringsBackNothingJournaledBeforeTheJournalWasEmptied) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ProcessoQueMorre(
      [&] {
        WriteTextFiles({{dir / "a.xml", "primeiro"}});
        // Records (65 bytes of header, and a state byte and two lengths for the file) that reach the size a
        // journal is emptied past with the last of them, not before.
        const std::string grande(60000, 'b');  // journaled: smaller than the files synced on their own
        const std::size_t registroA = 65 + 17 + (dir / "a.xml").size() + 8;
        const std::size_t registro = 65 + 17 + (dir / "b.xml").size() + grande.size();
        const std::size_t vezes = ((16u << 20) - registroA + registro - 1) / registro;
        for (std::size_t i = 0; i < vezes; ++i) WriteTextFiles({{dir / "b.xml", grande}});
        // The journal, past its size, is emptied first; this record is as long as a.xml's.
        WriteTextFiles({{dir / "c.xml", "primeiro"}});
      },
      true));
  ASSERT_EQ(Entradas(dir / ".diario").size(), 1u);
  ASSERT_NO_FATAL_FAILURE(DeOutroBoot(dir / (".diario/" + Entradas(dir / ".diario").front())));
  // The host took a.xml and b.xml away; the disk lost c.xml.
  for (const char* nome : {"a.xml", "b.xml", "c.xml"}) ASSERT_EQ(::unlink((dir / nome).c_str()), 0) << nome;

  EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"c.xml"});
  EXPECT_EQ(ReadBinaryFile(dir / "c.xml"), "primeiro");
  EXPECT_TRUE(Entradas(dir / ".diario").empty());
}

// One text under many names: each name reads it, what stood at a name is replaced (a link there is not
// followed), a name given twice is one name, removing names leaves it under the others, and names on
// another file system still get it.
TEST(TextFile, WriteTextFileNamesGivesEveryNameTheText) {
  test::TempDir dir, fora;
  const std::string texto = "env-lot=1-env-lot.xml\r\n";
  WriteTextFile(dir / "antigo", "env-lot=0-env-lot.xml\r\n");
  WriteTextFile(fora / "alvo", "alvo");
  ASSERT_EQ(::symlink((fora / "alvo").c_str(), (dir / "ligado").c_str()), 0);
  ForceDirectories(dir / "pasta/");
  std::vector<std::string> nomes{dir / "a", dir / "antigo", dir / "ligado", dir / "pasta", dir / "b", dir / "a"};
  // A folder of a memory-backed file system, when there is one: no file there can be a name of one here.
  nomes.push_back(dir / "e");
  const std::string emMemoria = DirectoryExists("/dev/shm") ? MakePrivateTempDir("nomes", "/dev/shm") + "/" : "";
  if (!emMemoria.empty()) {
    nomes.push_back(emMemoria + "c");
    nomes.push_back(emMemoria + "d");
  }
  const std::vector<std::exception_ptr> falhas = WriteTextFileNames(nomes, texto);
  ASSERT_EQ(falhas.size(), nomes.size());
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    if (nomes[i] == dir / "pasta") {
      EXPECT_THROW(std::rethrow_exception(falhas[i]), EInOutError);
      continue;
    }
    EXPECT_FALSE(falhas[i]) << nomes[i];
    EXPECT_EQ(ReadBinaryFile(nomes[i]), texto) << nomes[i];
  }
  EXPECT_EQ(ReadBinaryFile(fora / "alvo"), "alvo");
  struct stat ligado {};
  ASSERT_EQ(::lstat((dir / "ligado").c_str(), &ligado), 0);
  EXPECT_TRUE(S_ISREG(ligado.st_mode));
  // The names of one file system are one file: removing all but one of them leaves the text in the last.
  struct stat a {}, e {};
  ASSERT_EQ(::stat((dir / "a").c_str(), &a), 0);
  ASSERT_EQ(::stat((dir / "e").c_str(), &e), 0);
  EXPECT_EQ(a.st_ino, e.st_ino);
  DeleteFiles({dir / "a", dir / "antigo", dir / "ligado", dir / "b"});
  EXPECT_EQ(ReadBinaryFile(dir / "e"), texto);
  // and no temporary name stays; the names went through the folder's journal
  EXPECT_EQ(Entradas(dir.Path()), (std::vector<std::string>{".diario", "e", "pasta"}));
  if (!emMemoria.empty()) {
    EXPECT_EQ(Entradas(emMemoria), (std::vector<std::string>{"c", "d"}));
    RemoveTree(emMemoria);
  }
}

}  // namespace
}  // namespace krv::rtl
