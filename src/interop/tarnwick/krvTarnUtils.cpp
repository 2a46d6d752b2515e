/*
 * Gives the engine one object for XML queries, schema validation, escaping, codecs, check digits,
 * protected settings, files and logs. XML calls take the whole document as text and look up its
 * tree in TCaches, which keeps trees added explicitly, the last parse and compiled XPath
 * expressions. Queries then run either through libxml2's XPath engine or through a direct walk by
 * local name, and EmLista or EmValor hands the answers to the caller. Validation checks the cached
 * tree when there is one and leaves its error text in FSchemaErrors for SchemaErrors. File
 * operations go through WithFileErrors, so that failures of the runtime layer leave as
 * ETarnwickException.
 */
#include "interop/tarnwick/krvTarnUtils.h"

#include <libxml/xpathInternals.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_map>
#include <vector>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvAccents.h"
#include "interop/tarnwick/krvCodec.h"
#include "interop/tarnwick/krvCrypt.h"
#include "interop/tarnwick/glue/krvRegex.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"
#include "interop/tarnwick/krvXmlEscape.h"
#include "interop/tarnwick/glue/krvXmlSchema.h"

namespace krv {

namespace {

// Evaluate binds this URI to the prefix "kvo" when the caller's declarations do not bind that
// prefix themselves.
constexpr const char* kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// Stands for the default namespace of a query; not an NCName a caller would write.
constexpr const char* kDefaultPrefix = "krv-default-ns";
// Stands for "no namespace" bound to a prefix: XPath 1.0 cannot say it, and no document uses this URI.
constexpr const char* kNoNamespace = "urn:krv:no-namespace";
// When the cache holds this many expressions it is emptied whole before the next one goes in;
// there is no ordering by age or use.
constexpr std::size_t kMaxCachedXPaths = 256;
// Larger texts are parsed for each call rather than kept (with their tree) between calls.
constexpr std::size_t kMaxRememberedXml = std::size_t{16} << 20;
// Limits only the text of the exception; FSchemaErrors receives the full list of validation
// errors.
constexpr std::size_t kErrorsInMessage = 10;

// libxml2 strings are unsigned char; this only changes the pointer type, so the text must already
// be UTF-8 and outlive the call.
const xmlChar* Xc(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Runs a file operation of the runtime layer, reporting its failure as this object's.
template <typename F>
auto WithFileErrors(F&& f) -> decltype(f()) {
  // The order of the handlers matters: ETarnwickException derives from rtl::Exception, so it has
  // to be caught first to pass through unchanged. Exceptions outside the rtl family, such as
  // std::bad_alloc, are not converted.
  try {
    return f();
  } catch (const ETarnwickException&) {
    throw;
  } catch (const rtl::Exception& e) {
    throw ETarnwickException(e.Message());
  }
}

// Joins at most count lines; passing lines.size() joins them all, as FailValidation does for the
// full error list.
std::string JoinLines(const std::vector<std::string>& lines, std::size_t count) {
  if (lines.size() <= count) return rtl::Join("\r\n", lines);
  return rtl::Join("\r\n", std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)));
}

// libxml2 calls this for each error it reports on the context. Only the first message is kept,
// since later ones tend to follow from it, and its trailing line break is removed so that it fits
// inside an exception text.
void CollectXPathError(void* userData, xmlErrorPtr error) {
  auto* msg = static_cast<std::string*>(userData);
  if (error && error->message && msg->empty()) *msg = rtl::TrimRight(error->message);
}

// Each character outside ASCII letters, digits, '.', '_' and '-' becomes one '_', however many
// bytes it had: "a/ç" gives "a__". The output is pure ASCII, so out.size() counts characters and
// maxChars also bounds the bytes.
std::string SafeNamePart(const std::string& text, std::size_t maxChars) {
  std::string out;
  const std::string utf8 = rtl::EnsureUtf8(text);
  for (std::size_t i = 0; i < utf8.size() && out.size() < maxChars;) {
    char32_t c;
    i += rtl::Utf8CharAt(utf8, i, c);
    const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                      c == '_' || c == '-';
    out += safe ? static_cast<char>(c) : '_';
  }
  // A leading dot would make a hidden file or a relative folder name: ".." becomes "_.".
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out;
}

}  // namespace

namespace {

// The elements of one local name at any depth are what documents of every kind are asked for most. Walked
// directly they cost a comparison an element; the query engine would make a string of each element's name to
// compare it. Calls aVisitar on each element below aRaiz of local name aNome, in document order, while it
// answers true.
template <typename F>
void ElementosPorNome(xmlNode* aRaiz, std::string_view aNome, F&& aVisitar) {
  // The walk follows the tree's own links instead of recursing, so deep nesting does not use up
  // the stack. The visitor must not unlink the node it is given, because the next step starts from
  // it.
  xmlNode* no = aRaiz->children;
  while (no) {
    // libxml2 keeps the prefix apart from the node's name, so the comparison ignores both prefix
    // and namespace.
    if (no->type == XML_ELEMENT_NODE && aNome == reinterpret_cast<const char*>(no->name) && !aVisitar(no)) return;
    if (no->type == XML_ELEMENT_NODE && no->children) {
      // Children come before siblings, also for an element that matched, so matches nested inside
      // a match are visited too.
      no = no->children;
      continue;
    }
    while (no && no != aRaiz && !no->next) no = no->parent;
    // The climb above stops at aRaiz, which keeps the walk from going on to the siblings of the
    // starting element.
    if (!no || no == aRaiz) break;
    no = no->next;
  }
}

// The aIndice-th (from 0) element of local name aNome below aRaiz; null when there is none.
xmlNode* ElementoLocal(xmlNode* aRaiz, std::string_view aNome, std::size_t aIndice) {
  xmlNode* achado = nullptr;
  std::size_t vistos = 0;
  ElementosPorNome(aRaiz, aNome, [&](xmlNode* no) {
    // For aIndice 2 the matches numbered 0 and 1 are passed over and the third one stops the walk.
    if (vistos++ < aIndice) return true;
    achado = no;
    return false;
  });
  return achado;
}

// The element aElemento names in the document; null when there is none.
xmlNode* ElementoLocal(xmlDoc* aDoc, const TTarnLocalElement& aElemento) {
  // libxml2 lays out xmlDoc and xmlNode with the same leading fields, among them type, children
  // and parent, so a document can stand as the root of the walk. Code using this cast must touch
  // only those shared fields.
  return ElementoLocal(reinterpret_cast<xmlNode*>(aDoc), aElemento.Name, aElemento.Index);
}

}  // namespace

