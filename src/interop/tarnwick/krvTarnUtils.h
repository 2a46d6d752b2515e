// The outside library's utility object: XML queries and schema validation, escaping, accents, document
// numbers, codecs, protected settings, files and request/reply logs.
//
// Text is UTF-8 in and out. Every failure is a krv::ETarnwickException (krvTarnError.h) with its message
// in Portuguese, unless a member says otherwise.
//
// XML from outside is parsed without loading any DTD, without expanding entities and without touching the
// network; a document that declares entities in a DOCTYPE is refused, and so is one larger than
// MaxXmlSize. XPath queries always have the prefix `kvo` bound to the NF-e namespace.
//
// One object serves one caller at a time (its XPath caches are not locked); the compiled-schema cache is
// shared by the whole process and is thread-safe. The members that keep no state of their own are static:
// they need no object (TkrvTarnUtils::EscapeValue(x)) and can still be called on one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "interop/tarnwick/krvTarnError.h"

namespace krv {

// Log events: kind, identifier, file name (OnLog: full path of the file written; OnLogContent: the name
// without folder) and, for OnLogContent, the logged text.
using TOnTarnLogEvent =
    std::function<void(const std::string& aNome, const std::string& aID, const std::string& aFileName)>;
using TOnTarnLogContentEvent = std::function<void(const std::string& aNome, const std::string& aID,
                                                  const std::string& aFileName, const std::string& aContent)>;

// The Index-th (from 0, in document order) of the elements of local name Name in any namespace and at any
// depth: the element "(//*[local-name()='Name'])[Index + 1]" names.
struct TTarnLocalElement {
  std::string_view Name;
  std::size_t Index = 0;
};

class TkrvTarnUtils {
public:
  // Largest XML text parsed, and largest output of a decompression (bytes).
  static constexpr std::size_t MaxXmlSize = 64u * 1024u * 1024u;
  static constexpr std::size_t MaxDecompressedSize = 64u * 1024u * 1024u;

  TkrvTarnUtils();
  ~TkrvTarnUtils();
  TkrvTarnUtils(const TkrvTarnUtils&) = delete;
  TkrvTarnUtils& operator=(const TkrvTarnUtils&) = delete;

  // ---- XML ---------------------------------------------------------------------------------------------
  //
  // aNamespace: empty, or one or more declarations separated by blanks: xmlns:p="uri" binds the prefix p;
  // xmlns="uri" makes the names without prefix in aXpath match elements of that namespace. A prefix bound
  // to an empty URI (the namespace of a root that has none) matches nothing. A text that is not such a list
  // fails.
  //
  // The query runs from the document node. aTextContent false: an element result is its outer XML,
  // carrying the namespace declarations it uses (it re-parses on its own); an attribute is name="value".
  // aTextContent true: the text of the node (the value of an attribute). A result that is not a node set
  // (count(), string()) is its text. Text that is not well-formed XML, or an invalid XPath, fails;
  // no match answers false.

  // The first match into aValue; false (and aValue empty) when nothing matches.
  bool XPathSelectSingleNode(const std::string& aXml, const std::string& aXpath, std::string& aValue,
                             const std::string& aNamespace = "", bool aTextContent = false);
  // Every match, in document order, one entry each; the list is cleared first. False when nothing matches.
  bool XPathSelectNodes(const std::string& aXml, const std::string& aXpath, rtl::TStringList& aNodesXml,
                        const std::string& aNamespace = "", bool aTextContent = false);

  // Elements by local name, found by walking the tree: no query text is built or parsed. They answer as
  // the queries above answer "//*[local-name()='X']" and the N-th of those; text that is not well-formed
  // XML fails.

  // Every element of local name aName in any namespace, at any depth below aWithin (in the whole document
  // when not given), in document order; the list is cleared first. False when there is none.
  bool SelectByLocalName(const std::string& aXml, std::string_view aName, rtl::TStringList& aNodesXml,
                         bool aTextContent = false, const std::optional<TTarnLocalElement>& aWithin = std::nullopt);
  // The first of them into aValue; false (and aValue empty) when there is none.
  bool SelectFirstByLocalName(const std::string& aXml, std::string_view aName, std::string& aValue,
                              bool aTextContent = false,
                              const std::optional<TTarnLocalElement>& aWithin = std::nullopt);
  // aXpath asked with the element aFrom as its context node ("@Id", "self::kvo:infNFe/kvo:det"); false, with
  // nothing out, when there is no such element; otherwise as XPathSelectNodes and XPathSelectSingleNode.
  bool XPathSelectNodesFrom(const std::string& aXml, const TTarnLocalElement& aFrom, const std::string& aXpath,
                            rtl::TStringList& aNodesXml, const std::string& aNamespace = "",
                            bool aTextContent = false);
  bool XPathSelectSingleNodeFrom(const std::string& aXml, const TTarnLocalElement& aFrom, const std::string& aXpath,
                                 std::string& aValue, const std::string& aNamespace = "", bool aTextContent = false);

