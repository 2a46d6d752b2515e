#include "interop/tarnwick/glue/krvXmlSchema.h"

#include <libxml/SAX2.h>
#include <libxml/schemasInternals.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"

namespace krv::tarnxml {

namespace {

struct FreeSchema { void operator()(xmlSchema* p) const noexcept { xmlSchemaFree(p); } };
struct FreeSchemaParser { void operator()(xmlSchemaParserCtxt* p) const noexcept { xmlSchemaFreeParserCtxt(p); } };
struct FreeSchemaValid { void operator()(xmlSchemaValidCtxt* p) const noexcept { xmlSchemaFreeValidCtxt(p); } };

struct TCacheEntry {
  rtl::TFileStamp Stamp;
  std::shared_ptr<const xmlSchema> Schema;
};

std::mutex gCacheLock;
std::map<std::string, TCacheEntry>& Cache() {
  static std::map<std::string, TCacheEntry> cache;
  return cache;
}

// The start lines of the elements open while a text is checked as it is read: the errors of that check
// carry no line, and take the line of the element they are about, as the check of a tree gives it. An
// element's line stays on top while its start, content and end are checked; it goes at the next event.
struct TOpenElements {
  struct TElement {
    const xmlChar* LocalName;  // the parser's own strings, alive while the parser is
    const xmlChar* Prefix;
    const xmlChar* Uri;
    int Line;
  };
  std::vector<TElement> Open;
  bool Closed = false;
  void Settle() {
    if (Closed) Open.pop_back();
    Closed = false;
  }
};

void StartOfElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int,
                    const xmlChar**, int, int, const xmlChar**) {
  auto* parser = static_cast<xmlParserCtxt*>(ctx);
  auto* open = static_cast<TOpenElements*>(parser->_private);
  open->Settle();
  open->Open.push_back({localName, prefix, uri, xmlSAX2GetLineNumber(parser)});
}

void EndOfElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* open = static_cast<TOpenElements*>(static_cast<xmlParserCtxt*>(ctx)->_private);
  open->Settle();
  open->Closed = true;
}

struct TErrorSink {
  std::vector<std::string> Lines;
  std::size_t Max = 100;
  const TOpenElements* Open = nullptr;  // when the text is checked as it is read
};

// libxml2 writes element names as "{namespace}name"; the namespace only makes the message longer. The
// braces of a facet (a pattern's "{8}", an enumeration's "{'1', '2'}") hold no URI and stay.
std::string WithoutNamespaceBraces(std::string msg) {
  std::size_t open;
  std::size_t from = 0;
  while ((open = msg.find('{', from)) != std::string::npos) {
    const std::size_t close = msg.find('}', open);
    if (close == std::string::npos) break;
    const std::string_view dentro(msg.data() + open + 1, close - open - 1);
    if (dentro.find(':') != std::string_view::npos && dentro.find_first_of("'\" ,{") == std::string_view::npos) {
      msg.erase(open, close - open + 1);
      from = open;
    } else {
      from = open + 1;
    }
  }
  return msg;
}

void CollectError(void* userData, xmlErrorPtr error) {
  auto* sink = static_cast<TErrorSink*>(userData);
  if (!error || sink->Lines.size() >= sink->Max) return;
  if (error->level == XML_ERR_WARNING) return;
  std::string msg = WithoutNamespaceBraces(rtl::TrimRight(error->message ? error->message : ""));
  int line = error->line;
  if (line == 0 && sink->Open && !sink->Open->Open.empty()) line = sink->Open->Open.back().Line;
  if (error->file && *error->file && msg.find(error->file) == std::string::npos)
    sink->Lines.push_back(rtl::Format("%s, linha %d: %s", {error->file, line, msg}));
  else
    sink->Lines.push_back(rtl::Format("Linha %d: %s", {line, msg}));
}

}  // namespace