// Documents are keyed by their complete text, so a lookup succeeds only for a byte-for-byte equal
// string. The functions return raw pointers into these stores, and nothing here takes a lock, so
// calls on one object must not overlap.
struct TkrvTarnUtils::TCaches {
  struct TDocEntry {
    tarnxml::XmlDocPtr Doc;
    int Refs = 0;
  };
  // Trees added by PreAddXPathCache; they stay until as many removals as additions have been made.
  std::unordered_map<std::string, TDocEntry> Docs;
  // Keyed by the expression after default-namespace rewriting. Prefixes are looked up in the
  // context at evaluation, so one compiled expression can serve calls that bind them to different
  // URIs.
  std::unordered_map<std::string, tarnxml::XPathCompPtr> XPaths;
  // The last text parsed and its outcome: a caller asks several things of one reply in a row (its
  // namespace, then a query or two), and each is answered from one parse.
  std::string LastText;
  tarnxml::XmlDocPtr LastDoc;
  std::string LastError;
  // True means LastText and LastDoc belong together. With a null LastDoc it records a failed
  // parse, whose reason is in LastError.
  bool HasLast = false;

  // The tree of a text: the cached one when the text was added, else the last one parsed when it is the
  // same text, else a fresh parse. Valid until the next call. Null (with the reason in error) when the
  // text is not well-formed or is refused.
  xmlDoc* Document(const std::string& xml, std::string* error) {
    if (xmlDoc* parsed = Parsed(xml)) return parsed;
    // Parsed also answers null for a remembered text that failed to parse. This test tells the two
    // cases apart, so the same bad text is not parsed again and its stored error is reported once
    // more.
    if (!HasLast || LastText != xml) {
      // Cleared before parsing, so that an exception on the way cannot leave the old text paired
      // with a missing tree.
      HasLast = false;
      LastDoc.reset();
      LastError.clear();
      LastDoc = tarnxml::ParseXml(xml, MaxXmlSize, &LastError);
      // The limit is 16 * 1024 * 1024 = 16777216 bytes. The tree of a larger text is still held in
      // LastDoc for the current caller, but HasLast stays false, so the next call with that text
      // parses it again.
      if (xml.size() <= kMaxRememberedXml) {
        LastText = xml;
        HasLast = true;
      } else {
        LastText.clear();
      }
    }
    if (!LastDoc && error) *error = LastError;
    return LastDoc.get();
  }
  // The tree of a text already parsed (added, or the last one parsed); null when there is none.
  xmlDoc* Parsed(const std::string& xml) {
    // Added documents are looked up first; they survive the parsing of other texts, while the last
    // parsed one is replaced.
    auto it = Docs.find(xml);
    if (it != Docs.end()) return it->second.Doc.get();
    return HasLast && LastText == xml ? LastDoc.get() : nullptr;
  }
  // For calls where a malformed document is an error; those that answer it with an empty value or
  // false call Document directly.
  xmlDoc* DocumentOrThrow(const std::string& xml) {
    std::string error;
    xmlDoc* doc = Document(xml, &error);
    if (!doc) throw ETarnwickException("XML inválido: " + error);
    return doc;
  }

  // Evaluates a query from the document node; fills out with the text of each result node (only the first
  // when firstOnly).
  bool XPath(const std::string& xml, const std::string& xpath, const std::string& nsDecls, bool textContent,
             bool firstOnly, std::vector<std::string>& out) {
    out.clear();
    const tarnxml::TNsDecls decls = tarnxml::ParseNamespaceDecls(nsDecls);
    xmlDoc* doc = DocumentOrThrow(xml);
    // The document itself is the context node, so a relative path such as "a/b" starts at the root
    // element's level.
    return Evaluate(doc, reinterpret_cast<xmlNode*>(doc), xpath, decls, textContent, firstOnly, out);
  }

  // The same from the element `from` names; false when there is none.
  bool XPathFrom(const std::string& xml, const TTarnLocalElement& from, const std::string& xpath,
                 const std::string& nsDecls, bool textContent, bool firstOnly, std::vector<std::string>& out) {
    out.clear();
    const tarnxml::TNsDecls decls = tarnxml::ParseNamespaceDecls(nsDecls);
    xmlDoc* doc = DocumentOrThrow(xml);
    xmlNode* node = ElementoLocal(doc, from);
    // A missing starting element counts as no match, and the expression is then not even compiled.
    return node && Evaluate(doc, node, xpath, decls, textContent, firstOnly, out);
  }

  // The elements of local name `name` below `within` (the document when not given).
  bool ByLocalName(const std::string& xml, std::string_view name, const std::optional<TTarnLocalElement>& within,
                   bool textContent, bool firstOnly, std::vector<std::string>& out) {
    out.clear();
    xmlDoc* doc = DocumentOrThrow(xml);
    // A given but absent `within` yields false; the search does not fall back to the whole
    // document.
    xmlNode* root = within ? ElementoLocal(doc, *within) : reinterpret_cast<xmlNode*>(doc);
    if (!root) return false;
    ElementosPorNome(root, name, [&](const xmlNode* node) {
      out.push_back(textContent ? tarnxml::NodeText(node) : tarnxml::NodeXml(node));
      return !firstOnly;
    });
    return !out.empty();
  }

