#include "interop/tarnwick/glue/krvXmlDoc.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnError.h"

namespace krv::tarnxml {

namespace {

const char* AsChar(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
std::string ToString(const xmlChar* s) { return s ? std::string(AsChar(s)) : std::string(); }

// Set when the document being parsed on this thread declared an entity; the declaration stops the parser
// before anything could be expanded or fetched.
thread_local bool tEntityDeclared = false;
thread_local std::size_t tParseCount = 0;

void RefuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  tEntityDeclared = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void RefuseUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  tEntityDeclared = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

std::string TrimMessage(const char* msg) {
  return rtl::TrimRight(msg ? msg : "");
}

struct FreeSaveBuffer { void operator()(xmlBuffer* p) const noexcept { xmlBufferFree(p); } };

std::string SaveNode(const xmlNode* node) {
  std::unique_ptr<xmlBuffer, FreeSaveBuffer> buf(xmlBufferCreate());
  if (!buf) throw std::bad_alloc();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (!save) throw std::bad_alloc();
  xmlSaveTree(save, const_cast<xmlNode*>(node));
  xmlSaveClose(save);
  return std::string(AsChar(xmlBufferContent(buf.get())), static_cast<std::size_t>(xmlBufferLength(buf.get())));
}

// libxml2 checks each attribute of an element against all the others before it: quadratic in the count.
// No document of this system comes near this count, so a longer list is refused before parsing.
constexpr std::size_t kMaxAttributes = 256;

// The line of the first start tag with more than kMaxAttributes attributes (or namespace declarations),
// 0 when there is none. One pass, markup only: comments, CDATA, processing instructions and declarations
// are stepped over, quoted values are not looked into. Malformed text is left for the parser to report.
int LineOfTooManyAttributes(std::string_view text) {
  const std::size_t n = text.size();
  int line = 1;
  std::size_t i = 0;
  // Moves past the next occurrence of end, counting the lines stepped over.
  auto skipPast = [&](std::string_view end) {
    const std::size_t at = text.find(end, i);
    const std::size_t stop = at == std::string_view::npos ? n : at + end.size();
    for (; i < stop; ++i)
      if (text[i] == '\n') ++line;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (c != '<') { ++i; continue; }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) { skipPast("-->"); continue; }
    if (rest.starts_with("<![CDATA[")) { skipPast("]]>"); continue; }
    if (rest.starts_with("<?")) { skipPast("?>"); continue; }
    if (rest.starts_with("<!") || rest.starts_with("</")) { ++i; continue; }  // their text has no attributes
    const int tagLine = line;
    std::size_t attributes = 0;
    char quote = 0;
    for (++i; i < n; ++i) {
      const char t = text[i];
      if (t == '\n') ++line;
      if (quote) {
        if (t == quote) quote = 0;
      } else if (t == '"' || t == '\'') {
        quote = t;
      } else if (t == '=') {
        if (++attributes > kMaxAttributes) return tagLine;
      } else if (t == '>' || t == '<') {
        break;
      }
    }
  }
  return 0;
}

}  // namespace

void InitLibXml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // xmlNoNetExternalEntityLoader refuses http:// and ftp:// and still resolves local files and catalogs.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  });
}

std::size_t ParseCount() { return tParseCount; }

TXmlReader::TXmlReader(TXmlTree aTree) : FCtxt((InitLibXml(), xmlNewParserCtxt())) {
  if (!FCtxt || !FCtxt->sax) throw std::bad_alloc();
  if (aTree == TXmlTree::None) {
    *FCtxt->sax = xmlSAXHandler{};
    FCtxt->sax->initialized = XML_SAX2_MAGIC;
  }
  FCtxt->sax->entityDecl = RefuseEntityDecl;
  FCtxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
}

TXmlReader::~TXmlReader() = default;

void TXmlReader::FreeParser::operator()(xmlParserCtxt* p) const noexcept { xmlFreeParserCtxt(p); }

