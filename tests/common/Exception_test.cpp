/*
 * Raises the library's exceptions with a log folder and reads back the line that each one leaves
 * behind. The fixture stops the log's clock and works in a temporary program folder, so whole
 * files can be compared and not just fragments. The class decides which of two log files is used,
 * and the folder given at the raise decides where that file lies, with the program folder and then
 * the error output as fallbacks. Through all of this the caller must still receive the original
 * class and message.
 */
#include "common/krvNFeException.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/System.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Every error-log line of these tests carries 3 March 2025, 14:05:09.042.
class ErrorLogTest : public ::testing::Test {
protected:
  // The clock is set for the whole process and not for one exception object, so it has to be in
  // place before a test raises anything.
  void SetUp() override {
    SetErrorLogClock([] { return rtl::EncodeDate(2025, 3, 3) + rtl::EncodeTime(14, 5, 9, 42); });
  }
  // Clears the fixed time, which would otherwise stay in force for the tests that run afterwards
  // in the same process.
  void TearDown() override { SetErrorLogClock({}); }

  // Uses the id of the thread that calls it, so the result only matches lines raised on that same
  // thread.
  static std::string Stamp() {
    return "[03/03/2025 14:05:09:042] " + std::to_string(rtl::GetCurrentThreadId()) + " - ";
  }
  // A file that does not exist comes back as a marker text, so the comparison fails with a
  // readable difference instead of an exception from the read.
  std::string Read(const std::string& name) const {
    return rtl::FileExists(Dir / name) ? rtl::ReadTextFile(Dir / name) : std::string("<missing>");
  }

  test::TempDir Dir;
};

// One way to raise each class of the family, with its name as the class states it.
struct RaiseCase {
  // Kept as text beside the raise, so that the name reported by ClassName() and written to the log
  // is compared with something the exception did not produce itself.
  const char* Name;
  std::function<void(const std::string& msg, const std::string& path)> Raise;
};

std::vector<RaiseCase> AllClasses() {
  // The two family heads are entered by hand; the others come from the class list below. The root
  // class is left out because it writes no log and has a test of its own.
  std::vector<RaiseCase> cases = {
      {"EkrvNFeException", [](auto& m, auto& p) { throw EkrvNFeException(m, p); }},
      {"EkrvNFeEventosException", [](auto& m, auto& p) { throw EkrvNFeEventosException(m, p); }},
  };
// Expands once for each entry of the class list. #Name turns the identifier into the expected
// text, so a class added to that list is covered without a new line here, although the expected
// total in the test must then be raised.
#define KRV_RAISE_CASE(Name, Parent) cases.push_back({#Name, [](auto& m, auto& p) { throw Name(m, p); }});
  KRV_EXCEPTION_CLASSES(KRV_RAISE_CASE)
#undef KRV_RAISE_CASE
  return cases;
}

// The events family: these write to "nfeeventos_exception.log", every other class to "nfe_exception.log".
const std::set<std::string> kEventosFamily = {
    "EkrvNFeEventosException", "EkrvNFeEventosCNPJInvalidException", "EkrvNFeEventosCPFInvalidException",
    "EkrvNFeEventosCNPJCPFInvalidException", "EkrvNFeEventosIndNFeInvalidException",
    "EkrvNFeEventosIndEmiInvalidException", "EkrvNFeEventosUltNSUInvalidException",
    "EkrvNFeEventosFusoHorarioInvalidException", "EkrvNFeEventosDataHoraInvalidException",
    "EkrvNFeEventosChaveInvalidException", "EkrvNFeEventosJustificativaInvalidException",
    "EkrvNFeEventosTipoEventoException", "EkrvNFeEventosNumeroProtException", "EkrvNFeEventoDownloadNFeException",
    "EkrvNFeEventoDownloadLimitNotasException", "EkrvNFeDFeUFInvalidaException", "EkrvNFeDFeCNPJInvalidoException",
    "EkrvNFeDFeChaveInvalidaException", "EkrvNFeDFeCPFInvalidoException", "EkrvNFeDFeNSUInvalidaException",
    "EkrvNFeDescompactarXMLException", "EkrvNFeDFeException", "EkrvEventosException", "EkrvEventoCheckParams",
    "EkrvEventoFileNotFoundException", "EkrvEventoXmlDestinatario", "EkrvEventoMaxSizeException",
    "EkrvEventoInvalidSigner", "EkrvEventosAddressException", "EkrvEventoLogNotFoundException",
    "EkrvEventoRetException", "EkrvCCeReportException"};

