// Text, date and XML routines, and the folders of the program.
#include <algorithm>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// Byte offset of the 1-based character position p (the text's size when past its end).
std::size_t OffsetDoCaractere(std::string_view s, std::size_t p) {
  // Copies the p - 1 characters before the position and counts their bytes. In "ção", position 3
  // gives 4, since "ç" and "ã" take two bytes each. Position 0 is treated as 1, because 0 - 1
  // would wrap around in an unsigned type.
  return rtl::Utf8Copy(s, 1, p > 0 ? p - 1 : 0).size();
}

// The text from byte offset `inicio` up to the first end tag; empty when the end tag is missing or
// does not come after the start.
std::string TextoAteFimTag(std::string_view texto, std::size_t inicio, std::string_view fimTag) {
  // The search starts at the beginning of the text, not at inicio, so an end tag lying before the
  // value makes the result empty even if another one follows.
  const std::size_t fim = texto.find(fimTag);
  // Without the order test, fim - inicio would wrap to a huge length and the result would run to
  // the end of the text.
  if (fim == std::string_view::npos || fim <= inicio) return {};
  return std::string(texto.substr(inicio, fim - inicio));
}

// Where a value starts when its start tag is absent: the (tag length + 2)-th character of the text, the
// position the tag search gives when it finds nothing.
std::size_t InicioSemTag(std::string_view texto, std::string_view tag) {
  // For "nRec" this is character 6, byte offset 5 in plain ASCII: the text "12345678</nRec>" then
  // reads as "678".
  return OffsetDoCaractere(texto, rtl::Utf8Length(tag) + 2);
}

// Drops the declaration only where ">" follows it, that is, as the last attribute of a start tag.
// A root whose versao comes after the namespace keeps it.
std::string SemDeclaracaoNFe(std::string_view aXml) {
  return rtl::StringReplace(aXml, std::string(" xmlns=\"") + std::string(kNamespaceNFe) + "\">", ">");
}

// ---- Dates ----

constexpr std::string_view kAnoInvalido = "Erro na conversão de datas: ano inválido";
constexpr std::string_view kMesInvalido = "Erro na conversão de datas: mês inválido";
constexpr std::string_view kDiaInvalido = "Erro na conversão de datas: dia inválido";
constexpr std::string_view kDataInvalida = "Erro na conversão de datas: data inválida";

// A piece of a date: the wrong length raises aMensagem; a text that is not an integer raises aMensagem
// too when aProtegido, the conversion failure otherwise.
int PedacoData(std::string_view aData, std::size_t aInicio, std::size_t aTamanho, std::string_view aMensagem,
               bool aProtegido, std::string_view aPathLog) {
  // Positions count characters from 1. A text that ends early gives a shorter piece, which the
  // length test catches: in "2024-1" the month piece is just "1".
  const std::string pedaco = rtl::Utf8Copy(aData, aInicio, aTamanho);
  if (rtl::Utf8Length(pedaco) != aTamanho) throw EkrvNFEConvertDateException(std::string(aMensagem), aPathLog);
  std::int64_t valor;
  if (!rtl::TryStrToInt(pedaco, valor)) {
    if (aProtegido) throw EkrvNFEConvertDateException(std::string(aMensagem), aPathLog);
    // The text has already failed to convert; converting it again is what raises the plain
    // conversion error to the caller.
    return static_cast<int>(rtl::StrToInt(pedaco));
  }
  return static_cast<int>(valor);
}

// Turns "2024-03-15T10:20:30-03:00" into "15/03/2024". A blank text gives an empty result instead
// of an error; aTamanho counts only when aConferirTamanho is true.
std::string DataBR(std::string_view aData, bool aConferirTamanho, std::size_t aTamanho, std::string_view aPathLog) {
  const std::string data = rtl::Trim(aData);
  if (data.empty()) return {};
  if (aConferirTamanho && rtl::Utf8Length(data) != aTamanho)
    throw EkrvNFEConvertDateException(std::string(kDataInvalida), aPathLog);
  // The three results are dropped: the calls are made for the exceptions they raise, each naming
  // the part at fault. The date is then built from the original characters, which keeps leading
  // zeros.
  PedacoData(data, 1, 4, kAnoInvalido, true, aPathLog);
  PedacoData(data, 6, 2, kMesInvalido, true, aPathLog);
  PedacoData(data, 9, 2, kDiaInvalido, true, aPathLog);
  return rtl::Format("%s/%s/%s", {rtl::Utf8Copy(data, 9, 2), rtl::Utf8Copy(data, 6, 2), rtl::Utf8Copy(data, 1, 4)});
}

