// XML escaping as text operations: the whole-document pass that keeps markup and the strict escaping of a
// value (the only two ways text is escaped for XML here), and the resolution of references.
#pragma once

#include <string>
#include <string_view>

namespace krv::tarnxml {

// A "&" is bare unless it starts a reference XML accepts without a DTD: &amp; &lt; &gt; &quot; &apos;, or a
// numeric reference (&#N; &#xH;) to a character allowed in XML 1.0.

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
