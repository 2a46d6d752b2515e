// Paths as this system reads them. Settings may use "\" or "/"; every file-system call gets "/".
//  - a leading "/" is absolute;
//  - a drive ("C:...") or network ("\\host\...") form goes through the host's path mapper when one is
//    installed (the automation layer installs Wine's); without one it is kept as text and fails later as
//    a missing path;
//  - a leading single "\" or a plain relative path is relative to the program folder.
// The program folder is the host executable's folder; QUELBIX_MODULE_DIR or SetModuleDir override it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace krv::rtl {

enum class TPathKind { pkAbsolute, pkDrive, pkNetwork, pkRelative };
TPathKind ClassifyPath(std::string_view raw);

std::string FixSeparators(std::string_view raw);  // "\" -> "/"

// Program folder, always ending in "/".
std::string ModuleDir();
void SetModuleDir(const std::string& dir);  // "" restores the default (environment, then executable folder)

// The mapper of drive and network forms to this file system's paths: "" (or a relative answer) when it
// cannot map one. An empty mapper removes it. Install it before the paths are used.
using TForeignPathMapper = std::function<std::string(std::string_view)>;
void SetForeignPathMapper(TForeignPathMapper aMapper);

// The file-system form of a path as the primitives below meet it: a drive or network form through the
// mapper (unchanged without one, or when it cannot be mapped); every other form unchanged. Each file
// primitive of this layer applies it, so a host's Windows path works wherever it reaches one.
std::string NativePath(const std::string& path);

// A setting's path made usable: separators fixed, relative forms taken in the program folder,
// drive and network forms mapped (or, unmapped, returned with fixed separators); a trailing "/" is
// kept, and added when the path names an existing folder; "" stays "". Case is not resolved (ResolveCaseInsensitive).
std::string ResolvePath(std::string_view raw);

// "/" or "\" count as delimiters. "" stays "" (never the root folder).
std::string IncludeTrailingPathDelimiter(std::string_view path);  // adds "/" when missing
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // up to and including the last separator
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);   // ".xml", or ""
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// folder + name with one separator between them; under a folder written in Windows form (a drive or
// network path with "\" in it, or any folder written with "\" alone) every separator added or in the
// name is "\".
std::string JoinPath(std::string_view folder, std::string_view name);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Folders are made for the user that runs the component alone; one that is there already keeps its mode.
// Another process or thread making the same folder at the same moment is no failure: true when the path
// is a folder afterwards.
bool ForceDirectories(const std::string& path, unsigned mode = 0700);
// The last folder of the path only: its parent must exist.
bool CreateDir(const std::string& path, unsigned mode = 0700);
bool DeleteFile(const std::string& path);
// Deletes each file (a missing one is no error); a long list on a few threads at once, since a file system
// that discards freed blocks makes each deletion wait for the disk. The names are mapped (NativePath) on
// the calling thread; the other threads only delete.
void DeleteFiles(const std::vector<std::string>& paths);
bool RenameFile(const std::string& from, const std::string& to);  // false when `to` exists, as on Windows
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// What tells whether a file changed since it was last read: identity, size and last change to the
// nanosecond. Caches of files read from disk (INI files, schemas, certificates, CA bundles) compare these.
struct TFileStamp {
  bool exists = false;
  bool regular = false;  // a regular file (not a folder or device)
  // Neither found nor missing: the look-up failed for another reason (no permission on the way, I/O).
  bool unreadable = false;
  unsigned long long dev = 0, ino = 0, size = 0;
  long long mtimeNs = 0;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStamp(const std::string& path);  // follows links; exists == false when missing

// The one folder walk: calls `visit` with each entry's name (never "." or ".."), in no given order;
// returns false when the folder cannot be opened.
bool ForEachEntry(const std::string& folder, const std::function<void(const std::string& name)>& visit);
// Windows file-mask matching: "*" and "?", case ignored, "*.*" and "*" match every name (dotless ones too).
bool MatchesMask(std::string_view name, std::string_view mask);
// Regular files only, names sorted; the mask as MatchesMask reads it.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask = "*");  // names only
long long FileAgeSeconds(const std::string& path);  // seconds since last change; -1 when missing
bool SetFileAgeSeconds(const std::string& path, long long ageSeconds);  // last change = now - ageSeconds

// Finds the spelling on disk of a path whose exact spelling is missing by matching each component
// without regard to case. Returns the path unchanged when nothing matches.
std::string ResolveCaseInsensitive(const std::string& path);

// A file name built from outside input: it must be a single plain component (no separator, not "."
// or "..", no control characters). Returns folder + name, or throws EInOutError.
bool IsSafeFileName(std::string_view name);
std::string ConfineToFolder(std::string_view folder, std::string_view name);

// The system's temporary folder: $TMPDIR when it names an existing absolute folder, else "/tmp"; ending in "/".
std::string SystemTempDir();
// A private working folder (mode 0700), created exclusively under aBase (SystemTempDir() when empty); no
// trailing "/".
std::string MakePrivateTempDir(std::string_view prefix, const std::string& aBase = "");
void RemoveTree(const std::string& path);

// An exclusive lock on a folder, held for the object's life: steps of this process's threads and of other
// processes that take the lock of the same folder run one at a time. The system drops it when the process
// ends, so a process that dies holding it blocks no one. On a file system that has no locks (some network
// shares) nothing is held. EInOutError when the folder cannot be opened or locked.
class TFolderLock {
public:
  explicit TFolderLock(const std::string& aFolder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

private:
  int FFd;
};

}  // namespace krv::rtl
