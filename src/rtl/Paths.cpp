/*
 * Classifies, converts and joins paths, and carries out file operations on them, from existence
 * checks and copies to folder locks. Paths in Windows form, with a drive or a network prefix, go
 * through NativePath, which asks the installed mapper for the local path before a system call sees
 * them. Operations that look into a folder or remove names first let journals found there be taken
 * up, and successful changes are reported through NoteChange and NoteRemoved. TFolderLock and
 * THeldName work as a pair: a name is held by a lock on its marker file, and the marker is removed
 * under the folder's lock.
 */
#include "rtl/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "rtl/DurableChanges.h"
#include "rtl/Exception.h"
#include "rtl/FileDescriptor.h"
#include "rtl/Parallel.h"
#include "rtl/Strings.h"
#include "rtl/System.h"

namespace krv::rtl {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::mutex& ModuleDirLock() {
  static std::mutex lock;
  return lock;
}

std::string& ModuleDirOverride() {
  static std::string dir;
  return dir;
}

std::string ExecutableDir() {
  std::string buf(4096, '\0');
  // readlink writes no terminator and returns the length, so the buffer is cut to n afterwards. On
  // failure the root folder stands in.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "/";
  buf.resize(static_cast<std::size_t>(n));
  return ExtractFilePath(buf);
}

std::size_t LastSep(std::string_view path) {
  // Counts down from size() and looks at i - 1, so the unsigned index never wraps, not even for an
  // empty path.
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSep(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

// The entry of `folder` whose name equals `name` without regard to case; "" when none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  // An empty folder is listed as the current one, which is what ResolveCaseInsensitive needs for
  // the first part of a relative path.
  std::vector<std::string> matches;
  ForEachEntry(folder, [&](const std::string& entry) {
    if (SameText(entry, name)) matches.push_back(entry);
  });
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());  // deterministic when several spellings exist
  return matches.front();
}

// remove() handles files and emptied folders alike. A nonzero result ends the nftw walk, so the
// first entry that cannot be removed leaves the rest in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

// The double separator is tested first, or "//server/x" would count as absolute. A single leading
// backslash, as in "\Templates", falls through to relative; "C:x" counts as a drive path even
// without a separator.
TPathKind ClassifyPath(std::string_view raw) {
  if (raw.size() >= 2 && IsSep(raw[0]) && IsSep(raw[1])) return TPathKind::pkNetwork;
  if (!raw.empty() && raw[0] == '/') return TPathKind::pkAbsolute;
  if (raw.size() >= 2 && raw[1] == ':' &&
      ((raw[0] >= 'A' && raw[0] <= 'Z') || (raw[0] >= 'a' && raw[0] <= 'z')))
    return TPathKind::pkDrive;
  return TPathKind::pkRelative;
}

std::string FixSeparators(std::string_view raw) {
  std::string r(raw);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

// An explicit SetModuleDir wins, then the environment variable, then the executable's folder. The
// variable is read again at each call that gets that far, while the executable's folder is worked
// out once. The override is returned as a copy made under its lock.
std::string ModuleDir() {
  {
    std::lock_guard<std::mutex> guard(ModuleDirLock());
    if (!ModuleDirOverride().empty()) return ModuleDirOverride();
  }
  const std::string env = GetEnv("QUELBIX_MODULE_DIR");
  if (!env.empty()) return IncludeTrailingPathDelimiter(FixSeparators(env));
  static const std::string exeDir = IncludeTrailingPathDelimiter(ExecutableDir());
  return exeDir;
}

// An empty dir removes the override, so ModuleDir goes back to its other sources.
void SetModuleDir(const std::string& dir) {
  std::lock_guard<std::mutex> guard(ModuleDirLock());
  ModuleDirOverride() = dir.empty() ? std::string() : IncludeTrailingPathDelimiter(FixSeparators(dir));
}

namespace {

// Shared while a path is mapped, exclusive while the mapper is replaced, so several threads can
// map at once.
std::shared_mutex gMapperLock;
TForeignPathMapper gMapper;

// The mapper runs with the lock held, so it must not call SetForeignPathMapper or map another path
// through here. An answer that does not start with '/' counts as no mapping and gives "".
std::string MapForeign(std::string_view raw) {
  std::shared_lock lock(gMapperLock);
  if (!gMapper) return {};
  std::string mapped = gMapper(raw);
  return !mapped.empty() && mapped[0] == '/' ? mapped : std::string();
}

}  // namespace

// Local paths pass untouched, so a relative one stays relative to the current directory, whereas
// ResolvePath places it under ModuleDir. A Windows path nobody maps also comes back unchanged.
std::string NativePath(const std::string& path) {
  const TPathKind kind = ClassifyPath(path);
  if (kind != TPathKind::pkDrive && kind != TPathKind::pkNetwork) return path;
  const std::string mapped = MapForeign(path);
  return mapped.empty() ? path : mapped;
}

void SetForeignPathMapper(TForeignPathMapper aMapper) {
  std::unique_lock lock(gMapperLock);
  gMapper = std::move(aMapper);
}

// "\Templates\a.txt" becomes ModuleDir() + "Templates/a.txt". A Windows path is mapped in its
// original spelling, as the mapper expects the host's form; without a mapping "C:\x" becomes
// "C:/x".
std::string ResolvePath(std::string_view raw) {
  if (raw.empty()) return {};  // an unset path stays unset rather than meaning the program folder
  std::string path;
  const TPathKind kind = ClassifyPath(raw);
  if (kind == TPathKind::pkRelative) {
    std::string_view rest = raw;
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);  // "\Templates" is driveless, not absolute
    path = ModuleDir() + FixSeparators(rest);
  } else if (kind == TPathKind::pkAbsolute) {
    path = FixSeparators(raw);
  } else {
    path = MapForeign(raw);
    if (path.empty()) path = FixSeparators(raw);
  }
  // An existing folder gets its trailing delimiter, so a file name can be appended directly.
  if (!path.empty() && path.back() != '/' && DirectoryExists(path)) path += '/';
  return path;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  if (path.empty()) return {};
  if (IsSep(path.back())) return std::string(path);
  return std::string(path) + "/";
}

// Removes one delimiter at most and leaves a lone "/" alone, which would otherwise become an empty
// path.
std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  if (path.size() > 1 && IsSep(path.back())) path.remove_suffix(1);
  return std::string(path);
}

