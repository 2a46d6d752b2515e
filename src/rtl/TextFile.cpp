#include "rtl/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "rtl/DurableChanges.h"
#include "rtl/Exception.h"
#include "rtl/FileDescriptor.h"
#include "rtl/Parallel.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv::rtl {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

[[noreturn]] void Fail(const char* what, const std::string& fileName, int err) {
  // Also raised on the threads of WriteTextFiles: the message of the error code is read thread-safely.
  throw EInOutError(std::string(what) + " \"" + fileName + "\". " + std::generic_category().message(err));
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

bool ReadAll(int fd, std::string& aData) {
  char buf[65536];
  while (true) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    aData.append(buf, static_cast<std::size_t>(r));
  }
}

// UTF-16 without its BOM; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? (static_cast<char32_t>(a) << 8 | b) : (static_cast<char32_t>(b) << 8 | a);
  };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char32_t lo = unit(k + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

std::string ReadBinaryFile(const std::string& fileName) {
  const std::string name = NativePath(fileName);
  TakeUpJournalsOnFirstLook(ExtractFilePath(name));
  Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) Fail("Cannot open file", fileName, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode)) Fail("Cannot open file", fileName, EISDIR);
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  if (!ReadAll(fd.Get(), data)) Fail("Cannot read file", fileName, errno);
  return data;
}

std::string ReadTextFile(const std::string& fileName) {
  const std::string bytes = ReadBinaryFile(fileName);
  const std::string_view v(bytes);
  if (v.substr(0, 3) == kUtf8Bom) return EnsureUtf8(v.substr(3));
  if (v.size() >= 2 && v[0] == '\xFF' && v[1] == '\xFE') return Utf16ToUtf8(v.substr(2), false);
  if (v.size() >= 2 && v[0] == '\xFE' && v[1] == '\xFF') return Utf16ToUtf8(v.substr(2), true);
  return EnsureUtf8(v);
}

namespace {

// ---- The changes that wait for MakeDurable --------------------------------------------------------------
// By folder, as its files' names spell it: whether a name in it changed (the folder itself is synced), and
// its files whose contents wait. Past a bound the files are no longer listed one by one (a host that writes
// without ever asking for durability): the whole file system is then synced once.
struct TFolderChanges {
  std::unordered_set<std::string> Files;
  bool Names = false;
  bool Overflow = false;
};
constexpr std::size_t kMaxFilesPerFolder = 4096;
std::mutex gChangesLock;
std::unordered_map<std::string, TFolderChanges>& Changes() {
  static std::unordered_map<std::string, TFolderChanges> changes;
  return changes;
}

void Note(const std::string& aNativePath, bool aName, bool aContents) {
  std::string folder = ExtractFilePath(aNativePath);
  if (folder.empty()) folder = "./";
  std::lock_guard lock(gChangesLock);
  TFolderChanges& changes = Changes()[folder];
  changes.Names = changes.Names || aName;
  if (!aContents || changes.Overflow) return;
  changes.Files.insert(aNativePath);
  if (changes.Files.size() > kMaxFilesPerFolder) {
    changes.Files.clear();
    changes.Overflow = true;
  }
}

// ---- Syncs ------------------------------------------------------------------------------------------------
// Syncs wait on the disk one by one: all at once let the file system commit them together.
constexpr std::size_t kSyncThreads = 16;

struct TSyncPath {
  std::string Path;
  bool Folder;  // its names; else the file's contents
};

// Syncs each path, as many at once as there are (up to aThreads); a file under many names once. One removed
// or renamed since needs nothing (its folder's sync keeps that). Returns, in order, the error of each that
// failed, 0 where none.
std::vector<int> SyncEach(const std::vector<TSyncPath>& aWork, std::size_t aThreads = kSyncThreads) {
  std::mutex doneLock;
  std::set<std::pair<dev_t, ino_t>> done;
  std::vector<int> errors(aWork.size(), 0);
  ForEachOnThreads(aWork.size(), aThreads, 1, [&](std::size_t i) {
    const TSyncPath& w = aWork[i];
    Fd fd(::open(w.Path.c_str(), O_RDONLY | O_CLOEXEC | (w.Folder ? O_DIRECTORY : 0)));
    if (fd.Get() < 0) {
      if (errno != ENOENT) errors[i] = errno;
      return;
    }
    struct stat st {};
    if (!w.Folder && ::fstat(fd.Get(), &st) == 0) {
      std::lock_guard lock(doneLock);
      if (!done.insert({st.st_dev, st.st_ino}).second) return;
    }
    if ((w.Folder ? ::fsync(fd.Get()) : ::fdatasync(fd.Get())) != 0) errors[i] = errno;
  });
  return errors;
}

// Syncs the contents of these files and the names of these folders; false when one fails.
bool SyncPaths(const std::vector<std::string>& aFiles, const std::set<std::string>& aFolders,
               std::size_t aThreads = kSyncThreads) {
  std::vector<TSyncPath> work;
  work.reserve(aFiles.size() + aFolders.size());
  for (const std::string& f : aFiles) work.push_back({f, false});
  for (const std::string& d : aFolders) work.push_back({d, true});
  const std::vector<int> errors = SyncEach(work, aThreads);
  return std::all_of(errors.begin(), errors.end(), [](int e) { return e == 0; });
}

// ---- Writes -------------------------------------------------------------------------------------------------
// How a written file reaches the disk: noted for MakeDurable, or kept by a journal, which MakeDurable syncs
// instead (its writing back is left to the kernel, so that the journal's sync does not wait for it).
enum class TKept : bool { Noted, Journaled };

// WriteFileAtomic on a name already mapped (NativePath), so that any thread may run it.
void WriteNativeFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode, TWriteSync sync,
                           TKept aKept = TKept::Noted) {
  const std::string folder = ExtractFilePath(fileName);
  std::string temp = folder + "." + ExtractFileName(fileName) + ".XXXXXX";
  // mkstemp creates the file exclusively with mode 0600; the final mode is set before it becomes visible.
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) Fail("Cannot create file", fileName, errno);
  const bool ok = WriteAll(fd.Get(), bytes) && ::fchmod(fd.Get(), static_cast<mode_t>(mode)) == 0 &&
                  (sync == TWriteSync::Later || ::fsync(fd.Get()) == 0);
  const int err = errno;
  // A file left for later starts its way to the disk now, without waiting: the sync that closes its step
  // then finds the writing done, or under way, instead of starting it.
  if (ok && sync == TWriteSync::Later && aKept == TKept::Noted && !bytes.empty())
    ::sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  const int closed = ::close(fd.Release());
  if (!ok || closed != 0) {
    ::unlink(temp.c_str());
    Fail("Cannot write file", fileName, ok ? errno : err);
  }
  if (::rename(temp.c_str(), fileName.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write file", fileName, e);
  }
  if (aKept == TKept::Noted) NoteChange(fileName, sync == TWriteSync::Later);
}