  // The result says whether the query matched, which is separate from what is in out: a matched
  // but empty element gives true and an empty string. EmLista and EmValor pass on the contents of
  // out only when the result is true.
  bool Evaluate(xmlDoc* doc, xmlNode* contextNode, const std::string& xpath, const tarnxml::TNsDecls& decls,
                bool textContent, bool firstOnly, std::vector<std::string>& out) {
    // In XPath 1.0 a name without a prefix means an element in no namespace, so a default
    // namespace alone would match nothing. Such names are therefore given kDefaultPrefix, which is
    // bound to the default URI below.
    const std::string expr =
        decls.DefaultUri.empty() ? xpath : tarnxml::PrefixUnqualifiedNames(xpath, kDefaultPrefix);
    tarnxml::XPathContextPtr ctx(xmlXPathNewContext(doc));
    if (!ctx) throw std::bad_alloc();
    std::string error;
    // The handler must be in place before compiling and evaluating, since both report through it
    // and the exceptions below quote the message.
    ctx->error = CollectXPathError;
    ctx->userData = &error;
    // Only relative paths start here. From a given element, ".//x" stays below it, while "//x"
    // still searches the whole document.
    ctx->node = contextNode;
    bool kvoBound = false;
    // The caller's own binding of "kvo" wins; the built-in one is registered only when the loop
    // has not seen that prefix.
    for (const auto& [prefix, uri] : decls.Prefixed) {
      xmlXPathRegisterNs(ctx.get(), Xc(prefix.c_str()), Xc(uri.empty() ? kNoNamespace : uri.c_str()));
      kvoBound = kvoBound || prefix == "kvo";
    }
    if (!kvoBound) xmlXPathRegisterNs(ctx.get(), Xc("kvo"), Xc(kNFeNamespace));
    if (!decls.DefaultUri.empty()) xmlXPathRegisterNs(ctx.get(), Xc(kDefaultPrefix), Xc(decls.DefaultUri.c_str()));

    xmlXPathCompExpr* comp;
    auto cached = XPaths.find(expr);
    if (cached != XPaths.end()) {
      comp = cached->second.get();
    } else {
      // Compiled within the context so that a syntax error reaches the error string.
      tarnxml::XPathCompPtr compiled(xmlXPathCtxtCompile(ctx.get(), Xc(expr.c_str())));
      if (!compiled)
        throw ETarnwickException(rtl::Format("Expressão XPath inválida: %s (%s)", {xpath, error}));
      // Emptying comes before the insertion, so comp cannot point at an entry just thrown away.
      // Moving the owner into the map leaves the compiled expression where it is, and comp stays
      // valid.
      if (XPaths.size() >= kMaxCachedXPaths) XPaths.clear();
      comp = compiled.get();
      XPaths.emplace(expr, std::move(compiled));
    }
    tarnxml::XPathObjectPtr result(xmlXPathCompiledEval(comp, ctx.get()));
    // A null result is a failed evaluation, for example an undeclared prefix; an expression that
    // merely finds nothing still yields a result object.
    if (!result)
      throw ETarnwickException(rtl::Format("Falha ao avaliar a expressão XPath %s: %s", {xpath, error}));

    switch (result->type) {
      case XPATH_NODESET: {
        // libxml2 may represent an empty node set by a null pointer.
        const xmlNodeSet* set = result->nodesetval;
        const int count = set ? set->nodeNr : 0;
        for (int i = 0; i < count && !(firstOnly && i > 0); ++i) {
          const xmlNode* node = set->nodeTab[i];
          out.push_back(textContent ? tarnxml::NodeText(node) : tarnxml::NodeXml(node));
        }
        return count > 0;
      }
      case XPATH_BOOLEAN:
        // The text "false" is put in out but the result is false as well, so the public members
        // give an empty value or list for it.
        out.push_back(result->boolval ? "true" : "false");
        return result->boolval != 0;
      case XPATH_NUMBER: {
        // NaN, as from number('abc'), counts as no answer.
        if (std::isnan(result->floatval)) return false;
        // Uses XPath's own number format, so count() over three nodes gives "3" without decimals.
        tarnxml::XmlCharPtr text(xmlXPathCastNumberToString(result->floatval));
        out.emplace_back(reinterpret_cast<const char*>(text.get()));
        return true;
      }
      case XPATH_STRING: {
        std::string text = result->stringval ? reinterpret_cast<const char*>(result->stringval) : "";
        // XPath's string() of an absent node is the empty string, so empty text is treated as no
        // match. An element that exists but is empty looks the same here; selecting the node
        // itself tells them apart.
        if (text.empty()) return false;
        out.push_back(std::move(text));
        return true;
      }
      default:
        return false;
    }
  }
};

// The library is initialised here, before any member can parse.
TkrvTarnUtils::TkrvTarnUtils() : FCaches(std::make_unique<TCaches>()) { tarnxml::InitLibXml(); }

// Defined here because the unique_ptr needs the complete TCaches type to delete it.
TkrvTarnUtils::~TkrvTarnUtils() = default;

// ---- XML -------------------------------------------------------------------------------------------------

