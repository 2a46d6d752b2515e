/*
 * Builds XML by appending to one string, FXml, while FOpen holds the stack of open element names
 * and FStartTagOpen tells whether the last start tag still lacks its ">". StartElement leaves that
 * tag open so that Attribute can add to it; the next content, child or end tag goes through
 * CloseStartTag, which writes the ">". Refusals come before any change to this state, so a caught
 * exception leaves the writer usable. Xml hands out the result only once the stack is empty.
 */
#include "interop/tarnwick/krvXmlWriter.h"

#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"
#include "interop/tarnwick/krvXmlEscape.h"

namespace krv {

namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// NameStartChar of XML 1.0, without ":" (the prefix separator is checked on its own).
bool IsNameStartChar(char32_t c) {
  // The gaps at 0xD7 and 0xF7 keep out the multiplication and division signs, which sit among the
  // accented letters.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  // Digits, "-" and "." count only after the first character: "a1" is a name, "1a" is not.
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML name with at most one prefix: "infNFe", "xmlns:ds", "soap12:Body".
bool IsQualifiedName(std::string_view name) {
  if (name.empty() || !rtl::IsValidUtf8(name)) return false;
  // partStart is true while the current part has no character yet. ":a" fails at its colon,
  // "a:b:c" at the second one, and "a:" leaves the loop with partStart still true, which the final
  // return refuses.
  bool partStart = true, prefixSeen = false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c;
    i += rtl::Utf8CharAt(name, i, c);
    if (c == ':') {
      if (partStart || prefixSeen) return false;
      prefixSeen = partStart = true;
      continue;
    }
    if (partStart ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
    partStart = false;
  }
  return !partStart;
}

std::string CheckedName(std::string_view name) {
  std::string checked(name);
  if (!IsQualifiedName(name)) throw ETarnwickException(rtl::Format("Nome XML inválido: \"%s\".", {checked}));
  return checked;
}

// One element from the first byte to the last: no declaration, DOCTYPE, comment, processing instruction or
// whitespace before or after it, and well-formed as the safe parser reads it.
void CheckOneElement(std::string_view piece) {
  // Throws every time, so the code after each call can rely on the condition just checked.
  auto refuse = [](const std::string& why) {
    throw ETarnwickException("O documento inserido não é um elemento XML bem formado: " + why);
  };
  if (piece.size() < 2 || piece.front() != '<' || piece.back() != '>')
    refuse("o texto deve começar com \"<\" e terminar com \">\".");
  // What follows "<" must start a name, which turns away "<?xml", "<!--" and "</" before any
  // parsing.
  char32_t first;
  rtl::Utf8CharAt(piece, 1, first);
  if (!IsNameStartChar(first)) refuse("o texto deve começar por um elemento.");
  std::string error;
  const tarnxml::XmlDocPtr doc = tarnxml::ParseXml(piece, TkrvTarnUtils::MaxXmlSize, &error);
  if (!doc) refuse(error);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // "<a/><!--x-->" begins and ends as required and parses, but its comment is a sibling of the
  // root; this is where it is refused.
  if (root->prev || root->next) refuse("há conteúdo fora do elemento.");
}

}  // namespace

void TkrvXmlWriter::CloseStartTag() {
  if (!FStartTagOpen) return;
  FXml += '>';
  FStartTagOpen = false;
  // The next element may use the same attribute names again.
  FTagAttributes.clear();
}

void TkrvXmlWriter::BeforeContent(const char* aWhat) {
  if (FOpen.empty()) throw ETarnwickException(rtl::Format("%s fora de um elemento.", {aWhat}));
  CloseStartTag();
}

TkrvXmlWriter& TkrvXmlWriter::Declaration() {
  if (!FXml.empty()) throw ETarnwickException("A declaração XML só pode iniciar o documento.");
  FXml = kDeclaration;
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::StartElement(std::string_view aName) {
  // Checked and copied before the parent's start tag is closed, so a refused name leaves that tag
  // open for attributes.
  std::string name = CheckedName(aName);
  CloseStartTag();
  FXml += '<';
  FXml += name;
  FOpen.push_back(std::move(name));
  FStartTagOpen = true;
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::Attribute(std::string_view aName, std::string_view aValue) {
  std::string name = CheckedName(aName);
  if (!FStartTagOpen)
    throw ETarnwickException(rtl::Format("O atributo %s só pode vir na marca de início de um elemento.", {name}));
  if (FTagAttributes.count(name))
    throw ETarnwickException(rtl::Format("Atributo %s repetido no elemento %s.", {name, FOpen.back()}));
  const std::string value = tarnxml::EscapeXmlValue(aValue);
  FXml += ' ';
  FXml += name;
  FXml += "=\"";
  FXml += value;
  FXml += '"';
  FTagAttributes.insert(std::move(name));
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::Text(std::string_view aValue) {
  BeforeContent("Texto");
  FXml += tarnxml::EscapeXmlValue(aValue);
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::EndElement() {
  if (FOpen.empty()) throw ETarnwickException("Não há elemento aberto para fechar.");
  CloseStartTag();
  FXml += "</";
  FXml += FOpen.back();
  FXml += '>';
  FOpen.pop_back();
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::EndEmptyElement() {
  if (FOpen.empty()) throw ETarnwickException("Não há elemento aberto para fechar.");
  if (!FStartTagOpen)
    throw ETarnwickException(
        rtl::Format("O elemento %s já tem conteúdo e não pode ser fechado vazio.", {FOpen.back()}));
  FXml += "/>";
  // CloseStartTag is not used here because it would write ">" after the "/>"; its two state
  // changes are made by hand instead.
  FStartTagOpen = false;
  FTagAttributes.clear();
  FOpen.pop_back();
  return *this;
}

TkrvXmlWriter& TkrvXmlWriter::Element(std::string_view aName, std::string_view aValue) {
  return StartElement(aName).Text(aValue).EndElement();
}

void TkrvXmlWriter::AppendElement(std::string& aXml, std::string_view aName, std::string_view aValue) {
  // Tested first so that a good name is not copied; CheckedName is called just for its exception.
  if (!IsQualifiedName(aName)) CheckedName(aName);  // raises
  const std::string value = tarnxml::EscapeXmlValue(aValue);
  // The 5 counts "<", ">", "</" and ">". Name "ab" with value "x" gives "<ab>x</ab>": 4 + 1 + 5 =
  // 10 bytes.
  aXml.reserve(aXml.size() + 2 * aName.size() + value.size() + 5);
  aXml.append("<").append(aName).append(">").append(value).append("</").append(aName).append(">");
}

TkrvXmlWriter& TkrvXmlWriter::InsertSignedOrValidated(std::string_view aElement) {
  CheckOneElement(aElement);
  // Does nothing when no start tag is open, so the piece can also be the root element.
  CloseStartTag();
  FXml.append(aElement);
  return *this;
}

const std::string& TkrvXmlWriter::Xml() const {
  if (!FOpen.empty()) throw ETarnwickException(rtl::Format("O elemento %s não foi fechado.", {FOpen.back()}));
  // A reference to the writer's own string: later calls change it, and it lasts no longer than the
  // writer.
  return FXml;
}

}  // namespace krv
