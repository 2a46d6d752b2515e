// The native half of the automation objects: member rows against the interface's member list, targets,
// conversions and their messages, paths at the boundary, the log hook and the objects without engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "engine/krvNFe.h"
#include "krvMemberList.h"
#include "ocx/native/krvComConversions.h"
#include "ocx/native/krvEngineSession.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

#include "com/DriveC.h"
#include "com/SessionCalls.h"
namespace krv::ocx {
namespace {

using test::TDriveC;

// The real engine, recording the virtual operations the members must reach.
class TRecordingNFe : public TkrvNFe {
public:
  using TkrvNFe::LoadConfig;
  using TkrvNFe::SaveConfig;
  // Entries are the operation's name, a space and its argument, in the order the engine received
  // them.
  std::vector<std::string> Calls;
  void SetUF(const std::string& aValue) override {
    Calls.push_back("SetUF " + aValue);
    TkrvNFe::SetUF(aValue);
  }
  void SetDiretorioTemplates(const std::string& aValue) override {
    Calls.push_back("SetDiretorioTemplates " + aValue);
    TkrvNFe::SetDiretorioTemplates(aValue);
  }
  // The enumeration is recorded in its text form, so an entry such as "SetVersaoManual 5.0a" shows
  // that the session had already turned the client's text into a value before the virtual call.
  void SetVersaoManual(TVersaoManual aValue) override {
    Calls.push_back("SetVersaoManual " + VersaoManualParaTexto(aValue));
    TkrvNFe::SetVersaoManual(aValue);
  }
  // These two record and go no further, so a test can name files that do not exist. An empty path
  // leaves the name followed by a lone blank. The using declarations above keep further overloads
  // of both names visible, which these overrides would otherwise hide.
  void SaveConfig(const std::string& aConfigFile) override { Calls.push_back("SaveConfig " + aConfigFile); }
  void LoadConfig(const std::string& aConfigFile) override { Calls.push_back("LoadConfig " + aConfigFile); }
};

// One session over the recording engine, with a folder under FTemp playing drive C. The helpers
// inherited from TSessionCalls reach the session through Session(), so the tests write PutOk, Get
// and CallOk without naming it.
class EngineSession : public ::testing::Test, protected test::TSessionCalls {
protected:
  EngineSession() : FDrive(FTemp / "drive_c/") {
    rtl::ForceDirectories(FDrive);
    auto engine = std::make_unique<TRecordingNFe>();
    // The pointer is taken before the move, since the unique_ptr is empty afterwards. The session
    // owns the engine, and FEngine is valid just as long as FSession is.
    FEngine = engine.get();
    FSession = std::make_unique<TkrvEngineSession>(TEngineKind::ekNFe, std::make_shared<TDriveC>(FDrive),
                                                   std::move(engine));
    FSession->Initialize();
    // Initialize already passes through the recorded accessors when it sets the folders. Without
    // this, those entries would stand ahead of the ones a test compares.
    FEngine->Calls.clear();
  }

  TEngineSession& Session() override { return *FSession; }

