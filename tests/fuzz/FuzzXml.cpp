// The XML utilities on any text: the safe parser, XPath queries, tag and namespace reading, the check
// against a schema as the text is read (the schema file in KRV_FUZZ_XSD, when set), the escapers and
// their inverse, dates and regular expressions. Failures are the utility object's exceptions; anything
// else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/StringList.h"
#include "interop/tarnwick/krvTarnUtils.h"

using krv::ETarnwickException;
using krv::TkrvTarnUtils;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TkrvTarnUtils utils;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string value;
  try {
    utils.IsValidXml(text);
    utils.GetXMLNamespace(text);
    utils.GetValueTag("cStat", text);
    utils.GetValueTag("chNFe", text, "protNFe", 1);
    utils.XPathSelectSingleNode(text, "//kvo:infProt/kvo:cStat", value, "", true);
    utils.XPathSelectSingleNode(text, "/*/*[1]", value, "xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    krv::rtl::TStringList nodes;
    utils.XPathSelectNodes(text, "//@*", nodes);
    utils.GetXMLAttributeByIndex(text, "", 0, value);
  } catch (const ETarnwickException&) {
  }
  static const char* const xsd = std::getenv("KRV_FUZZ_XSD");
  if (xsd) {
    try {
      TkrvTarnUtils fresh;  // nothing parsed: the text is checked as it is read
      fresh.ValidateSchema(text, "", xsd);
    } catch (const ETarnwickException&) {
    }
  }
  // The text as a query and as namespace declarations, over a fixed document.
  const std::string doc = "<a xmlns=\"urn:x\"><b c=\"1\">t</b></a>";
  try {
    utils.XPathSelectSingleNode(doc, text, value);
  } catch (const ETarnwickException&) {
  }
  try {
    utils.XPathSelectSingleNode(doc, "//b", value, text);
  } catch (const ETarnwickException&) {
  }
  (void)TkrvTarnUtils::Unescape(TkrvTarnUtils::EscapeValue(text));
  (void)TkrvTarnUtils::Escape(text);
  // The text routines that read values out of documents: dates and patterns.
  try {
    (void)TkrvTarnUtils::XsdDateTimeToDateTime(text);
  } catch (const ETarnwickException&) {
  }
  try {
    TkrvTarnUtils::RegexMatchInsensitiveMultiline(text, "Placa: ABC1D23\r\nUF: SP", value);
  } catch (const ETarnwickException&) {
  }
  try {
    TkrvTarnUtils::RegexMatchInsensitiveMultiline("^\\s*(\\w+)[:=]\\s*(.*?)\\s*$", text, value);
  } catch (const ETarnwickException&) {
  }
  return 0;
}