  // Text of the first element named aTag (local name, any namespace); with aParentTag, the first aTag
  // inside the aIndex-th (from 0) element named aParentTag, else the aIndex-th aTag. Empty when absent or
  // when aXml is not well-formed.
  std::string GetValueTag(const std::string& aTag, const std::string& aXml, const std::string& aParentTag = "",
                          int aIndex = 0);

  // Namespace URI of the root element; empty when there is none or aXml is not well-formed.
  std::string GetXMLNamespace(const std::string& aXml);
  std::string GetNodeNamespaceURI(const std::string& aXml);

  // False for text that is not well-formed XML, or that the safe parser refuses (entities, size).
  bool IsValidXml(const std::string& aXml);

  // Value of the aIndex-th (from 0) attribute of the root element (namespace declarations are not
  // attributes); false and aValue empty when there is none; text that is not well-formed XML fails.
  // aNamespace is accepted for the callers' sake.
  bool GetXMLAttributeByIndex(const std::string& aXml, const std::string& aNamespace, int aIndex,
                              std::string& aValue);

  // XPath cache: a text added here is parsed once and its tree reused by the queries on the same text,
  // until removed (as many removals as additions).
  void PreAddXPathCache(const std::string& aXml);
  void RemovePreAddedXPathCache(const std::string& aXml);

  // ---- Schemas -----------------------------------------------------------------------------------------
  //
  // Validation against an XSD file. Compiled schemas are kept per file and modification time for the whole
  // process. A violation fails with "Falha na validação do esquema <file>:" and the first errors, each as
  // "Linha N: message" (the message names the element); SchemaErrors keeps every error line of the last
  // validation of this object.

  // aURI, when not empty, must be the schema's target namespace. Returns the path of the XSD used.
  std::string ValidateSchema(const std::string& aXml, const std::string& aURI, const std::string& aXsdFileName);
  // The XSD is the file that the root's xsi:schemaLocation (or noNamespaceSchemaLocation) names, taken by
  // its file name in aSchemaDirectory; without one, root local name + "_v" + its versao + ".xsd".
  // Returns the path of the XSD used.
  std::string ValidateSchemaByDirectory(const std::string& aXml, const std::string& aSchemaDirectory);
  // Errors of the last validation, one per line (CR LF); empty after a successful one.
  std::string SchemaErrors() const;

  // ---- Escaping ----------------------------------------------------------------------------------------

  // Whole-document pass that keeps markup: a bare "&" becomes "&amp;" (references already written are
  // kept) and characters not allowed in XML 1.0 are removed; CDATA sections, comments and processing
  // instructions pass unchanged.
  static std::string Escape(const std::string& aText);
  // Strict escaping of a value placed into XML: "<", ">", double quote and apostrophe always become
  // references and a bare "&" becomes "&amp;" (references already written are kept, so nothing is escaped
  // twice); characters not allowed in XML 1.0 are removed. The result never adds markup, CDATA included.
  static std::string EscapeValue(const std::string& aValue);
  // The five entities and numeric character references resolved, in one pass; anything else unchanged.
  static std::string Unescape(const std::string& aText);
  // A bare "&" (one that does not start &amp; &lt; &gt; &quot; &apos; &#N; &#xH;) becomes "&amp;": the
  // whole-document pass of Escape, which changes nothing else but characters XML 1.0 does not allow.
  static std::string ReplaceAmpersandToEntity(const std::string& aText);
  // The text without a leading UTF-8 byte-order mark.
  static std::string RemoveBOM(const std::string& aText);

  // ---- Text --------------------------------------------------------------------------------------------

  // Each accented Latin letter (and "º", "ª") replaced by its plain letter; combining accents dropped.
  static std::string RemoveAccents(const std::string& aText);
  // As RemoveAccents, but the characters listed in aCharacters are kept as they are.
  static std::string DynamicRemoveAccents(const std::string& aText, const std::string& aCharacters);
  // Left-filled with "0" to aLength characters; never cut.
  static std::string Czro(const std::string& aText, int aLength);
  // The pieces between delimiters, untrimmed ("a,,b" -> "a", "", "b"); an empty text gives no piece.
  static rtl::TStringList ParseString(const std::string& aDelimitedText, const std::string& aDelimiter);
  // Check digits (modulo 11) of a CPF (11 digits) or CNPJ (14 digits); digits only.
  static bool ValidateCPF(const std::string& aCPF);
  static bool ValidateCNPJ(const std::string& aCNPJ);
  // Base64 of the SHA-1 digest of the text's bytes.
  static std::string HashSha1Base64(const std::string& aString);
  // Value of the line "aKey=value" of a key=value text (key without regard to case); empty when absent.
  static std::string GetValueParam(const std::string& aParams, const std::string& aKey);
  // An xs:dateTime ("2018-09-25T15:14:00-03:00", fraction and zone optional) or xs:date, as the date and
  // time written (the zone is not applied); blanks around it are dropped. Fails for any other text.
  static rtl::TDateTime XsdDateTimeToDateTime(const std::string& aText);
  // First match of the pattern (ECMAScript, case-insensitive, "^"/"$" at every line) into aMatch; false
  // and aMatch empty when none. An invalid pattern fails.
  static bool RegexMatchInsensitiveMultiline(const std::string& aPattern, const std::string& aText,
                                             std::string& aMatch);

