// Regular expressions on PCRE2. Its matcher keeps its backtracking on the heap, so no subject length can
// overflow the stack, and every match runs under match, depth and heap limits, so no pattern can pin a CPU.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace krv::tarnregex {

struct TCompiled;  // the compiled pattern and its match data (PCRE2 handles)

class TRegex {
public:
  struct TOptions {
    bool CaseInsensitive = false;
    bool Multiline = false;  // "^" and "$" at every line (CR, LF or CR LF)
  };
  // Fails with ETarnwickException "Expressão regular inválida: ..." for a pattern PCRE2 refuses.
  TRegex(std::string_view pattern, TOptions options);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  // The first match of the pattern in the subject into match; false (match empty) when none. Fails with
  // ETarnwickException when a limit stops the match before it has an answer.
  bool Search(std::string_view subject, std::string& match) const;

private:
  std::string FPattern;
  std::unique_ptr<TCompiled> FCompiled;
};

}  // namespace krv::tarnregex