// Keeps the separator: "/a/b.txt" gives "/a/", and a bare "b.txt" gives "".
std::string ExtractFilePath(std::string_view path) {
  const std::size_t at = LastSep(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t at = LastSep(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// Only the name is searched, so a dot in a folder does not count. The dot is part of the result:
// "a.tar.gz" gives ".gz", and ".profile" is all extension.
std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// ext brings its own dot, and an empty one strips the extension. A dot before the last separator
// is no extension: "/v1.2/file" with ".txt" gives "/v1.2/file.txt".
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::size_t sep = LastSep(path);
  const std::size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
  return std::string(hasExt ? path.substr(0, dot) : path) + std::string(ext);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const TPathKind kind = ClassifyPath(folder);
  // "C:\data" with "a/b" gives "C:\data\a\b", while "C:/data" is joined with '/'. A backslash in a
  // folder such as "/srv/a\b" does not make it a Windows path, because it also has '/' and starts
  // at the root.
  const bool windows = folder.find('\\') != std::string_view::npos &&
                       (kind == TPathKind::pkDrive || kind == TPathKind::pkNetwork || folder.find('/') == std::string_view::npos);
  if (!windows) return IncludeTrailingPathDelimiter(folder) + std::string(name);
  // A host's Windows form goes on in its own separator: the host reads the path back as it wrote it.
  std::string path(folder);
  if (IsSep(path.back()))
    path.back() = '\\';
  else
    path += '\\';
  for (char c : name) path += c == '/' ? '\\' : c;
  return path;
}

// Whatever is not a folder counts, devices included. stat follows links, so a link whose target is
// missing does not exist here. Journals come first because taking one up can write the very file
// asked for.
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const std::string name = NativePath(path);
  TakeUpJournalsOnFirstLook(ExtractFilePath(name));
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  const std::string p = FixSeparators(NativePath(path));
  // Creates each level from the top: "/a/b" tries "/a" at i = 2 and "/a/b" at i = 4. Starting at 1
  // skips the empty part before the leading slash.
  for (std::size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      const std::string part = p.substr(0, i);
      if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) == 0)
        NoteChange(part, false);
      else if (errno != EEXIST)
        return false;
    }
  }
  // EEXIST also comes up when a plain file has the name, so the end result is checked to be a
  // folder.
  return DirectoryExists(p);
}