bool TXmlReader::Read(std::string_view text, std::size_t maxSize, std::string* error, XmlDocPtr* document) {
  ++tParseCount;
  auto fail = [&](std::string msg) {
    if (error) *error = std::move(msg);
    return false;
  };
  if (text.empty()) return fail("Documento vazio.");
  if (text.size() > maxSize)
    return fail(rtl::Format("Documento maior que o limite de %d bytes.", {static_cast<long long>(maxSize)}));

  if (const int line = LineOfTooManyAttributes(text))
    return fail(rtl::Format("Linha %d: elemento com mais de %d atributos não é aceito.",
                            {line, static_cast<long long>(kMaxAttributes)}));

  // Never NOENT, DTDLOAD, DTDATTR, XINCLUDE or HUGE: entities stay unexpanded, nothing outside is read
  // and the parser's own size and depth limits stay in force.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
#ifdef XML_PARSE_NO_XXE
  options |= XML_PARSE_NO_XXE;
#endif
  tEntityDeclared = false;
  XmlDocPtr doc(xmlCtxtReadMemory(FCtxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
  const bool entityDeclared = tEntityDeclared;
  tEntityDeclared = false;
  if (entityDeclared) return fail("Documento com declaração de entidades (DOCTYPE) não é aceito.");
  // A tree asked for and not built is a failure as well (the parser stopped, or had no memory).
  if (!FCtxt->wellFormed || (document && !doc)) {
    const xmlError* err = xmlCtxtGetLastError(FCtxt.get());
    if (err && err->message) return fail(rtl::Format("Linha %d: %s", {err->line, TrimMessage(err->message)}));
    return fail("Documento XML mal formado.");
  }
  if (document) *document = std::move(doc);
  return true;
}

XmlDocPtr ParseXml(std::string_view text, std::size_t maxSize, std::string* error) {
  TXmlReader reader;
  XmlDocPtr doc;
  if (!reader.Read(text, maxSize, error, &doc)) return {};
  if (!xmlDocGetRootElement(doc.get())) {
    if (error) *error = "Documento sem elemento raiz.";
    return {};
  }
  return doc;
}

XmlDocPtr ParseXmlOrThrow(std::string_view text, std::size_t maxSize) {
  std::string error;
  XmlDocPtr doc = ParseXml(text, maxSize, &error);
  if (!doc) throw ETarnwickException("XML inválido: " + error);
  return doc;
}

namespace {

// Whether every namespace the element and its descendants use is declared inside it. A node's namespace
// points at the declaration in scope, so it suffices that the pointer is one of the subtree's own.
bool DeclaresItsNamespaces(const xmlNode* element) {
  std::vector<const xmlNs*> declared;
  std::vector<const xmlNs*> used;
  for (const xmlNode* n = element; n;) {
    if (n->type == XML_ELEMENT_NODE) {
      for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) declared.push_back(ns);
      if (n->ns) used.push_back(n->ns);
      for (const xmlAttr* a = n->properties; a; a = a->next)
        if (a->ns) used.push_back(a->ns);
      if (n->children) {
        n = n->children;
        continue;
      }
    }
    // Next in document order without leaving the element.
    while (n != element && !n->next) n = n->parent;
    n = n == element ? nullptr : n->next;
  }
  std::sort(declared.begin(), declared.end());
  return std::all_of(used.begin(), used.end(),
                     [&](const xmlNs* ns) { return std::binary_search(declared.begin(), declared.end(), ns); });
}

}  // namespace

std::string OuterXml(const xmlNode* node) {
  // An element that declares what it uses (an NF-e with its own xmlns) is written as it stands; the
  // copy below would write the same text.
  if (node->type == XML_ELEMENT_NODE && DeclaresItsNamespaces(node)) return SaveNode(node);
  XmlDocPtr tmp(xmlNewDoc(BAD_CAST "1.0"));
  if (!tmp) throw std::bad_alloc();
  // xmlDocCopyNode declares on the copy every namespace it uses that was declared out of its scope.
  xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), tmp.get(), 1);
  if (!copy) throw std::bad_alloc();
  xmlDocSetRootElement(tmp.get(), copy);
  return SaveNode(copy);
}