namespace {

// The answers of a query (a call that fills a vector and says whether anything matched) into a list, or the
// first of them into a value, as the members give them.
template <typename F>
bool EmLista(rtl::TStringList& aLista, F&& aConsulta) {
  // Cleared before the query runs, so a failure or an exception does not leave answers of an
  // earlier call in the list.
  aLista.Clear();
  std::vector<std::string> achados;
  const bool ok = aConsulta(achados);
  if (ok)
    for (auto& s : achados) aLista.Add(std::move(s));
  return ok;
}

template <typename F>
bool EmValor(std::string& aValor, F&& aConsulta) {
  // Cleared first, so aValor must not be the same string object as the XML or expression the query
  // reads.
  aValor.clear();
  std::vector<std::string> achados;
  const bool ok = aConsulta(achados);
  if (ok && !achados.empty()) aValor = std::move(achados.front());
  return ok;
}

}  // namespace

// False means no match and leaves aValue empty; malformed XML or a bad expression throws instead.
bool TkrvTarnUtils::XPathSelectSingleNode(const std::string& aXml, const std::string& aXpath, std::string& aValue,
                                          const std::string& aNamespace, bool aTextContent) {
  return EmValor(aValue, [&](auto& out) { return FCaches->XPath(aXml, aXpath, aNamespace, aTextContent, true, out); });
}

bool TkrvTarnUtils::XPathSelectNodes(const std::string& aXml, const std::string& aXpath,
                                     rtl::TStringList& aNodesXml, const std::string& aNamespace,
                                     bool aTextContent) {
  return EmLista(aNodesXml,
                 [&](auto& out) { return FCaches->XPath(aXml, aXpath, aNamespace, aTextContent, false, out); });
}

// Needs no namespace and no expression: elements match by local name alone, in document order.
bool TkrvTarnUtils::SelectByLocalName(const std::string& aXml, std::string_view aName, rtl::TStringList& aNodesXml,
                                      bool aTextContent, const std::optional<TTarnLocalElement>& aWithin) {
  return EmLista(aNodesXml,
                 [&](auto& out) { return FCaches->ByLocalName(aXml, aName, aWithin, aTextContent, false, out); });
}

bool TkrvTarnUtils::SelectFirstByLocalName(const std::string& aXml, std::string_view aName, std::string& aValue,
                                           bool aTextContent, const std::optional<TTarnLocalElement>& aWithin) {
  return EmValor(aValue,
                 [&](auto& out) { return FCaches->ByLocalName(aXml, aName, aWithin, aTextContent, true, out); });
}

// aFrom picks the starting element by name and position, and aXpath should be relative for the
// search to stay inside it.
bool TkrvTarnUtils::XPathSelectNodesFrom(const std::string& aXml, const TTarnLocalElement& aFrom,
                                         const std::string& aXpath, rtl::TStringList& aNodesXml,
                                         const std::string& aNamespace, bool aTextContent) {
  return EmLista(aNodesXml, [&](auto& out) {
    return FCaches->XPathFrom(aXml, aFrom, aXpath, aNamespace, aTextContent, false, out);
  });
}

bool TkrvTarnUtils::XPathSelectSingleNodeFrom(const std::string& aXml, const TTarnLocalElement& aFrom,
                                              const std::string& aXpath, std::string& aValue,
                                              const std::string& aNamespace, bool aTextContent) {
  return EmValor(aValue, [&](auto& out) {
    return FCaches->XPathFrom(aXml, aFrom, aXpath, aNamespace, aTextContent, true, out);
  });
}

// Never reports why it found nothing: malformed XML, a negative index, an absent tag and an empty
// tag all give an empty string.
std::string TkrvTarnUtils::GetValueTag(const std::string& aTag, const std::string& aXml,
                                       const std::string& aParentTag, int aIndex) {
  if (aTag.empty() || aIndex < 0) return {};
  xmlDoc* doc = FCaches->Document(aXml, nullptr);
  if (!doc) return {};
  const auto indice = static_cast<std::size_t>(aIndex);
  xmlNode* node;
  if (aParentTag.empty()) {
    node = ElementoLocal(doc, {aTag, indice});
  } else {
    // With a parent, the index counts parents and the first aTag inside is taken. For aTag "b",
    // aParentTag "a" and aIndex 2 this reads the first "b" of the third "a"; without a parent it
    // would be the third "b" of the document.
    xmlNode* parent = ElementoLocal(doc, {aParentTag, indice});
    node = parent ? ElementoLocal(parent, aTag, 0) : nullptr;
  }
  return node ? tarnxml::NodeText(node) : std::string();
}

std::string TkrvTarnUtils::GetXMLNamespace(const std::string& aXml) {
  xmlDoc* doc = FCaches->Document(aXml, nullptr);
  // The namespace of the root element only; text that cannot be parsed gives the same empty answer
  // as a root without a namespace.
  return doc ? tarnxml::NamespaceUri(xmlDocGetRootElement(doc)) : std::string();
}

std::string TkrvTarnUtils::GetNodeNamespaceURI(const std::string& aXml) { return GetXMLNamespace(aXml); }

bool TkrvTarnUtils::IsValidXml(const std::string& aXml) {
  // The outcome is remembered for texts within kMaxRememberedXml, so checking first and querying
  // afterwards costs one parse. A text refused by the parser's limits also counts as not valid.
  return FCaches->Document(aXml, nullptr) != nullptr;
}

bool TkrvTarnUtils::GetXMLAttributeByIndex(const std::string& aXml, const std::string& /*aNamespace*/, int aIndex,
                                           std::string& aValue) {
  aValue.clear();
  xmlDoc* doc = FCaches->DocumentOrThrow(aXml);
  int i = 0;
  // Attributes are counted from 0 in the order libxml2 holds them. Namespace declarations are kept
  // in another list and do not count: in a root with xmlns and then versao, index 0 is versao. A
  // negative index matches nothing.
  for (xmlAttr* a = xmlDocGetRootElement(doc)->properties; a; a = a->next, ++i) {
    if (i == aIndex) {
      aValue = tarnxml::NodeText(reinterpret_cast<xmlNode*>(a));
      return true;
    }
  }
  return false;
}