// Makes the last level only; the parent must exist. A folder already there counts as success, a
// file of that name does not.
bool CreateDir(const std::string& path, unsigned mode) {
  const std::string p = ExcludeTrailingPathDelimiter(FixSeparators(NativePath(path)));
  if (p.empty()) return false;
  if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0) {
    NoteChange(p, false);
    return true;
  }
  return errno == EEXIST && DirectoryExists(p);
}

bool DeleteFile(const std::string& path) {
  const std::string name = NativePath(path);
  // A dead process's journal there writes its files first: else it would write the removed one back later.
  TakeUpJournalsOnFirstLook(ExtractFilePath(name));
  if (::unlink(name.c_str()) != 0) return false;
  NoteChange(name, false);
  NoteRemoved({name});
  return true;
}

void DeleteFiles(const std::vector<std::string>& aPaths) {
  // Mapped here: a host's mapping of its paths may only run on the host's own threads.
  std::vector<std::string> paths;
  paths.reserve(aPaths.size());
  for (const std::string& p : aPaths) paths.push_back(NativePath(p));
  for (const std::string& p : paths) TakeUpJournalsOnFirstLook(ExtractFilePath(p));  // as DeleteFile
  // One char per file, not vector<bool>: that packs several flags into one byte, and threads
  // setting neighbouring flags would race.
  std::vector<char> removed(paths.size(), 0);
  // With 8 files per thread, 20 files run on two threads and fewer than 16 stay on the calling
  // one. NoteChange is called from these threads too. A file that cannot be unlinked is skipped
  // without a report.
  ForEachOnThreads(paths.size(), kFileThreads, kFilesPerThread, [&](std::size_t i) {
    if (::unlink(paths[i].c_str()) != 0) return;
    NoteChange(paths[i], false);
    removed[i] = 1;
  });
  // Marked in the journals at once, not one name at a time under their lock.
  std::vector<std::string> gone;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (removed[i]) gone.push_back(std::move(paths[i]));
  NoteRemoved(gone);
}