std::shared_ptr<const xmlSchema> CompiledSchema(const std::string& xsdPath) {
  InitLibXml();
  char resolved[PATH_MAX];
  if (!realpath(xsdPath.c_str(), resolved)) throw ETarnwickException("Arquivo de esquema não encontrado: " + xsdPath);
  const std::string key(resolved);
  const rtl::TFileStamp stamp = rtl::FileStamp(key);
  if (!stamp.exists || !stamp.regular) throw ETarnwickException("Arquivo de esquema não encontrado: " + xsdPath);

  std::lock_guard<std::mutex> lock(gCacheLock);
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it != cache.end() && it->second.Stamp == stamp) return it->second.Schema;

  TErrorSink sink;
  std::unique_ptr<xmlSchemaParserCtxt, FreeSchemaParser> parser(xmlSchemaNewParserCtxt(key.c_str()));
  if (!parser) throw std::bad_alloc();
  xmlSchemaSetParserStructuredErrors(parser.get(), CollectError, &sink);
  std::unique_ptr<xmlSchema, FreeSchema> schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    std::string detail = sink.Lines.empty() ? std::string("erro desconhecido") : sink.Lines.front();
    throw ETarnwickException(rtl::Format("Não foi possível carregar o esquema %s: %s", {xsdPath, detail}));
  }
  std::shared_ptr<const xmlSchema> shared(schema.release(), FreeSchema());
  cache[key] = TCacheEntry{stamp, shared};
  return shared;
}

std::string SchemaTargetNamespace(const xmlSchema* schema) {
  return (schema && schema->targetNamespace) ? std::string(reinterpret_cast<const char*>(schema->targetNamespace))
                                              : std::string();
}

namespace {

// One validation: its own context over the compiled schema (which is only read), its errors into sink.
std::unique_ptr<xmlSchemaValidCtxt, FreeSchemaValid> NewValidation(const xmlSchema* schema, TErrorSink& sink) {
  std::unique_ptr<xmlSchemaValidCtxt, FreeSchemaValid> valid(xmlSchemaNewValidCtxt(const_cast<xmlSchema*>(schema)));
  if (!valid) throw std::bad_alloc();
  xmlSchemaSetValidStructuredErrors(valid.get(), CollectError, &sink);
  return valid;
}

// The lines of a validation that ended valid, invalid or failed (internalError); an invalid one that
// reported nothing says so.
std::vector<std::string> Verdict(TErrorSink& sink, bool isValid, bool internalError) {
  if (!isValid && sink.Lines.empty())
    sink.Lines.push_back(internalError ? "Erro interno na validação do esquema." : "Documento não confere com o esquema.");
  return std::move(sink.Lines);
}

}  // namespace

std::vector<std::string> ValidateDoc(xmlDoc* doc, const xmlSchema* schema, std::size_t maxErrors) {
  TErrorSink sink;
  sink.Max = maxErrors;
  const auto valid = NewValidation(schema, sink);
  const int rc = xmlSchemaValidateDoc(valid.get(), doc);
  return Verdict(sink, rc == 0, rc < 0);
}

std::vector<std::string> ValidateText(std::string_view text, std::size_t maxSize, const xmlSchema* schema,
                                      std::string* readError, std::size_t maxErrors) {
  if (readError) readError->clear();
  TOpenElements open;
  TErrorSink sink;
  sink.Max = maxErrors;
  sink.Open = &open;
  const auto valid = NewValidation(schema, sink);

  // No tree: the check sees the elements and their text as they are read; these handlers keep their lines.
  TXmlReader reader(TXmlTree::None);
  xmlParserCtxt& parser = reader.Parser();
  parser.sax->startElementNs = StartOfElement;
  parser.sax->endElementNs = EndOfElement;
  parser._private = &open;
  struct Unplug {
    void operator()(xmlSchemaSAXPlugStruct* p) const noexcept { xmlSchemaSAXUnplug(p); }
  };
  // Taken out before the reader frees its parser, whose handlers it holds.
  const std::unique_ptr<xmlSchemaSAXPlugStruct, Unplug> plug(xmlSchemaSAXPlug(valid.get(), &parser.sax, &parser.userData));
  if (!plug) throw std::bad_alloc();
  std::string error;
  if (!reader.Read(text, maxSize, &error)) {
    // The elements left open are closed for the check, which keeps their state until it sees their end.
    open.Settle();
    while (!open.Open.empty()) {
      const TOpenElements::TElement e = open.Open.back();
      parser.sax->endElementNs(parser.userData, e.LocalName, e.Prefix, e.Uri);
      open.Settle();
    }
    if (readError) *readError = error.empty() ? std::string("Documento XML mal formado.") : error;
    return {};
  }
  const int rc = xmlSchemaIsValid(valid.get());
  return Verdict(sink, rc == 1, rc < 0);
}

void ClearSchemaCache() {
  std::lock_guard<std::mutex> lock(gCacheLock);
  Cache().clear();
}

}  // namespace krv::tarnxml