std::string NodeXml(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return OuterXml(node);
    case XML_DOCUMENT_NODE: {
      const xmlNode* root = xmlDocGetRootElement(reinterpret_cast<const xmlDoc*>(node));
      return root ? OuterXml(root) : std::string();
    }
    case XML_ATTRIBUTE_NODE: {
      std::string name;
      if (node->ns && node->ns->prefix) name = ToString(node->ns->prefix) + ":";
      name += ToString(node->name);
      XmlCharPtr value(xmlNodeGetContent(node));
      XmlCharPtr escaped(xmlEncodeSpecialChars(node->doc, value.get()));
      return name + "=\"" + ToString(escaped.get()) + "\"";
    }
    case XML_NAMESPACE_DECL: {
      const auto* ns = reinterpret_cast<const xmlNs*>(node);
      std::string decl = ns->prefix ? "xmlns:" + ToString(ns->prefix) : std::string("xmlns");
      return decl + "=\"" + ToString(ns->href) + "\"";
    }
    default:
      return SaveNode(node);
  }
}

std::string NodeText(const xmlNode* node) {
  if (node->type == XML_NAMESPACE_DECL) return ToString(reinterpret_cast<const xmlNs*>(node)->href);
  XmlCharPtr content(xmlNodeGetContent(node));
  return ToString(content.get());
}

std::string LocalName(const xmlNode* node) { return ToString(node->name); }

std::string NamespaceUri(const xmlNode* node) {
  return (node && node->ns) ? ToString(node->ns->href) : std::string();
}

// ---- namespace declarations ----------------------------------------------------------------------------

TNsDecls ParseNamespaceDecls(std::string_view decls) {
  TNsDecls result;
  auto bad = [&]() { return ETarnwickException("Declaração de namespace inválida: " + std::string(decls)); };
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t i = 0;
  const std::size_t n = decls.size();
  while (true) {
    while (i < n && isBlank(decls[i])) ++i;
    if (i >= n) break;
    if (decls.compare(i, 5, "xmlns") != 0) throw bad();
    i += 5;
    std::string prefix;
    if (i < n && decls[i] == ':') {
      ++i;
      const std::size_t start = i;
      while (i < n && !isBlank(decls[i]) && decls[i] != '=') ++i;
      prefix.assign(decls.substr(start, i - start));
      if (prefix.empty() || prefix.find(':') != std::string::npos) throw bad();
    }
    while (i < n && isBlank(decls[i])) ++i;
    if (i >= n || decls[i] != '=') throw bad();
    ++i;
    while (i < n && isBlank(decls[i])) ++i;
    if (i >= n || (decls[i] != '"' && decls[i] != '\'')) throw bad();
    const char quote = decls[i++];
    const std::size_t end = decls.find(quote, i);
    if (end == std::string_view::npos) throw bad();
    std::string uri(decls.substr(i, end - i));
    i = end + 1;
    if (prefix.empty())
      result.DefaultUri = std::move(uri);
    else
      result.Prefixed.emplace_back(std::move(prefix), std::move(uri));
  }
  return result;
}

// ---- XPath rewriting for a default namespace -----------------------------------------------------------

