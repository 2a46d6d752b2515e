// The one way XML is written: elements, attributes and text, each value escaped once, as it is written, by
// the strict value escaper (TkrvTarnUtils::EscapeValue), so that no value can add markup, CDATA included.
// Names must be XML names (a prefix allowed) and are refused otherwise, before anything is written. The
// only text taken as it is comes from InsertSignedOrValidated, which checks that it is one well-formed
// element.
//
// The output is compact, as the messages are: no declaration unless asked, no whitespace between tags, an
// element without content written "<a></a>" unless EndEmptyElement asks for "<a/>". Failures are
// ETarnwickException; a failed call writes nothing.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace krv {

class TkrvXmlWriter {
public:
  // <?xml version="1.0" encoding="UTF-8"?>, only before anything else.
  TkrvXmlWriter& Declaration();

  // Opens an element; its start tag stays open for attributes until content or its end is written.
  TkrvXmlWriter& StartElement(std::string_view aName);
  // An attribute of the element just opened, before any content; a name repeated there is refused.
  TkrvXmlWriter& Attribute(std::string_view aName, std::string_view aValue);
  // Text content of the open element (text outside every element is refused).
  TkrvXmlWriter& Text(std::string_view aValue);
  // Closes the innermost open element with its end tag.
  TkrvXmlWriter& EndElement();
  // Closes the innermost open element as "<a/>" (attributes kept); refused when it has content.
  TkrvXmlWriter& EndEmptyElement();
  // <name>value</name>.
  TkrvXmlWriter& Element(std::string_view aName, std::string_view aValue);
  // <name>value</name> appended to aXml, as Element writes it (for the many small elements of a field
  // writer, without a writer each).
  static void AppendElement(std::string& aXml, std::string_view aName, std::string_view aValue);

  // A document piece that is already signed or validated, inserted byte for byte (a signature stays
  // valid only so): it must be exactly one well-formed element, without declaration, comments or
  // whitespace around it, as the layer's safe parser reads it.
  TkrvXmlWriter& InsertSignedOrValidated(std::string_view aElement);

  // What was written; every element must be closed.
  const std::string& Xml() const;

private:
  void CloseStartTag();
  void BeforeContent(const char* aWhat);

  std::string FXml;
  std::vector<std::string> FOpen;                   // names of the open elements, innermost last
  std::unordered_set<std::string> FTagAttributes;   // attribute names of the start tag still open
  bool FStartTagOpen = false;
};

}  // namespace krv
