// Text and binary files. Read: a BOM (UTF-8, UTF-16 LE/BE) is honoured; text that is not valid UTF-8 is
// read as Windows-1252. Write: UTF-8, no BOM unless asked; callers pass CR LF text (see ToCrLf).
#pragma once

#include <string>
#include <string_view>

#include "rtl/Strings.h"  // ToCrLf, for the text callers pass

namespace krv::rtl {

std::string ReadTextFile(const std::string& fileName);  // EInOutError when it cannot be read
void WriteTextFile(const std::string& fileName, std::string_view text, bool withBom = false);
void AppendTextFile(const std::string& fileName, std::string_view text);  // creates the file when missing

std::string ReadBinaryFile(const std::string& fileName);
void WriteBinaryFile(const std::string& fileName, std::string_view bytes);
// Writes a temporary file beside the target, flushes it to disk and renames it over the target: all or
// nothing (a link at the target is replaced, not followed). WriteTextFile and WriteBinaryFile use it with 0644.
void WriteFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode = 0644);

std::string StripBom(std::string_view text);

}  // namespace krv::rtl
