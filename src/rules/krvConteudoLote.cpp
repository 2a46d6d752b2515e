/*
 * Rules out batch content by a look at its characters before asking the file system, and hands
 * back unchanged what names no regular file.
 */
#include "rules/krvConteudoLote.h"

#include <string_view>

#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"

namespace krv {

namespace {

bool PodeSerArquivo(const std::string& aValor) {
  if (aValor.empty() || aValor.find_first_of("\r\n") != std::string::npos) return false;
  // Leading blanks are skipped, so an indented "{" still marks a document; a line of blanks alone
  // goes on to the file test.
  const std::size_t inicio = aValor.find_first_not_of(" \t");
  return inicio == std::string::npos || std::string_view("{[<").find(aValor[inicio]) == std::string_view::npos;
}

}  // namespace

std::string ConteudoDoLote(const std::string& aTextoOuArquivo) {
  if (!PodeSerArquivo(aTextoOuArquivo)) return aTextoOuArquivo;
  const std::string caminho = rtl::ResolvePath(aTextoOuArquivo);
  if (!rtl::FileStamp(caminho).regular) return aTextoOuArquivo;
  return TkrvTarnUtils::LoadFromFileUTF8(caminho);
}

}  // namespace krv