// The characters of a delimiter list (each may be several bytes of UTF-8).
std::vector<std::string> Caracteres(std::string_view s) {
  // Taking whole characters matters: splitting by bytes would let half of an accented delimiter
  // match inside another letter.
  std::vector<std::string> out;
  const std::size_t n = rtl::Utf8Length(s);
  for (std::size_t i = 1; i <= n; ++i) out.push_back(rtl::Utf8Copy(s, i, 1));
  return out;
}

// Byte offset and length of the first delimiter at or after byte offset `de`; npos when none.
std::pair<std::size_t, std::size_t> ProximoDelimitador(std::string_view texto, const std::vector<std::string>& delims,
                                                       std::size_t de) {
  // Starting from npos, the largest value, lets the first hit win. A delimiter that is not found
  // also returns npos and so never replaces an earlier result.
  std::pair<std::size_t, std::size_t> melhor{std::string_view::npos, 0};
  for (const std::string& d : delims) {
    const std::size_t p = texto.find(d, de);
    if (p < melhor.first) melhor = {p, d.size()};
  }
  return melhor;
}

constexpr std::string_view kMsgPercorrer = "Não foi possível percorrer os arquivos das pastas ";

// One folder of the walk, its names in order. `acima` holds the folders being walked above it, so that a
// linked folder leading back up is listed but not walked again.
void ListarPasta(const std::string& pasta, std::string_view mascara, bool recursivo, rtl::TStringList& lista,
                 std::vector<rtl::TFileStamp>& acima) {
  std::vector<std::string> nomes;
  // The names are gathered before anything is done with them, so the folder's enumeration is over
  // before the walk goes deeper. A failed enumeration raises instead of giving a partial list.
  if (!rtl::ForEachEntry(pasta, [&](const std::string& nome) { nomes.push_back(nome); }))
    throw EkrvNFeException(std::string(kMsgPercorrer), "");
  // The system returns entries in no dependable order; sorting by bytes makes the listing
  // repeatable.
  std::sort(nomes.begin(), nomes.end());
  std::vector<std::string> subpastas;
  for (const std::string& nome : nomes) {
    // The name is appended directly, so pasta must end in a separator. The mask is applied to
    // folders as well, and a matching folder is listed like a file.
    if (rtl::MatchesMask(nome, mascara)) lista.Add(pasta + nome);
    // A subfolder is walked even when its own name does not match the mask. It is kept for later,
    // so the entries of this folder come before those of the ones below.
    if (recursivo && rtl::DirectoryExists(pasta + nome)) subpastas.push_back(pasta + nome + "/");
  }
  for (const std::string& sub : subpastas) {
    const rtl::TFileStamp pastaSub = rtl::FileStamp(sub);
    // Device and inode identify the folder itself; a path comparison would miss a link, which
    // reaches the same folder under another name.
    const auto mesma = [&](const rtl::TFileStamp& a) { return a.dev == pastaSub.dev && a.ino == pastaSub.ino; };
    if (std::any_of(acima.begin(), acima.end(), mesma)) continue;
    // The entry is removed again after the walk, so acima holds just the ancestors of the current
    // folder. Two sibling links to one folder are therefore both walked; only loops are cut.
    acima.push_back(pastaSub);
    ListarPasta(sub, mascara, recursivo, lista, acima);
    acima.pop_back();
  }
}

}  // namespace

// ---- Encoding and settings ----

void TUTF8EncodingNoBOM::SaveToFile(const std::string& aFileName, std::string_view aText) const {
  rtl::WriteTextFile(rtl::FixSeparators(aFileName), aText, false);
}