TEST_F(ErrorLogTest, EveryClassLogsItsOwnNameToItsFamilysFile) {
  const auto cases = AllClasses();
  // The fixed total notices a class added to the list or taken out of it. A new one in the events
  // family must be entered in kEventosFamily too, or the checks of its base class and log file
  // fail.
  ASSERT_EQ(cases.size(), 78u);  // the family under EkrvException, with the DANFE's report exception

  // The expected content of both files is built up in the order of raising, so the final
  // comparison also proves that lines are appended and that none goes to the other file.
  std::string nfe, eventos;
  std::set<std::string> names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    names.insert(c.Name);
    const std::string msg = std::string("Falha de ") + c.Name + " com acentuação";
    try {
      c.Raise(msg, Dir.Path());
      ADD_FAILURE() << "nothing raised";
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.Name);
      EXPECT_EQ(e.Message(), msg);
      // Hosts catch by base class, so the place in the hierarchy is checked along with the name:
      // all descend from EkrvException, and only the events family from EkrvNFeEventosException.
      EXPECT_NE(dynamic_cast<const EkrvException*>(&e), nullptr);
      const bool eventosFamily = kEventosFamily.count(c.Name) > 0;
      EXPECT_EQ(dynamic_cast<const EkrvNFeEventosException*>(&e) != nullptr, eventosFamily);
      EXPECT_EQ(static_cast<const EkrvException&>(e).NomeLog(),
                eventosFamily ? "nfeeventos_exception.log" : "nfe_exception.log");
      (eventosFamily ? eventos : nfe) += Stamp() + c.Name + " : " + msg + "\r\n";
    }
  }
  // A name listed twice would shrink the set below the number of cases.
  EXPECT_EQ(names.size(), cases.size());
  // Each name in the family set must belong to a class that was really raised; a misspelled entry
  // would otherwise go unnoticed.
  for (const auto& name : kEventosFamily) EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_EQ(Read("nfe_exception.log"), nfe);
  EXPECT_EQ(Read("nfeeventos_exception.log"), eventos);
}

TEST_F(ErrorLogTest, ExactLineAsTheHostSeesIt) {
  try {
    // Raised as a derived class and caught as the head of its family. The log must still carry the
    // derived name.
    throw EkrvEventoCheckParams("A CCe não está Autorizada.", Dir.Path());
  } catch (const EkrvNFeEventosException& e) {
    EXPECT_STREQ(e.what(), "A CCe não está Autorizada.");
  }
  EXPECT_EQ(Read("nfeeventos_exception.log"),
            Stamp() + "EkrvEventoCheckParams : A CCe não está Autorizada.\r\n");
  EXPECT_FALSE(rtl::FileExists(Dir / "nfe_exception.log"));
}

TEST_F(ErrorLogTest, RootClassWritesNoLog) {
  // The folder given here is usable, so the absence of a file is due to the class and not to the
  // path.
  EXPECT_THROW(throw EkrvException("configuração inválida", Dir.Path()), EkrvException);
  EXPECT_TRUE(rtl::ListFiles(Dir.Path()).empty());
  try {
    // For the other classes an empty path means the program folder, so this form is tried as well.
    // The empty NomeLog goes with the missing file: there is no name to write to.
    throw EkrvException("configuração inválida", "");
  } catch (const EkrvException& e) {
    EXPECT_STREQ(e.ClassName(), "EkrvException");
    EXPECT_TRUE(e.NomeLog().empty());
  }
  EXPECT_TRUE(rtl::ListFiles(Dir.Path()).empty());
}

TEST_F(ErrorLogTest, CreateFmtGivesTheSameMessageAndLineAsCreate) {
  const std::string path = Dir.Path();
  std::string fmtMsg, plainMsg;
  try {
    // The formatted variant has to log the finished message, with the value filled in, and log it
    // once only.
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {"x.xml"}, path);
  } catch (const EkrvNFeException& e) {
    EXPECT_STREQ(e.ClassName(), "EkrvTemplateNotFoundException");
    fmtMsg = e.Message();
  }
  try {
    throw EkrvTemplateNotFoundException(rtl::Format("Arquivo de template não encontrado: %s", {"x.xml"}), path);
  } catch (const EkrvNFeException& e) {
    plainMsg = e.Message();
  }
  EXPECT_EQ(fmtMsg, "Arquivo de template não encontrado: x.xml");
  EXPECT_EQ(fmtMsg, plainMsg);
  const std::string line = Stamp() + "EkrvTemplateNotFoundException : Arquivo de template não encontrado: x.xml\r\n";
  // Both raises wrote to the same file. Their lines can be equal because the clock stands still
  // and both ran on one thread.
  EXPECT_EQ(Read("nfe_exception.log"), line + line);
}

TEST_F(ErrorLogTest, CreateFmtWithTooFewValuesRaisesTheFormatFailureAndLogsNothing) {
  // The format has two places and gets one value, so formatting fails before there is a message.
  // The caller sees EConvertError, and no half-made line may be in the log.
  EXPECT_THROW(EkrvCheckParams::CreateFmt("%s e %s", {"um"}, Dir.Path()), rtl::EConvertError);
  EXPECT_FALSE(rtl::FileExists(Dir / "nfe_exception.log"));
}