// Gives the file aFrom the further name aTo, replacing at once what stands there (a link there is replaced,
// not followed), as a write would. False where it cannot: the caller writes the file instead.
bool LinkNativeFile(const std::string& aFrom, const std::string& aTo, TKept aKept) {
  // The new name is noted with contents: the file may outlive the names it was written under.
  auto note = [&] {
    if (aKept == TKept::Noted) NoteChange(aTo, true);
  };
  if (::link(aFrom.c_str(), aTo.c_str()) == 0) {
    note();
    return true;
  }
  if (errno != EEXIST) return false;
  static std::atomic<unsigned> counter{0};
  const std::string prefix = ExtractFilePath(aTo) + "." + ExtractFileName(aTo) + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = prefix + std::to_string(counter++);
    if (::link(aFrom.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool renamed = ::rename(temp.c_str(), aTo.c_str()) == 0;
    // Where aTo already was this file, rename leaves both names: the temporary one goes.
    ::unlink(temp.c_str());
    if (renamed) note();
    return renamed;
  }
  return false;
}

// ---- The journal of a step's files ----------------------------------------------------------------------
// A step's files (WriteTextFiles, WriteTextFileNames) are first put, whole, into one journal file of this
// process in the folder of the first of them; then they are written as the journal says, with no sync of
// their own: the MakeDurable that ends the step syncs the journal alone for all of them. What a power cut
// then takes of the files before the kernel writes them back, the next step that writes files into that
// folder, or first reads there, in any process, writes again from the journal. A process that dies between
// the journal and its files leaves the journal to the next step too. What the journal keeps is synced and
// the journal emptied once it is old or large, and when the process ends.
// The journal's room is written (with zeros) ahead of its records and kept when it is emptied, so that its
// sync writes the records alone: a change of the file's size or of where its bytes lie would make the sync
// wait for the file system's own bookkeeping, and with it for other programs' writes.
//
// The journal file: records one after another, each "KRVJ", a state byte ('0' until its files are written,
// then '1'), the length of its body and the body's FNV-1a hash (8 bytes each, little-endian), the moment it
// was made (nanoseconds of the coarse real-time clock, as file stamps are taken) and the boot it was made in
// (36 bytes); then the body, for each file a state byte ('0'; 'x' for a file that could not be written, 'r'
// for one the process removed since), the length and bytes of its name and of its contents. The hash takes
// each file's state byte as '0'. Zeros follow the last record. A process holds its journals locked: a journal
// no one holds is a dead process's.

constexpr const char* kJournalFolder = ".diario";
constexpr char kNotWritten = 'x';  // a file's state: its write failed
constexpr char kRemoved = 'r';     // this process removed it since
void (*gBeforeJournaledFiles)() = nullptr;
constexpr std::string_view kJournalMagic = "KRVJ";
constexpr std::size_t kBootIdSize = 36;
constexpr std::size_t kRecordHeader = 4 + 1 + 8 + 8 + 8 + kBootIdSize;
constexpr off_t kJournalBytes = 16 << 20;                         // emptied past this size
constexpr off_t kJournalRoomStep = 4 << 20;                       // its room grows by this much at least
constexpr std::chrono::seconds kJournalAge{30};                   // or once its oldest record is this old
constexpr std::size_t kMaxJournals = 8;                           // open at once, one per folder
// A file this large is synced on its own: through the journal it would go to the disk twice, which then costs
// more than the sync of its name and size.
constexpr std::size_t kJournaledFileBytes = 64 << 10;
// A folder's journals changed at least this long before they were last looked at: a later change to them
// has a later stamp.
constexpr long long kStampStepNs = 1000000000LL;

const std::string& BootId() {
  static const std::string id = [] {
    std::string text;
    const Fd fd(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
    if (fd.Valid() && ReadAll(fd.Get(), text)) text = Trim(text);
    text.resize(kBootIdSize, ' ');
    return text;
  }();
  return id;
}

long long CoarseNow() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long StampNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool GetU64(std::string_view& in, std::uint64_t& v) {
  if (in.size() < 8) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(8);
  return true;
}

bool PwriteAll(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t w = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
    at += w;
  }
  return true;
}

struct TJournal {
  std::string Path;
  int File = -1;
  off_t Size = 0;  // of its records
  off_t Room = 0;  // written ahead: the file's size
  // Records whose files are being written: their marks are still to come, so the journal is neither emptied
  // nor closed meanwhile.
  int InFlight = 0;
  std::vector<std::string> Kept;  // files written as its records say, not yet synced
  std::set<std::string> Folders;  // their folders
  std::unordered_map<std::string, off_t> Places;  // where the state of each kept file's last entry lies
  std::chrono::steady_clock::time_point Oldest, Used;
};

// Writes zeros over [aFrom, aTo) of the journal.
bool WriteZeros(int aFile, off_t aFrom, off_t aTo) {
  static constexpr char zeros[64 << 10] = {};  // never destroyed: the journals are emptied as the process ends
  for (off_t at = aFrom; at < aTo; at += static_cast<off_t>(sizeof zeros))
    if (!PwriteAll(aFile, std::string_view(zeros, std::min<std::size_t>(sizeof zeros, aTo - at)), at)) return false;
  return true;
}

bool CutTo(int aFile, off_t aSize) { return ::ftruncate(aFile, aSize) == 0; }

// Empties the journal once what it keeps is on disk, writing zeros over its records (its room stays, and no
// record of before is ever read after later ones); false when files of it are being written or a write or
// sync fails (the journal stays as it is where that came before the emptying).
bool EmptyJournal(TJournal& j, std::size_t aThreads = kSyncThreads) {
  if (j.Size == 0) return true;
  if (j.InFlight > 0 || !SyncPaths(j.Kept, j.Folders, aThreads)) return false;
  // A room grown past the usual size for one large step goes back to it.
  if (j.Room > kJournalBytes && CutTo(j.File, kJournalBytes)) j.Room = kJournalBytes;
  // Where the zeros cannot be written the file is cut to nothing instead, as later records must not follow
  // a gap that ends the journal's reading; its room is written again.
  if (!WriteZeros(j.File, 0, std::min(j.Size, j.Room))) {
    if (!CutTo(j.File, 0)) return false;
    j.Room = 0;
  }
  // On disk before a file it kept can be removed unmarked: else a power cut could leave its old records,
  // which would write that file back.
  const bool synced = ::fdatasync(j.File) == 0;
  j.Size = 0;  // the journal holds no record now, synced or not
  j.Kept.clear();
  j.Folders.clear();
  j.Places.clear();
  return synced;
}

// Writes the journal's room ahead to hold aEnd bytes, doubling it up to the size it is emptied past; false,
// with the room as it was, where the disk is full.
bool GrowJournal(TJournal& j, off_t aEnd) {
  off_t room = (aEnd + kJournalRoomStep - 1) / kJournalRoomStep * kJournalRoomStep;
  if (j.Room < kJournalBytes) room = std::max(room, std::min(2 * j.Room, kJournalBytes));
  if (!WriteZeros(j.File, j.Room, room)) {
    // Back to its room; where that fails too, what lies past it is zeros, written over by the next growth.
    CutTo(j.File, j.Room);
    return false;
  }
  j.Room = room;
  return true;
}

// What this process saw of a folder's journals when it last took them up.
struct TLooked {
  long long Stamp = 0;            // the last change of the journal folder
  bool Settled = false;           // that change was old enough for a later one to show in the stamp
  std::vector<std::string> Held;  // the journals of live processes
};

// This process's journals, by folder, and what it saw of others'. A forked child holds none of its
// parent's.
class TJournals {
public:
  ~TJournals() {
    std::lock_guard lock(Lock);
    if (Owner != ::getpid()) return;
    for (auto& [folder, j] : ByFolder) Close(j, 1);  // as the process ends no thread is started
  }
  std::mutex Lock;
  std::map<std::string, TJournal>& Mine() {
    Forked();
    return ByFolder;
  }
  std::unordered_map<std::string, TLooked>& Looked() {
    Forked();
    return LookedByFolder;
  }
  // Puts what the journal keeps on disk and removes it; where a sync fails it stays for the next step to
  // take up.
  static void Close(TJournal& j, std::size_t aThreads = kSyncThreads) {
    if (EmptyJournal(j, aThreads)) ::unlink(j.Path.c_str());
    ::close(j.File);
  }

private:
  void Forked() {
    if (Owner == ::getpid()) return;
    for (auto& [folder, j] : ByFolder) ::close(j.File);  // the parent's lock stays the parent's
    ByFolder.clear();
    LookedByFolder.clear();
    Owner = ::getpid();
  }
  pid_t Owner = ::getpid();
  std::map<std::string, TJournal> ByFolder;
  std::unordered_map<std::string, TLooked> LookedByFolder;
};

TJournals& Journals() {
  static TJournals journals;
  return journals;
}

// This process's journal in aFolder (native, ending in "/"), made on first use; null where none can be kept
// (a folder that cannot hold it, a file system without locks). Under the journals' lock.
TJournal* JournalIn(const std::string& aFolder) {
  auto& mine = Journals().Mine();
  const auto now = std::chrono::steady_clock::now();
  if (auto it = mine.find(aFolder); it != mine.end()) {
    it->second.Used = now;
    return &it->second;
  }
  if (mine.size() >= kMaxJournals) {
    auto lru = mine.end();
    for (auto it = mine.begin(); it != mine.end(); ++it)
      if (it->second.InFlight == 0 && (lru == mine.end() || it->second.Used < lru->second.Used)) lru = it;
    if (lru != mine.end()) {
      TJournals::Close(lru->second);
      mine.erase(lru);
    }
  }
  const std::string folder = aFolder + kJournalFolder;
  if (::mkdir(folder.c_str(), 0700) == 0) {
    const Fd parent(::open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid() || ::fsync(parent.Get()) != 0) return nullptr;
  } else if (errno != EEXIST) {
    return nullptr;
  }
  // Made under a name the take-up passes over and locked before it gets its own: a journal is never seen
  // unheld while its process lives (another would take it for a dead one's and remove it).
  std::string made = folder + "/.XXXXXX";
  Fd fd(::mkostemp(made.data(), O_CLOEXEC));
  if (!fd.Valid()) return nullptr;
  const std::string path = folder + "/" + made.substr(folder.size() + 2);
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !dir.Valid()) {
    ::unlink(made.c_str());
    return nullptr;
  }
  // Never in place of another's journal.
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    ::unlink(made.c_str());
    return nullptr;
  }
  if (::fsync(dir.Get()) != 0) {
    ::unlink(path.c_str());
    return nullptr;
  }
  TJournal& j = mine[aFolder];
  j.Path = path;
  j.File = fd.Release();
  j.Used = now;
  return &j;
}