namespace {

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string PrefixUnqualifiedNames(std::string_view x, std::string_view prefix) {
  // XPath 1.0 lexical rules (section 3.7): after an operand token, "*" and a name are operators; a name
  // followed by "(" is a function or node type, by "::" an axis.
  enum class Prev { None, Operand, Operator };
  Prev prev = Prev::None;
  bool attributeAxis = false;  // the next name test belongs to the attribute or namespace axis
  std::string out;
  out.reserve(x.size() + 16);
  const std::size_t n = x.size();
  std::size_t i = 0;
  auto peekNonBlank = [&](std::size_t j) {
    while (j < n && IsBlank(x[j])) ++j;
    return j;
  };
  while (i < n) {
    const char c = x[i];
    if (IsBlank(c)) { out += c; ++i; continue; }
    if (c == '"' || c == '\'') {
      std::size_t end = x.find(c, i + 1);
      if (end == std::string_view::npos) end = n - 1;
      out.append(x.substr(i, end - i + 1));
      i = end + 1;
      prev = Prev::Operand;
      continue;
    }
    if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && x[i + 1] >= '0' && x[i + 1] <= '9')) {
      std::size_t j = i;
      while (j < n && ((x[j] >= '0' && x[j] <= '9') || x[j] == '.')) ++j;
      out.append(x.substr(i, j - i));
      i = j;
      prev = Prev::Operand;
      continue;
    }
    if (c == '.') {
      const std::size_t len = (i + 1 < n && x[i + 1] == '.') ? 2 : 1;
      out.append(x.substr(i, len));
      i += len;
      prev = Prev::Operand;
      continue;
    }
    if (c == ')' || c == ']') { out += c; ++i; prev = Prev::Operand; continue; }
    if (c == '(' || c == '[' || c == ',') { out += c; ++i; prev = Prev::Operator; continue; }
    if (c == '@') { out += c; ++i; prev = Prev::Operator; attributeAxis = true; continue; }
    if (c == ':' && i + 1 < n && x[i + 1] == ':') { out += "::"; i += 2; prev = Prev::Operator; continue; }
    if (c == '$') {
      std::size_t j = i + 1;
      while (j < n && (IsNameChar(static_cast<unsigned char>(x[j])) || x[j] == ':')) ++j;
      out.append(x.substr(i, j - i));
      i = j;
      prev = Prev::Operand;
      continue;
    }
    if (c == '*') {
      out += c;
      ++i;
      if (prev == Prev::Operand) {
        prev = Prev::Operator;  // multiplication
      } else {
        prev = Prev::Operand;  // any element (or attribute): no prefix to add
        attributeAxis = false;
      }
      continue;
    }
    if (IsNameStart(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < n && IsNameChar(static_cast<unsigned char>(x[j]))) ++j;
      const std::string_view name = x.substr(i, j - i);
      if (prev == Prev::Operand) {  // and, or, div, mod
        out.append(name);
        i = j;
        prev = Prev::Operator;
        continue;
      }
      const std::size_t k = peekNonBlank(j);
      if (k < n && x[k] == '(') {  // function or node type
        out.append(name);
        i = j;
        prev = Prev::Operator;
        continue;
      }
      if (k + 1 < n && x[k] == ':' && x[k + 1] == ':') {  // axis
        out.append(name);
        i = j;
        attributeAxis = (name == "attribute" || name == "namespace");
        continue;
      }
      if (j < n && x[j] == ':' && !(j + 1 < n && x[j + 1] == ':')) {  // prefix:name or prefix:*
        std::size_t e = j + 1;
        if (e < n && x[e] == '*') {
          ++e;
        } else {
          while (e < n && IsNameChar(static_cast<unsigned char>(x[e]))) ++e;
        }
        out.append(x.substr(i, e - i));
        i = e;
        prev = Prev::Operand;
        attributeAxis = false;
        continue;
      }
      if (!attributeAxis) {
        out.append(prefix);
        out += ':';
      }
      out.append(name);
      i = j;
      prev = Prev::Operand;
      attributeAxis = false;
      continue;
    }
    // Remaining operators: / // | + - = != < <= > >=
    out += c;
    ++i;
    prev = Prev::Operator;
  }
  return out;
}

}  // namespace krv::tarnxml
