// Free routines of the shared foundation: the access key, state and municipality codes and check digits;
// reading values out of XML text without parsing it, escaping, reply tests; the dates and times of the
// NF-e layouts; text splitting; and the folders of the program.
//
// They keep no state. Failures are the exception family's classes, carrying the caller's error-log folder
// (aPathLog); "conversion failure" means rtl::EConvertError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "common/krvNFeXmlDestinatario.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

namespace krv {

// Namespaces the messages and the routines write and look for.
inline constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view kNamespaceXmlDsig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kNamespaceSoap12 = "http://www.w3.org/2003/05/soap-envelope";
// The declaration that binds the XPath prefix kvo to the NF-e namespace.
inline constexpr std::string_view kNamespaceKvo = R"(xmlns:kvo="http://www.portalfiscal.inf.br/nfe")";

// ======== Access key, state codes and check digits ========

// The parts of a 44-digit access key, in key order.
struct TkrvDecodeChaveNFe {
  std::string cUF;     // 1-2
  std::string AAMM;    // 3-6
  std::string CNPJ;    // 7-20
  std::string Modelo;  // 21-22
  std::string Serie;   // 23-25
  std::string nNF;     // 26-34
  std::string tpEmis;  // 35 (empty for the manual versions 2.0.2a and 3.0)
  std::string cNF;     // 36-43 (35-43 for 2.0.2a and 3.0)
  std::string cDV;     // 44
};

// The 44-digit key. aDataEmissao is YYYY-MM-DD or the 25-character date-time; an 11-digit CPF is taken
// as the document with "000" in front. The series, number and numeric code are left-filled with zeros.
// Every failure is EkrvNFeCheckParams "Falha ao montar chave da NFe - Motivo: ..."; parts that do not
// give 43 digits are refused.
std::string MontarChaveNFe(std::string_view aDataEmissao, std::string_view acUF, std::string_view aCNPJCPF,
                           std::string_view aModelo, std::string_view aSerie, std::string_view anNF,
                           std::string_view atpEmis, std::string_view acNF, std::string_view aPathLog);
// The parts of a key; a key that is not 44 digits raises EkrvCheckParams.
TkrvDecodeChaveNFe DecodificarChaveNFe(std::string_view aChave, TVersaoManual aVersaoManual, std::string_view aPathLog);
// True when the key's check digit is right. A key that is not 44 digits, or whose parts MontarChaveNFe
// refuses, raises instead of answering false.
bool ChaveNFeValida(std::string_view aChave, TVersaoManual aVersaoManual, std::string_view aPathLog);
// An access key as it names files and goes into requests: exactly 44 digits.
bool ChaveAcesso(std::string_view aTexto);
// The 44 characters after "NFe" in the Id of the first infNFe start tag, whatever the order of its
// attributes; empty when there is none or its Id does not start with "NFe".
std::string ExtrairChaveNFe(std::string_view aTexto);

// Modulo-11 check digit of a digit text: weights 2..aBase from the right, restarting at 2. With aResto
// false the digit is 11 - (sum mod 11), 0 above 9; with aResto true, sum mod 11. Conversion failure for a
// character that is not a digit.
std::string Modulo11(std::string_view aDigitos, int aBase, bool aResto);
// GS1 check of a GTIN of 8, 12, 13, 14 or 18 digits; the empty text is valid, zeros only are not.
// Conversion failure for a character that is not a digit.
bool ValidarGTIN(std::string_view aGTIN);
// True when every character is "0" (also for the empty text).
bool SomenteZeros(std::string_view aTexto);
// IBGE municipality code: its seventh digit checks its first six, except for the codes the IBGE issued
// with another digit. Conversion failure for a character that is not a digit.
bool ValidarCodigoMunicipio(std::string_view aCodigo);
std::string CalcularDVMunicipio(std::string_view aSeisDigitos);
// IBGE code of a state abbreviation (any case), "91" for the national environment "AN"; empty otherwise.
std::string CodigoIBGEUF(std::string_view aUF);
// True for the IBGE code of a state or of the national environment (91), from the same one table.
bool CodigoIBGEUFConhecido(std::int64_t aCodigo);
// The states and the national environment as "UF=code" lines, from the same one table.
std::vector<std::string> LinhasCodigoUF();
// The data barcode of the contingency DANFE: state code, emission type, document, total value (14 digits),
// own-ICMS and ST-ICMS indicators, day, and their modulo-11 digit. A document that is not a number
// raises EkrvNFeCheckTXT.
std::string GerarSegCodBarra(std::string_view acUF, std::string_view atpEmis, std::string_view aCNPJ,
                             std::string_view avNF, std::string_view aICMSp, std::string_view aICMSs,
                             std::string_view aDia, std::string_view aPathLog);

// ======== Text, date and XML routines ========

// UTF-8 text encoding without preamble: files written with it carry no byte-order mark.
class TUTF8EncodingNoBOM {
public:
  std::string GetPreamble() const { return {}; }
  void SaveToFile(const std::string& aFileName, std::string_view aText) const;
};

// pt-BR number and date settings: thousands ".", decimals ",", dd/mm/yyyy.
const rtl::TFormatSettings& FormatSettingsBR();

// Tag reading by plain, case-sensitive text search. The NF-e namespace declaration written as the last
// attribute of a start tag is ignored. The value lies between the first start tag written without
// attributes and the first end tag; with no such start tag it runs from the (tag length + 2)-th
// character of the text; empty when the end tag is missing or comes first.
std::string ObterValorTag(std::string_view aTag, std::string_view aXml);
std::string ObterValorTagFilho(std::string_view aTagPai, std::string_view aTag, std::string_view aXml);
std::string ObterNumeroRecibo(std::string_view aXml);  // nRec
// Position of the next start tag named exactly aTag at or after aFrom ("<infNFe" does not match
// "<infNFeSupl"); npos when none.
std::size_t AcharInicioTag(std::string_view aTexto, std::string_view aTag, std::size_t aFrom = 0);
// The value of the attribute aAtributo of the first start tag named exactly aTag, in whatever order the
// attributes are written and with either quote; empty when the tag or the attribute is absent. The value
// is returned as written (references unresolved).
std::string AtributoInicioTag(std::string_view aTexto, std::string_view aTag, std::string_view aAtributo);
// As ObterValorTag, but the start is found as "<" + tag, so a start tag with attributes is found too and
// the value then begins with its attributes. A trailing ">" of aTag is left out of the end tag.
std::string LerValorTagSimples(std::string_view aTag, std::string_view aTexto);

// The DigestValue of the signed document equals the digVal of the protocol.
bool ConferirDigVal(std::string_view aXmlAssinado, std::string_view aXmlProtocolo);
// The DigestValue of the signed document, as ConferirDigVal reads it; and ConferirDigVal with that value
// read before (of a document read once and checked later).
std::string DigestValueAssinado(std::string_view aXmlAssinado);
bool ConferirDigValLido(std::string_view aDigestValue, std::string_view aXmlProtocolo);
// What the authority's status codes mean, in one place: an NF-e authorised ("100", "150" out of time),
// an NF-e denied ("110", "301", "302": its use is denied, yet it is kept and distributed as such), an
// event registered ("135", "136" without a bound document, "155" cancellation out of time), a batch
// processed ("104": its NF-e have been decided).
bool CStatAutorizacao(std::string_view aCStat);
bool CStatDenegacao(std::string_view aCStat);
bool CStatEventoRegistrado(std::string_view aCStat);
bool CStatLoteProcessado(std::string_view aCStat);
// The cStat of the protocol means an authorised NF-e.
bool CStatAutorizado(std::string_view aXmlProtocolo);

// A value made safe for XML text or attributes (TkrvTarnUtils::EscapeValue): quotes and apostrophes, "<"
// and ">" and bare ampersands become references, references already written are kept, characters XML 1.0
// does not allow are removed. Before that a double escape ("&amp;lt;") is undone and "&#39" completed to
// "&#39;". The result never adds markup.
std::string EscaparEntidadesXml(std::string_view aTexto);
// The text holds, in any case, one of "&apos;", "&quot;", "&lt;", "&gt;", "&amp;".
bool PossuiEntidadeXml(std::string_view aTexto);
// The text holds the start tag of an XML-DSig Signature in default-namespace form.
bool XmlAssinado(std::string_view aTexto);
// The first Id attribute of the document; EkrvNFeException when there is none.
std::string ObterIdXml(const std::string& aXml, std::string_view aPathLog);
// aAplicar false: the document unchanged; true: enclosed in <CPF> (11 characters) or <CNPJ>.
std::string TagCNPJCPF(bool aAplicar, std::string_view aDocumento);

// Dates YYYY-MM-DD and date-times YYYY-MM-DDThh:mm:ssTZD. Failures are EkrvNFEConvertDateException
// ("Erro na conversão de datas: ...") and EkrvNFEConvertHoraException ("Erro na conversão de horas: ...").
int AnoDaData(std::string_view aData, std::string_view aPathLog);  // a non-number: conversion failure
int MesDaData(std::string_view aData, std::string_view aPathLog);
int DiaDaData(std::string_view aData, std::string_view aPathLog);
// The date of a text that begins YYYY-MM-DD; it must be a calendar date.
rtl::TDateTime TextoParaData(std::string_view aData, std::string_view aPathLog);
// YYYY-MM-DD to DD/MM/YYYY as written (the calendar is not checked); empty for a blank text.
std::string FormatarDataBR(std::string_view aData, std::string_view aPathLog);
// As FormatarDataBR for layout "2.00" (10 characters) or "3.10" (25 characters); other layouts take
// either form.
std::string FormatarDataBRVersao(std::string_view aData, std::string_view aVersao, std::string_view aPathLog);
// hh:mm:ss of a 25-character date-time; empty for a blank text.
std::string ExtrairHora(std::string_view aDataHora, std::string_view aPathLog);

// reference - tolerance <= value <= reference + tolerance.
bool ValorNaTolerancia(long double aValor, long double aReferencia, long double aTolerancia);
std::string JuntarTextos(std::string_view aSeparador, const std::vector<std::string>& aTextos);
std::string JuntarTextos(std::string_view aSeparador, std::initializer_list<std::string_view> aTextos);
// The pieces between any of the delimiter characters: one more piece than delimiters, empty ones kept.
std::vector<std::string> DividirTexto(std::string_view aTexto, std::string_view aDelimitadores);
// Character position (from 1) of the next delimiter at or after aInicio; 0 when none.
std::size_t PosicaoDelimitador(std::string_view aDelimitadores, std::string_view aTexto, std::size_t aInicio);
bool InteiroNaoNegativo(std::string_view aTexto);
// Four non-negative integers separated by ".", as in 4.0.12.0.
bool FormatoVersaoValido(std::string_view aTexto);

// Folders. Settings may use "\" or "/"; a relative folder is taken in the program folder.
// A folder that exists; a path that cannot be examined for another reason than absence counts as one.
bool DiretorioExiste(std::string_view aPath);
// "/" appended to a non-empty path without a final separator, only when the folder exists.
std::string IncluirBarraFinal(std::string_view aPath);
// The program folder (the host executable's), ending in "/"; EkrvNFeDirNotFoundException when missing.
std::string ObterDiretorioModulo();
// The usable form of a folder setting: empty stays empty; drive and network forms are returned as they
// are; others become absolute (relative ones in the program folder), with "/" at the end when the folder
// exists.
std::string ExpandirDiretorio(std::string_view aPath);
// The folder without its manual-version part ("\vm60\", "/VM50a/", ...), "/" at the end when it exists.
std::string RemoverPastaVersaoManual(std::string_view aPath);
// Adds folder + name of every entry matching aMascara (without regard to case), walking the subfolders
// when aRecursivo. EkrvNFeException when a folder cannot be read.
void ListarArquivos(std::string_view aPasta, std::string_view aMascara, bool aRecursivo, rtl::TStringList& aLista);

}  // namespace krv