// Additions are counted: after two, the first removal leaves Refs at 1 and keeps the tree, and the
// second brings it to 0 and frees it. Callers must pair each addition with a removal of the same
// text.
void TkrvTarnUtils::PreAddXPathCache(const std::string& aXml) {
  auto it = FCaches->Docs.find(aXml);
  if (it != FCaches->Docs.end()) {
    ++it->second.Refs;
    return;
  }
  TCaches::TDocEntry entry;
  // Parsed before anything is stored, so a text that throws leaves no entry and needs no removal.
  entry.Doc = tarnxml::ParseXmlOrThrow(aXml, MaxXmlSize);
  entry.Refs = 1;
  FCaches->Docs.emplace(aXml, std::move(entry));
}

void TkrvTarnUtils::RemovePreAddedXPathCache(const std::string& aXml) {
  auto it = FCaches->Docs.find(aXml);
  // A text that was not added is ignored. Erasing frees the tree, so pointers obtained from it
  // must no longer be in use.
  if (it != FCaches->Docs.end() && --it->second.Refs <= 0) FCaches->Docs.erase(it);
}

// ---- Schemas ---------------------------------------------------------------------------------------------

namespace {

// The failure of a validation that found errors: all their lines go to errors, the first ones to the message.
void FailValidation(const std::vector<std::string>& lines, const std::string& xsdPath, std::string& errors) {
  if (lines.empty()) return;
  // Filled before the throw: the callers' handlers see it is not empty and keep the full list
  // instead of replacing it with the shortened message.
  errors = JoinLines(lines, lines.size());
  throw ETarnwickException("Falha na validação do esquema " + rtl::ExtractFileName(xsdPath) + ":\r\n" +
                           JoinLines(lines, kErrorsInMessage));
}

// The file of a folder whose name matches, without regard to case or blanks (one official package has a
// file name with a blank before ".xsd").
std::string FindSchemaFile(const std::string& folder, const std::string& name) {
  // The folder must end in a separator, since names are simply appended to it. The direct lookup
  // avoids listing the folder in the usual case.
  const std::string exact = rtl::ResolveCaseInsensitive(folder + name);
  if (rtl::FileExists(exact)) return exact;
  auto squeeze = [](const std::string& s) { return rtl::LowerCase(rtl::StringReplace(s, " ", "")); };
  const std::string wanted = squeeze(name);
  // "NFe_v4.00 .xsd" and "nfe_v4.00.xsd" both reduce to "nfe_v4.00.xsd" and so match. The first
  // match in listing order is returned with its real name, and an empty string when there is none.
  for (const std::string& candidate : rtl::ListFiles(folder, "*"))
    if (squeeze(candidate) == wanted) return folder + candidate;
  return {};
}

}  // namespace

// Returns the resolved path of the schema when the document conforms and throws otherwise;
// SchemaErrors then has the details until the next validation.
std::string TkrvTarnUtils::ValidateSchema(const std::string& aXml, const std::string& aURI,
                                          const std::string& aXsdFileName) {
  FSchemaErrors.clear();
  try {
    const std::string path = WithFileErrors([&] { return rtl::ResolveCaseInsensitive(rtl::ResolvePath(aXsdFileName)); });
    // Holding the shared pointer keeps the schema alive until validation has ended.
    const std::shared_ptr<const xmlSchema> schema = tarnxml::CompiledSchema(path);
    const std::string target = tarnxml::SchemaTargetNamespace(schema.get());
    // Checked before the document is read; an empty aURI skips the comparison.
    if (!aURI.empty() && aURI != target)
      throw ETarnwickException(rtl::Format("O namespace %s não é o namespace do esquema %s (%s).",
                                           {aURI, rtl::ExtractFileName(path), target}));
    // A text already parsed is checked on its tree; any other as it is read, without building one.
    std::vector<std::string> lines;
    // Parsed does not start a parse. A text remembered as malformed also gives null and goes to
    // the other branch, where it is reported as invalid XML.
    if (xmlDoc* doc = FCaches->Parsed(aXml)) {
      lines = tarnxml::ValidateDoc(doc, schema.get());
    } else {
      std::string error;
      lines = tarnxml::ValidateText(aXml, MaxXmlSize, schema.get(), &error);
      // Text that is not well-formed arrives in error, apart from the schema violations in lines,
      // and gets its own message.
      if (!error.empty()) throw ETarnwickException("XML inválido: " + error);
    }
    FailValidation(lines, path, FSchemaErrors);
    return path;
  } catch (const ETarnwickException& e) {
    // Failures before or outside the schema check have no list of lines, so their message stands
    // in for it.
    if (FSchemaErrors.empty()) FSchemaErrors = e.Message();
    throw;
  }
}