  // Declaration order matters here: FDrive is built from FTemp, and because members are destroyed
  // in reverse, the session and its engine are gone before the temporary folder is.
  test::TempDir FTemp;
  std::string FDrive;
  TRecordingNFe* FEngine = nullptr;
  std::unique_ptr<TkrvEngineSession> FSession;
};

// Gives the kind in the spelling of the contract's Kind column. The switch has no default, so a
// compiler can point out an enumerator added later; the method case leaves through the final
// return.
const char* KindName(TMemberKind aKind) {
  switch (aKind) {
    case TMemberKind::mkProperty: return "property";
    case TMemberKind::mkReadOnly: return "readonly";
    case TMemberKind::mkMethod: break;
  }
  return "method";
}

// Every member the type library carries has its row, and every row is a member of its interface with
// the contract's DISPID, name and kind (rows may come before their member joins the type library).
TEST(MemberTable, MatchesTheContract) {
  // An interface may draw its rows from several tables, as IkrvQuelbix does, and they are then
  // checked together as one set.
  const struct {
    std::string Interface;
    std::vector<const std::vector<TMemberRow>*> Tables;
  } interfaces[] = {
      {"IkrvCustomNFe", {&CustomNFeMembers()}},
      {"IkrvQuelbix", {&LastLogMembers(), &QuelbixMembers()}},
      {"IkrvNFeSCAN", {&NFeSCANMembers()}},
      {"IkrvNFeDPECX", {&NFeDPECXMembers()}},
  };
  std::set<std::string> covered;
  for (const auto& iface : interfaces) {
    covered.insert(iface.Interface);
    // Keyed by DISPID over all tables of the interface. emplace refuses a key it already holds, so
    // a DISPID used twice is reported even when its two rows sit in different tables.
    std::map<std::int32_t, const TMemberRow*> rows;
    for (const auto* table : iface.Tables)
      for (const TMemberRow& row : *table)
        EXPECT_TRUE(rows.emplace(row.DispId, &row).second) << iface.Interface << ": twice " << row.DispId;
    for (const TContractMember& member : kContractMembers) {
      if (member.Interface != iface.Interface) continue;
      const auto found = rows.find(member.DispId);
      if (found == rows.end()) {
        // A contract member may lack a row only while it is still outside the type library.
        EXPECT_FALSE(member.InTypeLibrary) << iface.Interface << "." << member.Name << " has no row";
        continue;
      }
      EXPECT_STREQ(found->second->Name, member.Name) << iface.Interface << " " << member.DispId;
      EXPECT_STREQ(KindName(found->second->Kind), member.Kind) << iface.Interface << "." << member.Name;
      // Each matched row is taken out, so whatever the map still holds after the loop answers to
      // no contract member. The row pointer must be read before this, as erasing ends the
      // iterator.
      rows.erase(found);
    }
    for (const auto& [id, row] : rows) ADD_FAILURE() << iface.Interface << ": row " << id << " " << row->Name << " is no member";
  }
  // The loop above skips members of interfaces it does not list. This catches a contract interface
  // that was never added to the list, whose members would otherwise go unchecked without a
  // failure.
  for (const TContractMember& member : kContractMembers) EXPECT_TRUE(covered.count(member.Interface)) << member.Interface;
}

// Where each kind of member lands: engine, DANFE settings or e-mail settings, and back.
TEST_F(EngineSession, PropertiesReachTheirTargets) {
  TkrvCustomNFe& e = *FEngine;
  // Landed looks at the engine directly, not through the session, so a value kept in the wrong
  // place is noticed. Rows with a near namesake also check that the other target stayed empty: 711
  // fills the e-mail user and must leave the engine's own Usuario alone.
  const struct {
    std::int32_t Id;
    TBridgeValue Value;
    std::function<bool()> Landed;
  } rows[] = {
      {104, TBridgeValue::OfText("proxy:3128"), [&] { return e.Proxy() == "proxy:3128"; }},
      {913, TBridgeValue::OfText("4321"), [&] { return e.PinCode() == "4321"; }},
      {705, TBridgeValue::OfText("smtp.exemplo"), [&] { return e.EmailSettings().ServidorSmtp() == "smtp.exemplo"; }},
      {711, TBridgeValue::OfText("user"), [&] { return e.EmailSettings().Usuario() == "user" && e.Usuario().empty(); }},
      {944, TBridgeValue::OfText("emitente@x"),
       [&] { return e.DanfeSettings().EmailEmitente() == "emitente@x" && e.EmailSettings().EmailRemetente().empty(); }},
      {719, TBridgeValue::OfInt(4), [&] { return e.DanfeSettings().QtdeCopias() == 4; }},
      {901, TBridgeValue::OfInt(587), [&] { return e.EmailSettings().Porta() == 587; }},
      {918, TBridgeValue::OfInt(90), [&] { return e.TimeOut() == 90; }},
      {922, TBridgeValue::OfBool(true), [&] { return e.DanfeSettings().ImprimirVolume(); }},
      {211, TBridgeValue::OfBool(true), [&] { return e.EmailSettings().UseOAuth2(); }},
      {935, TBridgeValue::OfBool(false), [&] { return !e.AtualizarArquivoServidores(); }},
      {108, TBridgeValue::OfInt(1), [&] { return e.Ambiente() == akProducao; }},
      {103, TBridgeValue::OfInt(1), [&] { return e.TipoCertificado() == ckSmartCard; }},
      {103, TBridgeValue::OfInt(4), [&] { return e.TipoCertificado() == ckActiveDiretory; }},
      {666, TBridgeValue::OfInt(2), [&] { return e.ModoOperacao() == moSVCRS; }},
      {934, TBridgeValue::OfInt(1), [&] { return e.DanfeSettings().ImprimirFrenteVerso() == fvVertical; }},
      {949, TBridgeValue::OfInt(3), [&] { return e.EmailSettings().UseTLS() == utUseExplicitTLS; }},
      {717, TBridgeValue::OfText("4.0"), [&] { return e.VersaoManual() == vm40; }},
      {500, TBridgeValue::OfText("a\r\nb"), [&] { return e.ErrosValidador().Count() == 2; }},
      {102, TBridgeValue::OfText("CN=X"), [&] { return e.NomeCertificado().Count() == 1; }},
  };
  // The rows share one session and their values pile up, so a row that expects an emptiness, such
  // as 711 or 944, depends on no earlier row having filled that setting.
  for (const auto& row : rows) {
    PutOk(row.Id, row.Value);
    EXPECT_TRUE(row.Landed()) << row.Id;
    const TBridgeValue back = Get(row.Id);
    if (row.Id == 500 || row.Id == 102) continue;  // list forms, below
    // All three fields are compared, not just the one the row uses: a number handed back as text
    // would differ in both Text and Int.
    EXPECT_EQ(back.Text, row.Value.Text) << row.Id;
    EXPECT_EQ(back.Int, row.Value.Int) << row.Id;
    EXPECT_EQ(back.Bool, row.Value.Bool) << row.Id;
  }
  // The two lists read back in different forms. 500 puts the delimiter after each line, the last
  // included, so "a\r\nb" becomes "a|b|"; 102 keeps line breaks and ends its single entry with
  // one.
  EXPECT_EQ(Get(500).Text, "a|b|");
  EXPECT_EQ(Get(102).Text, "CN=X\r\n");
}

// The bad values lie directly beside the valid range: 108 starts at 1, so both 0 and 3 are tried,
// while the others start at 0 and are tried one past their last value. The value before the
// attempt is read instead of assumed, so the test does not depend on the defaults.
TEST_F(EngineSession, ValuesOutsideAnEnumerationFailWithTheirMessageAndChangeNothing) {
  const struct {
    std::int32_t Id;
    std::int32_t Bad;
    const char* Message;
  } rows[] = {
      {108, 0, "Tipos de Ambiente:  1-Produção / 2-Homologação"},
      {108, 3, "Tipos de Ambiente:  1-Produção / 2-Homologação"},
      {666, 4, "Modos de Operação: 0-Normal / 1-SVCAN / 2-SVCRS / 3-EPEC"},
      {934, 3, "Imprimir Frente Verso: 0-Desabilitado / 1-Vertical / 2-Horizontal"},
      {949, 4, "UseTLS: 0-NoTLSSupport / 1-UseImplicitTLS / 2-UseRequireTLS / 3-UseExplicitTLS"},
      {103, 5, "Tipos de Certificado: 0-ckFile / 1-ckSmartCard / 2-ckMemory / 3-ckLocalMashine / 4-ckActiveDirectory"},
  };
  for (const auto& row : rows) {
    const std::int32_t before = Get(row.Id).Int;
    const TBridgeStatus status = Put(row.Id, TBridgeValue::OfInt(row.Bad));
    EXPECT_EQ(status.Code, kResultUnexpected) << row.Id;
    // The text is compared exactly, spacing included, such as the two blanks after "Tipos de
    // Ambiente:".
    EXPECT_EQ(status.Message, row.Message);
    EXPECT_EQ(Get(row.Id).Int, before) << row.Id;
  }
}

TEST_F(EngineSession, EngineFailuresComeBackAsStatusWithTheMessage) {
  // A valid value goes in first, so the later read can tell "kept" from "cleared". It is stored in
  // capitals, which is why "pr" reads back as "PR".
  PutOk(701, TBridgeValue::OfText("pr"));
  const TBridgeStatus status = Put(701, TBridgeValue::OfText("XX"));
  EXPECT_EQ(status.Code, kResultUnexpected);
  EXPECT_EQ(status.Message, "a sigla da UF XX, é inválida.");
  EXPECT_EQ(Get(701).Text, "PR");
  // The version text is case-sensitive: "5.0A" is refused where "5.0a" is accepted in the next
  // test, and the version in force stays 6.0.
  EXPECT_FALSE(Put(717, TBridgeValue::OfText("5.0A")).Ok());
  EXPECT_EQ(Get(717).Text, "6.0");
}

TEST_F(EngineSession, WritesGoThroughTheEnginesVirtualAccessors) {
  PutOk(701, TBridgeValue::OfText("sp"));
  PutOk(101, TBridgeValue::OfText("Modelos\\"));
  PutOk(717, TBridgeValue::OfText("5.0a"));
  // Comparing the whole list also proves that each write makes exactly one recorded call. The
  // arguments arrive as the client wrote them: "sp" is not yet in capitals, and the relative
  // "Modelos\\" keeps its backslash.
  EXPECT_EQ(FEngine->Calls,
            (std::vector<std::string>{"SetUF sp", "SetDiretorioTemplates Modelos\\", "SetVersaoManual 5.0a"}));
}

TEST_F(EngineSession, HostPathsAreConvertedBothWays) {
  const struct {
    std::int32_t Id;
    const char* Host;
    const char* Engine;  // the engine's setting
    const char* Back;    // the engine's read form, in host spelling
  } rows[] = {
      {111, "C:\\NFe\\Log\\", "NFe/Log/", "C:\\NFe\\Log\\"},
      {101, "C:\\NFe\\Templates\\", "NFe/Templates/", "C:\\NFe\\Templates\\vm60\\"},
      {109, "C:\\NFe\\hom.ini", "NFe/hom.ini", "C:\\NFe\\hom.ini"},
      {924, "C:\\NFe\\cert.pfx", "NFe/cert.pfx", "C:\\NFe\\cert.pfx"},
      {700, "C:\\NFe\\logo.bmp", "NFe/logo.bmp", "C:\\NFe\\logo.bmp"},
      {929, "C:\\NFe\\Log\\1-ped-can.xml", "NFe/Log/1-ped-can.xml", "C:\\NFe\\Log\\1-ped-can.xml"},
  };
  // What is read back need not equal what was written: 101 gains the layout version's folder, so
  // "C:\\NFe\\Templates\\" returns as "C:\\NFe\\Templates\\vm60\\".
  for (const auto& row : rows) {
    PutOk(row.Id, TBridgeValue::OfText(row.Host));
    EXPECT_EQ(Get(row.Id).Text, row.Back) << row.Id;
  }
  // The round trip above would also succeed if nothing were converted at all, so these two look at
  // what the engine really holds: a path under the folder that plays drive C.
  EXPECT_EQ(FEngine->CaminhoCertificado(), FDrive + "NFe/cert.pfx");
  EXPECT_EQ(FEngine->DanfeSettings().LogotipoEmitente(), FDrive + "NFe/logo.bmp");

  // A relative folder stays relative: the engine takes it in the program folder.
  PutOk(111, TBridgeValue::OfText("Logs\\"));
  // The program folder lies outside the mapped drive, so the read form keeps its forward slashes
  // and gets no drive letter.
  EXPECT_EQ(Get(111).Text, rtl::ModuleDir() + "Logs/");

  TBridgeValue none;
  ASSERT_TRUE(FSession->Call(909, {TBridgeValue::OfText("C:\\NFe\\nfe.ini")}, none).Ok());
  ASSERT_TRUE(FSession->Call(234, {TBridgeValue::OfText("")}, none).Ok());
  // An empty path must stay empty. Mapped like a host path it would turn into a folder, and the
  // engine could no longer tell that no file was named.
  EXPECT_EQ(FEngine->Calls.back(), "LoadConfig ");
  EXPECT_EQ(FEngine->Calls[FEngine->Calls.size() - 2], "SaveConfig " + FDrive + "NFe/nfe.ini");
}

// An environment variable set for one test.
class TEnvVar {
public:
  // setenv copies the value but FName keeps only the pointer, so the name must outlive the object;
  // a string literal does. The final 1 replaces a value that is already set.
  TEnvVar(const char* aName, const std::string& aValue) : FName(aName) { setenv(aName, aValue.c_str(), 1); }
  // The variable is removed, not put back to an earlier value.
  ~TEnvVar() { unsetenv(FName); }
  // A copy would remove the variable when it is destroyed, while the original is still in use.
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

private:
  const char* FName;
};

// The certificate members on the library's real store, with the certificate file in host spelling.
TEST_F(EngineSession, CertificateMembersReachTheLibrary) {
  const auto& pki = test::TestPki();
  const std::string store = FTemp / "certificados/";
  ASSERT_TRUE(rtl::ForceDirectories(store));
  ASSERT_TRUE(rtl::CopyFile(pki.ClientP12, store + "empresa.pfx", false));
  ASSERT_TRUE(rtl::CopyFile(pki.ClientP12, FDrive + "empresa.pfx", false));
  // Must be in place before the first call that reads the store, and is held in a named variable
  // so that it lasts to the end of the test.
  const TEnvVar storeVar("QUELBIX_CERT_STORE", store);
  PutOk(945, TBridgeValue::OfText("11222333000181"));  // the usage counters need a software house
  PutOk(924, TBridgeValue::OfText("C:\\empresa.pfx"));
  PutOk(925, TBridgeValue::OfText(pki.Password));

  const auto call = [&](std::int32_t aId, std::vector<TBridgeValue> aArgs) { return CallOk(aId, std::move(aArgs)); };
  EXPECT_EQ(call(950, {TBridgeValue::OfText("C:\\empresa.pfx"), TBridgeValue::OfText(pki.Password)}).Text,
            pki.ClientName);
  // The test certificate's dates are not known here, so only the dd/mm/yyyy shape is checked: ten
  // characters, slashes at positions 2 and 5, digits elsewhere. "05/12/2031" passes, while
  // "5/12/2031" fails on its length.
  const auto shortDate = [](const std::string& aText) {
    if (aText.size() != 10) return false;
    for (size_t i = 0; i < aText.size(); ++i)
      if (i == 2 || i == 5 ? aText[i] != '/' : (aText[i] < '0' || aText[i] > '9')) return false;
    return true;
  };
  const std::string vencimento = call(900, {}).Text;
  EXPECT_TRUE(shortDate(vencimento)) << vencimento;
  EXPECT_TRUE(shortDate(call(933, {}).Text));
  // rfind from position 0 is a prefix test: 938 has to begin with the date that 900 gave, and may
  // carry more after it.
  EXPECT_EQ(call(938, {}).Text.rfind(vencimento, 0), 0u);
  EXPECT_EQ(call(112, {TBridgeValue::OfText("|")}).Text, pki.ClientName + "|");
  EXPECT_EQ(call(112, {TBridgeValue::OfText(";")}).Text, pki.ClientName + ";");
  // The order of these steps counts. An unknown name answers false and is not an error; the right
  // name answers true and takes the certificate out, which is why the list read after it is empty.
  EXPECT_FALSE(call(113, {TBridgeValue::OfText("OUTRA EMPRESA")}).Bool);
  EXPECT_TRUE(call(113, {TBridgeValue::OfText(pki.ClientName)}).Bool);
  EXPECT_EQ(call(112, {TBridgeValue::OfText("|")}).Text, "");

  TBridgeValue none;
  const TBridgeStatus missing = FSession->Call(950, {TBridgeValue::OfText("C:\\nao-existe.pfx"), TBridgeValue::OfText("")}, none);
  EXPECT_EQ(missing.Code, kResultUnexpected);
  EXPECT_FALSE(missing.Message.empty());
}

TEST_F(EngineSession, ConfigIniNamesTheEnginesFile) {
  EXPECT_EQ(Get(106).Text, rtl::ModuleDir() + "nfeConfig.ini");
  PutOk(106, TBridgeValue::OfText("C:\\NFe\\outro.ini"));
  // The host's path reaches the engine mapped, and the file itself need not exist for its name to
  // be set.
  EXPECT_EQ(FEngine->ConfigINI().FileName(), FDrive + "NFe/outro.ini");
  EXPECT_EQ(Get(106).Text, "C:\\NFe\\outro.ini");
}

TEST_F(EngineSession, InitializeSetsTheRelativeFolders) {
  EXPECT_EQ(Get(111).Text, rtl::ModuleDir() + "Log/");
  // The template and schema folders read back with the layout version's folder added, while the
  // log folder above does not.
  EXPECT_EQ(Get(101).Text, rtl::ModuleDir() + "Templates/vm60/");
  EXPECT_EQ(Get(703).Text, rtl::ModuleDir() + "Esquemas/vm60/");
}

TEST_F(EngineSession, EmailCopiesAreReplacedNotAdded) {
  TBridgeValue none;
  ASSERT_TRUE(FSession->Call(720, {TBridgeValue::OfText("a@x")}, none).Ok());
  ASSERT_TRUE(FSession->Call(720, {TBridgeValue::OfText("b@x")}, none).Ok());
  ASSERT_TRUE(FSession->Call(721, {TBridgeValue::OfText("c@x")}, none).Ok());
  // Two calls of 720 leave just the second address, and 721 fills a list of its own.
  EXPECT_EQ(Get(916).Text, "b@x");
  EXPECT_EQ(Get(917).Text, "c@x");
}

// Every log kind of the table sets its own property; any other kind (or spelling) changes nothing.
TEST_F(EngineSession, DoOnLogKeepsTheNewestLogOfEachKind) {
  const auto& onLog = FEngine->OnLog();
  ASSERT_TRUE(onLog);
  for (const TLogKind& kind : LogKinds()) {
    // The file name carries the kind, so a log stored under another kind's property would show up
    // as the wrong name.
    const std::string file = FDrive + "NFe/Log/1-" + kind.Kind + ".xml";
    onLog(kind.Kind, "ID", file);
    EXPECT_EQ(Get(kind.DispId).Text, "C:\\NFe\\Log\\1-" + std::string(kind.Kind) + ".xml") << kind.Kind;
  }
  std::vector<std::string> before;
  for (const TLogKind& kind : LogKinds()) before.push_back(Get(kind.DispId).Text);
  // Near misses of real kinds: other letter case and a trailing blank do not match, so the lookup
  // is by exact text. The full set of properties is then compared with the snapshot, to catch a
  // write to any of them.
  for (const char* other : {"sta", "ped-sta", "ped-sit", "env-dfe", "ENV-LOT", "env-lot "}) onLog(other, "ID", "/x.xml");
  for (size_t i = 0; i < LogKinds().size(); ++i) EXPECT_EQ(Get(LogKinds()[i].DispId).Text, before[i]);

  // A client's own value stands until the next log of that kind.
  PutOk(501, TBridgeValue::OfText("meu valor"));
  EXPECT_EQ(Get(501).Text, "meu valor");
  onLog("env-sinc-lot", "ID", FDrive + "2-env-sinc-lot.xml");
  EXPECT_EQ(Get(501).Text, "C:\\2-env-sinc-lot.xml");
}

// The engine's own log writer fires the hook: a file written sets its property, none written changes nothing.
TEST_F(EngineSession, LogFilesTheEngineWritesReachTheLastLogProperties) {
  PutOk(111, TBridgeValue::OfText("C:\\NFe\\Log\\"));
  FEngine->GravarLog("<retCancNFe/>", "can", "35123", "");
  const std::string last = Get(383).Text;
  // The engine chooses the file name, so only its folder in host spelling and its "-can.xml"
  // ending can be expected.
  EXPECT_EQ(last.rfind("C:\\NFe\\Log\\", 0), 0u) << last;
  EXPECT_NE(last.find("-can.xml"), std::string::npos) << last;
  // The part after the last backslash is looked up in the engine's own folder, which proves that
  // the reported name belongs to a file on disk.
  EXPECT_TRUE(rtl::FileExists(FSession->Engine()->DiretorioLog() + last.substr(last.find_last_of('\\') + 1)));

  FEngine->SetSalvarLogsEmDisco(false);
  // A different key is used on purpose: had a file been reported, its name would differ from the
  // one in last.
  FEngine->GravarLog("<retCancNFe/>", "can", "35999", "");
  EXPECT_EQ(Get(383).Text, last);
}

TEST(EngineSessions, KeepSeparateSettingsAndLastLogs) {
  test::TempDir temp;
  auto paths = std::make_shared<TDriveC>(temp / "c/");
  TkrvEngineSession a(TEngineKind::ekNFe, paths, std::make_unique<TkrvNFe>());
  TkrvEngineSession b(TEngineKind::ekNFe, paths, std::make_unique<TkrvNFe>());
  a.Initialize();
  b.Initialize();
  ASSERT_TRUE(a.Put(701, TBridgeValue::OfText("SP")).Ok());
  ASSERT_TRUE(b.Put(701, TBridgeValue::OfText("RJ")).Ok());
  // Only the first session's hook is fired, so the second one's 304 must stay empty even though
  // both share the same path mapping object.
  a.Engine()->OnLog()("rec", "1", "/a-rec.xml");
  TBridgeValue va, vb;
  a.Get(701, va);
  b.Get(701, vb);
  EXPECT_EQ(va.Text, "SP");
  EXPECT_EQ(vb.Text, "RJ");
  a.Get(304, va);
  b.Get(304, vb);
  EXPECT_EQ(va.Text, "/a-rec.xml");
  EXPECT_EQ(vb.Text, "");
}

// krvCustomNFe creates no engine: its engine members fail in order, its own field still works.
TEST(EngineSessions, AnObjectWithoutEngineFailsItsMembersWithAClearMessage) {
  test::TempDir temp;
  TkrvEngineSession session(TEngineKind::ekCustomNFe, std::make_shared<TDriveC>(temp / "c/"), nullptr);
  session.Initialize();
  const std::string message = "O objeto krvCustomNFe não possui componente NF-e próprio: utilize o objeto krvQuelbix.";
  for (const TMemberRow& row : CustomNFeMembers()) {
    if (row.DispId == 929) continue;
    TBridgeValue value;
    // Each method gets the same two texts whatever its real signature, and must still answer with
    // the missing engine, not with a complaint about its arguments.
    TBridgeStatus status = row.Kind == TMemberKind::mkMethod
                               ? session.Call(row.DispId, {TBridgeValue::OfText("x"), TBridgeValue::OfText("y")}, value)
                               : session.Get(row.DispId, value);
    EXPECT_EQ(status.Code, kResultUnexpected) << row.Name;
    EXPECT_EQ(status.Message, message) << row.Name;
  }
  ASSERT_TRUE(session.Put(929, TBridgeValue::OfText("C:\\x.xml")).Ok());
  TBridgeValue value;
  ASSERT_TRUE(session.Get(929, value).Ok());
  EXPECT_EQ(value.Text, "C:\\x.xml");
  // The last-log properties of IkrvQuelbix are not members of this coclass.
  EXPECT_FALSE(session.Get(501, value).Ok());
}

TEST(EngineSessions, TheDpecObjectHooksNoLogEvent) {
  test::TempDir temp;
  auto engine = std::make_unique<TkrvNFe>();
  TkrvNFe* raw = engine.get();
  TkrvEngineSession session(TEngineKind::ekNFeDPEC, std::make_shared<TDriveC>(temp / "c/"), std::move(engine));
  session.Initialize();
  // raw points into the engine the session now owns, so it may be read only while the session
  // lives. A session of kind ekNFe does get the hook, as the fixture's log tests rely on.
  EXPECT_FALSE(raw->OnLog());
}

// A failure while Initialize sets the engine up fails the creation with its message: no object is handed out.
TEST(EngineSessions, AFailingInitializeHandsOutNoSessionAndKeepsTheMessage) {
  // Initialize sets the template folder through this virtual accessor, so throwing here makes the
  // set-up fail halfway, after the engine has been created.
  struct TFailingNFe : TkrvNFe {
    void SetDiretorioTemplates(const std::string&) override { throw rtl::EInOutError("Pasta de modelos inválida."); }
  };
  test::TempDir temp;
  std::unique_ptr<TEngineSession> session;
  const TBridgeStatus status = OpenSession(TEngineKind::ekNFe, std::make_shared<TDriveC>(temp / "c/"),
                                           [] { return std::make_unique<TFailingNFe>(); }, session);
  EXPECT_EQ(status.Code, kResultUnexpected);
  EXPECT_EQ(status.Message, "Pasta de modelos inválida.");
  EXPECT_EQ(session, nullptr);

  // The same call with a working engine, into the same variable, shows that the refusal above came
  // from the engine and that the failed attempt left the variable usable.
  ASSERT_TRUE(OpenSession(TEngineKind::ekNFe, std::make_shared<TDriveC>(temp / "c/"),
                          [] { return std::make_unique<TkrvNFe>(); }, session)
                  .Ok());
  EXPECT_NE(session, nullptr);
}

TEST(TextForms, ListsAndDates) {
  rtl::TStringList list;
  // An empty list gives an empty text, not a lone delimiter.
  EXPECT_EQ(ListaComDelimitador(list, "|"), "");
  list.SetText("A\r\nB");
  EXPECT_EQ(ListaComDelimitador(list, "|"), "A|B|");
  EXPECT_EQ(ListaComDelimitador(list, ";;"), "A;;B;;");
  EXPECT_EQ(DataCurta(rtl::EncodeDate(2031, 12, 5) + rtl::EncodeTime(13, 4, 5, 0)), "05/12/2031");
  EXPECT_EQ(DataHora(rtl::EncodeDate(2031, 12, 5) + rtl::EncodeTime(13, 4, 5, 0)), "05/12/2031 13:04:05");
  // A time of exactly midnight is left out, so DataHora then gives the same text as DataCurta.
  EXPECT_EQ(DataHora(rtl::EncodeDate(2031, 12, 5)), "05/12/2031");
}

}  // namespace
}  // namespace krv::ocx
