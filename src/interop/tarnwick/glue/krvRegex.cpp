// Compiles a pattern once with PCRE2 and searches subjects with it. The constructor builds the
// code and a match context holding the limits; each Search then makes its own match data and only
// reads those two. Failures other than a plain absence of a match become exceptions that quote the
// pattern. The macro selects the 8-bit library and must come before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "interop/tarnwick/glue/krvRegex.h"

#include <pcre2.h>

#include <new>

#include "rtl/Format.h"
#include "interop/tarnwick/krvTarnError.h"

namespace krv::tarnregex {

namespace {

// Far above what a pattern over a field of a document needs, far below what would stall the caller.
constexpr uint32_t kMatchLimit = 10'000'000;  // backtracking steps
constexpr uint32_t kDepthLimit = 1'000'000;   // nested backtracking points
// PCRE2 counts this limit in KiB: 64 * 1024 KiB is 64 MiB for one match.
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

struct FreeCode { void operator()(pcre2_code* p) const noexcept { pcre2_code_free(p); } };
struct FreeMatchData { void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); } };
struct FreeCompileContext { void operator()(pcre2_compile_context* p) const noexcept { pcre2_compile_context_free(p); } };
struct FreeMatchContext { void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); } };

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means an unknown code or a text too long for the buffer; the bare number is
  // given then.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "erro " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct TCompiled {
  std::unique_ptr<pcre2_code, FreeCode> Code;
  std::unique_ptr<pcre2_match_context, FreeMatchContext> Match;
};

TRegex::TRegex(std::string_view pattern, TOptions options) : FPattern(pattern), FCompiled(std::make_unique<TCompiled>()) {
  std::unique_ptr<pcre2_compile_context, FreeCompileContext> cc(pcre2_compile_context_create(nullptr));
  if (!cc) throw std::bad_alloc();
  // CR, LF and CR LF all end a line, so "." stops at either character: "a.*" on "a\r\nb" matches
  // just "a".
  pcre2_set_newline(cc.get(), PCRE2_NEWLINE_ANYCRLF);
  // Text is UTF-8; a subject with invalid sequences is still searched (they match nothing) instead of failing.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options.CaseInsensitive) flags |= PCRE2_CASELESS;
  if (options.Multiline) flags |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // With 8-bit code units, the offset reported for a bad pattern is a byte position, which differs
  // from the character position after accented letters.
  FCompiled->Code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error,
                                      &offset, cc.get()));
  if (!FCompiled->Code)
    throw ETarnwickException(rtl::Format("Expressão regular inválida: %s (%s na posição %d)",
                                         {FPattern, ErrorText(error), static_cast<long long>(offset)}));
  FCompiled->Match.reset(pcre2_match_context_create(nullptr));
  if (!FCompiled->Match) throw std::bad_alloc();
  pcre2_set_match_limit(FCompiled->Match.get(), kMatchLimit);
  pcre2_set_depth_limit(FCompiled->Match.get(), kDepthLimit);
  pcre2_set_heap_limit(FCompiled->Match.get(), kHeapLimitKiB);
}

// Defined here, where TCompiled is complete, because unique_ptr needs the full type to delete it.
TRegex::~TRegex() = default;

bool TRegex::Search(std::string_view subject, std::string& match) const {
  // Cleared first, so match is also empty when the search throws.
  match.clear();
  // Sized from the pattern, so there is room for every capture group and pcre2_match has no cause
  // to return 0 for too few slots.
  std::unique_ptr<pcre2_match_data, FreeMatchData> data(
      pcre2_match_data_create_from_pattern(FCompiled->Code.get(), nullptr));
  if (!data) throw std::bad_alloc();
  const int rc = pcre2_match(FCompiled->Code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                             0, data.get(), FCompiled->Match.get());
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Reaching a limit lands here and throws, so that an unfinished search isn't taken for "no
  // match".
  if (rc < 0)
    throw ETarnwickException(rtl::Format("A expressão regular %s não pôde ser avaliada num texto de %d bytes: %s",
                                         {FPattern, static_cast<long long>(subject.size()), ErrorText(rc)}));
  // The first pair holds the byte offsets of the whole match: "\d+" on "ab12" gives 2 and 4, so
  // two bytes from offset 2, "12", are copied. An empty match still returns true, with match left
  // empty.
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  // A \K inside a lookahead can end a match before its start; there is no text to give then.
  if (ovector[1] > ovector[0]) match.assign(subject.substr(ovector[0], ovector[1] - ovector[0]));
  return true;
}

}  // namespace krv::tarnregex
