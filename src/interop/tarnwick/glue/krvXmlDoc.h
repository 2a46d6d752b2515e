// libxml2 under RAII, with the one safe way of parsing XML that comes from outside, and the node texts
// the utility object hands back (outer XML that stands on its own, text content).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace krv::tarnxml {

struct FreeXmlDoc { void operator()(xmlDoc* p) const noexcept { xmlFreeDoc(p); } };
struct FreeXPathContext { void operator()(xmlXPathContext* p) const noexcept { xmlXPathFreeContext(p); } };
struct FreeXPathObject { void operator()(xmlXPathObject* p) const noexcept { xmlXPathFreeObject(p); } };
struct FreeXPathComp { void operator()(xmlXPathCompExpr* p) const noexcept { xmlXPathFreeCompExpr(p); } };
struct FreeXmlChar { void operator()(xmlChar* p) const noexcept { xmlFree(p); } };

using XmlDocPtr = std::unique_ptr<xmlDoc, FreeXmlDoc>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, FreeXPathContext>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, FreeXPathObject>;
using XPathCompPtr = std::unique_ptr<xmlXPathCompExpr, FreeXPathComp>;
using XmlCharPtr = std::unique_ptr<xmlChar, FreeXmlChar>;

// Once per process: parser globals, and an entity loader that never goes to the network (it also
// serves the includes and imports of schemas).
void InitLibXml();

// Parses text from outside: no DTD loaded, no entity substituted, no network, line numbers kept, at most
// maxSize bytes, at most 256 attributes on an element (checked in one pass before parsing). A DOCTYPE that declares any entity stops the parser at the declaration. On failure
// returns null and, when error is given, a message "Linha N: ..." in Portuguese.
XmlDocPtr ParseXml(std::string_view text, std::size_t maxSize, std::string* error = nullptr);
// The same, failing with ETarnwickException "XML inválido: ...".
XmlDocPtr ParseXmlOrThrow(std::string_view text, std::size_t maxSize);
// Texts this thread has read (ParseXml, TXmlReader): the work a caller's sequence of queries costs.
std::size_t ParseCount();

// What the handlers of a reading build.
enum class TXmlTree { Build, None };

// One reading of a text from outside under the rules of ParseXml, with the parser's handlers (SAX) open to
// the caller before it reads: a validation that checks the text as it goes needs no tree. The handlers of
// entity declarations are the reader's own refusal; a caller adds or replaces others, never these.
class TXmlReader {
public:
  // With TXmlTree::None no handler but the refusal is set. std::bad_alloc when there is no memory.
  explicit TXmlReader(TXmlTree aTree = TXmlTree::Build);
  ~TXmlReader();
  TXmlReader(const TXmlReader&) = delete;
  TXmlReader& operator=(const TXmlReader&) = delete;

  xmlParserCtxt& Parser() { return *FCtxt; }
  // True when the text is accepted and well-formed (and, when a document is asked for, the handlers built
  // one: the default ones build the tree); otherwise false with the reason, in ParseXml's words, in *error.
  bool Read(std::string_view text, std::size_t maxSize, std::string* error, XmlDocPtr* document = nullptr);

private:
  struct FreeParser { void operator()(xmlParserCtxt* p) const noexcept; };
  std::unique_ptr<xmlParserCtxt, FreeParser> FCtxt;
};

// An element as XML that re-parses on its own: copied into a fresh document, so that the namespaces it
// and its descendants use (declared on ancestors) are declared on it. UTF-8, no declaration.
std::string OuterXml(const xmlNode* node);
// Any node as XML: elements as OuterXml, the document as its root element, attributes as name="value",
// text as escaped text, namespace nodes as their declaration.
std::string NodeXml(const xmlNode* node);
// Text content: the concatenated text of an element, the value of an attribute, the URI of a namespace.
std::string NodeText(const xmlNode* node);

std::string LocalName(const xmlNode* node);
std::string NamespaceUri(const xmlNode* node);

// Namespace declarations of a query: xmlns:p="uri" and xmlns="uri", separated by blanks. A prefix bound
// to "" is kept with an empty URI.
struct TNsDecls {
  std::vector<std::pair<std::string, std::string>> Prefixed;  // prefix, uri
  std::string DefaultUri;                                      // empty when none
};
TNsDecls ParseNamespaceDecls(std::string_view decls);  // ETarnwickException when malformed

// The XPath 1.0 text with every element name test that has no prefix given `prefix` (attribute and
// namespace axes, functions, node types, operators, literals and variables untouched).
std::string PrefixUnqualifiedNames(std::string_view xpath, std::string_view prefix);

}  // namespace krv::tarnxml
