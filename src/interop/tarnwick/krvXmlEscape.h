// XML escaping as text operations: the whole-document pass that keeps markup, the strict escaping of a
// value, and the resolution of references.
#pragma once

#include <string>
#include <string_view>

namespace krv::tarnxml {

// True when text[pos] starts a reference XML accepts without a DTD: &amp; &lt; &gt; &quot; &apos;, or a
// numeric reference (&#N; &#xH;) to a character allowed in XML 1.0. Sets len to its length.
bool IsReferenceAt(std::string_view text, std::size_t pos, std::size_t& len);

// Only the bare "&" becomes "&amp;".
std::string ReplaceBareAmpersands(std::string_view text);

// Whole documents: bare "&" escaped and characters not allowed in XML 1.0 removed, outside CDATA
// sections, comments and processing instructions (which pass unchanged but for those characters).
std::string EscapeDocument(std::string_view text);

// A value: < > " ' always escaped, bare "&" escaped, references already written kept, characters not
// allowed in XML 1.0 removed.
std::string EscapeXmlValue(std::string_view value);

// The five entities and numeric references resolved in one pass (so "&amp;lt;" gives "&lt;").
std::string UnescapeXml(std::string_view text);

// Text that is not valid UTF-8 is read as Windows-1252, then characters not allowed in XML 1.0 are removed.
std::string RemoveInvalidXmlChars(std::string_view text);

}  // namespace krv::tarnxml
