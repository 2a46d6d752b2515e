/*
 * Exercises the path and file helpers against real files in temporary folders, from sorting path
 * forms and resolving settings to copying, stamping and removing trees. Relative settings are
 * resolved against a process-wide program folder, and drive and network forms pass through a
 * process-wide mapper when a host has set one. Environment variables can also decide the program
 * and temporary folders. Tests that change one of these put it back before they end, since later
 * tests in the same process would see it.
 */
#include "rtl/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::rtl {
namespace {

class PathsTest : public ::testing::Test {
protected:
  test::TempDir dir;  // also the program folder
  // Ends in "/", so the tests append names to it directly.
  std::string M = dir.Path();
};

TEST_F(PathsTest, ResolvesSettingsAsTheSystemReadsThem) {
  // Only the Templates branch exists. The table relies on that to tell an existing folder from a
  // missing one.
  ASSERT_TRUE(ForceDirectories(M + "Templates/vm60"));
  WriteTextFile(M + "Templates/vm60/x.xml", "<x/>");
  struct Case {
    const char* raw;
    TPathKind kind;
    std::string resolved;
    bool exists;
  };
  // A leading backslash still means a path under the program folder, while a leading "/" is
  // absolute. An existing folder gains a final "/" even when the setting has none, so "Templates"
  // ends in one; the missing "\Esquemas" does not, because nothing shows it is a folder. With no
  // mapper set, drive and network forms only have their separators turned, and an empty setting
  // stays empty instead of becoming the program folder.
  const Case cases[] = {
      {"\\Templates", TPathKind::pkRelative, M + "Templates/", true},
      {"Templates\\", TPathKind::pkRelative, M + "Templates/", true},
      {"Templates", TPathKind::pkRelative, M + "Templates/", true},
      {"\\Templates\\vm60\\x.xml", TPathKind::pkRelative, M + "Templates/vm60/x.xml", true},
      {"Esquemas\\", TPathKind::pkRelative, M + "Esquemas/", false},
      {"\\Esquemas", TPathKind::pkRelative, M + "Esquemas", false},
      {"/abs/nao/existe.xml", TPathKind::pkAbsolute, "/abs/nao/existe.xml", false},
      {"C:\\x\\y.xml", TPathKind::pkDrive, "C:/x/y.xml", false},
      {"c:/x", TPathKind::pkDrive, "c:/x", false},
      {"\\\\host\\share\\x", TPathKind::pkNetwork, "//host/share/x", false},
      {"//host/share", TPathKind::pkNetwork, "//host/share", false},
      {"", TPathKind::pkRelative, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyPath(c.raw), c.kind) << c.raw;
    const std::string r = ResolvePath(c.raw);
    EXPECT_EQ(r, c.resolved) << c.raw;
    // Either kind will do, since the table mixes files and folders.
    EXPECT_EQ(FileExists(r) || DirectoryExists(r), c.exists) << c.raw;
  }
  // The root already ends in its separator and must not get a second one.
  EXPECT_EQ(ResolvePath("/") , "/");
  EXPECT_EQ(ResolvePath(M + "Templates"), M + "Templates/");  // an existing absolute folder gets its "/"
}

// However many, every file named goes, on one thread or several; a name already gone is no error.
TEST_F(PathsTest, DeleteFilesRemovesEveryOne) {
  // Each size gets one extra name that was never created, so even the 0 round passes a list with
  // one missing file.
  for (const std::size_t n : {0u, 3u, 41u}) {
    const std::string pasta = dir / ("lote" + std::to_string(n) + "/");
    ForceDirectories(pasta);
    std::vector<std::string> nomes;
    for (std::size_t i = 0; i < n; ++i) {
      nomes.push_back(pasta + std::to_string(i));
      WriteTextFile(nomes.back(), "env-lot=1-env-lot.xml\r\n");
    }
    nomes.push_back(pasta + "ja-apagado");
    // This file is not in the list and has to be the only one left, which also catches a routine
    // that empties the folder.
    WriteTextFile(pasta + "fica", "x");
    DeleteFiles(nomes);
    EXPECT_EQ(ListFiles(pasta), std::vector<std::string>{"fica"}) << n;
  }
  // A host's names are mapped on the calling thread only: the host's mapping may not run on others.
  const std::string drive = dir / "c/";
  ForceDirectories(drive + "NFe/");
  std::vector<std::string> nomes;
  for (int i = 0; i < 41; ++i) {
    // The list holds the Windows form, while the file is created under the real folder that the
    // mapper will point to.
    nomes.push_back("C:\\NFe\\" + std::to_string(i));
    WriteTextFile(drive + "NFe/" + std::to_string(i), "x");
  }
  const std::thread::id eu = std::this_thread::get_id();
  // Atomic because the mapper would raise it from another thread in the very case this test looks
  // for.
  std::atomic<int> deOutraLinha{0};
  SetForeignPathMapper([&](std::string_view aPath) -> std::string {
    if (std::this_thread::get_id() != eu) ++deOutraLinha;
    return drive + FixSeparators(aPath.substr(3));
  });
  DeleteFiles(nomes);
  // The mapper refers to local variables, so it has to be removed before they go out of scope.
  SetForeignPathMapper(nullptr);
  EXPECT_EQ(deOutraLinha, 0);
  // Shows that the names were really mapped and deleted; otherwise a count of zero could mean that
  // nothing was done.
  EXPECT_TRUE(ListFiles(drive + "NFe/").empty());
}

TEST_F(PathsTest, ModuleDirOverrides) {
  const char* oldEnv = std::getenv("QUELBIX_MODULE_DIR");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv or
  // unsetenv. Later oldEnv is only tested for null.
  const std::string savedEnv = oldEnv ? oldEnv : "";

  // An empty value clears the setter, which lets the environment and then the program's own folder
  // decide.
  SetModuleDir("");
  ::unsetenv("QUELBIX_MODULE_DIR");
  const std::string exeDir = ModuleDir();  // the test program's own folder
  EXPECT_TRUE(exeDir.ends_with("/"));
  EXPECT_TRUE(FileExists(exeDir + "test_rtl"));

  ::setenv("QUELBIX_MODULE_DIR", "/opt/quelbix", 1);
  // The variable has no final "/", and the result gets one; the setter does the same below.
  EXPECT_EQ(ModuleDir(), "/opt/quelbix/");
  EXPECT_EQ(ResolvePath("\\Log\\"), "/opt/quelbix/Log/");
  SetModuleDir(M);  // the setter wins over the environment
  EXPECT_EQ(ModuleDir(), M);
  SetModuleDir("/srv/app");
  EXPECT_EQ(ModuleDir(), "/srv/app/");

  // Puts the fixture's folder back as the program folder. The variable is then restored, or
  // removed if it was not set before, since unset and empty are different states.
  SetModuleDir(M);
  if (oldEnv) ::setenv("QUELBIX_MODULE_DIR", savedEnv.c_str(), 1);
  else ::unsetenv("QUELBIX_MODULE_DIR");
}

TEST_F(PathsTest, CaseInsensitiveResolution) {
  ASSERT_TRUE(ForceDirectories(M + "Templates/Vm50a/Danfe"));
  WriteTextFile(M + "Templates/Vm50a/Danfe/Retrato.rtm", "x");
  const std::string onDisk = M + "Templates/Vm50a/Danfe/Retrato.rtm";
  // Each component is matched on its own against the names on disk, so folders and the file can
  // all differ in case.
  EXPECT_EQ(ResolveCaseInsensitive(M + "templates/vm50a/DANFE/retrato.RTM"), onDisk);
  EXPECT_EQ(ResolveCaseInsensitive(M + "TEMPLATES/Vm50a/"), M + "Templates/Vm50a/");
  EXPECT_EQ(ResolveCaseInsensitive(onDisk), onDisk);
  const std::string missing = M + "templates/vm60/danfe/retrato.rtm";
  EXPECT_EQ(ResolveCaseInsensitive(missing), missing);  // unchanged when a component is missing
  // Both spellings of "templates" are corrected while the ".." between them is kept: the path is
  // not shortened. No final "/" is added here, unlike in ResolvePath.
  EXPECT_EQ(ResolveCaseInsensitive(M + "templates/../templates/vm50a"),
            M + "Templates/../Templates/Vm50a");  // ".." stays a literal component
}

TEST_F(PathsTest, OutsideNamesStayInTheirFolder) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Three dots are an ordinary file name; only "." and ".." have a meaning of their own. Both
  // separators are refused, so a backslash cannot slip through and be turned into "/" later.
  // Control characters such as a tab or line break are refused as well.
  const Case cases[] = {
      {"35240112345678000195550010000000011000000010-nfe.xml", true},
      {"123456789012345", true},
      {"...", true},
      {"../x", false},
      {"..", false},
      {".", false},
      {"a/b", false},
      {"a\\b", false},
      {"/etc/passwd", false},
      {"", false},
      {"x\ny", false},
      {"x\ty", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
    if (c.safe) EXPECT_EQ(ConfineToFolder(M + "Log", c.name), M + "Log/" + c.name);
    else EXPECT_THROW(ConfineToFolder(M + "Log", c.name), EInOutError) << c.name;
  }
  // The folder's separators are turned and its final one is not doubled.
  EXPECT_EQ(ConfineToFolder("C:\\Log\\", "a.xml"), "C:/Log/a.xml");
  // One more than the 255 bytes that common Linux file systems allow for a name.
  EXPECT_FALSE(IsSafeFileName(std::string(256, 'a')));
}

TEST_F(PathsTest, NameParts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    const char* changed;  // ChangeFileExt(path, ".bak")
  };
  // The extension starts at the last dot of the last component and includes that dot:
  // "nota.tar.gz" gives ".gz", and the dot in "/a.d/nota" belongs to the folder. With no extension
  // the new one is appended, so "/a/" with an empty name gives "/a/.bak". Backslashes count as
  // separators but are returned as written.
  const Case cases[] = {
      {"/a/b/nota.xml", "/a/b/", "nota.xml", ".xml", "/a/b/nota.bak"},
      {"C:\\x\\nota.tar.gz", "C:\\x\\", "nota.tar.gz", ".gz", "C:\\x\\nota.tar.bak"},
      {"nota", "", "nota", "", "nota.bak"},
      {"/a.d/nota", "/a.d/", "nota", "", "/a.d/nota.bak"},
      {"/a/", "/a/", "", "", "/a/.bak"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ChangeFileExt(c.path, ".bak"), c.changed) << c.path;
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  // Adding a separator to an empty path would turn it into the root.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  // Without its only character the root would become an empty path.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  // A Windows form goes on in its own separator, whatever the name or the folder's last one.
  struct {
    // One backslash in the folder makes the whole result use backslashes, even where the folder
    // itself ends in "/". "C:/Log/" has none, so it goes on with "/" despite its drive letter.
    const char *folder, *name, *joined;
  } const juncoes[] = {
      {"/a", "b.xml", "/a/b.xml"},
      {"", "b.xml", "b.xml"},
      {"/a/", "Pruvor/Regras/", "/a/Pruvor/Regras/"},
      {"C:\\Quelbix\\Templates\\", "Pruvor/Regras/", "C:\\Quelbix\\Templates\\Pruvor\\Regras\\"},
      {"C:\\Quelbix\\Templates/", "Pruvor/Regras/", "C:\\Quelbix\\Templates\\Pruvor\\Regras\\"},
      {"\\\\servidor\\nfe", "Log/a.xml", "\\\\servidor\\nfe\\Log\\a.xml"},
      {"Templates\\", "vm50a/", "Templates\\vm50a\\"},
      {"C:/Log/", "a/b.xml", "C:/Log/a/b.xml"},
  };
  for (const auto& j : juncoes) EXPECT_EQ(JoinPath(j.folder, j.name), j.joined) << j.folder;
  EXPECT_EQ(FixSeparators("a\\b/c\\"), "a/b/c/");
}

TEST_F(PathsTest, FileOperations) {
  EXPECT_TRUE(ForceDirectories(M + "a/b/c"));
  // Names the same folders with the other separator. They already exist by now, and that still
  // counts as success.
  EXPECT_TRUE(ForceDirectories(M + "a\\b\\c\\"));
  EXPECT_TRUE(DirectoryExists(M + "a/b/c"));
  EXPECT_FALSE(FileExists(M + "a/b/c"));
  EXPECT_FALSE(ForceDirectories(""));

  WriteTextFile(M + "a/1.xml", "um");
  WriteTextFile(M + "a/2.XML", "dois");
  WriteTextFile(M + "a/3.txt", "três");
  // The mask ignores case, and the expected order is part of the check.
  EXPECT_EQ(ListFiles(M + "a", "*.xml"), (std::vector<std::string>{"1.xml", "2.XML"}));
  WriteTextFile(M + "a/LEIAME", "sem ponto");
  EXPECT_EQ(ListFiles(M + "a", "*.*"), (std::vector<std::string>{"1.xml", "2.XML", "3.txt", "LEIAME"}));  // not "b"
  EXPECT_TRUE(MatchesMask("LEIAME", "*.*"));
  EXPECT_TRUE(MatchesMask("nota.XML", "*.xml"));
  // The mask has to cover the whole name, not just occur in it.
  EXPECT_FALSE(MatchesMask("nota.xml.bak", "*.xml"));
  ASSERT_TRUE(DeleteFile(M + "a/LEIAME"));

  // The system's own rename would replace an existing target silently, so the false result depends
  // on a check for one.
  EXPECT_FALSE(RenameFile(M + "a/1.xml", M + "a/3.txt"));  // an existing target is kept
  EXPECT_EQ(ReadTextFile(M + "a/3.txt"), "três");
  EXPECT_TRUE(RenameFile(M + "a/1.xml", M + "a/4.xml"));
  EXPECT_FALSE(FileExists(M + "a/1.xml"));

  // The third argument decides about an existing target: true refuses and leaves it untouched,
  // false overwrites it.
  EXPECT_FALSE(CopyFile(M + "a/4.xml", M + "a/3.txt", true));
  EXPECT_EQ(ReadTextFile(M + "a/3.txt"), "três");
  EXPECT_TRUE(CopyFile(M + "a/4.xml", M + "a/3.txt", false));
  EXPECT_EQ(ReadTextFile(M + "a/3.txt"), "um");
  EXPECT_FALSE(CopyFile(M + "a/nao.xml", M + "a/5.xml", false));

  EXPECT_GE(FileAgeSeconds(M + "a/3.txt"), 0);
  // -1 cannot be mistaken for an age, since a file just written may be 0 seconds old.
  EXPECT_EQ(FileAgeSeconds(M + "a/nao.xml"), -1);
  EXPECT_TRUE(DeleteFile(M + "a/3.txt"));
  EXPECT_FALSE(DeleteFile(M + "a/3.txt"));
}

TEST_F(PathsTest, FileStampSeesEveryChange) {
  EXPECT_FALSE(FileStamp(M + "nao.ini").exists);
  WriteTextFile(M + "s.ini", "a");
  const TFileStamp first = FileStamp(M + "s.ini");
  EXPECT_TRUE(first.exists && first.regular);
  // An untouched file has to give an equal stamp, or callers would see changes that never
  // happened.
  EXPECT_EQ(FileStamp(M + "s.ini"), first);
  WriteTextFile(M + "s.ini", "b");  // same size, same second: the nanoseconds or the inode tell
  ASSERT_TRUE(SetFileAgeSeconds(M + "s.ini", 0));
  const TFileStamp second = FileStamp(M + "s.ini");
  // The content grows from 1 byte to 2, so the stamps can differ even if the times coincide.
  WriteTextFile(M + "s.ini", "bc");
  EXPECT_NE(FileStamp(M + "s.ini"), second);
  EXPECT_FALSE(FileStamp(M).regular);
}

// Every way out of the file routines, failures and throws included, gives its descriptors back.
TEST_F(PathsTest, FileRoutinesLeaveNoDescriptorOpen) {
  // Counts the process's open descriptors by listing them. The listing may include its own
  // descriptor, but it does so in both counts, so the comparison holds.
  auto abertos = [] {
    std::size_t n = 0;
    ForEachEntry("/proc/self/fd", [&](const std::string&) { ++n; });
    return n;
  };
  WriteTextFile(M + "origem.txt", "um");
  ForceDirectories(M + "pasta");
  // Taken after the setup, so that only the calls below are measured.
  const std::size_t antes = abertos();
  EXPECT_TRUE(CopyFile(M + "origem.txt", M + "copia.txt", false));
  EXPECT_FALSE(CopyFile(M + "origem.txt", M + "copia.txt", true));     // target exists
  // Linux lets a folder be opened for reading and fails only when it is read, so this failure can
  // come with a descriptor already open.
  EXPECT_FALSE(CopyFile(M + "pasta", M + "de_pasta.txt", false));      // source is a folder
  EXPECT_FALSE(CopyFile(M + "nao.txt", M + "de_nada.txt", false));     // no source
  EXPECT_FALSE(CopyFile(M + "origem.txt", M + "nao/copia.txt", false));  // no target folder
  EXPECT_THROW(ReadTextFile(M + "pasta"), EInOutError);
  EXPECT_THROW(AppendTextFile(M + "nao/log.txt", "x"), EInOutError);
  // The exception leaves the callback in the middle of the listing. It has to reach the caller,
  // and the folder has to be closed on the way out.
  EXPECT_THROW(ForEachEntry(M, [](const std::string&) { throw EInOutError("parou"); }), EInOutError);
  EXPECT_EQ(abertos(), antes);
}

// A path that names nothing is missing; one that cannot be looked at is neither found nor missing.
TEST_F(PathsTest, FileStampTellsMissingFromUnreadable) {
  WriteTextFile(M + "arquivo", "x");
  // Four ways to name nothing: no such file, a file used as a folder, a missing parent, and a name
  // far longer than the system accepts. The size is printed in place of the path because one path
  // has over 5000 characters.
  for (const std::string& falta : {M + "nao.ini", M + "arquivo/sub", M + "nao/sub", M + std::string(5000, 'a')}) {
    const TFileStamp s = FileStamp(falta);
    EXPECT_FALSE(s.exists || s.unreadable) << falta.size();
  }
  EXPECT_FALSE(FileStamp(M + "arquivo").unreadable);
  // Permission bits do not hold back the superuser, so the closed folder would still be readable.
  // The checks above have already run by this point.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  ASSERT_TRUE(ForceDirectories(M + "fechada/dentro"));
  ::chmod((M + "fechada").c_str(), 0);
  // Mode 0 takes away the right to search the folder, so asking about its child is denied instead
  // of answered with "not there". The mode is put back before the checks, which leaves the folder
  // open for cleanup.
  const TFileStamp s = FileStamp(M + "fechada/dentro");
  ::chmod((M + "fechada").c_str(), 0700);
  EXPECT_FALSE(s.exists);
  EXPECT_TRUE(s.unreadable);
}

TEST_F(PathsTest, PrivateTempDirAndRemoveTree) {
  const std::string a = MakePrivateTempDir("krv-rtl");
  const std::string b = MakePrivateTempDir("krv-rtl");
  EXPECT_NE(a, b);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // Only the owner may enter or list the folder; the mask drops the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Under a folder of the caller's, with or without its separator.
  for (const std::string& base : {M, ExcludeTrailingPathDelimiter(M)}) {
    const std::string c = MakePrivateTempDir("krv-rtl", base);
    // Holds only if the new folder sits directly under M and its name has no final "/", as
    // otherwise the path part would be the whole name.
    EXPECT_EQ(ExtractFilePath(c), M) << c;
    ASSERT_EQ(::stat(c.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  // Removing a tree deletes a link inside it, never what the link points to.
  WriteTextFile(M + "keep.txt", "fica");
  ForceDirectories(a + "/sub");
  WriteTextFile(a + "/sub/f.txt", "x");
  // The link points to the folder that holds keep.txt, so a removal that followed it would delete
  // that file.
  ASSERT_EQ(::symlink(M.c_str(), (a + "/sub/link").c_str()), 0);
  RemoveTree(a);
  RemoveTree(b + "/");
  EXPECT_FALSE(DirectoryExists(a));
  EXPECT_FALSE(DirectoryExists(b));
  EXPECT_TRUE(FileExists(M + "keep.txt"));
}

TEST_F(PathsTest, SystemTempDirTakesOnlyAnExistingAbsoluteTmpdir) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // A relative value, a missing folder and an empty value each fall back to /tmp/. Only the first
  // row, an existing absolute folder, is used.
  for (const auto& [tmpdir, expected] : std::vector<std::pair<std::string, std::string>>{
           {M, M}, {"relativa", "/tmp/"}, {M + "nao-existe", "/tmp/"}, {"", "/tmp/"}}) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    EXPECT_EQ(SystemTempDir(), expected) << tmpdir;
  }
  ::setenv("TMPDIR", M.c_str(), 1);
  // This local dir hides the fixture's member; it is the new folder, which has to land in the one
  // TMPDIR names.
  const std::string dir = MakePrivateTempDir("krv-rtl");
  EXPECT_EQ(ExtractFilePath(dir), M);
  RemoveTree(dir);
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace krv::rtl

namespace krv::rtl {
namespace {

// A host's Windows paths reach the file system through its mapper, at every primitive; other forms never
// pass through it, and an answer that is not an absolute path counts as "cannot map".
TEST(ForeignPaths, DriveAndNetworkFormsGoThroughTheHostsMapper) {
  test::TempDir temp;
  const std::string drive = temp / "c/";
  ForceDirectories(drive);
  // Keeps each path the mapper is asked about, so that the end of the test can show when it was
  // not called.
  std::vector<std::string> asked;
  SetForeignPathMapper([&](std::string_view aPath) -> std::string {
    asked.emplace_back(aPath);
    if (aPath.substr(0, 3) == "C:\\" || aPath.substr(0, 3) == "C:/") return drive + FixSeparators(aPath.substr(3));
    // A relative answer on purpose: it has to be treated as a refusal and never used as a path.
    return "relativo/nao";
  });
  EXPECT_TRUE(ForceDirectories("C:\\NFe\\Log\\"));
  WriteTextFile("C:\\NFe\\Log\\a.xml", "<a/>");
  // Looks under the real folder, which proves that the write went through the mapper and did not
  // create a file with backslashes in its name.
  EXPECT_TRUE(FileExists(drive + "NFe/Log/a.xml"));
  EXPECT_TRUE(FileExists("C:/NFe/Log/a.xml"));
  EXPECT_EQ(ReadTextFile("C:\\NFe\\Log\\a.xml"), "<a/>");
  EXPECT_EQ(ListFiles("C:\\NFe\\Log\\"), std::vector<std::string>{"a.xml"});
  // The resolved path is already the mapped one, so it can go to the file routines without being
  // mapped again.
  EXPECT_EQ(ResolvePath("C:\\NFe\\Log\\"), drive + "NFe/Log/");
  EXPECT_TRUE(CopyFile("C:\\NFe\\Log\\a.xml", "C:\\NFe\\b.xml", true));
  EXPECT_TRUE(DeleteFile("C:\\NFe\\b.xml"));
  // A form the mapper cannot map stays as it was written.
  EXPECT_FALSE(FileExists("\\\\servidor\\nfe\\a.xml"));
  EXPECT_EQ(NativePath("\\\\servidor\\nfe\\a.xml"), "\\\\servidor\\nfe\\a.xml");
  // Absolute and relative forms never reach the mapper.
  asked.clear();
  EXPECT_TRUE(FileExists(drive + "NFe/Log/a.xml"));
  EXPECT_EQ(NativePath("Templates\\x"), "Templates\\x");
  EXPECT_TRUE(asked.empty());
  // The mapper holds references to drive and asked, so it must not outlive this test. The check
  // after it shows that the Windows name finds nothing once the mapper is gone.
  SetForeignPathMapper(nullptr);
  EXPECT_FALSE(FileExists("C:\\NFe\\Log\\a.xml"));
}

}  // namespace
}  // namespace krv::rtl
