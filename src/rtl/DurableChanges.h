// The changes made to files through the runtime that MakeDurable (TextFile.h) has not yet put on disk:
// the files whose contents were written, and the folders in which a name was written, renamed or removed.
// Paths are native (already mapped, NativePath); any thread may note a change.
#pragma once

#include <string>
#include <vector>

namespace krv::rtl {

// A name in the file's folder changed; with aContents, the file's contents too (unless flushed already).
void NoteChange(const std::string& aNativePath, bool aContents);

// Takes up, the first time this process looks into the folder (native, ending in "/"), the journals that
// dead processes left there (TextFile.h, WriteTextFiles): what a power cut took of the files they hold is
// there again before it is read. The file primitives call it.
void TakeUpJournalsOnFirstLook(const std::string& aNativeFolder);

// Files were removed, or names renamed away or over: a journal of this process that still keeps a file
// under one of those names no longer writes it again after a power cut.
void NoteRemoved(const std::vector<std::string>& aNativePaths);

// For tests of a process that dies at that point: called once a step's journal is written, before the
// files it holds are (WriteTextFiles).
void SetBeforeJournaledFiles(void (*aHook)());

}  // namespace krv::rtl