struct TJournalEntry {
  char State;
  std::string_view Name, Bytes;
};
struct TJournalRecord {
  char State;
  long long Made;
  std::string_view Boot;
  std::vector<TJournalEntry> Entries;
};

// The whole records of a journal's text, in order; a record torn by a crash ends them (its files were
// never written).
std::vector<TJournalRecord> ReadJournal(std::string_view text) {
  std::vector<TJournalRecord> records;
  while (text.size() >= kRecordHeader && text.substr(0, 4) == kJournalMagic) {
    TJournalRecord r;
    r.State = text[4];
    text.remove_prefix(5);
    std::uint64_t length = 0, hash = 0, made = 0;
    GetU64(text, length);
    GetU64(text, hash);
    GetU64(text, made);
    r.Made = static_cast<long long>(made);
    r.Boot = text.substr(0, kBootIdSize);
    text.remove_prefix(kBootIdSize);
    if (length > text.size()) break;
    std::string_view body = text.substr(0, length);
    text.remove_prefix(length);
    std::string made0(body);  // the body as it was made: every file's state '0'
    while (!body.empty()) {
      made0[made0.size() - body.size()] = '0';
      TJournalEntry e{body[0], {}, {}};
      body.remove_prefix(1);
      std::uint64_t n = 0;
      if (!GetU64(body, n) || n > body.size()) return records;
      e.Name = body.substr(0, n);
      body.remove_prefix(n);
      if (!GetU64(body, n) || n > body.size()) return records;
      e.Bytes = body.substr(0, n);
      body.remove_prefix(n);
      r.Entries.push_back(e);
    }
    if (Fnv1a(made0) != hash) break;
    records.push_back(std::move(r));
  }
  return records;
}