// The document chooses its schema: by schemaLocation, then by noNamespaceSchemaLocation, and last
// by a name built from the root element and its versao attribute. Only the file name is taken from
// it; the folder is aSchemaDirectory.
std::string TkrvTarnUtils::ValidateSchemaByDirectory(const std::string& aXml, const std::string& aSchemaDirectory) {
  FSchemaErrors.clear();
  try {
    // A tree is needed here in any case to read the root's attributes. The pointer is used until
    // the end, so no other text may be looked up in the cache in between.
    xmlDoc* doc = FCaches->DocumentOrThrow(aXml);
    xmlNode* root = xmlDocGetRootElement(doc);

    std::string location;
    if (tarnxml::XmlCharPtr loc{xmlGetNsProp(root, Xc("schemaLocation"), Xc(kXsiNamespace))}) {
      // Pairs "namespace location": the one of the root's namespace, else the last location.
      const std::vector<std::string> parts = rtl::Split(rtl::Trim(reinterpret_cast<const char*>(loc.get())), ' ');
      // An XML parser turns literal tabs and line breaks in an attribute into blanks, so splitting
      // at blanks is enough; runs of them leave empty parts, dropped here.
      std::vector<std::string> tokens;
      for (const auto& p : parts)
        if (!rtl::Trim(p).empty()) tokens.push_back(rtl::Trim(p));
      const std::string rootNs = tarnxml::NamespaceUri(root);
      // Steps by pairs, and a trailing token without a partner is not examined. For "urn:a a.xsd
      // urn:b b.xsd" a root in urn:b gets b.xsd; a root in urn:c matches no pair and gets the last
      // token, also b.xsd.
      for (std::size_t i = 0; i + 1 < tokens.size(); i += 2)
        if (tokens[i] == rootNs) location = tokens[i + 1];
      if (location.empty() && !tokens.empty()) location = tokens.back();
    } else if (tarnxml::XmlCharPtr noNs{xmlGetNsProp(root, Xc("noNamespaceSchemaLocation"), Xc(kXsiNamespace))}) {
      location = rtl::Trim(reinterpret_cast<const char*>(noNs.get()));
    }
    // Any folder or address before the file name is dropped, so a location is not fetched or
    // followed.
    std::string name = rtl::ExtractFileName(rtl::FixSeparators(location));
    if (name.empty()) {
      tarnxml::XmlCharPtr versao(xmlGetProp(root, Xc("versao")));
      if (!versao)
        throw ETarnwickException("Não foi possível determinar o esquema do documento: elemento " +
                                 tarnxml::LocalName(root) + " sem schemaLocation nem versao.");
      // A root enviNFe with versao "4.00" gives "enviNFe_v4.00.xsd".
      name = tarnxml::LocalName(root) + "_v" + reinterpret_cast<const char*>(versao.get()) + ".xsd";
    }
    // The name comes from the document's content and is about to be appended to a folder, so it
    // has to be a plain file name.
    if (!rtl::IsSafeFileName(name)) throw ETarnwickException("Nome de esquema inválido: " + name);
    const std::string folder =
        WithFileErrors([&] { return rtl::IncludeTrailingPathDelimiter(rtl::ResolveCaseInsensitive(rtl::ResolvePath(aSchemaDirectory))); });
    const std::string path = FindSchemaFile(folder, name);
    if (path.empty()) throw ETarnwickException(rtl::Format("Esquema %s não encontrado em %s", {name, folder}));
    const std::shared_ptr<const xmlSchema> schema = tarnxml::CompiledSchema(path);
    FailValidation(tarnxml::ValidateDoc(doc, schema.get()), path, FSchemaErrors);
    return path;
  } catch (const ETarnwickException& e) {
    if (FSchemaErrors.empty()) FSchemaErrors = e.Message();
    throw;
  }
}

std::string TkrvTarnUtils::SchemaErrors() const { return FSchemaErrors; }

// ---- Escaping --------------------------------------------------------------------------------------------

std::string TkrvTarnUtils::Escape(const std::string& aText) { return tarnxml::EscapeDocument(aText); }
std::string TkrvTarnUtils::EscapeValue(const std::string& aValue) { return tarnxml::EscapeXmlValue(aValue); }
std::string TkrvTarnUtils::Unescape(const std::string& aText) { return tarnxml::UnescapeXml(aText); }
std::string TkrvTarnUtils::ReplaceAmpersandToEntity(const std::string& aText) { return Escape(aText); }

std::string TkrvTarnUtils::RemoveBOM(const std::string& aText) { return rtl::StripBom(aText); }

// ---- Text ------------------------------------------------------------------------------------------------

std::string TkrvTarnUtils::RemoveAccents(const std::string& aText) { return tarnaccents::RemoveAccents(aText); }

std::string TkrvTarnUtils::DynamicRemoveAccents(const std::string& aText, const std::string& aCharacters) {
  return tarnaccents::RemoveAccents(aText, aCharacters);
}

// Pads on the left with zeros, counting characters and not bytes: "42" with length 5 gives
// "00042". Text already long enough is returned whole, never cut.
std::string TkrvTarnUtils::Czro(const std::string& aText, int aLength) {
  const std::size_t length = rtl::Utf8Length(aText);
  if (aLength <= 0 || length >= static_cast<std::size_t>(aLength)) return aText;
  return std::string(static_cast<std::size_t>(aLength) - length, '0') + aText;
}

rtl::TStringList TkrvTarnUtils::ParseString(const std::string& aDelimitedText, const std::string& aDelimiter) {
  rtl::TStringList list;
  // Empty text gives an empty list, not a list with one empty item.
  if (aDelimitedText.empty()) return list;
  // An empty delimiter would be found at every position without start advancing, so the loop below
  // would not end.
  if (aDelimiter.empty()) {
    list.Add(aDelimitedText);
    return list;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = aDelimitedText.find(aDelimiter, start);
    if (at == std::string::npos) {
      list.Add(aDelimitedText.substr(start));
      return list;
    }
    // Empty items are kept: "a;;b;" split at ";" gives "a", "", "b" and "".
    list.Add(aDelimitedText.substr(start, at - start));
    start = at + aDelimiter.size();
  }
}

namespace {

// Modulo-11 check digit over the digits with the weights given (right to left they run 2..9 or 2..11).
int CheckDigit(const std::string& digits, std::size_t count, int maxWeight) {
  // The caller must pass digits only and a count within the string. For 111444777 with weights up
  // to 11, the weights run 2 to 10 from the right, the sum is 162, the rest of 162 / 11 is 8 and
  // the digit is 11 - 8 = 3.
  int sum = 0, weight = 2;
  for (std::size_t i = count; i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = (weight == maxWeight) ? 2 : weight + 1;
  }
  const int rest = sum % 11;
  // Rests 0 and 1 would give 11 and 10, which are not single digits, so both map to 0.
  return rest < 2 ? 0 : 11 - rest;
}

}  // namespace