TEST_F(ErrorLogTest, FolderForms) {
  // The folder is made beforehand, so this test is about how a path is read. Relative forms are
  // taken from the program folder, and so is the one with a leading backslash.
  rtl::ForceDirectories(Dir / "LogErro");
  struct Case {
    std::string pathLog;  // as the raise site passes it
    std::string file;     // where the line must land
  } cases[] = {
      {"", Dir / "nfe_exception.log"},  // the program folder
      {Dir / "LogErro/", Dir / "LogErro/nfe_exception.log"},
      {Dir / "LogErro", Dir / "LogErro/nfe_exception.log"},  // no trailing separator: still inside
      {"LogErro\\", Dir / "LogErro/nfe_exception.log"},      // relative, Windows separators
      {"\\LogErro", Dir / "LogErro/nfe_exception.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.pathLog + "'");
    // Several forms lead to the same file. Without deleting it first, the line of an earlier case
    // would satisfy the check or stand in front of the new one.
    rtl::DeleteFile(c.file);
    EXPECT_THROW(throw EkrvNFeCheckParams("Lote vazio.", c.pathLog), EkrvNFeCheckParams);
    ASSERT_TRUE(rtl::FileExists(c.file));
    EXPECT_EQ(rtl::ReadTextFile(c.file), Stamp() + "EkrvNFeCheckParams : Lote vazio.\r\n");
  }
  // This is the name that joining folder and file without a separator would give.
  EXPECT_FALSE(rtl::FileExists(Dir / "LogErronfe_exception.log"));
}

// A line is never lost: a missing folder is made, and a folder that cannot be used gives way to the
// program folder.
TEST_F(ErrorLogTest, UnusableFolderStillLogsAndRaisesTheRealFailure) {
  // A plain file in the place of a folder: nothing can be created beneath it, so the folder
  // "arquivo/LogErro" cannot be made.
  rtl::WriteTextFile(Dir / "arquivo", "não é uma pasta");
  // Here the folder itself is fine, but the log's own name is taken by a directory. Opening the
  // file fails, which is a different failure from being unable to make the folder.
  rtl::ForceDirectories(Dir / "ocupada/nfe_exception.log");  // a folder where the log file should be
  const std::string programa = Dir / "nfe_exception.log";
  struct Case {
    std::string folder;
    std::string file;  // where the line must land
  } cases[] = {
      {Dir / "nao_existe/", Dir / "nao_existe/nfe_exception.log"},
      {Dir / "nao/existe/ainda", Dir / "nao/existe/ainda/nfe_exception.log"},
      {"LogNovo\\Dia\\", Dir / "LogNovo/Dia/nfe_exception.log"},
      {Dir / "arquivo/LogErro/", programa},
      {Dir / "ocupada/", programa},
      {"C:\\LogErro\\", programa},
      {"\\\\servidor\\log\\", programa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    rtl::DeleteFile(c.file);
    try {
      throw EkrvNFeLogNotFoundException("Arquivo de log não encontrado: C:\\x.xml", c.folder);
    } catch (const EkrvNFeException& e) {
      EXPECT_STREQ(e.ClassName(), "EkrvNFeLogNotFoundException");
      // The text must be the one raised and say nothing of the trouble with the log folder.
      EXPECT_EQ(e.Message(), "Arquivo de log não encontrado: C:\\x.xml");
    } catch (...) {
      ADD_FAILURE() << "another failure replaced the exception";
    }
    ASSERT_TRUE(rtl::FileExists(c.file));
    EXPECT_EQ(rtl::ReadTextFile(c.file),
              Stamp() + "EkrvNFeLogNotFoundException : Arquivo de log não encontrado: C:\\x.xml\r\n");
  }
  EXPECT_FALSE(rtl::DirectoryExists("C:"));  // a drive form names no folder to make here
}

// A host's drive or network folder is the folder its mapping gives, made when missing; one the mapping
// does not know still gives way to the program folder.
TEST_F(ErrorLogTest, AHostsDriveFolderIsTheFolderItsMappingGives) {
  // The mapper exchanges the prefix and turns the separators of the rest: "C:\Loja\LogErro\"
  // becomes "drive_c/Loja/LogErro/" in the temporary folder. An empty answer means that the path
  // is unknown, as for the "D:" case, whose line falls back to the program folder.
  rtl::SetForeignPathMapper([&](std::string_view aPath) -> std::string {
    const std::string loja = "C:\\Loja\\";
    return aPath.substr(0, loja.size()) == loja ? Dir / "drive_c/Loja/" + rtl::FixSeparators(aPath.substr(loja.size()))
                                                : std::string();
  });
  struct Case {
    std::string folder;
    std::string file;
  } cases[] = {
      {"C:\\Loja\\LogErro\\", Dir / "drive_c/Loja/LogErro/nfe_exception.log"},
      {"C:\\Loja\\Novo\\LogErro", Dir / "drive_c/Loja/Novo/LogErro/nfe_exception.log"},
      {"D:\\Outra\\", Dir / "nfe_exception.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // No folder under drive_c exists beforehand, so the first two cases also show that a mapped
    // folder is created. Each case has a file of its own, so nothing has to be deleted between
    // them.
    EXPECT_THROW(throw EkrvNFeCheckParams("Lote vazio.", c.folder), EkrvNFeCheckParams);
    ASSERT_TRUE(rtl::FileExists(c.file));
    EXPECT_EQ(rtl::ReadTextFile(c.file), Stamp() + "EkrvNFeCheckParams : Lote vazio.\r\n");
  }
  // The mapper is global and refers to this test's Dir, so it has to be removed before the fixture
  // is destroyed.
  rtl::SetForeignPathMapper(nullptr);
}

TEST_F(ErrorLogTest, WithNoFolderToWriteTheLineGoesToTheErrorOutput) {
  rtl::WriteTextFile(Dir / "arquivo", "não é uma pasta");
  // The path leads through a plain file, which takes away the last folder the line could go to.
  rtl::SetModuleDir(Dir / "arquivo/");  // the program folder cannot take it either
  ::testing::internal::CaptureStderr();
  // The expected exception still has to arrive, even though there was nowhere to write its line.
  EXPECT_THROW(throw EkrvEventoCheckParams("A CCe não está Autorizada.", Dir / "arquivo/LogErro"),
               EkrvEventoCheckParams);
  const std::string saida = ::testing::internal::GetCapturedStderr();
  // Put back straight after the capture, so that the program folder is usable again whatever the
  // comparison below finds.
  rtl::SetModuleDir(Dir.Path());
  // The name of the log file comes first, because on the error output nothing else tells which log
  // the line was meant for.
  EXPECT_EQ(saida, "nfeeventos_exception.log: " + Stamp() + "EkrvEventoCheckParams : A CCe não está Autorizada.\r\n");
}

TEST_F(ErrorLogTest, LineBreaksInTheMessageKeepOneLinePerFailure) {
  // Holds a lone carriage return, the pair and a lone line feed. Each of these characters is
  // replaced by one space and runs are not merged: " \r" and "\r\n" give two spaces, "\n" gives
  // one. Left alone, "Falso=1" would start a line that looks like an entry of its own.
  const std::string msg = "Versão do Manual informada: 7.0 não é suportada. \rUtilize: 6.0\r\nFalso=1\nX";
  try {
    throw EkrvNFeVersaoManualException(msg, Dir.Path());
  } catch (const EkrvNFeException& e) {
    EXPECT_EQ(e.Message(), msg);  // the host still gets the message as raised
  }
  EXPECT_EQ(Read("nfe_exception.log"), Stamp() +
                                           "EkrvNFeVersaoManualException : Versão do Manual informada: 7.0 não é "
                                           "suportada.  Utilize: 6.0  Falso=1 X\r\n");
}

TEST_F(ErrorLogTest, ConcurrentRaisesAppendWholeLines) {
  constexpr int kThreads = 8, kRaises = 100;
  std::vector<std::thread> threads;
  // Eight threads with 100 raises each write to one file. Number and thread go into the message,
  // which makes all 800 texts different.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRaises; ++i) {
        try {
          throw EkrvSoapException(rtl::Format("falha %d da thread %d", {i, t}), Dir.Path());
        } catch (const EkrvSoapException&) {
        }
      }
    });
  // The file is read only after the last thread has finished; before that, the count would depend
  // on timing.
  for (auto& th : threads) th.join();

  rtl::TStringList lines;
  lines.LoadFromFile(Dir / "nfe_exception.log");
  // Fewer lines mean that writes were lost or ran together, more mean that a line was broken in
  // two.
  ASSERT_EQ(lines.Count(), kThreads * kRaises);
  std::set<std::string> messages;
  for (const auto& line : lines.Items()) {
    // The thread id before this separator differs from line to line, so the lines are not compared
    // with Stamp(). Only the fixed time in front and the text from here on are examined.
    const auto sep = line.find(" - EkrvSoapException : falha ");
    ASSERT_NE(sep, std::string::npos) << line;
    EXPECT_EQ(line.rfind("[03/03/2025 14:05:09:042] ", 0), 0u) << line;
    messages.insert(line.substr(sep));
  }
  // With 800 lines and 800 different texts, each raise is in the log exactly once.
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kRaises));
}

}  // namespace
}  // namespace krv
