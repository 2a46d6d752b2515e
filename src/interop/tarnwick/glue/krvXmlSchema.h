// XSD validation on libxml2 with the compiled schemas kept for the whole process, one per file and
// modification time. Compiling a package takes far longer than validating a document with it.
#pragma once

#include <libxml/xmlschemas.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace krv::tarnxml {

// The compiled schema of an XSD file (an existing path), from the cache when the file is unchanged since it
// was compiled. Fails with ETarnwickException when the file is missing or does not compile.
// Thread-safe; a compiled schema is read-only and may validate on several threads at once.
std::shared_ptr<const xmlSchema> CompiledSchema(const std::string& xsdPath);

// The target namespace of a compiled schema ("" when none).
std::string SchemaTargetNamespace(const xmlSchema* schema);

// Validates a document; returns one line per error, "Linha N: message" (at most maxErrors lines; the
// namespace in braces before element names is left out). Empty when the document is valid.
std::vector<std::string> ValidateDoc(xmlDoc* doc, const xmlSchema* schema, std::size_t maxErrors = 100);

// Validates a text as it is read, building no tree, under the rules of ParseXml (at most maxSize bytes):
// the lines of ValidateDoc for the document the text holds. A text that is refused or not well-formed
// gives no lines and its reason, in ParseXml's words, in *readError.
std::vector<std::string> ValidateText(std::string_view text, std::size_t maxSize, const xmlSchema* schema,
                                      std::string* readError, std::size_t maxErrors = 100);

// Drops every compiled schema (the next validation compiles again).
void ClearSchemaCache();

}  // namespace krv::tarnxml