const rtl::TFormatSettings& FormatSettingsBR() {
  // Built once, on first use, and alive until the program ends, so callers may keep the reference.
  // C++ guarantees that concurrent first calls do not build it twice.
  static const rtl::TFormatSettings settings = [] {
    rtl::TFormatSettings s;
    s.ThousandSeparator = '.';
    s.DecimalSeparator = ',';
    s.DateSeparator = '/';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongTimeFormat = "hh:nn:ss";
    return s;
  }();
  return settings;
}

// ---- Tag reading ----

std::string ObterValorTag(std::string_view aTag, std::string_view aXml) {
  const auto valor = [&](std::string_view aTexto) {
    const std::string inicioTag = "<" + std::string(aTag) + ">";
    // Only a start tag without attributes matches, which is why the namespace declaration has to
    // be removed from the text first.
    const std::size_t pos = aTexto.find(inicioTag);
    const std::size_t inicio = pos == std::string::npos ? InicioSemTag(aTexto, aTag) : pos + inicioTag.size();
    return TextoAteFimTag(aTexto, inicio, "</" + std::string(aTag) + ">");
  };
  // Most texts carry no declaration of the namespace: they are read in place, not copied first. The search
  // starts at the rarer "x" of the declaration, not at its blank.
  const std::string declaracao = "xmlns=\"" + std::string(kNamespaceNFe) + "\">";
  // The blank before the declaration is tested separately because the removal expects it, and pos
  // > 0 keeps that look-back inside the text. One hit is enough: the whole text is then copied
  // without declarations and read.
  for (std::size_t pos = aXml.find(declaracao); pos != std::string_view::npos; pos = aXml.find(declaracao, pos + 1))
    if (pos > 0 && aXml[pos - 1] == ' ') return valor(SemDeclaracaoNFe(aXml));
  return valor(aXml);
}

std::string ObterValorTagFilho(std::string_view aTagPai, std::string_view aTag, std::string_view aXml) {
  // Reading the parent first keeps an element of the same name elsewhere in the text from being
  // taken. A missing or empty parent normally leads to an empty result.
  return ObterValorTag(aTag, ObterValorTag(aTagPai, aXml));
}

std::string ObterNumeroRecibo(std::string_view aXml) { return ObterValorTag("nRec", aXml); }

