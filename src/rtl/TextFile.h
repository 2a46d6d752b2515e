// Text and binary files. Read: a BOM (UTF-8, UTF-16 LE/BE) is honoured; text that is not valid UTF-8 is
// read as Windows-1252. Write: UTF-8, no BOM unless asked; callers pass CR LF text (see ToCrLf).
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Strings.h"  // ToCrLf, for the text callers pass

namespace krv::rtl {

std::string ReadTextFile(const std::string& fileName);  // EInOutError when it cannot be read
void WriteTextFile(const std::string& fileName, std::string_view text, bool withBom = false);
void AppendTextFile(const std::string& fileName, std::string_view text);  // creates the file when missing

std::string ReadBinaryFile(const std::string& fileName);
void WriteBinaryFile(const std::string& fileName, std::string_view bytes);
// What the component writes (NF-e, events, logs, settings, keys) is the company's and its customers': only
// the user that runs it reads the files it makes.
inline constexpr unsigned kPrivateFileMode = 0600;

// When a replaced file reaches the disk.
enum class TWriteSync : bool {
  Now,    // flushed before the rename: the file stands alone (settings, downloads)
  Later,  // on its way to the disk at once, durable at the MakeDurable of the step that wrote it (logs, link
          // files, batches) or when the kernel has written it
};

// Writes a temporary file beside the target and renames it over the target: all or nothing, for readers and
// for a process that dies half-way (a link at the target is replaced, not followed). Unless flushed now, a
// power cut before the kernel writes it back may lose the new file or leave it empty.
void WriteFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode = kPrivateFileMode,
                     TWriteSync sync = TWriteSync::Now);
// WriteTextFile and WriteBinaryFile write with WriteFileAtomic, kPrivateFileMode, TWriteSync::Later;
// AppendTextFile creates its file with kPrivateFileMode.

struct TFileText {
  std::string FileName;
  std::string Text;  // written as it is: no BOM
};
// Writes each file as WriteTextFile does, a long list on a few threads at once (the many files of one step);
// the names are mapped (NativePath) on the calling thread. Returns, in the order of the files, the failure
// of each (EInOutError), or null where the file was written. They are durable at the MakeDurable of the
// step, as WriteTextFile's are, but with one sync for all: they are first put together into this
// process's journal in the folder of the first (a hidden ".diario" folder there), and only then written.
// What a power cut takes of them once made durable, or a death of the process before they were written,
// the next call that writes into that folder, in any process, or the first look of a process into it (a
// read, a listing, a test of a name there), writes again from the journal (unless a later write replaced
// the file). Where no journal can be kept, and for a file of 64 KiB or more (which the journal would
// write twice), each file is synced on its own.
std::vector<std::exception_ptr> WriteTextFiles(const std::vector<TFileText>& files);
// Writes one text under many names, each as WriteTextFile would write it: one file with all those names
// (hard links) where the file system has them, so that removing all but the last of them frees nothing
// on the disk; else one file per name. The names are durable as WriteTextFiles's files are, through the
// journal of the first name's folder. Returns, in the order of the names, the failure of each
// (EInOutError), or null where the name holds the text.
std::vector<std::exception_ptr> WriteTextFileNames(const std::vector<std::string>& fileNames, std::string_view text);

// Puts on disk everything this process changed through these file calls (and those of Paths.h) so far on
// the file systems of these folders: file contents and the names in the folders (written, renamed or
// removed); the files of WriteTextFiles and WriteTextFileNames through their journal. Each file and folder
// changed is synced on its own, all at once, so other programs' writes on the same disk are not waited
// for. A step that writes many files calls it once at its end. EInOutError when a folder cannot be opened
// or a sync fails.
void MakeDurable(const std::vector<std::string>& folders);

std::string StripBom(std::string_view text);

}  // namespace krv::rtl