bool TkrvTarnUtils::ValidateCPF(const std::string& aCPF) {
  if (aCPF.size() != 11 || !rtl::IsDigits(aCPF)) return false;
  // The second digit is computed over ten digits, the first check digit included. Ten digits use
  // weights 2 to 11, so with this limit the weights do not start over.
  return CheckDigit(aCPF, 9, 11) == aCPF[9] - '0' && CheckDigit(aCPF, 10, 11) == aCPF[10] - '0';
}

bool TkrvTarnUtils::ValidateCNPJ(const std::string& aCNPJ) {
  if (aCNPJ.size() != 14 || !rtl::IsDigits(aCNPJ)) return false;
  // Here the weights start over after 9: over twelve digits the last eight get 2 to 9 and the
  // first four 2 to 5, counted from the right. The second digit covers the first one too.
  return CheckDigit(aCNPJ, 12, 9) == aCNPJ[12] - '0' && CheckDigit(aCNPJ, 13, 9) == aCNPJ[13] - '0';
}

std::string TkrvTarnUtils::HashSha1Base64(const std::string& aString) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(aString.data()), aString.size(), digest);
  // The 20 raw bytes of the digest are encoded, not their hexadecimal text.
  return tarncodec::Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string TkrvTarnUtils::GetValueParam(const std::string& aParams, const std::string& aKey) {
  rtl::TStringList lines;
  lines.SetText(aParams);
  return lines.Values(aKey);
}

rtl::TDateTime TkrvTarnUtils::XsdDateTimeToDateTime(const std::string& aText) {
  rtl::TDateTime valor = 0;
  bool hora = false;
  // Unreadable text throws, so the initial zero of valor is not mistaken for a date.
  if (!rtl::TryXmlToDateTime(aText, valor, hora, {.Blanks = true, .ZoneOnDate = true}))
    throw ETarnwickException("Data e hora inválida: " + aText);
  return valor;
}

bool TkrvTarnUtils::RegexMatchInsensitiveMultiline(const std::string& aPattern, const std::string& aText,
                                                   std::string& aMatch) {
  // Emptied first so that a failed search leaves no earlier match behind; aMatch must therefore
  // not be the same string as aText.
  aMatch.clear();
  const tarnregex::TRegex re(aPattern, {.CaseInsensitive = true, .Multiline = true});
  return re.Search(aText, aMatch);
}

// ---- Codecs ----------------------------------------------------------------------------------------------

std::string TkrvTarnUtils::GZipString(const std::string& aText) { return tarncodec::Gzip(aText); }
std::string TkrvTarnUtils::EncodeBase64(const std::string& aData) { return tarncodec::Base64Encode(aData); }
std::string TkrvTarnUtils::CompressBase64Gz(const std::string& aText) {
  // The compression comes first, and TryDecompressBase64Gz with aUseBase64 set undoes the two
  // steps in reverse order.
  return tarncodec::Base64Encode(tarncodec::Gzip(aText));
}

TkrvTarnUtils::TDecompressStatus TkrvTarnUtils::TryDecompressBase64Gz(const std::string& aSource, bool aUseBase64,
                                                                      std::string& aText) {
  // A single call gets the full allowance, and what is left of it is discarded.
  std::size_t remaining = MaxDecompressedSize;
  return TryDecompressBase64Gz(aSource, aUseBase64, aText, remaining);
}

// aRemaining is an allowance of unpacked bytes that the caller can share among several calls. With
// 100 left, a text of 30 bytes leaves 70; one of 80 bytes then gives dsTooLarge and the 70 stay as
// they are. aText is empty whenever the status is not dsOk.
TkrvTarnUtils::TDecompressStatus TkrvTarnUtils::TryDecompressBase64Gz(const std::string& aSource, bool aUseBase64,
                                                                      std::string& aText, std::size_t& aRemaining) {
  aText.clear();
  std::string packed;
  if (aUseBase64) {
    if (!tarncodec::Base64Decode(aSource, packed)) return TDecompressStatus::dsInvalid;
  } else {
    packed = aSource;
  }
  std::string unpacked;
  switch (tarncodec::Inflate(packed, std::min(aRemaining, MaxDecompressedSize), unpacked)) {
    case tarncodec::TInflateResult::irOk: break;
    case tarncodec::TInflateResult::irTooLarge: return TDecompressStatus::dsTooLarge;
    case tarncodec::TInflateResult::irBadData: return TDecompressStatus::dsInvalid;
  }
  // Counts the bytes as unpacked, before any conversion to UTF-8 changes their number. The limit
  // given to Inflate is never above aRemaining, which keeps this unsigned subtraction from
  // wrapping.
  aRemaining -= unpacked.size();
  aText = rtl::EnsureUtf8(unpacked);
  // Data that unpacks to nothing is reported as dsInvalid, so dsOk implies some text.
  return aText.empty() ? TDecompressStatus::dsInvalid : TDecompressStatus::dsOk;
}

std::string TkrvTarnUtils::DecompressBase64Gz(const std::string& aSource, bool aUseBase64, const std::string& aSaveAs) {
  std::string text;
  // The status is dropped, so failure shows only as an empty result, and in that case no file is
  // written or replaced.
  TryDecompressBase64Gz(aSource, aUseBase64, text);
  if (!aSaveAs.empty() && !text.empty()) SaveToFileUtf8(aSaveAs, text);
  return text;
}

// ---- Protected settings ----------------------------------------------------------------------------------

std::string TkrvTarnUtils::Encrypt(const std::string& aValue) {
  // An unset value stays empty, and no key file is created on its account.
  if (aValue.empty()) return {};
  return WithFileErrors([&] { return tarncrypt::Seal(aValue); });
}

