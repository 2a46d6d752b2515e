// Text and XPath routines for event XML, readers of the request and answer logs the event sends leave, and
// the builder of an event's recipient distribution file (procEventoNFe: the signed evento that was sent,
// then the authority's retEvento).
//
// The utility classes keep no state; their routines are static. Text that is not XML gives empty results,
// never exceptions, unless a routine says otherwise. Their exceptions carry no error-log folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rtl/StringList.h"

namespace krv {

class TkrvEventosXMLUtils {
public:
  // Elements whose local name is infEvento, at any depth and in any namespace: their XML in document order
  // (none when the text is not XML), how many, and the aIndex-th (from 0), empty when there are fewer.
  static rtl::TStringList ObterEventos(const std::string& aXml);
  static int ObterNumEventos(const std::string& aXml);
  static std::string ObterEvento(int aIndex, const std::string& aXml);
  // The XML of the aIndex-th (from 0) node of ".//kvo:" + aElemento.
  static std::string getNotaXPath(int aIndex, const std::string& aElemento, const std::string& aXml);
  // The text between the first "<tag>" (written without attributes) and the first "</tag>"; empty when
  // either is absent.
  static std::string GetValueTag(std::string_view aTag, std::string_view aXml);
  static std::string GetValueTagFilho(std::string_view aTagPai, std::string_view aTag, std::string_view aXml);
  // The root element without declaration or anything outside it; empty when the text is not XML.
  static std::string RemoveHeaderXml(const std::string& aXml);
  // The answer inside a SOAP 1.1 or 1.2 envelope: the body's first child, or the child of the service's
  // result element that wraps it (an element in a WSDL namespace of the standard, or in aNamespaceWsdl);
  // the text unchanged when it is no envelope.
  static std::string Eventos_DesenveloparSOAP(const std::string& aXml, const std::string& aNamespaceWsdl = "");
  static std::string EscapeXml(std::string_view aTexto);
  static std::string UnEscapeXml(std::string_view aTexto);
  // The content of a CDATA section, or escaped XML unescaped, or the text unchanged.
  static std::string ExtractEscapedContent(std::string_view aTexto);
  // The text holds a non-empty Signature element.
  static bool IsSignedXml(const std::string& aXml);
  // A template file (relative names in the program folder) without accents; EkrvTemplateNotFoundException
  // "Arquivo de template não encontrado: %s" when missing.
  static std::string LoadTemplate(const std::string& aArquivo);
  // Mask test, character by character: "#" a digit, "&" a-z, "@" A-Z, anything else itself.
  static bool SeguePadrao(std::string_view aTexto, std::string_view aMascara);
};

class TkrvEventosXMLLogs {
public:
  // A log given as a file name, a path or the XML text itself, without byte-order mark. A plain name is
  // looked up by its file-name part in aDiretorioLog and is the text itself when no such file exists; a
  // path with a root or drive must exist: EkrvEventoLogNotFoundException "Arquivo de Log %s não existe.".
  static std::string LoadLog(const std::string& aLog, const std::string& aDiretorioLog);
  // The first evento of a send log; empty when there is none.
  static std::string ObterEventoLogEnvio(const std::string& aLogEnvio, const std::string& aDiretorioLog);
  // The first retEnvEvento of the answer log whose XML holds aIdEvento (ignoring case); empty when none.
  static std::string AchaInfChaveLogConsRec(const std::string& aIdEvento, const std::string& aLogConsRec,
                                            const std::string& aDiretorioLog);
  // The Id of the first infNFe: whole with aLiteral, else without its "NFe" prefix.
  static std::string getIDNotaXPath(const std::string& aXml, bool aLiteral);
  // One line per infEvento of the send log file: the key of the infNFe it holds, or the previous line.
  static void ListaChavesLogEnv(const std::string& aLogEnvio, rtl::TStringList* aListaOut,
                                const std::string& aDiretorioLog);
};

// Fired after the file is written, with its name and text.
using TOnGenerateXMLDestinatario = std::function<void(const std::string& aFileName, const std::string& aXML)>;

class TkrvEventosXmlDestinatario {
public:
  void SetTemplate(std::string aValue) { fTemplate = std::move(aValue); }
  const std::string& Template() const { return fTemplate; }
  void SetIdEvento(std::string aValue) { fIdEvento = std::move(aValue); }
  const std::string& IdEvento() const { return fIdEvento; }
  void SetDiretorioLog(std::string aValue) { fDiretorioLog = std::move(aValue); }
  const std::string& DiretorioLog() const { return fDiretorioLog; }
  void SetDiretorioXmlDestinatario(std::string aValue) { fDiretorioXmlDestinatario = std::move(aValue); }
  const std::string& DiretorioXmlDestinatario() const { return fDiretorioXmlDestinatario; }
  void SetLogConsChave(std::string aValue) { fLogConsChave = std::move(aValue); }
  const std::string& LogConsChave() const { return fLogConsChave; }
  void SetLogConsRec(std::string aValue) { fLogConsRec = std::move(aValue); }  // the answer text
  const std::string& LogConsRec() const { return fLogConsRec; }
  void SetLogEnvio(std::string aValue) { fLogEnvio = std::move(aValue); }      // the batch, or a log name
  const std::string& LogEnvio() const { return fLogEnvio; }
  void SetSalvarComo(std::string aValue) { fSalvarComo = std::move(aValue); }  // empty: nothing written
  const std::string& SalvarComo() const { return fSalvarComo; }
  void SetOnGenerateXMLDestinatario(TOnGenerateXMLDestinatario aValue) { fOnGenerateXMLDestinatario = std::move(aValue); }

  // The event of IdEvento in the send log (the first when no event carries that Id) with the answer's
  // retEvento of the same key, type and sequence (the first when none matches), in the template; saved
  // when SalvarComo is set. No event in the log: EkrvEventoXmlDestinatario.
  std::string GerarXmlDestinatario();

private:
  std::string fLogConsRec;
  std::string fLogEnvio;
  std::string fSalvarComo;
  std::string fLogConsChave;
  std::string fDiretorioXmlDestinatario;
  std::string fDiretorioLog;
  std::string fIdEvento;
  std::string fTemplate;
  TOnGenerateXMLDestinatario fOnGenerateXMLDestinatario;
};

}  // namespace krv
