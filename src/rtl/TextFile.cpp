#include "rtl/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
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
  Fd fd(::open(NativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) Fail("Cannot open file", fileName, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode)) Fail("Cannot open file", fileName, EISDIR);
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t r = ::read(fd.Get(), buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", fileName, errno);
    }
    if (r == 0) break;
    data.append(buf, static_cast<std::size_t>(r));
  }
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

// WriteFileAtomic on a name already mapped (NativePath), so that any thread may run it.
void WriteNativeFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode, TWriteSync sync) {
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
  if (ok && sync == TWriteSync::Later && !bytes.empty()) ::sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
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
  NoteChange(fileName, sync == TWriteSync::Later);
}

// Gives the file aFrom the further name aTo, replacing at once what stands there (a link there is replaced,
// not followed), as a write would. False where it cannot: the caller writes the file instead.
bool LinkNativeFile(const std::string& aFrom, const std::string& aTo) {
  // The new name is noted with contents: the file may outlive the names it was written under.
  if (::link(aFrom.c_str(), aTo.c_str()) == 0) {
    NoteChange(aTo, true);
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
    if (renamed) NoteChange(aTo, true);
    return renamed;
  }
  return false;
}

}  // namespace

void WriteFileAtomic(const std::string& aFileName, std::string_view bytes, unsigned mode, TWriteSync sync) {
  WriteNativeFileAtomic(NativePath(aFileName), bytes, mode, sync);
}

std::vector<std::exception_ptr> WriteTextFiles(const std::vector<TFileText>& aFiles) {
  // Mapped here: a host's mapping of its paths may only run on the host's own threads.
  std::vector<std::string> names;
  names.reserve(aFiles.size());
  for (const TFileText& f : aFiles) names.push_back(NativePath(f.FileName));
  std::vector<std::exception_ptr> failures(aFiles.size());
  ForEachOnThreads(aFiles.size(), kFileThreads, kFilesPerThread, [&](std::size_t i) {
    try {
      WriteNativeFileAtomic(names[i], aFiles[i].Text, kPrivateFileMode, TWriteSync::Later);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  return failures;
}

std::vector<std::exception_ptr> WriteTextFileNames(const std::vector<std::string>& aFileNames, std::string_view text) {
  std::vector<std::exception_ptr> failures(aFileNames.size());
  std::string file;  // the file written last, whose further names the next ones become
  for (std::size_t i = 0; i < aFileNames.size(); ++i) {
    try {
      const std::string name = NativePath(aFileNames[i]);
      if (!file.empty() && LinkNativeFile(file, name)) continue;
      WriteNativeFileAtomic(name, text, kPrivateFileMode, TWriteSync::Later);
      file = name;
    } catch (...) {
      failures[i] = std::current_exception();
    }
  }
  return failures;
}

namespace {

// The changes that wait in one folder: its names, and the files of it whose contents wait. Past a bound
// the files are no longer listed one by one (a host that writes without ever asking for durability): the
// whole file system is then synced once.
struct TFolderChanges {
  std::unordered_set<std::string> Files;
  bool Overflow = false;
};
constexpr std::size_t kMaxFilesPerFolder = 4096;
// By folder, as its files' names spell it.
std::mutex gChangesLock;
std::unordered_map<std::string, TFolderChanges>& Changes() {
  static std::unordered_map<std::string, TFolderChanges> changes;
  return changes;
}

// Syncs wait on the disk one by one: many at once let the file system commit them together.
constexpr std::size_t kSyncThreads = 16;
constexpr std::size_t kSyncsPerThread = 2;

}  // namespace

void NoteChange(const std::string& aNativePath, bool aContents) {
  std::string folder = ExtractFilePath(aNativePath);
  if (folder.empty()) folder = "./";
  std::lock_guard lock(gChangesLock);
  TFolderChanges& changes = Changes()[folder];
  if (!aContents || changes.Overflow) return;
  changes.Files.insert(aNativePath);
  if (changes.Files.size() > kMaxFilesPerFolder) {
    changes.Files.clear();
    changes.Overflow = true;
  }
}

void MakeDurable(const std::vector<std::string>& folders) {
  // Only what this process changed is synced, file by file and folder by folder: a sync of the whole file
  // system would also wait for every other program's writes on it. One call at a time: a call that finds
  // its changes taken by another returns only once that one has synced them.
  static std::mutex serial;
  std::lock_guard one(serial);
  std::vector<dev_t> devices;
  for (const std::string& folder : folders) {
    Fd fd(::open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) Fail("Cannot open folder", folder, errno);
    devices.push_back(st.st_dev);
  }
  std::vector<std::pair<std::string, bool>> work;  // a path, and whether it is a folder
  std::vector<std::string> whole;                  // a folder of each file system synced whole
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
        work.emplace_back(it->first, true);
        for (const std::string& file : it->second.Files) work.emplace_back(file, false);
      }
      it = Changes().erase(it);
    }
  }
  for (const std::string& folder : whole) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || ::syncfs(fd.Get()) != 0) Fail("Cannot write folder", folder, errno);
  }
  // A file under many names is synced once.
  std::mutex doneLock;
  std::set<std::pair<dev_t, ino_t>> done;
  std::vector<int> errors(work.size(), 0);
  ForEachOnThreads(work.size(), kSyncThreads, kSyncsPerThread, [&](std::size_t i) {
    const auto& [path, isFolder] = work[i];
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0)));
    if (fd.Get() < 0) {
      // A file removed or renamed since: its folder's sync keeps that; the new name was noted itself.
      if (errno != ENOENT) errors[i] = errno;
      return;
    }
    struct stat st {};
    if (!isFolder && ::fstat(fd.Get(), &st) == 0) {
      std::lock_guard lock(doneLock);
      if (!done.insert({st.st_dev, st.st_ino}).second) return;
    }
    if ((isFolder ? ::fsync(fd.Get()) : ::fdatasync(fd.Get())) != 0) errors[i] = errno;
  });
  // What failed waits again, for the next call to try and report.
  std::size_t failed = work.size();
  for (std::size_t i = work.size(); i-- > 0;) {
    if (errors[i] == 0) continue;
    failed = i;
    if (work[i].second) {
      std::lock_guard lock(gChangesLock);
      Changes().try_emplace(work[i].first);
    } else {
      NoteChange(work[i].first, true);
    }
  }
  if (failed < work.size())
    Fail(work[failed].second ? "Cannot write folder" : "Cannot write file", work[failed].first, errors[failed]);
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