  // ---- Codecs ------------------------------------------------------------------------------------------

  // gzip stream of the text (bytes in a string).
  static std::string GZipString(const std::string& aText);
  static std::string EncodeBase64(const std::string& aData);
  // gzip, then Base64.
  static std::string CompressBase64Gz(const std::string& aText);
  // aSource decoded from Base64 (when aUseBase64) and unpacked (gzip or zlib); empty for bad input and for
  // output beyond MaxDecompressedSize. With aSaveAs, a non-empty result is also written there (UTF-8).
  static std::string DecompressBase64Gz(const std::string& aSource, bool aUseBase64 = true,
                                        const std::string& aSaveAs = "");
  // The same unpacking, saying why nothing came out: bad input, or output beyond MaxDecompressedSize.
  enum class TDecompressStatus { dsOk, dsInvalid, dsTooLarge };
  static TDecompressStatus TryDecompressBase64Gz(const std::string& aSource, bool aUseBase64, std::string& aText);
  // The same for one of the documents of a reply: at most aRemaining bytes (and MaxDecompressedSize) may
  // come out, and what does is taken from aRemaining, so that a small reply cannot unpack to many large
  // documents. Start aRemaining at MaxDecompressedSize for each reply.
  static TDecompressStatus TryDecompressBase64Gz(const std::string& aSource, bool aUseBase64, std::string& aText,
                                                 std::size_t& aRemaining);

  // ---- Protected settings ------------------------------------------------------------------------------
  //
  // Encrypt gives "enc:" + Base64 of an AES-256-GCM sealed value, under the key in the file named by
  // QUELBIX_KEY_FILE, or by default in "quelbix/settings.key" of the user's configuration folder; a
  // missing key file is created with mode 0600. Decrypt of a value without "enc:" returns it unchanged
  // (plain text); a value with "enc:" that does not open under the key fails. Empty stays empty.
  static std::string Encrypt(const std::string& aValue);
  static std::string Decrypt(const std::string& aValue);

  // ---- Files and folders -------------------------------------------------------------------------------

  // Absolute path; relative forms ("x", "\x") taken in the program folder, an empty one is the program
  // folder; "\" becomes "/"; an existing folder ends in "/".
  static std::string ExpandPath(const std::string& aPath);
  // Separators normalised to "/", exactly one at the end; empty stays empty.
  static std::string FixSlash(const std::string& aPath);
  // Text of a file (a BOM honoured; text that is not UTF-8 read as Windows-1252).
  static std::string LoadFromFile(const std::string& aFileName);
  // The same reading (callers name it for files written as UTF-8).
  static std::string LoadFromFileUTF8(const std::string& aFileName);
  // The text written as given, UTF-8 without BOM, replacing the file all at once.
  static void SaveToFile(const std::string& aFileName, const std::string& aText);
  static void SaveToFileUtf8(const std::string& aFileName, const std::string& aText);
  // One line (the text plus CR LF) added at the end; the file is created when missing.
  static void AppendToFile(const std::string& aFileName, const std::string& aLine);
  // Special folder, ending in "/": 1 = the temporary folder. Other numbers fail.
  static std::string GetSpecialDirectories(int aFolder);

  // ---- Logs --------------------------------------------------------------------------------------------

  // "<id>-<kind>.xml": the id and the kind keep only letters, digits, ".", "_" and "-" (anything else
  // becomes "_", a leading "." too); an empty id is replaced by the time "yyyymmddhhnnsszzz".
  static std::string GetLogFileName(const std::string& aSufix, const std::string& aId);
  // Name = aFilename (a plain file name) or GetLogFileName(aSufix, aId). When SalvarLogs is on, the
  // content is written to aLogFolder (expanded, created when missing) + name, as CR LF lines in UTF-8
  // without BOM, and OnLog fires with the full path. OnLogContent fires in every case, after the write; a
  // log that cannot be written (no folder, a name with a path) raises before either event.
  void Log(const std::string& aContent, const std::string& aSufix, const std::string& aId,
           const std::string& aFilename, const std::string& aLogFolder);
  bool SalvarLogs() const { return FSalvarLogs; }
  void SetSalvarLogs(bool aValue) { FSalvarLogs = aValue; }
  const TOnTarnLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TOnTarnLogEvent aHandler) { FOnLog = std::move(aHandler); }
  const TOnTarnLogContentEvent& OnLogContent() const { return FOnLogContent; }
  void SetOnLogContent(TOnTarnLogContentEvent aHandler) { FOnLogContent = std::move(aHandler); }

private:
  struct TCaches;
  std::unique_ptr<TCaches> FCaches;  // parsed documents added by PreAddXPathCache, compiled XPaths
  std::string FSchemaErrors;
  bool FSalvarLogs = true;
  TOnTarnLogEvent FOnLog;
  TOnTarnLogContentEvent FOnLogContent;
};

}  // namespace krv