// Whether the journal at aPath is no longer held by a live process (or is gone).
bool Unheld(const std::string& aPath) {
  const Fd fd(::open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return !fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

// Takes up the journals of dead processes in aFolder (native, ending in "/"): writes again each file the
// disk lost (a journal of an earlier boot: a power cut) or that was never written (its process died before
// it), as its last entry holds it, unless a later write replaced it or its process removed it; then syncs
// what the journals kept and removes them. The folder is listed again only when its journals may have
// changed since this process last looked (a new one came, or one a live process held is no longer held),
// or when the last look could not finish. Under the journals' lock.
void TakeUpJournals(const std::string& aFolder) {
  const std::string folder = aFolder + kJournalFolder + "/";
  struct stat dirStat {};
  if (::stat(folder.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) return;
  auto [at, first] = Journals().Looked().try_emplace(aFolder);
  TLooked& looked = at->second;
  if (!first && looked.Settled && looked.Stamp == StampNs(dirStat) &&
      std::none_of(looked.Held.begin(), looked.Held.end(), Unheld))
    return;
  looked.Stamp = StampNs(dirStat);
  looked.Settled = CoarseNow() - looked.Stamp >= kStampStepNs;
  looked.Held.clear();

  std::vector<std::string> names;
  {
    struct DirCloser {
      void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
      looked.Settled = false;
      return;
    }
    while (const dirent* e = ::readdir(dir.get()))
      if (e->d_name[0] != '.') names.push_back(folder + e->d_name);
  }
  // Of each file the last entry in the dead journals decides (a file written again, or removed, since an
  // earlier record): its contents, or nothing where it was removed.
  struct TLast {
    const TJournalEntry* Entry;
    long long Made;
    bool Written;  // its record's files were written in this boot: the kernel still holds them
  };
  std::vector<std::string> texts, taken;
  std::vector<std::vector<TJournalRecord>> journals;
  texts.reserve(names.size());
  journals.reserve(names.size());
  // Held until the journals are gone, so that no other process takes them up too.
  std::vector<std::unique_ptr<Fd>> locks;
  const auto& mine = Journals().Mine();
  for (const std::string& path : names) {
    if (std::any_of(mine.begin(), mine.end(), [&](const auto& j) { return j.second.Path == path; })) continue;
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
      // Gone since, a link or another account's: never one to take up. Else (out of descriptors, say) the
      // next step tries again.
      if (errno != ENOENT && errno != ELOOP && errno != EACCES) looked.Settled = false;
      continue;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {  // held: its process lives
      looked.Held.push_back(path);
      continue;
    }
    // Only a journal this user made privately names files to write: one another account placed in a shared
    // folder could otherwise write wherever this process may.
    struct stat own {};
    if (::fstat(fd.Get(), &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid() ||
        (own.st_mode & 077) != 0)
      continue;
    if (own.st_nlink == 0) continue;  // taken up by another process since it was listed
    std::string text;
    if (!ReadAll(fd.Get(), text)) {
      looked.Settled = false;
      continue;
    }
    texts.push_back(std::move(text));
    journals.push_back(ReadJournal(texts.back()));
    taken.push_back(path);
    locks.push_back(std::make_unique<Fd>(fd.Release()));
  }
  std::map<std::string_view, TLast> last;
  for (const std::vector<TJournalRecord>& records : journals)
    for (const TJournalRecord& r : records) {
      const bool written = r.State == '1' && r.Boot == BootId();
      for (const TJournalEntry& e : r.Entries) {
        if (e.State == kNotWritten) continue;  // the file stood as it was
        auto [it, fresh] = last.try_emplace(e.Name, TLast{&e, r.Made, written});
        if (!fresh && it->second.Made <= r.Made) it->second = {&e, r.Made, written};
      }
    }
  std::vector<std::string> kept;
  std::set<std::string> folders;
  for (const auto& [nameView, l] : last) {
    if (l.Entry->State == kRemoved) continue;
    const std::string name(nameView);
    struct stat st {};
    const bool there = ::stat(name.c_str(), &st) == 0;
    const bool lost = !there || StampNs(st) < l.Made || (st.st_size == 0 && !l.Entry->Bytes.empty());
    if (!l.Written && lost) {
      try {
        WriteNativeFileAtomic(name, l.Entry->Bytes, kPrivateFileMode, TWriteSync::Later, TKept::Journaled);
      } catch (const std::exception&) {
        continue;  // a folder gone since: nothing to keep there
      }
    } else if (!there) {
      continue;
    }
    kept.push_back(name);
    folders.insert(ExtractFilePath(name));
  }
  if (!SyncPaths(kept, folders)) {
    looked.Settled = false;  // tried again by the next step
    return;
  }
  for (const std::string& path : taken) ::unlink(path.c_str());
}

// The folders this process has read in, each taken up (TakeUpJournals) the first time.
std::mutex gLookedInLock;
std::condition_variable gLookedInEnded;
std::unordered_map<std::string, bool> gLookedIn;  // whether that take-up has ended

// Writes a step's files through this process's journal in the folder of the first (aWrite writes them as
// journaled, TKept::Journaled, and sets aFailures); false, with nothing written, where no journal can be
// kept there.
bool WriteJournaled(const std::vector<std::string>& aNames, const std::vector<std::string_view>& aTexts,
                    const std::function<void()>& aWrite, std::vector<std::exception_ptr>& aFailures) {
  const std::string folder = ExtractFilePath(aNames.front());
  if (folder.empty()) return false;
  // Made before the journal is taken: its copy of the files is this thread's own work.
  std::string record(kJournalMagic);
  record += '0';
  std::vector<std::size_t> states;  // where each file's state byte lies in the record
  {
    std::string body;
    for (std::size_t i = 0; i < aNames.size(); ++i) {
      states.push_back(kRecordHeader + body.size());
      body += '0';
      PutU64(body, aNames[i].size());
      body += aNames[i];
      PutU64(body, aTexts[i].size());
      body += aTexts[i];
    }
    PutU64(record, body.size());
    PutU64(record, Fnv1a(body));
    PutU64(record, static_cast<std::uint64_t>(CoarseNow()));
    record += BootId();
    record += body;
  }

  TJournal* j = nullptr;
  off_t at = 0;
  {
    std::lock_guard lock(Journals().Lock);
    std::set<std::string> folders;
    for (const std::string& n : aNames) folders.insert(ExtractFilePath(n));
    for (const std::string& f : folders)
      if (!f.empty()) TakeUpJournals(f);
    j = JournalIn(folder);
    if (!j) return false;
    const auto now = std::chrono::steady_clock::now();
    if (j->Size > 0 && (j->Size >= kJournalBytes || now - j->Oldest >= kJournalAge)) EmptyJournal(*j);
    at = j->Size;
    const off_t end = at + static_cast<off_t>(record.size());
    if (end > j->Room && !GrowJournal(*j, end)) return false;
    if (!PwriteAll(j->File, record, at)) {
      // A journal whose end cannot be made zeros again is given up.
      if (!WriteZeros(j->File, at, end) && j->InFlight == 0) {
        TJournals::Close(*j);
        Journals().Mine().erase(folder);
      }
      return false;
    }
    if (at == 0) j->Oldest = now;
    j->Size = end;
    ++j->InFlight;
    // On its way to the disk at once; synced by the MakeDurable that ends the step, at once with the step's
    // other changes: the step's files are durable when the journal is. Its name is on disk already.
    ::sync_file_range(j->File, at, static_cast<off_t>(record.size()), SYNC_FILE_RANGE_WRITE);
    Note(j->Path, false, true);
  }
  if (gBeforeJournaledFiles) gBeforeJournaledFiles();
  aWrite();
  // Marked without a sync: a mark the disk loses only makes a later boot's step check these files again.
  // The record's bytes are this thread's alone until it lets go of the journal.
  for (std::size_t i = 0; i < aNames.size(); ++i)
    if (aFailures[i]) PwriteAll(j->File, std::string_view(&kNotWritten, 1), at + static_cast<off_t>(states[i]));
  PwriteAll(j->File, "1", at + 4);
  std::lock_guard lock(Journals().Lock);
  for (std::size_t i = 0; i < aNames.size(); ++i) {
    if (aFailures[i]) continue;
    j->Kept.push_back(aNames[i]);
    j->Places[aNames[i]] = at + static_cast<off_t>(states[i]);
    j->Folders.insert(ExtractFilePath(aNames[i]));
  }
  --j->InFlight;
  return true;
}

}  // namespace

void NoteChange(const std::string& aNativePath, bool aContents) { Note(aNativePath, true, aContents); }

void TakeUpJournalsOnFirstLook(const std::string& aNativeFolder) {
  if (aNativeFolder.empty()) return;
  bool* ended = nullptr;  // the element stays where it is as others are added
  {
    std::unique_lock lock(gLookedInLock);
    auto [at, first] = gLookedIn.try_emplace(aNativeFolder, false);
    ended = &at->second;
    // Another thread's take-up of the folder under way: this thread reads there once it has ended.
    if (!first) {
      gLookedInEnded.wait(lock, [&] { return *ended; });
      return;
    }
  }
  struct TEnd {
    bool* Ended;
    ~TEnd() {
      {
        std::lock_guard lock(gLookedInLock);
        *Ended = true;
      }
      gLookedInEnded.notify_all();
    }
  } end{ended};
  std::lock_guard lock(Journals().Lock);
  TakeUpJournals(aNativeFolder);
}

void NoteRemoved(const std::vector<std::string>& aNativePaths) {
  std::lock_guard lock(Journals().Lock);
  // Every journal that holds a name: steps journaled in other folders may have written it too.
  for (auto& [folder, j] : Journals().Mine()) {
    bool marked = false;
    for (const std::string& path : aNativePaths) {
      const auto place = j.Places.find(path);
      if (place == j.Places.end()) continue;
      PwriteAll(j.File, std::string_view(&kRemoved, 1), place->second);
      j.Places.erase(place);
      marked = true;
    }
    // Synced with the folder whose name went, by the same MakeDurable.
    if (marked) Note(j.Path, false, true);
  }
}

void SetBeforeJournaledFiles(void (*aHook)()) { gBeforeJournaledFiles = aHook; }

void WriteFileAtomic(const std::string& aFileName, std::string_view bytes, unsigned mode, TWriteSync sync) {
  WriteNativeFileAtomic(NativePath(aFileName), bytes, mode, sync);
}

std::vector<std::exception_ptr> WriteTextFiles(const std::vector<TFileText>& aFiles) {
  // Mapped here: a host's mapping of its paths may only run on the host's own threads.
  std::vector<std::string> names;
  names.reserve(aFiles.size());
  for (const TFileText& f : aFiles) names.push_back(NativePath(f.FileName));
  std::vector<std::exception_ptr> failures(aFiles.size());
  // Writes the files aWhich names, setting aFailed in their order.
  auto write = [&](const std::vector<std::size_t>& aWhich, TKept aKept, std::vector<std::exception_ptr>& aFailed) {
    ForEachOnThreads(aWhich.size(), kFileThreads, kFilesPerThread, [&](std::size_t k) {
      try {
        WriteNativeFileAtomic(names[aWhich[k]], aFiles[aWhich[k]].Text, kPrivateFileMode, TWriteSync::Later, aKept);
      } catch (...) {
        aFailed[k] = std::current_exception();
      }
    });
  };
  std::vector<std::size_t> journaled, own;
  for (std::size_t i = 0; i < aFiles.size(); ++i)
    (aFiles[i].Text.size() < kJournaledFileBytes ? journaled : own).push_back(i);
  std::vector<std::exception_ptr> journaledFailures(journaled.size()), ownFailures(own.size());
  if (!journaled.empty()) {
    std::vector<std::string> journaledNames;
    std::vector<std::string_view> texts;
    for (const std::size_t i : journaled) {
      journaledNames.push_back(names[i]);
      texts.push_back(aFiles[i].Text);
    }
    if (!WriteJournaled(journaledNames, texts, [&] { write(journaled, TKept::Journaled, journaledFailures); },
                        journaledFailures))
      write(journaled, TKept::Noted, journaledFailures);
  }
  write(own, TKept::Noted, ownFailures);
  for (std::size_t k = 0; k < journaled.size(); ++k) failures[journaled[k]] = journaledFailures[k];
  for (std::size_t k = 0; k < own.size(); ++k) failures[own[k]] = ownFailures[k];
  return failures;
}

std::vector<std::exception_ptr> WriteTextFileNames(const std::vector<std::string>& aFileNames, std::string_view text) {
  std::vector<std::exception_ptr> failures(aFileNames.size());
  std::vector<std::string> names;   // those mapped, in order
  std::vector<std::size_t> places;  // the place of each in aFileNames
  for (std::size_t i = 0; i < aFileNames.size(); ++i) {
    try {
      names.push_back(NativePath(aFileNames[i]));
      places.push_back(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  }
  if (names.empty()) return failures;
  std::vector<std::exception_ptr> written(names.size());
  auto writeAll = [&](TKept aKept) {
    std::string file;  // the file written last, whose further names the next ones become
    for (std::size_t i = 0; i < names.size(); ++i) {
      try {
        if (!file.empty() && LinkNativeFile(file, names[i], aKept)) continue;
        WriteNativeFileAtomic(names[i], text, kPrivateFileMode, TWriteSync::Later, aKept);
        file = names[i];
      } catch (...) {
        written[i] = std::current_exception();
      }
    }
  };
  const std::vector<std::string_view> texts(names.size(), text);
  if (text.size() >= kJournaledFileBytes || !WriteJournaled(names, texts, [&] { writeAll(TKept::Journaled); }, written))
    writeAll(TKept::Noted);
  for (std::size_t i = 0; i < names.size(); ++i) failures[places[i]] = written[i];
  return failures;
}

void MakeDurable(const std::vector<std::string>& folders) {
  // Only what this process changed is synced, file by file and folder by folder: a sync of the whole file
  // system would also wait for every other program's writes on it. One call at a time: a call that finds
  // its changes taken by another returns only once that one has synced them.
  static std::mutex serial;
  std::lock_guard one(serial);
  {
    // A journal kept long holds nothing the kernel has not written back by now: it is emptied, so that no
    // later boot writes again a file the host has since taken away.
    std::lock_guard lock(Journals().Lock);
    const auto now = std::chrono::steady_clock::now();
    for (auto& [folder, j] : Journals().Mine())
      if (j.Size > 0 && now - j.Oldest >= kJournalAge) EmptyJournal(j);
  }
  std::vector<dev_t> devices;
  for (const std::string& folder : folders) {
    Fd fd(::open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) Fail("Cannot open folder", folder, errno);
    devices.push_back(st.st_dev);
  }
  std::vector<TSyncPath> work;
  std::vector<std::string> whole;  // a folder of each file system synced whole
  std::vector<dev_t> wholeDevices;
  {
    std::lock_guard lock(gChangesLock);
    for (auto it = Changes().begin(); it != Changes().end();) {
      struct stat st {};
      const bool gone = ::stat(it->first.c_str(), &st) != 0;  // a folder removed since has nothing to keep
      if (!gone && std::find(devices.begin(), devices.end(), st.st_dev) == devices.end()) {
        ++it;
        continue;
      }
      if (!gone && it->second.Overflow &&
          std::find(wholeDevices.begin(), wholeDevices.end(), st.st_dev) == wholeDevices.end()) {
        whole.push_back(it->first);
        wholeDevices.push_back(st.st_dev);
      }
      if (!gone) {
        if (it->second.Names || it->second.Overflow) work.push_back({it->first, true});
        for (const std::string& file : it->second.Files) work.push_back({file, false});
      }
      it = Changes().erase(it);
    }
  }
  for (const std::string& folder : whole) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || ::syncfs(fd.Get()) != 0) Fail("Cannot write folder", folder, errno);
  }
  const std::vector<int> errors = SyncEach(work);
  // What failed waits again, for the next call to try and report.
  std::size_t failed = work.size();
  for (std::size_t i = work.size(); i-- > 0;) {
    if (errors[i] == 0) continue;
    failed = i;
    Note(work[i].Path, work[i].Folder, !work[i].Folder);
  }
  if (failed < work.size())
    Fail(work[failed].Folder ? "Cannot write folder" : "Cannot write file", work[failed].Path, errors[failed]);
}

void WriteBinaryFile(const std::string& fileName, std::string_view bytes) {
  WriteFileAtomic(fileName, bytes, kPrivateFileMode, TWriteSync::Later);
}

void WriteTextFile(const std::string& fileName, std::string_view text, bool withBom) {
  if (!withBom) {
    WriteFileAtomic(fileName, text, kPrivateFileMode, TWriteSync::Later);
    return;
  }
  std::string bytes(kUtf8Bom);
  bytes.append(text);
  WriteFileAtomic(fileName, bytes, kPrivateFileMode, TWriteSync::Later);
}

void AppendTextFile(const std::string& fileName, std::string_view text) {
  const std::string name = NativePath(fileName);
  Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode));
  if (fd.Get() < 0) Fail("Cannot open file", fileName, errno);
  if (!WriteAll(fd.Get(), text)) Fail("Cannot write file", fileName, errno);
  NoteChange(name, true);
}

std::string StripBom(std::string_view text) {
  if (text.substr(0, 3) == kUtf8Bom) text.remove_prefix(3);
  return std::string(text);
}

}  // namespace krv::rtl
