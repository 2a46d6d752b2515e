// The batch a converter is given in one argument, as a file name or as the batch text itself.
#pragma once

#include <string>

namespace krv {

// The content of the regular file the value names, read as UTF-8 (a BOM honoured), or else the value
// itself. Only a single line that does not open a JSON or XML document is taken as a file name, so a
// batch text (TX2 has at least two lines) is never read as a path and a device or folder is never read.
std::string ConteudoDoLote(const std::string& aTextoOuArquivo);

}  // namespace krv