std::string TkrvTarnUtils::Decrypt(const std::string& aValue) {
  // A value without the prefix is taken as plain text and returned unchanged, so settings not yet
  // sealed can still be read. Encrypt does not look for the prefix: a value sealed twice has to be
  // opened twice.
  if (aValue.compare(0, tarncrypt::kPrefix.size(), tarncrypt::kPrefix) != 0) return aValue;
  return WithFileErrors([&] { return tarncrypt::Open(aValue); });
}

// ---- Files and folders -----------------------------------------------------------------------------------

std::string TkrvTarnUtils::ExpandPath(const std::string& aPath) {
  // A blank path means the module's own folder. Callers for whom blank should mean "not set" must
  // test for it first, as Log does.
  if (rtl::Trim(aPath).empty()) return rtl::ModuleDir();
  return WithFileErrors([&] { return rtl::ResolvePath(aPath); });
}

std::string TkrvTarnUtils::FixSlash(const std::string& aPath) {
  if (aPath.empty()) return {};  // never "/" for an unset folder
  // The result ends in exactly one slash: "dados//" becomes "dados/", and "/" alone stays as it
  // is.
  std::string path = rtl::FixSeparators(aPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  return path;
}

std::string TkrvTarnUtils::LoadFromFile(const std::string& aFileName) {
  // Reading tolerates a difference in letter case between the given name and the file on disk;
  // SaveToFile and AppendToFile use the name as written.
  return WithFileErrors([&] { return rtl::ReadTextFile(rtl::ResolveCaseInsensitive(rtl::ResolvePath(aFileName))); });
}

std::string TkrvTarnUtils::LoadFromFileUTF8(const std::string& aFileName) { return LoadFromFile(aFileName); }

void TkrvTarnUtils::SaveToFile(const std::string& aFileName, const std::string& aText) {
  // The file is replaced as a whole, and text not yet in UTF-8 is converted before writing.
  WithFileErrors([&] { rtl::WriteFileAtomic(rtl::ResolvePath(aFileName), rtl::EnsureUtf8(aText)); });
}

void TkrvTarnUtils::SaveToFileUtf8(const std::string& aFileName, const std::string& aText) {
  SaveToFile(aFileName, aText);
}

void TkrvTarnUtils::AppendToFile(const std::string& aFileName, const std::string& aLine) {
  // The line break is added here, so aLine should come without one.
  WithFileErrors([&] { rtl::AppendTextFile(rtl::ResolvePath(aFileName), rtl::EnsureUtf8(aLine) + "\r\n"); });
}

std::string TkrvTarnUtils::GetSpecialDirectories(int aFolder) {
  // Folder number 1, the system's temporary folder, is the single value accepted.
  if (aFolder != 1) throw ETarnwickException(rtl::Format("Pasta especial %d desconhecida.", {aFolder}));
  return rtl::SystemTempDir();
}

// ---- Logs ------------------------------------------------------------------------------------------------

std::string TkrvTarnUtils::GetLogFileName(const std::string& aSufix, const std::string& aId) {
  // An id "12/34" with suffix "env lot" gives "12_34-env_lot.xml". The limits bound the name at
  // 150 + 1 + 80 + 4 = 235 bytes.
  std::string id = SafeNamePart(aId, 150);
  // Without an id, the current time to the millisecond takes its place.
  if (id.empty()) id = rtl::FormatDateTime("yyyymmddhhnnsszzz", rtl::Now());
  return id + "-" + SafeNamePart(aSufix, 80) + ".xml";
}

void TkrvTarnUtils::Log(const std::string& aContent, const std::string& aSufix, const std::string& aId,
                        const std::string& aFilename, const std::string& aLogFolder) {
  const std::string name = aFilename.empty() ? GetLogFileName(aSufix, aId) : aFilename;
  // A name given by the caller does not pass through SafeNamePart, so it is checked instead. This
  // happens even when logs are not saved, because FOnLogContent receives the name too.
  if (!rtl::IsSafeFileName(name)) throw ETarnwickException("Nome de arquivo de log inválido: " + name);
  if (FSalvarLogs) {
    // A blank folder is kept blank here, since ExpandPath would turn it into the module's folder
    // and logs would land there instead of raising the error below.
    const std::string folder = rtl::Trim(aLogFolder).empty() ? std::string() : ExpandPath(aLogFolder);
    if (folder.empty() || (!rtl::DirectoryExists(folder) && !rtl::ForceDirectories(folder)))
      throw ETarnwickException("Diretório de log não pode ser criado ou está vazio: " + aLogFolder);
    // Runs once the folder exists and gives the final path of the file inside it.
    const std::string path = WithFileErrors([&] { return rtl::ConfineToFolder(folder, name); });
    std::string text = rtl::Utf8WithCrLf(aContent);
    // Ends the log with a line break unless it has one: "abc" becomes "abc" plus CR LF, and empty
    // content stays empty. The size test comes first because size() - 2 would wrap around for
    // shorter text.
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) text += "\r\n";
    // No sync per log: the step that needs its logs on disk makes them durable together, through the
    // journal of the folder.
    WithFileErrors([&] {
      // Failures come back as one exception pointer per file rather than being thrown. Rethrowing
      // inside the lambda lets WithFileErrors convert them.
      for (const std::exception_ptr& falha : rtl::WriteTextFiles({{path, std::move(text)}}))
        if (falha) std::rethrow_exception(falha);
    });
    // Called only after the write succeeded, so the path it receives exists.
    if (FOnLog) FOnLog(aSufix, aId, path);
  }
  // Called whether or not logs are saved, with the content as given and not the normalised text of
  // the file. A failed save throws earlier and skips both events.
  if (FOnLogContent) FOnLogContent(aSufix, aId, name, aContent);
}

}  // namespace krv