namespace {
// Exactly the four white-space characters of XML; isspace would accept more and depend on the
// locale.
bool EspacoXml(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// A hit counts only if the name ends there: searching for "det" passes over "<detEvento" because
// "E" follows, and the search goes on from the next byte. Returns npos when there is none.
std::size_t AcharInicioTag(std::string_view aTexto, std::string_view aTag, std::size_t aFrom) {
  const std::string abre = "<" + std::string(aTag);
  for (std::size_t pos = aTexto.find(abre, aFrom); pos != std::string_view::npos; pos = aTexto.find(abre, pos + 1)) {
    const std::size_t depois = pos + abre.size();
    // The text is cut off right after the name, so it cannot be told whether the name ends here;
    // no later hit is possible either.
    if (depois >= aTexto.size()) return std::string_view::npos;
    const char c = aTexto[depois];
    if (c == '>' || c == '/' || EspacoXml(c)) return pos;
  }
  return std::string_view::npos;
}

std::string AtributoInicioTag(std::string_view aTexto, std::string_view aTag, std::string_view aAtributo) {
  const std::size_t inicio = AcharInicioTag(aTexto, aTag);
  if (inicio == std::string_view::npos) return {};
  // Moves past "<" and the name, to the blank, "/" or ">" that AcharInicioTag has already
  // confirmed.
  std::size_t pos = inicio + 1 + aTag.size();
  // One pass over the attributes of the tag: name, "=", quoted value.
  while (pos < aTexto.size()) {
    while (pos < aTexto.size() && EspacoXml(aTexto[pos])) ++pos;
    // The tag ends here without the attribute. Element content is never searched, so an attribute
    // of a child element is not returned.
    if (pos >= aTexto.size() || aTexto[pos] == '>' || aTexto[pos] == '/') return {};
    const std::size_t nome = pos;
    while (pos < aTexto.size() && aTexto[pos] != '=' && aTexto[pos] != '>' && !EspacoXml(aTexto[pos])) ++pos;
    const std::string_view nomeAtributo = aTexto.substr(nome, pos - nome);
    while (pos < aTexto.size() && EspacoXml(aTexto[pos])) ++pos;
    // A name without "=" is not well-formed XML; the search gives up with an empty text rather
    // than guess where the next attribute starts.
    if (pos >= aTexto.size() || aTexto[pos] != '=') return {};
    ++pos;
    while (pos < aTexto.size() && EspacoXml(aTexto[pos])) ++pos;
    if (pos >= aTexto.size() || (aTexto[pos] != '"' && aTexto[pos] != '\'')) return {};
    // The value ends at the same kind of quote that opened it, so an apostrophe inside double
    // quotes belongs to the value.
    const char aspa = aTexto[pos++];
    const std::size_t fim = aTexto.find(aspa, pos);
    if (fim == std::string_view::npos) return {};
    // The name must match in full, prefix and case included. The value is returned as written,
    // with entity references not decoded.
    if (nomeAtributo == aAtributo) return std::string(aTexto.substr(pos, fim - pos));
    // Jumping past the closing quote keeps text inside a value, such as one containing "Id=", from
    // being read as an attribute.
    pos = fim + 1;
  }
  return {};
}

std::string LerValorTagSimples(std::string_view aTag, std::string_view aTexto) {
  // The tag may be given as "nProt" or "nProt>". With the ">" only a start tag free of attributes
  // matches; without it a longer name beginning the same way matches too.
  const std::string_view nome = !aTag.empty() && aTag.back() == '>' ? aTag.substr(0, aTag.size() - 1) : aTag;
  const std::size_t pos = aTexto.find("<" + std::string(aTag));
  std::size_t inicio;
  if (pos == std::string_view::npos) {
    inicio = InicioSemTag(aTexto, nome);
  } else {
    // The value starts one character after "<" + name: past the ">" or the blank before the attributes.
    const std::size_t aposNome = pos + 1 + nome.size();
    // In "<nProt>123</nProt>" the name ends at offset 6, where the ">" stands, and the value
    // starts at 7. If the tag has attributes, the result begins with them. The min keeps substr
    // from throwing when the text ends at the name.
    inicio = aposNome + rtl::Utf8Copy(aTexto.substr(std::min(aposNome, aTexto.size())), 1, 1).size();
  }
  return TextoAteFimTag(aTexto, inicio, "</" + std::string(nome) + ">");
}

// ---- Reply tests ----

bool ConferirDigVal(std::string_view aXmlAssinado, std::string_view aXmlProtocolo) {
  return ConferirDigValLido(DigestValueAssinado(aXmlAssinado), aXmlProtocolo);
}

// Kept apart from the comparison so that a digest read once can be tested against several
// protocols through ConferirDigValLido.
std::string DigestValueAssinado(std::string_view aXmlAssinado) { return ObterValorTag("DigestValue", aXmlAssinado); }

bool ConferirDigValLido(std::string_view aDigestValue, std::string_view aXmlProtocolo) {
  return aDigestValue == ObterValorTag("digVal", aXmlProtocolo);
}

// Codes are compared as text, so "100 " or "0100" would not count. 150 is an authorisation granted
// after the deadline and is just as valid as 100.
bool CStatAutorizacao(std::string_view aCStat) { return aCStat == "100" || aCStat == "150"; }
bool CStatDenegacao(std::string_view aCStat) { return aCStat == "110" || aCStat == "301" || aCStat == "302"; }
// 136 is an event registered without being linked to its note, and 155 a late cancellation; both
// count as registered along with 135.
bool CStatEventoRegistrado(std::string_view aCStat) { return aCStat == "135" || aCStat == "136" || aCStat == "155"; }
bool CStatLoteProcessado(std::string_view aCStat) { return aCStat == "104"; }

// The first cStat of the text decides. A full batch reply has its own cStat ahead of the note's,
// so the protocol part alone must be passed.
bool CStatAutorizado(std::string_view aXmlProtocolo) { return CStatAutorizacao(ObterValorTag("cStat", aXmlProtocolo)); }

// ---- XML text ----

// The value escaper of the outside library, after two repairs of references a caller wrote: a double
// escape is undone and an apostrophe reference without its ";" completed. Both run before the escaping,
// which would otherwise turn a bare "&#39" into "&amp;#39". "<" and ">" are always escaped: a value that
// merely mentions "CDATA[" must not carry markup into a signed document.
std::string EscaparEntidadesXml(std::string_view aTexto) {
  using rtl::StringReplace;
  std::string s(aTexto);
  // "&amp;lt;" becomes "&lt;". With "amp;" handled last just one level is undone: "&amp;amp;lt;"
  // ends as "&amp;lt;", whereas handling it first would let the later passes shorten it again.
  for (const char* e : {"apos;", "quot;", "lt;", "gt;", "amp;"})
    s = StringReplace(s, std::string("&amp;") + e, std::string("&") + e);
  // This also adds a second ";" to references that were already complete, giving "&#39;;"; the
  // next line takes it away, so both spellings end as "&#39;".
  s = StringReplace(s, "&#39", "&#39;");
  s = StringReplace(s, "&#39;;", "&#39;");
  return TkrvTarnUtils::EscapeValue(s);
}

bool PossuiEntidadeXml(std::string_view aTexto) {
  // Lower-casing makes "&AMP;" count as well. Numeric references such as "&#39;" are not in the
  // list and give false.
  const std::string texto = rtl::LowerCase(aTexto);
  for (std::string_view e : {"&apos;", "&quot;", "&lt;", "&gt;", "&amp;"})
    if (texto.find(e) != std::string::npos) return true;
  return false;
}

bool XmlAssinado(std::string_view aTexto) {
  // A plain text search: it needs the unprefixed element with the namespace as its single
  // attribute. A prefixed signature or an empty "<Signature/>" is not recognised.
  return aTexto.find("<Signature xmlns=\"" + std::string(kNamespaceXmlDsig) + "\">") != std::string_view::npos;
}

std::string ObterIdXml(const std::string& aXml, std::string_view aPathLog) {
  std::string id;
  // The path takes an Id attribute at any depth, so the result does not depend on the name of the
  // element that carries it.
  if (!TkrvTarnUtils().XPathSelectSingleNode(aXml, "//@Id", id, "", true))
    throw EkrvNFeException("Campo Id não encontrado para nota fiscal", aPathLog);
  return id;
}

std::string TagCNPJCPF(bool aAplicar, std::string_view aDocumento) {
  // With aAplicar false the bare number is returned, which suits a template that writes the CNPJ
  // element itself, as GetTagCNPJ does for layout 3.10.
  if (!aAplicar) return std::string(aDocumento);
  // Eleven characters make a CPF; any other length, including zero, is tagged CNPJ. Punctuation
  // must be gone beforehand, since a formatted CPF has 14 characters.
  const std::string tag = rtl::Utf8Length(aDocumento) == 11 ? "CPF" : "CNPJ";
  return "<" + tag + ">" + std::string(aDocumento) + "</" + tag + ">";
}

// ---- Dates and times ----

int AnoDaData(std::string_view aData, std::string_view aPathLog) {
  // With the protection off, text that is not a number raises the conversion error, while a wrong
  // length still raises the date exception. Month and day below behave the same.
  return PedacoData(aData, 1, 4, kAnoInvalido, false, aPathLog);
}

int MesDaData(std::string_view aData, std::string_view aPathLog) {
  return PedacoData(aData, 6, 2, kMesInvalido, false, aPathLog);
}

int DiaDaData(std::string_view aData, std::string_view aPathLog) {
  return PedacoData(aData, 9, 2, kDiaInvalido, false, aPathLog);
}

rtl::TDateTime TextoParaData(std::string_view aData, std::string_view aPathLog) {
  const int ano = PedacoData(aData, 1, 4, kAnoInvalido, true, aPathLog);
  const int mes = PedacoData(aData, 6, 2, kMesInvalido, true, aPathLog);
  const int dia = PedacoData(aData, 9, 2, kDiaInvalido, true, aPathLog);
  rtl::TDateTime data;
  // The pieces may be numbers and still make no date, such as 30 February; this step rejects
  // those. The separators are not looked at, and a time after the tenth character is ignored.
  if (!rtl::TryEncodeDate(ano, mes, dia, data)) throw EkrvNFEConvertDateException(std::string(kDataInvalida), aPathLog);
  return data;
}

std::string FormatarDataBR(std::string_view aData, std::string_view aPathLog) {
  return DataBR(aData, true, 10, aPathLog);
}

std::string FormatarDataBRVersao(std::string_view aData, std::string_view aVersao, std::string_view aPathLog) {
  // Version 2.00 carries just the date, 10 characters; 3.10 carries date, time and offset, 25
  // characters. Any other version is accepted at either length, as only the first ten characters
  // are used.
  if (aVersao == "2.00") return DataBR(aData, true, 10, aPathLog);
  if (aVersao == "3.10") return DataBR(aData, true, 25, aPathLog);
  return DataBR(aData, false, 0, aPathLog);
}

std::string ExtrairHora(std::string_view aDataHora, std::string_view aPathLog) {
  const std::string texto = rtl::Trim(aDataHora);
  if (texto.empty()) return {};
  // 25 is the length of "2024-03-15T10:20:30-03:00". The hour starts at character 12, the minute
  // at 15 and the second at 18; the offset is dropped without converting the time.
  if (rtl::Utf8Length(texto) != 25)
    throw EkrvNFEConvertHoraException("Erro na conversão de horas: hora inválida", aPathLog);
  const std::string hora = rtl::Utf8Copy(texto, 12, 2);
  const std::string minuto = rtl::Utf8Copy(texto, 15, 2);
  const std::string segundo = rtl::Utf8Copy(texto, 18, 2);
  std::int64_t v;
  if (rtl::Utf8Length(hora) != 2 || !rtl::TryStrToInt(hora, v))
    throw EkrvNFEConvertHoraException("Erro na conversão de horas: Hora inválida", aPathLog);
  if (rtl::Utf8Length(minuto) != 2 || !rtl::TryStrToInt(minuto, v))
    throw EkrvNFEConvertHoraException("Erro na conversão de horas: minuto inválido", aPathLog);
  if (rtl::Utf8Length(segundo) != 2)
    throw EkrvNFEConvertHoraException("Erro na conversão de horas: segundo inválido", aPathLog);
  return rtl::Format("%s:%s:%s", {hora, minuto, segundo});
}

// ---- Texts and numbers ----

bool ValorNaTolerancia(long double aValor, long double aReferencia, long double aTolerancia) {
  // Both ends are included: reference 100 with tolerance 0.5 accepts 99.5 to 100.5. A negative
  // tolerance accepts nothing.
  return aValor >= aReferencia - aTolerancia && aValor <= aReferencia + aTolerancia;
}

std::string JuntarTextos(std::string_view aSeparador, const std::vector<std::string>& aTextos) {
  return rtl::Join(aSeparador, aTextos);
}

std::string JuntarTextos(std::string_view aSeparador, std::initializer_list<std::string_view> aTextos) {
  // This overload joins views straight from a braced list, without first making a std::string of
  // each piece.
  return rtl::Join(aSeparador, aTextos);
}

std::vector<std::string> DividirTexto(std::string_view aTexto, std::string_view aDelimitadores) {
  // No delimiters means no cut, and the whole text comes back as one piece.
  const std::vector<std::string> delims = Caracteres(aDelimitadores);
  std::vector<std::string> pedacos;
  std::size_t de = 0;
  for (;;) {
    const auto [pos, tam] = ProximoDelimitador(aTexto, delims, de);
    if (pos == std::string_view::npos) break;
    // Empty pieces are kept: "a;;b" split at ";" gives "a", an empty text and "b". The result has
    // one piece more than there are delimiters.
    pedacos.emplace_back(aTexto.substr(de, pos - de));
    de = pos + tam;
  }
  // After a final delimiter de equals the text's size; substr allows that and yields the empty
  // last piece.
  pedacos.emplace_back(aTexto.substr(de));
  return pedacos;
}

std::size_t PosicaoDelimitador(std::string_view aDelimitadores, std::string_view aTexto, std::size_t aInicio) {
  // aInicio counts characters from 1, and 0 is read as 1; the search itself works in bytes, hence
  // the conversion here and the one back at the return.
  const std::size_t de = OffsetDoCaractere(aTexto, aInicio < 1 ? 1 : aInicio);
  const std::size_t pos = ProximoDelimitador(aTexto, Caracteres(aDelimitadores), de).first;
  // Returns a position counted from 1, which leaves 0 free to mean none. In "ação;x" the ";" is at
  // byte offset 6, and the four characters before it give 5.
  return pos == std::string_view::npos ? 0 : rtl::Utf8Length(aTexto.substr(0, pos)) + 1;
}

bool InteiroNaoNegativo(std::string_view aTexto) {
  std::int64_t v;
  return rtl::TryStrToInt(aTexto, v) && v >= 0;
}

bool FormatoVersaoValido(std::string_view aTexto) {
  const std::vector<std::string> pedacos = rtl::Split(aTexto, '.');
  if (pedacos.size() != 4) return false;
  for (const std::string& p : pedacos)
    if (!InteiroNaoNegativo(p)) return false;
  return true;
}

// ---- Folders ----

bool DiretorioExiste(std::string_view aPath) {
  if (aPath.empty()) return false;
  const std::string path = rtl::ResolvePath(aPath);
  // A folder that cannot be read still counts as existing, so ListarArquivos goes on to the walk
  // instead of quietly listing nothing.
  return rtl::DirectoryExists(path) || rtl::FileStamp(path).unreadable;
}

std::string IncluirBarraFinal(std::string_view aPath) {
  std::string path(aPath);
  // The slash is added only when the path is an existing folder; a file or a missing path comes
  // back unchanged. Code that appends a name must not assume the separator is there.
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && DiretorioExiste(path)) path += '/';
  return path;
}

std::string ObterDiretorioModulo() {
  const std::string pasta = rtl::ModuleDir();
  // Tested at each call, since the folder can disappear while the program runs.
  if (!rtl::DirectoryExists(pasta))
    throw EkrvNFeDirNotFoundException("Não foi possível encontrar o Diretório Atual: " + pasta, "");
  return pasta;
}

std::string ExpandirDiretorio(std::string_view aPath) {
  if (aPath.empty()) return {};
  const rtl::TPathKind tipo = rtl::ClassifyPath(aPath);
  // Network and drive paths are returned exactly as given, neither resolved nor completed with a
  // final slash.
  if (tipo == rtl::TPathKind::pkNetwork || tipo == rtl::TPathKind::pkDrive) return std::string(aPath);
  if (tipo == rtl::TPathKind::pkRelative) ObterDiretorioModulo();  // a missing program folder is a failure
  return IncluirBarraFinal(rtl::ResolvePath(aPath));
}

std::string RemoverPastaVersaoManual(std::string_view aPath) {
  const std::string maiusculo = rtl::UpperCase(aPath);
  for (std::string_view pasta : {"VM30", "VM40", "VM50", "VM50a", "VM60"}) {
    std::size_t pos = std::string::npos;
    // npos is the largest value, so min keeps the earlier hit of the two separators, or npos when
    // neither is found. The separator in the search ensures that the name starts a folder.
    for (char separador : {'\\', '/'}) pos = std::min(pos, maiusculo.find(separador + std::string(pasta)));
    // The offset comes from the upper-case copy but cuts the original, which works as long as
    // upper-casing keeps the byte lengths. "/nfe/VM60/xml" gives "/nfe", plus a slash if that
    // folder exists.
    if (pos != std::string::npos) return IncluirBarraFinal(aPath.substr(0, pos));
  }
  return IncluirBarraFinal(aPath);
}

void ListarArquivos(std::string_view aPasta, std::string_view aMascara, bool aRecursivo, rtl::TStringList& aLista) {
  TkrvTarnUtils utils;
  const std::string pasta = utils.FixSlash(rtl::ResolvePath(aPasta));
  if (!DiretorioExiste(pasta)) return;  // a missing folder has nothing to list
  // The starting folder goes in first, so a link leading back to it is recognised as a loop from
  // the first level on. Results are added to aLista, whose earlier entries stay.
  std::vector<rtl::TFileStamp> acima{rtl::FileStamp(pasta)};
  ListarPasta(pasta, aMascara, aRecursivo, aLista, acima);
}

}  // namespace krv