bool RenameFile(const std::string& aFrom, const std::string& aTo) {
  const std::string from = NativePath(aFrom), to = NativePath(aTo);
  TakeUpJournalsOnFirstLook(ExtractFilePath(from));  // as DeleteFile, for both names
  TakeUpJournalsOnFirstLook(ExtractFilePath(to));
  // As on Windows, an existing target is not replaced.
  bool renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
  if (!renamed) {
    struct stat st {};
    // The fallback is for kernels or file systems without RENAME_NOREPLACE. errno is tested before
    // lstat can overwrite it, and lstat rather than stat makes a dangling link count as an
    // existing target.
    if ((errno != EINVAL && errno != ENOSYS) || ::lstat(to.c_str(), &st) == 0) return false;
    renamed = ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (renamed) {
    NoteChange(from, false);
    NoteChange(to, true);
    // What a journal kept under either name is neither there nor to be written again.
    NoteRemoved({from, to});
  }
  return renamed;
}

bool CopyFile(const std::string& aFrom, const std::string& aTo, bool failIfExists) {
  const std::string from = NativePath(aFrom), to = NativePath(aTo);
  const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // Checked on the open descriptor, so the file tested is the file copied. Folders, pipes and
  // devices are refused.
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
  // The source's permission bits apply only when the file is created, less the umask. With O_EXCL
  // an existing target fails here, before the cleanup below could unlink it.
  Fd out(::open(to.c_str(), flags, st.st_mode & 0777));
  if (!out.Valid()) return false;
  bool ok = true;
  char buf[65536];
  while (ok) {
    const ssize_t r = ::read(in.Get(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    // write may take less than asked: if 40000 of 65536 bytes go out, the next round sends the
    // remaining 25536 from buf + 40000.
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = ::write(out.Get(), buf + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        break;
      }
      done += w;
    }
  }
  // Release hands the descriptor over, so close is called once and its result can be checked.
  if (::close(out.Release()) != 0) ok = false;  // a failed close can lose written data
  if (!ok) ::unlink(to.c_str());
  if (ok) NoteChange(to, true);
  return ok;
}

// TIniFile compares two of these to notice a change on disk, so the fields describe the file
// behind a link, not the link.
TFileStamp FileStamp(const std::string& path) {
  TFileStamp stamp;
  struct stat st {};
  if (path.empty()) return stamp;
  if (::stat(NativePath(path).c_str(), &st) != 0) {
    // These four errors mean that no such file can be reached by this path. Others, such as a
    // denied folder, set unreadable, so the caller can tell "not there" from "could not look".
    stamp.unreadable = errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP;
    return stamp;
  }
  stamp.exists = true;
  stamp.regular = S_ISREG(st.st_mode);
  // Device and inode tell a file replaced under the same name even when size and time agree.
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = static_cast<unsigned long long>(st.st_size);
  stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

// An empty folder name means the current directory. Entries come in the order the system lists
// them, so callers that need a fixed order sort. False means that the folder could not be opened.
bool ForEachEntry(const std::string& folder, const std::function<void(const std::string& name)>& visit) {
  struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::string native = folder.empty() ? std::string(".") : NativePath(folder);
  TakeUpJournalsOnFirstLook(IncludeTrailingPathDelimiter(native));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(native.c_str()));
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    // Copied because the next readdir may reuse the entry's memory.
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    visit(name);  // may throw: the folder is still closed
  }
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*.*" matches every name on Windows, names without a dot included.
  const std::string pattern = (mask.empty() || mask == "*.*") ? std::string("*") : std::string(mask);
  // Case is ignored, so "*.TXT" matches "a.txt". With FNM_PERIOD a leading dot must be spelled out
  // in the mask: "*" does not match ".x", but ".*" does.
  return ::fnmatch(pattern.c_str(), std::string(name).c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

// Folders are left out through FileExists, which runs only for names that match the mask. The
// order is by byte value, so "B" comes before "a". A folder that cannot be opened gives an empty
// list.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask) {
  std::vector<std::string> names;
  const std::string dirPath = IncludeTrailingPathDelimiter(folder.empty() ? std::string(".") : folder);
  ForEachEntry(dirPath, [&](const std::string& name) {
    if (MatchesMask(name, mask) && FileExists(dirPath + name)) names.push_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

long long FileAgeSeconds(const std::string& path) {
  const TFileStamp stamp = FileStamp(path);
  if (!stamp.exists) return -1;
  const long long age = static_cast<long long>(std::time(nullptr)) - stamp.mtimeNs / 1000000000LL;
  // A modification time in the future counts as age 0, which keeps negative results for a missing
  // file.
  return age < 0 ? 0 : age;
}

bool SetFileAgeSeconds(const std::string& path, long long ageSeconds) {
  const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(ageSeconds);
  // Sets both access and modification time; with ageSeconds 60, FileAgeSeconds then reports about
  // 60.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

// Looks up one part at a time and lists a folder only where the exact spelling is missing. If the
// disk has "/data/A.txt", then "/Data/a.TXT" goes "/", "/data", "/data/A.txt". When a part has no
// match at all, the path comes back in its given spelling, so a caller creating a file keeps its
// own name.
std::string ResolveCaseInsensitive(const std::string& aPath) {
  const std::string path = NativePath(aPath);
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
  const std::string p = FixSeparators(path);
  std::string resolved = p[0] == '/' ? "/" : "";
  std::size_t i = p[0] == '/' ? 1 : 0;
  while (i < p.size()) {
    std::size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(i, end - i);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (::lstat(candidate.c_str(), &st) != 0) {
        if (part == "." || part == "..") return path;
        const std::string found = FindEntryIgnoringCase(resolved, part);
        if (found.empty()) return path;
        candidate = resolved + found;
      }
      resolved = candidate;
    }
    if (end < p.size()) resolved += '/';
    i = end + 1;
  }
  return resolved;
}

// Accepts one path component: no separator of either kind, no control character, and at most 255
// bytes, not characters.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name) {
    // Plain char may be signed; without the cast the bytes of an accented UTF-8 letter would be
    // negative, fall below 0x20 and be refused.
    const auto u = static_cast<unsigned char>(c);
    if (IsSep(c) || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// As name has no separator and is not "..", the result is an entry directly in folder. Folder
// separators are turned to '/' first, so JoinPath does not choose its backslash form.
std::string ConfineToFolder(std::string_view folder, std::string_view name) {
  if (!IsSafeFileName(name)) throw EInOutError("Nome de arquivo inválido: \"" + std::string(name) + "\"");
  return JoinPath(FixSeparators(folder), name);
}

std::string SystemTempDir() {
  const std::string tmp = GetEnv("TMPDIR");
  // TMPDIR counts only when it is absolute and an existing folder; a relative one would depend on
  // the current directory.
  return IncludeTrailingPathDelimiter(tmp.empty() || tmp[0] != '/' || !DirectoryExists(tmp) ? std::string("/tmp") : tmp);
}

// mkdtemp replaces the X's inside templ itself, so the string returned is the real name, without a
// trailing delimiter. Removing the folder is up to the caller.
std::string MakePrivateTempDir(std::string_view prefix, const std::string& aBase) {
  const std::string base = aBase.empty() ? SystemTempDir() : IncludeTrailingPathDelimiter(aBase);
  std::string templ = base + std::string(prefix) + "-XXXXXX";
  if (!::mkdtemp(templ.data()))  // mkdtemp creates the folder exclusively with mode 0700
    throw EInOutError("Cannot create temporary folder \"" + templ + "\"");
  return templ;
}

// The trailing delimiter goes first because "link/" would name the folder behind a link instead of
// the link.
void RemoveTree(const std::string& path) {
  if (path.empty() || path == "/") return;
  // Depth first, links removed as links and never followed.
  ::nftw(ExcludeTrailingPathDelimiter(NativePath(path)).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

namespace {

// The leading dot keeps this folder out of masks such as "*" in MatchesMask.
constexpr const char* kHeldFolder = ".em-uso";

std::string HeldMarker(const std::string& aFolder, const std::string& aName) {
  return IncludeTrailingPathDelimiter(NativePath(aFolder)) + kHeldFolder + "/" + aName;
}

// Error codes taken to mean that the file system cannot lock, as opposed to a lock held by someone
// else. Callers then go on without a lock.
bool NoLocks(int aErr) { return aErr == ENOLCK || aErr == EOPNOTSUPP || aErr == EINVAL || aErr == ENOSYS; }

// flock, taken again when a signal interrupts the wait; errno tells why it failed.
int Flock(int aFd, int aOperation) {
  int r = ::flock(aFd, aOperation);
  while (r != 0 && errno == EINTR) r = ::flock(aFd, aOperation);
  return r;
}

}  // namespace

TFolderLock::TFolderLock(const std::string& aFolder) : FFd(-1) {
  const std::string folder = NativePath(aFolder);
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Waits until the current holder lets go. If open failed, r is -1 and errno still holds open's
  // reason for the message.
  const int r = fd.Valid() ? Flock(fd.Get(), LOCK_EX) : -1;
  if (r != 0 && fd.Valid() && NoLocks(errno))
    return;  // a file system without locks (some network shares): nothing to hold, nothing refused
  if (r != 0)
    throw EInOutError("Cannot lock folder \"" + aFolder + "\". " + std::generic_category().message(errno));
  FFd = fd.Release();
}

TFolderLock::~TFolderLock() {
  if (FFd >= 0) ::close(FFd);  // closing the descriptor releases the lock
}

THeldName::THeldName(std::string aFolder, std::string aMarker, int aFd)
    : FFolder(std::move(aFolder)), FMarker(std::move(aMarker)), FFd(aFd) {}

// Returns nullptr when the name is already held, even by this process, since flock belongs to the
// open descriptor. The caller should hold TFolderLock on aFolder meanwhile: otherwise a holder
// could unlink the marker between the open and the lock here, leaving a lock on a file no one else
// can find.
std::unique_ptr<THeldName> THeldName::Take(const std::string& aFolder, const std::string& aName) {
  if (!IsSafeFileName(aName)) throw EInOutError("Invalid name \"" + aName + "\"");
  const std::string marker = HeldMarker(aFolder, aName);
  const std::string folder = ExtractFilePath(marker);
  if (!CreateDir(folder, 0700))
    throw EInOutError("Cannot create folder \"" + folder + "\". " + std::generic_category().message(errno));
  Fd fd(::open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid())
    throw EInOutError("Cannot create file \"" + marker + "\". " + std::generic_category().message(errno));
  const int r = Flock(fd.Get(), LOCK_EX | LOCK_NB);
  if (r == 0) return std::unique_ptr<THeldName>(new THeldName(aFolder, marker, fd.Release()));
  if (errno == EWOULDBLOCK) return nullptr;
  // Without locks the name counts as taken, with -1 in place of a descriptor; Held then reports
  // false for it.
  if (NoLocks(errno)) return std::unique_ptr<THeldName>(new THeldName(aFolder, marker, -1));
  throw EInOutError("Cannot lock file \"" + marker + "\". " + std::generic_category().message(errno));
}

// Tests by trying the lock without waiting. For that moment the probe is itself a holder, so a
// Take at the same time would be refused; the folder's lock keeps the two apart.
bool THeldName::Held(const std::string& aFolder, const std::string& aName) {
  if (!IsSafeFileName(aName)) return false;
  const Fd fd(::open(HeldMarker(aFolder, aName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return false;
  const int r = Flock(fd.Get(), LOCK_EX | LOCK_NB);
  return r != 0 && errno == EWOULDBLOCK;  // taken here, it is released as the descriptor closes
}

// Must not run while the same thread holds a TFolderLock on this folder: the lock taken below uses
// its own descriptor and would wait for ever.
THeldName::~THeldName() {
  if (FFd < 0) return;
  // Removed under the folder's lock: no step has the marker open but its holder, so no one can lock a
  // marker that is already gone from the folder.
  try {
    // The marker is unlinked before its descriptor is closed, so the name stays locked until the
    // file is gone. TFolderLock may throw, and an exception must not leave a destructor.
    const TFolderLock lock(FFolder);
    ::unlink(FMarker.c_str());
    ::close(FFd);
  } catch (const std::exception&) {
    ::close(FFd);  // the marker stays, held by no one: a free name
  }
}

}  // namespace krv::rtl
