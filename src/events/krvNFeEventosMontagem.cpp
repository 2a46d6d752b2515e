/*
 * Builds the XML of the Brazilian electronic invoice's (NF-e) events and holds the catalogue that
 * says how each event is checked, written, sent and signed. A request begins as a
 * TArgumentosEvento filled by one of the Argumentos functions; MontarEvento finds the row of the
 * event's code, runs that row's checks in order and passes the record to EscreverEvento, which
 * writes the common header and then calls the row's body function. EPEC takes a path of its own
 * and reads its values from the invoice's XML. Both paths set FTpEvento before an Id is formed,
 * and the signing functions read or fill that same member, so building comes before signing.
 */
#include "events/krvNFeEventosMontagem.h"
#include "events/krvNFeEventos.h"

#include <fstream>
#include <iterator>

#include "common/krvNFeException.h"
#include "common/krvNFePedidoProrrogacao.h"
#include "common/krvNFeTiposLog.h"
#include "common/krvNFeType.h"
#include "common/krvNFeUtils.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

// ======== Shared routines ========

bool SomenteNumeros(std::string_view aTexto) {
  // An empty text never enters the loop and counts as numeric, so a rule list that must refuse
  // blanks puts an emptiness check before the numeric one, as kChave and kCNPJ do. The comparison
  // is byte by byte against the ASCII digits: a space, a sign or a byte of an accented letter
  // fails.
  for (char c : aTexto)
    if (c < '0' || c > '9') return false;
  return true;
}

// Two national codes pass besides the states: 91 through the table and 90 through the comparison
// here. NaoEhUF converts the text to a number before it calls this, so blanks and letters are
// dealt with there, not here.
bool UFValida(std::int64_t aCodigo) {
  // The states' table holds the national environment (91); an event's body may be addressed to 90 too.
  return aCodigo == 90 || CodigoIBGEUFConhecido(aCodigo);
}

// Accepts a sign, two digits, a colon and two digits: "-03:00" and "+00:00" pass, "-3:00" fails on
// its length. The form is tested, not the range of hours or minutes. The size comparison must stay
// first in the chain, because the tests after it index up to t[5] and would read past a shorter
// text.
bool FusoHorarioValido(std::string_view t) {
  auto digito = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  return t.size() == 6 && (t[0] == '-' || t[0] == '+') && digito(1) && digito(2) && t[3] == ':' && digito(4) &&
         digito(5);
}

// The pattern stops at the seconds and holds no time zone. The zone travels as a separate argument
// and is appended when the event is written.
bool SeguePadraoDataHora(std::string_view aTexto) {
  return TkrvEventosXMLUtils::SeguePadrao(aTexto, "####-##-##T##:##:##");
}

// A blank text is valid here because FormatarDataHoraEvento reads it as the current time; rows
// that need a date of their own, such as the delivery's, add a separate test for blank. The
// accepted forms (blank, the XML pattern, a local date-time that the run time can convert) mirror
// the branches of FormatarDataHoraEvento, so a form added to one must be added to the other.
bool DataHoraValida(std::string_view aTexto) {
  if (rtl::Trim(aTexto).empty() || SeguePadraoDataHora(aTexto)) return true;
  rtl::TDateTime dt{};
  return rtl::TryStrToDateTime(aTexto, dt);
}

namespace {
// Date and time are formatted apart and joined by a literal T, which gives the form
// SeguePadraoDataHora looks for. In the format texts mm is the month and nn the minutes; mixing
// them up would give a wrong value that still looks well formed.
std::string Normalizar(rtl::TDateTime aDataHora) {
  return rtl::FormatDateTime("yyyy-mm-dd", aDataHora) + "T" + rtl::FormatDateTime("hh:nn:ss", aDataHora);
}
}  // namespace

// Returns the date-time without a zone, which the caller appends. A blank text takes the clock at
// the moment of the call, so two calls with a blank may differ; EscreverEvento therefore forms the
// event's time once and shares it through the context. A text that fits no branch makes
// StrToDateTime throw, which the DataHoraEvento check prevents by refusing it earlier with its own
// message.
std::string FormatarDataHoraEvento(std::string_view aTexto) {
  const std::string texto = rtl::Trim(aTexto);
  if (texto.empty()) return Normalizar(rtl::Now());
  if (SeguePadraoDataHora(texto)) return texto;
  return Normalizar(rtl::StrToDateTime(texto));
}

// Turns a decimal comma into a point and fixes the number of places by padding or cutting, never
// by rounding: with two places "12,5" becomes "12.50" and "12,349" becomes "12.34"; with four, "7"
// becomes "7.0000". A missing whole part gets a zero, so ",5" becomes "0.50". Blank input counts
// as zero, so an amount the caller left out is still written.
std::string FormatarDecimal(std::string_view aValor, int aCasas) {
  // The count is converted to an unsigned size, so aCasas must not be negative; D2 and D4 pass 2
  // and 4.
  const std::string zeros(static_cast<std::size_t>(aCasas), '0');
  if (rtl::Trim(aValor).empty()) return "0." + zeros;
  const std::string valor = rtl::StringReplace(aValor, ",", ".");
  const std::size_t ponto = valor.find('.');
  if (ponto == std::string::npos) return valor + "." + zeros;
  std::string inteira = valor.substr(0, ponto);
  std::string decimais = valor.substr(ponto + 1);
  if (inteira.empty()) inteira = "0";
  // The one call covers both cases: it appends zeros when there are too few digits and drops the
  // tail when there are too many.
  decimais.resize(static_cast<std::size_t>(aCasas), '0');
  return inteira + "." + decimais;
}

// Sets the four values the events share and leaves the rest of the record at its defaults for the
// functions below to complete. The event code stays unset, since MontarEvento normally takes it
// from the catalogue row. Most parameters are plain strings, so two of them swapped still compile
// and show up, if at all, in the row's checks.
TArgumentosEvento ArgumentosEvento(const std::string& aChaveNFe, const std::string& aDataHoraEvento,
                                   const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
  return a;
}

// The sequence stands before the time zone here, the reverse of ArgumentosEvento. aOrgao cannot be
// left empty: the correction letter's rule list checks it as a two-character state code.
TArgumentosEvento ArgumentosCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                const std::string& aDataHoraEvento, const std::string& aOrgao, int aSequenciaEvento,
                                const std::string& aFusoHorario) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aOrgao = aOrgao;
  a.aTextoCorrecao = aTextoCorrecao;
  return a;
}

// aNotaID goes into aChaveNFe, so it must be the bare access key of 44 digits; an Id that still
// carries its "NFe" prefix fails the numeric check.
TArgumentosEvento ArgumentosCancelamentoNFe(const std::string& aNotaID, const std::string& aNumProtocolo,
                                            const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                            int aSequenciaEvento, const std::string& aFusoHorario) {
  TArgumentosEvento a = ArgumentosEvento(aNotaID, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aNumProtocolo = aNumProtocolo;
  a.aJustificativa = aJustificativa;
  return a;
}

// Serves the four manifestations alike. Whether the justification is used depends on the event
// code: CorpoManifestacao writes it for the operation that was not carried out and ignores it for
// the other three.
TArgumentosEvento ArgumentosManifestacao(const std::string& aChaveNFe, const std::string& aCNPJCPF,
                                         const std::string& aJustificativa, const std::string& aDHEvento,
                                         const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDHEvento, aFusoHorario, aSequenciaEvento);
  a.aCNPJCPF = aCNPJCPF;
  a.aJustificativa = aJustificativa;
  return a;
}

TArgumentosEvento ArgumentosComAplicativo(const std::string& aChaveNFe, const std::string& aOrgao,
                                          const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo,
                                          const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aOrgao = aOrgao;
  a.aVersaoAplicativo = aVersaoAplicativo;
  return a;
}

// aTpEvento is a real choice here: one operation sends both extension codes, and their rows carry
// CodigoDoArgumento, which makes MontarEvento keep the caller's code instead of the row's.
TArgumentosEvento ArgumentosPedidoProrrogacao(const std::string& aChaveNFe, const std::string& aNumProtocolo,
                                              const std::string& aDataHoraEvento, const std::string& aOrgao,
                                              const std::string& aTpEvento, int aSequenciaEvento,
                                              const std::string& aFusoHorario,
                                              const TkrvAdicionaPedidoProrrogacao& aItens) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aOrgao = aOrgao;
  a.aNumProtocolo = aNumProtocolo;
  a.aTpEvento = aTpEvento;
  // Items and quantities are parallel lists joined by index, so a missing quantity is filled with
  // an empty text to keep the lengths equal. With three items and two quantities the third becomes
  // "", and the row's AlgumVazio test then reports the gap instead of the writer failing halfway.
  // Quantities beyond the last item are dropped.
  for (int i = 0; i < aItens.Itens().Count(); ++i) {
    a.aItens.push_back(aItens.Itens()[i]);
    a.aQuantidades.push_back(i < aItens.Quantidade().Count() ? aItens.Quantidade()[i] : "");
  }
  return a;
}

// MontarEvento refuses the rows of these cancellations because they have no rule list, so a record
// made here is meant for EscreverEvento directly. The code and the time zone must arrive ready:
// EscreverEvento neither sets the one nor supplies a default for the other.
TArgumentosEvento ArgumentosCancelamentoPedidoProrrogacao(const std::string& aChaveNFe,
                                                          const std::string& aNumProtocolo,
                                                          const std::string& aDataHoraEvento,
                                                          const std::string& aTpEvento, int aSequenciaEvento,
                                                          const std::string& aFusoHorario) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aNumProtocolo = aNumProtocolo;
  a.aTpEvento = aTpEvento;
  return a;
}

// The condition describes the error, not the requirement: true throws and false returns. The rules
// are therefore written as failure tests, and a test put the other way round would refuse good
// input and let bad input through.
void ChecarParametro(bool aCondicao, const std::string& aMensagem, const std::string& aPathLog) {
  if (aCondicao) throw EkrvEventoCheckParams(aMensagem, aPathLog);
}

// ======== Checks ========

// The shared checks by their names; Propria is a row's own test with its message.
enum class TChecagem {
  ChaveVazia, ChaveNaoNumerica, ChaveSem44Digitos,
  OrgaoVazio, OrgaoSem2Digitos, OrgaoNaoUF, OrgaoNao92,
  AutorVazio, AutorSem2Digitos, AutorNaoUF,
  OrgaoAutorVazio, OrgaoAutorNaoUF,  // the author's checks on the authority argument
  CNPJVazio, CNPJNaoNumerico, CNPJSemTamanho,
  SequenciaAte20, SequenciaAte99,
  DataHoraEvento, FusoComFormato, FusoInvalido, VersaoAplicativo,
  Propria
};

// One step of a rule list. With a named Checagem the other two fields are not read. With Propria,
// the default, both must be set: Falha is called without a null test, and Mensagem is turned into
// a std::string before the result is looked at, so it must not be null even for a rule that
// passes. Falha is a plain function pointer, which a lambda fits only if it captures nothing.
struct TRegraEvento {
  TChecagem Checagem = TChecagem::Propria;
  bool (*Falha)(const TArgumentosEvento&) = nullptr;
  const char* Mensagem = nullptr;
};

namespace {

// Limits are counted in characters, not bytes: "ação" has four characters but takes six bytes in
// UTF-8. Using size() instead would refuse accented names and texts that are within their limit.
std::size_t Caracteres(std::string_view s) { return rtl::Utf8Length(s); }
bool Vazio(std::string_view s) { return rtl::Trim(s).empty(); }
// The integer value of an authority code; a text that is none fails with the run time's conversion error.
bool NaoEhUF(const std::string& aCodigo) { return !UFValida(rtl::StrToInt(aCodigo)); }

// Runs one rule and returns silently when it holds or throws through ChecarParametro when it does
// not, so the order of a row's list decides which message the caller sees first. The author's CNPJ
// comes as a parameter of its own because it belongs to the component and not to the argument
// record. Several cases convert text with StrToInt, so the matching emptiness check has to stand
// earlier in the list.
void Checar(const TRegraEvento& r, const TArgumentosEvento& a, const std::string& aCNPJ, const std::string& aLog) {
  auto falha = [&](bool c, const char* m) { ChecarParametro(c, m, aLog); };
  switch (r.Checagem) {
    case TChecagem::ChaveVazia: return falha(Vazio(a.aChaveNFe), "Chave da NF-e está vazia.");
    case TChecagem::ChaveNaoNumerica: return falha(!SomenteNumeros(a.aChaveNFe), "Chave da NF-e deve conter apenas números.");
    case TChecagem::ChaveSem44Digitos: return falha(Caracteres(a.aChaveNFe) != 44, "Chave da NF-e deve conter exatamente 44 dígitos.");
    case TChecagem::OrgaoVazio: return falha(a.aOrgao.empty(), "Favor Preencher Órgão.");
    case TChecagem::OrgaoSem2Digitos:
      return falha(Caracteres(a.aOrgao) != 2, "Código do Órgão deve conter exatamente 2 dígitos");
    case TChecagem::OrgaoNaoUF: return falha(NaoEhUF(a.aOrgao), "Código do Órgão incorreto.");
    // Here one exact code is demanded, so the state table is not consulted.
    case TChecagem::OrgaoNao92: return falha(rtl::StrToInt(a.aOrgao) != 92, "Código do Órgão incorreto.");
    case TChecagem::AutorVazio: return falha(a.aOrgaoAutor.empty(), "Favor Preencher Órgão Autor.");
    case TChecagem::AutorSem2Digitos:
      return falha(Caracteres(a.aOrgaoAutor) != 2, "Código do Órgão Autor deve conter exatamente 2 dígitos");
    case TChecagem::AutorNaoUF: return falha(NaoEhUF(a.aOrgaoAutor), "Código do Órgão Autor incorreto.");
    // Reads aOrgao although the message speaks of the author: the bodies of the rows that use this
    // check write that argument as cOrgaoAutor.
    case TChecagem::OrgaoAutorVazio: return falha(a.aOrgao.empty(), "Favor Preencher Órgão Autor.");
    case TChecagem::OrgaoAutorNaoUF: return falha(NaoEhUF(a.aOrgao), "Código do Órgão Autor incorreto.");
    case TChecagem::CNPJVazio: return falha(Vazio(aCNPJ), "Favor preencher CNPJ.");
    case TChecagem::CNPJNaoNumerico: return falha(!SomenteNumeros(aCNPJ), "CNPJ deve conter apenas números.");
    // These two lengths are what lets Documento pick the element by length alone: 11 becomes CPF
    // and 14 becomes CNPJ.
    case TChecagem::CNPJSemTamanho:
      return falha(Caracteres(aCNPJ) != 11 && Caracteres(aCNPJ) != 14,
                   "CNPJ deve conter 14 dígitos ou 11 dígitos quando for CPF.");
    case TChecagem::SequenciaAte20:
      // Both ends are allowed: 1 and 20 pass, 0 and 21 fail. The other limit works the same way up
      // to 99, which still fits the two digits that a request's Id gives to the sequence.
      return falha(a.aSequenciaEvento < 1 || a.aSequenciaEvento > 20, "Sequência mínima de 1 e máxima de 20.");
    case TChecagem::SequenciaAte99:
      return falha(a.aSequenciaEvento < 1 || a.aSequenciaEvento > 99, "Sequência mínima de 1 e máxima de 99.");
    case TChecagem::DataHoraEvento: return falha(!DataHoraValida(a.aDataHoraEvento), "Data/Hora do evento inválida");
    case TChecagem::FusoComFormato:
      return falha(!FusoHorarioValido(a.aFusoHorario),
                   "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM");
    case TChecagem::FusoInvalido: return falha(!FusoHorarioValido(a.aFusoHorario), "Fuso Horario do evento inválido.");
    case TChecagem::VersaoAplicativo: {
      const std::size_t n = Caracteres(a.aVersaoAplicativo);
      return falha(n < 1 || n > 20, "O Tamanho do campo Versão Aplicativo deve ser de 1 a 20.");
    }
    case TChecagem::Propria: return falha(r.Falha(a), r.Mensagem);
  }
}

}  // namespace

// ======== Bodies ========

// What a body reads: the arguments and the values the sequence has formed.
struct TContextoEvento {
  // A reference to the record held by the caller of EscreverEvento. The context lives for that one
  // call, so a body must not keep it.
  const TArgumentosEvento& Args;
  std::string DhEvento;  // normalised, with the time zone
  // Kept apart from DhEvento so that a body can append the same zone to date-times of its own,
  // such as the delivery's.
  std::string Fuso;
  TVersaoManual Versao;
};

namespace {

// Leaves the element out altogether when there is no value, instead of writing it empty. The text
// is not trimmed, so a single space counts as a value.
void Opcional(TkrvXmlWriter& w, std::string_view aNome, const std::string& aValor) {
  if (!aValor.empty()) w.Element(aNome, aValor);
}

// The author group shared by the delivery and most other events.
void Autor(TkrvXmlWriter& w, const TContextoEvento& c, bool aComTpAutor) {
  // Takes the author's code from aOrgaoAutor, whereas AutorReforma takes it from aOrgao. The rows
  // whose bodies come through here check that argument with kAutor, so a body that switches from
  // one helper to the other needs its rule list changed as well.
  w.Element("cOrgaoAutor", c.Args.aOrgaoAutor);
  if (aComTpAutor) w.Element("tpAutor", c.Args.aTpAutor);
  w.Element("verAplic", c.Args.aVersaoAplicativo);
}

// An image file's whole content in Base64 lines of 76 characters, each full line ended by CR LF; the
// argument itself when it names no file (an image already encoded).
std::string ImagemBase64(const std::string& aImagem) {
  // The resolved path serves to find and open the file; when there is none, the argument is
  // returned exactly as it was given.
  const std::string caminho = rtl::ResolvePath(aImagem);
  if (aImagem.empty() || !rtl::FileExists(caminho)) return aImagem;
  // Binary mode keeps the bytes as they are on disk. In text mode Windows would translate line
  // ends inside the image, and the hash built from it would no longer match the file.
  std::ifstream f(caminho, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string b64 = TkrvTarnUtils::EncodeBase64(dados);
  std::string linhas;
  // A text of 100 characters gives a line of 76 with CR LF and a last one of 24 without. At
  // exactly 152 both lines are full, so the result ends with CR LF. These line ends go into the
  // hash, so changing the width or the condition changes the value for the same image.
  for (std::size_t i = 0; i < b64.size(); i += 76) {
    linhas += b64.substr(i, 76);
    if (i + 76 <= b64.size()) linhas += "\r\n";
  }
  return linhas;
}

// Hashes the access key followed directly by the image's Base64 text, with no separator. The text
// is hashed as ImagemBase64 returns it: a file goes in wrapped at 76 characters, an image that was
// already encoded goes in as the caller wrapped it, and the two can give different hashes for the
// same picture.
std::string HashEntrega(const TContextoEvento& c, const std::string& aImagem) {
  return TkrvTarnUtils::HashSha1Base64(c.Args.aChaveNFe + ImagemBase64(aImagem));
}

// Fixed wording that goes into the XML as it stands, here without accents, while the next constant
// has them. The compiler joins the pieces, and the space at the end of each one is what keeps the
// words apart.
const char* const kCondUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
    "e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";
const char* const kCondUsoAtor =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

// A correction given as one CDATA section is the section's content: the writer escapes it once, so the
// markup itself never becomes part of the registered text.
std::string TextoSemCDATA(const std::string& aTexto) {
  // The opening mark has 9 characters and the closing one 3, so a text shorter than 12 cannot be a
  // section; that size test also keeps the subtractions below from wrapping round.
  constexpr std::string_view kAbre = "<![CDATA[", kFecha = "]]>";
  // Trimmed so that blanks around the section do not hide it. When the text turns out not to be
  // one section, the untrimmed original is returned.
  const std::string texto = rtl::Trim(aTexto);
  // The first closing mark must also be the very end of the text. Two sections in a row, or words
  // after the section, fail this and stay as they are, since cutting off just the outer marks
  // would leave markup in the middle.
  if (texto.size() < kAbre.size() + kFecha.size() || !texto.starts_with(kAbre) ||
      texto.find(kFecha, kAbre.size()) != texto.size() - kFecha.size())
    return aTexto;
  // For a section with "Erro no CFOP" inside, the whole text has 24 characters and the content is
  // the 24 - 9 - 3 = 12 that start at index 9.
  return texto.substr(kAbre.size(), texto.size() - kAbre.size() - kFecha.size());
}

// Like the other bodies, writes the children of detEvento that come after descEvento. The schema
// takes them as a sequence, so the order of the calls is part of the result. A body must also
// close what it opens, because EscreverEvento closes detEvento and infEvento straight after it
// returns.
void CorpoCCe(TkrvXmlWriter& w, const TContextoEvento& c) {
  // The en dash becomes the hyphen that the reference &#8208; names and a line break one space; the writer
  // escapes the rest once.
  std::string texto = rtl::StringReplace(TextoSemCDATA(c.Args.aTextoCorrecao), "\u2013", "\u2010");
  texto = rtl::StringReplace(texto, "\r\n", " ");
  w.Element("xCorrecao", texto).Element("xCondUso", kCondUsoCCe);
}

void CorpoCancelamento(TkrvXmlWriter& w, const TContextoEvento& c) {
  w.Element("nProt", c.Args.aNumProtocolo).Element("xJust", c.Args.aJustificativa);
}

// The cancelled request's Id: the first period's for 111502, the second's otherwise.
void CorpoCancelamentoPedidoProrrogacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  const char* pedido = c.Args.aTpEvento == kEventoCancelamentoPedidoProrrogacaoICMS ? kEventoPedidoProrrogacaoICMS
                                                                                     : kEventoPedidoProrrogacaoSegundoPrazo;
  // Rebuilds the Id of the request being cancelled: "ID", its code, the key and the sequence in
  // two digits, so 3 becomes "03". With a key of 44 digits and a code of six that makes 54
  // characters, the length IdPedidoInvalido demands. The sequence is this event's own, so request
  // 3 is cancelled by an event that also carries sequence 3.
  w.Element("idPedidoCancelado",
            "ID" + std::string(pedido) + c.Args.aChaveNFe + rtl::Format("%2.2d", {c.Args.aSequenciaEvento}))
      .Element("nProt", c.Args.aNumProtocolo);
}

void CorpoManifestacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  // For the other three manifestations the body stays empty, and detEvento ends with descEvento.
  if (c.Args.aTpEvento == kEventoOperacaoNaoRealizada) w.Element("xJust", c.Args.aJustificativa);
}

void CorpoComprovanteEntrega(TkrvXmlWriter& w, const TContextoEvento& c) {
  Autor(w, c, true);
  // The delivery's time gets the event's time zone, since the record has no second one. The row
  // refuses a blank delivery date, so the current time is never put in its place here.
  w.Element("dhEntrega", FormatarDataHoraEvento(c.Args.aDataHoraEntrega) + c.Fuso)
      .Element("nDoc", c.Args.aNumDocIdent)
      .Element("xNome", c.Args.aNomeAssinanteComp);
  Opcional(w, "latGPS", c.Args.aLatitude);
  Opcional(w, "longGPS", c.Args.aLongitude);
  // The hash carries the event's date-time, taken from the context and not formatted again, so it
  // equals dhEvento even when that came from the clock.
  w.Element("hashComprovante", HashEntrega(c, c.Args.aPathImagemEntrega)).Element("dhHashComprovante", c.DhEvento);
}

// nProtEvento is the protocol of the event being undone, not the invoice's; the row requires it to
// have exactly 15 characters.
void CorpoCancelamentoComAutor(TkrvXmlWriter& w, const TContextoEvento& c) {
  Autor(w, c, true);
  w.Element("nProtEvento", c.Args.aNumProtocoloEvento);
}

// This event's author group has no tpAutor, hence the false, and its cancellation follows the same
// form. The attempt's date is normalised and zoned as the delivery's is, and the row likewise
// refuses a blank one.
void CorpoInsucessoEntrega(TkrvXmlWriter& w, const TContextoEvento& c) {
  Autor(w, c, false);
  w.Element("dhTentativaEntrega", FormatarDataHoraEvento(c.Args.aDataHoraTentativaEntrega) + c.Fuso);
  Opcional(w, "nTentativa", c.Args.aNumTentativa);
  w.Element("tpMotivo", c.Args.aTpMotivo);
  Opcional(w, "xJustMotivo", c.Args.aJustMotivo);
  Opcional(w, "latGPS", c.Args.aLatitude);
  Opcional(w, "longGPS", c.Args.aLongitude);
  // The same hash as the delivery's, but over the picture of the attempt, which has its own
  // argument; the row makes sure it is not blank.
  w.Element("hashTentativaEntrega", HashEntrega(c, c.Args.aPathImagemTentativaEntrega))
      .Element("dhHashTentativaEntrega", c.DhEvento);
}

// Differs from CorpoCancelamentoComAutor in leaving out tpAutor, so the two cannot be merged
// without a flag.
void CorpoCancelamentoInsucesso(TkrvXmlWriter& w, const TContextoEvento& c) {
  Autor(w, c, false);
  w.Element("nProtEvento", c.Args.aNumProtocoloEvento);
}

// Chooses the element by length and tests nothing: whatever does not have 11 characters is written
// as CNPJ. The lengths are settled beforehand by a row's checks, so a new caller has to bring a
// check of its own.
void Documento(TkrvXmlWriter& w, std::string_view aDocumento) {
  w.Element(rtl::Utf8Length(aDocumento) == 11 ? "CPF" : "CNPJ", aDocumento);
}

void CorpoAtorInteressado(TkrvXmlWriter& w, const TContextoEvento& c) {
  Autor(w, c, true);
  w.StartElement("autXML");
  // The document of the party that gains access, which is not the event's author; the row's own
  // tests hold it to 11 or 14 digits.
  Documento(w, c.Args.aCnpjCpfAutorizado);
  w.EndElement();
  // An author of type 3 (the carrier) authorises nobody further.
  if (c.Args.aTpAutor == "3") return;
  w.Element("tpAutorizacao", c.Args.aTpAutorizacao);
  // The condition of use goes with authorisation "1" alone; with another value the event ends at
  // tpAutorizacao.
  if (c.Args.aTpAutorizacao == "1") w.Element("xCondUso", kCondUsoAtor);
}

void CorpoConciliacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  const TArgumentosEvento& a = c.Args;
  // No author group here: verAplic stands alone before the payment. One event describes one
  // payment, and the optional fields are spread between the required ones because they keep their
  // places in the sequence when present.
  w.Element("verAplic", a.aVersaoAplicativo).StartElement("detPag");
  Opcional(w, "indPag", a.aIndicadorPagamento);
  w.Element("tPag", a.aTipoPagamento);
  Opcional(w, "xPag", a.aDescricaoPagamento);
  w.Element("vPag", a.aValorPagamento).Element("dPag", a.aDataPagamento);
  Opcional(w, "CNPJPag", a.aCNPJPagamento);
  Opcional(w, "UFPag", a.aUFPagamento);
  Opcional(w, "CNPJIF", a.aCNPJInstituicaoFinanceira);
  Opcional(w, "tBand", a.aBandeira);
  Opcional(w, "cAut", a.aNumeroAutorizacao);
  Opcional(w, "CNPJReceb", a.aCNPJRecebedor);
  Opcional(w, "UFReceb", a.aUFRecebedor);
  w.EndElement();
}

void CorpoCancelamentoConciliacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  w.Element("verAplic", c.Args.aVersaoAplicativo).Element("nProtEvento", c.Args.aNumProtocoloEvento);
}

void CorpoPedidoProrrogacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  w.Element("nProt", c.Args.aNumProtocolo);
  // The quantity is read with at, so a list shorter than the items throws instead of reading past
  // its end. Records from ArgumentosPedidoProrrogacao have lists of equal length; one filled by
  // hand may not, and MontarEvento then reports the failure with the row's message.
  for (std::size_t i = 0; i < c.Args.aItens.size(); ++i)
    w.StartElement("itemPedido")
        .Attribute("numItem", c.Args.aItens[i])
        .Element("qtdeItem", c.Args.aQuantidades.at(i))
        .EndElement();
}

// The tax authority's answers: the request answered, then its items' answers or the cancellation's.
void CorpoRespostaPedido(TkrvXmlWriter& w, const TContextoEvento& c) {
  const TArgumentosEvento& a = c.Args;
  w.Element("idPedido", a.aIdPedido).StartElement("respPedido").Element("statPrazo", a.aStatPrazo);
  // Number, status and justification are parallel lists joined by index. The row's last test makes
  // sure the two status lists are at least as long as the items, so at does not throw after the
  // checks have passed.
  for (std::size_t i = 0; i < a.aNumItens.size(); ++i) {
    w.StartElement("itemPedido")
        .Attribute("numItem", a.aNumItens[i])
        .Element("statPedido", a.aStatPedido.at(i))
        .Element("justStatus", a.aJustStatus.at(i));
    // This list may be shorter than the others: items past its end get no element, and an empty
    // entry gives none either. To explain only the second of three items, pass an empty text
    // followed by the explanation.
    if (i < a.aJustStaOutra.size()) Opcional(w, "justStaOutra", a.aJustStaOutra[i]);
    w.EndElement();
  }
  w.EndElement();
}

void CorpoRespostaCancelamento(TkrvXmlWriter& w, const TContextoEvento& c) {
  // A cancellation gets one answer for the whole request, so single values are read here and not
  // the per-item lists; aJustStatusResp and aJustOutra are separate fields from those lists.
  const TArgumentosEvento& a = c.Args;
  w.Element("idPedido", a.aIdPedido)
      .StartElement("respCancPedido")
      .Element("statCancPedido", a.aStatCancPedido)
      .Element("justStatus", a.aJustStatusResp);
  Opcional(w, "justStaOutra", a.aJustOutra);
  w.EndElement();
}

// ---- Tax-reform events: the author group, then the item groups ----

void AutorReforma(TkrvXmlWriter& w, const TContextoEvento& c, const std::string& aTpAutor) {
  // In these events the author's code is the authority argument itself, and the author type is a
  // parameter because most bodies fix it. The rule lists for them therefore check aOrgao and not
  // aOrgaoAutor.
  w.Element("cOrgaoAutor", c.Args.aOrgao).Element("tpAutor", aTpAutor).Element("verAplic", c.Args.aVersaoAplicativo);
}
// Two places for amounts of money and, in the next function, four for quantities and rates. A
// blank value comes out as zero, so these elements are never empty.
std::string D2(const std::string& v) { return FormatarDecimal(v, 2); }
std::string D4(const std::string& v) { return FormatarDecimal(v, 4); }
// The names of the quantity and unit elements change with the event while the group's shape stays
// the same, so callers pass both names along with the values.
void Estoque(TkrvXmlWriter& w, const char* aQ, const std::string& aQtd, const char* aU, const std::string& aUnid) {
  w.StartElement("gControleEstoque").Element(aQ, D4(aQtd)).Element(aU, aUnid).EndElement();
}
// Both taxes are written together, in this order, and an amount left blank becomes "0.00".
void IbsCbs(TkrvXmlWriter& w, const std::string& aIBS, const std::string& aCBS) {
  w.Element("vIBS", D2(aIBS)).Element("vCBS", D2(aCBS));
}

// Has no tpAutor, so the shared author helper does not fit. tpEventoAut and nProtEvento name the
// event being cancelled: its code and its protocol.
void CorpoCancelamentoDeEvento(TkrvXmlWriter& w, const TContextoEvento& c) {
  w.Element("cOrgaoAutor", c.Args.aOrgao).Element("verAplic", c.Args.aVersaoAplicativo)
      .Element("tpEventoAut", c.Args.aTpEventoAut).Element("nProtEvento", c.Args.aNumProtocoloEvento);
}
void CorpoCreditoPresumido(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "1");
  for (const auto& i : c.Args.aItensCreditoPresumido) {
    w.StartElement("gCredPres").Attribute("nItem", i.nItem).Element("vBC", D2(i.vBC));
    auto grupo = [&](const char* g, const std::string& cod, const std::string& p, const std::string& v) {
      // The code decides whether a tax's group exists. Without it the rate and the value are
      // ignored even when filled in, and an item with neither code is written with its base alone.
      if (Vazio(cod)) return;
      w.StartElement(g).Element("cCredPres", cod).Element("pCredPres", D4(p)).Element("vCredPres", D2(v)).EndElement();
    };
    grupo("gIBS", i.cCredPresIBS, i.pCredPresIBS, i.vCredPresIBS);
    grupo("gCBS", i.cCredPresCBS, i.pCredPresCBS, i.vCredPresCBS);
    w.EndElement();
  }
}
void CorpoConsumoPessoal(TkrvXmlWriter& w, const TContextoEvento& c) {
  // The one body of this family that takes the author type from the caller; the row limits it to
  // "1" or "2".
  AutorReforma(w, c, c.Args.aTpAutor);
  for (const auto& i : c.Args.aConsumoItens) {
    w.StartElement("gConsumo").Attribute("nItem", i.nItem);
    IbsCbs(w, i.vIBS, i.vCBS);
    Estoque(w, "qConsumo", i.qConsumo, "uConsumo", i.uConsumo);
    // The referenced document's key decides the whole group: without it the item number of that
    // document is not written either.
    if (!Vazio(i.chaveAcessoRef))
      w.StartElement("DFeReferenciado").Element("chaveAcesso", i.chaveAcessoRef).Element("nItem", i.nItemDFeRef)
          .EndElement();
    w.EndElement();
  }
}
// The acquirer's item groups that carry only the taxes and one stock line: one shape, other names.
template <class TItem>
void ItensComEstoque(TkrvXmlWriter& w, const TContextoEvento& c, const std::vector<TItem>& aItens, const char* aGrupo, const char* aQ,
                     std::string TItem::*aQtd, const char* aU, std::string TItem::*aUnid) {
  // The item type must offer nItem, vIBS and vCBS under those names; the quantity and the unit are
  // reached through the member pointers because their names differ from type to type. Author type
  // "2" is fixed here, so an event with another author needs its own loop, as
  // CorpoFornecimentoNaoRealizado has.
  AutorReforma(w, c, "2");
  for (const TItem& i : aItens) {
    w.StartElement(aGrupo).Attribute("nItem", i.nItem);
    IbsCbs(w, i.vIBS, i.vCBS);
    Estoque(w, aQ, i.*aQtd, aU, i.*aUnid);
    w.EndElement();
  }
}
void CorpoPerecimentoTransporte(TkrvXmlWriter& w, const TContextoEvento& c) {
  ItensComEstoque(w, c, c.Args.aItensTransporte, "gPerecimento", "qPerecimento",
                  &TkrvPerecimentoTransporteItemRec::qPerecimento, "uPerecimento",
                  &TkrvPerecimentoTransporteItemRec::uPerecimento);
}
void CorpoAceiteDebito(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "2");
  w.Element("indAceitacao", c.Args.aIndAceitacao);
}
void CorpoImobilizacao(TkrvXmlWriter& w, const TContextoEvento& c) {
  ItensComEstoque(w, c, c.Args.aImobilizacaoItens, "gImobilizacao", "qImobilizado",
                  &TkrvImobilizacaoItemRec::qImobilizado, "uImobilizado", &TkrvImobilizacaoItemRec::uImobilizado);
}
void CorpoCreditoCombustivel(TkrvXmlWriter& w, const TContextoEvento& c) {
  ItensComEstoque(w, c, c.Args.aItensCombustivel, "gConsumoComb", "qComb", &TkrvCreditoCombustivelItemRec::qComb,
                  "uComb", &TkrvCreditoCombustivelItemRec::uComb);
}
void CorpoCredito(TkrvXmlWriter& w, const TContextoEvento& c) {
  // These items carry credit amounts and no stock group, so ItensComEstoque does not fit them
  // although the author is the same.
  AutorReforma(w, c, "2");
  for (const auto& i : c.Args.aCreditoItens)
    w.StartElement("gCredito").Attribute("nItem", i.nItem).Element("vCredIBS", D2(i.vCredIBS))
        .Element("vCredCBS", D2(i.vCredCBS)).EndElement();
}
void CorpoEfetivoPagamento(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "1");
  // A constant and not an argument: the event states full payment and has no other case to report.
  w.Element("indQuitacao", "1");
}
void CorpoPerecimentoFornecedor(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "1");
  for (const auto& i : c.Args.aItensPerecimento) {
    w.StartElement("gPerecimento").Attribute("nItem", i.nItem);
    // Each item holds two pairs of taxes: this one at the item's level and the pair for the
    // perished part inside the stock group. They come from different fields and use the same
    // element names, so their place is all that tells them apart.
    IbsCbs(w, i.vCredIBS, i.vCredCBS);
    // The perished values belong to the stock group, as the event's schema places them.
    w.StartElement("gControleEstoque").Element("qPerecimento", D4(i.qPerecimento)).Element("uPerecimento", i.uPerecimento);
    IbsCbs(w, i.vCredIBSPerecimento, i.vCredCBSPerecimento);
    // The first call closes gControleEstoque and the second gPerecimento.
    w.EndElement().EndElement();
  }
}
void CorpoFornecimentoNaoRealizado(TkrvXmlWriter& w, const TContextoEvento& c) {
  // Author type "1" is what keeps this body from using ItensComEstoque, whose items have the same
  // shape.
  AutorReforma(w, c, "1");
  for (const auto& i : c.Args.aItensNaoFornecidos) {
    w.StartElement("gItemNaoFornecido").Attribute("nItem", i.nItem);
    IbsCbs(w, i.vIBS, i.vCBS);
    Estoque(w, "qNaoFornecida", i.qNaoFornecida, "uNaoFornecida", i.uNaoFornecida);
    w.EndElement();
  }
}
void CorpoAtualizacaoDataEntrega(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "1");
  // Written exactly as given. The row asks only that it not be blank, and the date-time formatting
  // used for dhEvento is not applied.
  w.Element("dPrevEntrega", c.Args.aDPrevEntrega);
}
void CorpoTransferenciaIBS(TkrvXmlWriter& w, const TContextoEvento& c) {
  // The IBS manifestation uses the older author group, with aOrgaoAutor and the caller's author
  // type, which the row holds to 8. The CBS one below reads aOrgao and writes "8" itself, so the
  // two need different arguments filled although their contents look alike.
  Autor(w, c, true);
  w.Element("indAceitacao", c.Args.aIndAceitacao);
}
void CorpoTransferenciaCBS(TkrvXmlWriter& w, const TContextoEvento& c) {
  AutorReforma(w, c, "8");
  w.Element("indAceitacao", c.Args.aIndAceitacao);
}

// ---- Each row's checks, in its order ----
// A row's list is written from parts: a shared check by its name, a group of shared checks that several rows
// make in the same order, or the row's own test with its message.
using enum TChecagem;

// Lets a rule list mix a check's name, a whole group and a single rule between the same braces.
// The constructors are left implicit for that reason; marking them explicit would break the lists
// below.
struct TParteRegras {
  TParteRegras(TChecagem aChecagem) : Regras{TRegraEvento{.Checagem = aChecagem}} {}
  TParteRegras(const TRegraEvento& aRegra) : Regras{aRegra} {}
  TParteRegras(const std::vector<TRegraEvento>& aGrupo) : Regras(aGrupo) {}
  std::vector<TRegraEvento> Regras;
};

// Flattens the parts into one list in the order written, which is the order the checks run in. The
// rules are copied, so the result does not depend on the parts that went in.
std::vector<TRegraEvento> Regras(std::initializer_list<TParteRegras> aPartes) {
  std::vector<TRegraEvento> regras;
  for (const TParteRegras& parte : aPartes) regras.insert(regras.end(), parte.Regras.begin(), parte.Regras.end());
  return regras;
}

// The order gives the most fitting message: an empty key would pass the numeric test and then be
// reported for its length. These lists are initialised at start-up in the order they stand in this
// file, so a shared group has to be defined above the lists that copy it.
const std::vector<TRegraEvento> kChave = {{ChaveVazia}, {ChaveNaoNumerica}, {ChaveSem44Digitos}};
// The code's emptiness and length are settled before the last check converts it to a number, since
// a text that cannot be converted raises a conversion error and not one of these messages.
const std::vector<TRegraEvento> kOrgaoUF = {{OrgaoVazio}, {OrgaoSem2Digitos}, {OrgaoNaoUF}};
// For the events that go to authority 92 alone: the last check compares with that code instead of
// looking it up among the states.
const std::vector<TRegraEvento> kOrgao92 = {{OrgaoVazio}, {OrgaoSem2Digitos}, {OrgaoNao92}};
const std::vector<TRegraEvento> kAutor = {{AutorVazio}, {AutorSem2Digitos}, {AutorNaoUF}};
// Looks at the author's document that is handed to Checar, not at a field of the record. A CPF
// passes as well, as the last check allows 11 digits.
const std::vector<TRegraEvento> kCNPJ = {{CNPJVazio}, {CNPJNaoNumerico}, {CNPJSemTamanho}};
// The tax-reform rows that name the author by the authority argument.
const std::vector<TRegraEvento> kChaveEOrgaoAutor = {
    {ChaveVazia}, {ChaveSem44Digitos}, {OrgaoAutorVazio}, {OrgaoAutorNaoUF}};

// An empty list has no empty entry and gives false, so the lists of rules test for an empty list
// separately before they call this.
bool AlgumVazio(const std::vector<std::string>& l) {
  for (const auto& s : l)
    if (s.empty()) return true;
  return false;
}

// The text is tested for being empty before its length is tested, so a missing correction gets its
// own message. The length counts characters and not bytes: 14 accented letters still fail although
// they take 28 bytes.
const std::vector<TRegraEvento> kRegrasCCe =
    Regras({kChave, kOrgaoUF, kCNPJ,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aTextoCorrecao.empty(); },
                         .Mensagem = "Favor preencher o Texto de Correção"},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aTextoCorrecao) < 15; },
                         .Mensagem = "O Texto de Correção deve ter no mínimo 15 Caracteres"},
            SequenciaAte20, DataHoraEvento, FusoComFormato});
// Shared by the invoice's cancellation and the four manifestations, so a rule added here applies
// to all five. The author's document is tested last, which means that a fault in the arguments is
// reported before one in the component's settings.
const std::vector<TRegraEvento> kRegrasComuns =
    Regras({kChave, kOrgaoUF, SequenciaAte20, DataHoraEvento, FusoComFormato, kCNPJ});
// The delivery date is tested twice on purpose: the first test lets a blank pass, as
// DataHoraValida does, and the later one refuses it with its own message. Without the second, a
// missing delivery date would be written as the current time.
const std::vector<TRegraEvento> kRegrasComprovante = Regras(
    {kChave, kOrgaoUF, kAutor, SequenciaAte20, DataHoraEvento,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return !DataHoraValida(a.aDataHoraEntrega); },
                  .Mensagem = "Data/Hora da entrega inválida"},
     FusoComFormato, kCNPJ,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aDataHoraEntrega); },
                  .Mensagem = "Favor preencher a Data da Entrega do Comprovante."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aNumDocIdent); },
                  .Mensagem = "Favor preencher o Documento de Identificação do assinante do comprovante de entrega."},
     TRegraEvento{.Falha =
                      [](const TArgumentosEvento& a) {
                        // From 2 to 20 characters, both ends included. Blank text has already been
                        // refused above, so this message concerns length alone.
                        return Caracteres(a.aNumDocIdent) < 2 || Caracteres(a.aNumDocIdent) > 20;
                      },
                  .Mensagem = "O Tamanho do campo Documento de Identificação do assinante deve ser de 2 a 20."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aNomeAssinanteComp); },
                  .Mensagem = "Favor preencher o nome do assinante do comprovante de entrega."},
     TRegraEvento{.Falha =
                      [](const TArgumentosEvento& a) {
                        return Caracteres(a.aNomeAssinanteComp) < 2 || Caracteres(a.aNomeAssinanteComp) > 60;
                      },
                  .Mensagem = "O Tamanho do campo Nome do assinante deve ser de 2 a 60."},
     VersaoAplicativo,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aPathImagemEntrega); },
                  .Mensagem = "Favor preencher o caminho da imagem capturada do comprovante de entrega."}});
// Follows the delivery's list without the delivery's own fields and adds the protocol of the event
// to cancel. That protocol is tested for its length of 15, not for being numeric.
const std::vector<TRegraEvento> kRegrasCancComprovante = Regras(
    {kChave, kOrgaoUF, kAutor, SequenciaAte20, DataHoraEvento, FusoComFormato, kCNPJ, VersaoAplicativo,
     TRegraEvento{
         .Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aNumProtocoloEvento) != 15; },
         .Mensagem =
             "O Tamanho do campo Protocolo de autorização do evento de entrega deve conter exatamente 15 dígitos."}});
// Differs from the delivery's list in the authority, which must be 92, and in the sequence, which
// may go up to 99. The date of the attempt gets the same pair of tests, one for form and one for
// blank.
const std::vector<TRegraEvento> kRegrasInsucesso = Regras(
    {kChave, kOrgao92, kAutor, SequenciaAte99, DataHoraEvento,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return !DataHoraValida(a.aDataHoraTentativaEntrega); },
                  .Mensagem = "Data/Hora da tentativa de entrega inválida"},
     FusoComFormato, kCNPJ,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aDataHoraTentativaEntrega); },
                  .Mensagem = "Favor preencher a Data da tentativa de entrega."},
     VersaoAplicativo,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aPathImagemTentativaEntrega); },
                  .Mensagem = "Favor preencher o caminho da imagem capturada da tentativa de entrega."}});
const std::vector<TRegraEvento> kRegrasCancInsucesso = Regras(
    {kChave, kOrgao92, kAutor, SequenciaAte99, DataHoraEvento, FusoComFormato, kCNPJ, VersaoAplicativo,
     TRegraEvento{
         .Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aNumProtocoloEvento) != 15; },
         .Mensagem =
             "O Tamanho do campo Protocolo de autorização do evento de insucesso na entrega deve conter exatamente 15 "
             "dígitos."}});
// Two documents are checked here: the author's through kCNPJ and the authorised party's through
// the row's own tests. The second set repeats the rules of the first because the shared checks
// read only the author's.
const std::vector<TRegraEvento> kRegrasAtor =
    Regras({kChave, kOrgaoUF, kAutor, SequenciaAte20, DataHoraEvento, FusoComFormato, kCNPJ,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aCnpjCpfAutorizado); },
                         .Mensagem = "Favor preencher CNPJ/CPF do Autorizado."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return !SomenteNumeros(a.aCnpjCpfAutorizado); },
                         .Mensagem = "CNPJ/CPF do Autorizado deve conter apenas números."},
            TRegraEvento{.Falha =
                             [](const TArgumentosEvento& a) {
                               return Caracteres(a.aCnpjCpfAutorizado) != 11 && Caracteres(a.aCnpjCpfAutorizado) != 14;
                             },
                         .Mensagem = "CNPJ do Autorizado deve conter 14 dígitos ou 11 dígitos quando for CPF."}});
const std::vector<TRegraEvento> kRegrasConciliacao =
    Regras({kChave, kOrgao92, SequenciaAte99, DataHoraEvento, FusoComFormato, kCNPJ});
const std::vector<TRegraEvento> kRegrasCancConciliacao =
    Regras({kChave, kOrgao92, SequenciaAte99, DataHoraEvento, FusoComFormato, kCNPJ, VersaoAplicativo,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aNumProtocoloEvento) != 15; },
                         .Mensagem = "O Tamanho do campo Protocolo de autorização do evento de Conciliação Financeira "
                                     "deve conter exatamente 15 "
                                     "dígitos."}});
// Each list is tested for being empty and then for empty entries, because AlgumVazio accepts an
// empty list. The event code is checked as well, which other rows do not need: here it comes from
// the caller and ends up in the XML and in the Id.
const std::vector<TRegraEvento> kRegrasProrrogacao = Regras(
    {kChave, kOrgaoUF,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aItens.empty(); },
                  .Mensagem = "Nenhum item encontrado,favor adicione utilizando o método: AdicionarItens."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return AlgumVazio(a.aItens); },
                  .Mensagem = "Item não pode ser vazio, favor adicione utilizando o método: AdicionarItens."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aQuantidades.empty(); },
                  .Mensagem = "Não foi preenchido a quantidade, favor adicione utilizando o método: AdicionarItens."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return AlgumVazio(a.aQuantidades); },
                  .Mensagem = "quantidade não pode ser vazio, favor adicione utilizando o método: AdicionarItens."},
     SequenciaAte20, DataHoraEvento, FusoComFormato,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aTpEvento); },
                  .Mensagem = "Favor preencher tpEvento."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return !SomenteNumeros(a.aTpEvento); },
                  .Mensagem = "tpEvento deve conter apenas números."}});

// The tax authority's answers name the request they answer by its Id ("ID", code, key, sequence).
bool IdPedidoInvalido(const TArgumentosEvento& a) {
  // The length of 54 is "ID" plus 52 digits: code 6, key 44, sequence 2. It must be tested first,
  // because substr(2) throws on a text shorter than two characters.
  return a.aIdPedido.size() != 54 || !a.aIdPedido.starts_with("ID") || !SomenteNumeros(a.aIdPedido.substr(2));
}
// The part common to the four answers of the tax authority. It has to be defined before the two
// lists that take it in.
const std::vector<TRegraEvento> kFisco =
    Regras({kChave, kOrgaoUF, SequenciaAte20, DataHoraEvento, FusoComFormato, kCNPJ,
            TRegraEvento{.Falha = IdPedidoInvalido, .Mensagem = "idPedido deve conter \"ID\" seguido de 52 dígitos."}});
const std::vector<TRegraEvento> kRegrasRespostaPedido = Regras(
    {kFisco,
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aNumItens.empty(); },
                  .Mensagem = "Nenhum item informado para o evento."},
     TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return AlgumVazio(a.aNumItens); },
                  .Mensagem = "Número do item não pode ser vazio."},
     TRegraEvento{.Falha =
                      [](const TArgumentosEvento& a) {
                        // The status lists may be longer than the items but not shorter, as the
                        // body reads one entry of each per item. The optional explanations are not
                        // counted, since the body accepts a shorter list of them.
                        return a.aStatPedido.size() < a.aNumItens.size() || a.aJustStatus.size() < a.aNumItens.size();
                      },
                  .Mensagem = "Cada item deve ter statPedido e justStatus."}});
// The answer to a cancellation has no items, so the common part is the whole list. Its status and
// justification are written as they come.
const std::vector<TRegraEvento> kRegrasRespostaCancelamento = Regras({kFisco});

// An item list of the record that holds nothing.
template <auto Lista>
bool SemItens(const TArgumentosEvento& a) {
  // The list is chosen at compile time by a pointer to member, so each use is an ordinary function
  // without captures and fits the Falha pointer.
  return (a.*Lista).empty();
}
const char* const kNenhumItem = "Nenhum item informado para o evento.";
const std::vector<TRegraEvento> kRegrasCancEvento = Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido});
const std::vector<TRegraEvento> kRegrasCredPres =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aItensCreditoPresumido>,
                         .Mensagem = "Nenhum item informado para apropriação de crédito presumido."}});
// The author type is tested here because this body writes the caller's value; the other reform
// bodies that use AutorReforma fix it themselves.
const std::vector<TRegraEvento> kRegrasConsumo =
    Regras({kChaveEOrgaoAutor,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aTpAutor != "1" && a.aTpAutor != "2"; },
                         .Mensagem = "O Tipo de Autor (aTpAutor) deve ser \"1\" ou \"2\"."},
            DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aConsumoItens>,
                         .Mensagem = "Nenhum item informado para consumo pessoal."}});
const std::vector<TRegraEvento> kRegrasPerTransporte =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aItensTransporte>, .Mensagem = kNenhumItem}});
const std::vector<TRegraEvento> kRegrasAceite = Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido});
// Puts the list together from single checks instead of the shared groups, so a change to kChave,
// kOrgaoUF or kCNPJ does not reach this row.
const std::vector<TRegraEvento> kRegrasImobilizacao = Regras(
    {ChaveVazia, ChaveSem44Digitos, OrgaoVazio, OrgaoNaoUF, CNPJVazio, SequenciaAte20, DataHoraEvento, FusoComFormato,
     TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aImobilizacaoItens>,
                  .Mensagem = "Nenhum item informado para imobilização."}});
const std::vector<TRegraEvento> kRegrasCombustivel =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aItensCombustivel>, .Mensagem = kNenhumItem}});
const std::vector<TRegraEvento> kRegrasCredito =
    Regras({kChave, OrgaoVazio, OrgaoNaoUF, CNPJVazio, CNPJSemTamanho, SequenciaAte20, DataHoraEvento, FusoComFormato,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aCreditoItens>,
                         .Mensagem = "Nenhum item informado para apropriação de crédito."}});
const std::vector<TRegraEvento> kRegrasPagamento =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido, CNPJVazio, SequenciaAte20});
const std::vector<TRegraEvento> kRegrasPerFornecedor =
    Regras({kChave, OrgaoVazio, OrgaoNaoUF, CNPJVazio, CNPJSemTamanho, SequenciaAte20, DataHoraEvento, FusoComFormato,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aItensPerecimento>, .Mensagem = kNenhumItem}});
const std::vector<TRegraEvento> kRegrasNaoFornecido =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = SemItens<&TArgumentosEvento::aItensNaoFornecidos>, .Mensagem = kNenhumItem}});
const std::vector<TRegraEvento> kRegrasDataEntrega =
    Regras({kChaveEOrgaoAutor, DataHoraEvento, FusoInvalido,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aDPrevEntrega); },
                         .Mensagem = "A Data de Previsão de Entrega (aDPrevEntrega) não foi informada."}});
// The author type goes through three tests in a fixed order: not empty, one character, equal to 8.
// The first two give their own messages before StrToInt is tried, although a single letter still
// ends in a conversion error.
const std::vector<TRegraEvento> kRegrasTransfIBS =
    Regras({kChave, OrgaoVazio, OrgaoSem2Digitos, kAutor, SequenciaAte99, DataHoraEvento, FusoComFormato, kCNPJ,
            VersaoAplicativo,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aTpAutor.empty(); },
                         .Mensagem = "Favor Preencher tipo Autor."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aTpAutor) != 1; },
                         .Mensagem = "Tipo Autor deve conter exatamente 1 dígito."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return rtl::StrToInt(a.aTpAutor) != 8; },
                         .Mensagem = "Código do Autor incorreto."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aIndAceitacao) != 1; },
                         .Mensagem = "Código de aceite deve conter exatamente 1 dígitos"}});
// Several of these tests repeat conditions that have a shared check, but with this row's own
// wording. Replacing them with the shared names would change the messages the caller receives.
const std::vector<TRegraEvento> kRegrasTransfCBS =
    Regras({ChaveVazia,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Caracteres(a.aChaveNFe) != 44; },
                         .Mensagem = "Chave da NF-e deve conter 44 dígitos."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return a.aOrgao.empty(); },
                         .Mensagem = "Código do Órgão Autor (UF) não informado."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return NaoEhUF(a.aOrgao); },
                         .Mensagem = "Código do Órgão Autor inválido."},
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return Vazio(a.aVersaoAplicativo); },
                         .Mensagem = "Versão do Aplicativo não informada."},
            DataHoraEvento,
            TRegraEvento{.Falha = [](const TArgumentosEvento& a) { return !FusoHorarioValido(a.aFusoHorario); },
                         .Mensagem = "Fuso Horário do evento inválido, o valor deve ser no formato -HH:MM"}});

// The placeholder receives the text of the exception that interrupted the writing. Failed checks
// do not pass through here, since they are thrown before the writing begins.
const char* const kFalhaEnvio = "Um problema foi encontrado durante a geração do XML de envio: \"%s\"";
const char* const kDescricaoFisco = "Fisco - Prorrogação ICMS remessa para industrialização";

}  // namespace

// ======== The catalogue ========

namespace {

using enum TOrigemOrgao;
using enum TEnvioLote;
using enum TRegraCodigo;
using enum TFalhaEventos;
// Short names for the step flags, so that the rows can combine them with a bitwise or, as in
// kSVCRS | kNacional.
constexpr unsigned kNacional = kPassoNacional, kSVCRS = kPassoSVCRS, kSemChecagem = kPassoSemChecagem;
constexpr const char* kTemplateManifestacao = "manxmlevento_dest.xml";

// The engine's recipient-file member: counted by its action, the component reached without the checks.
constexpr TEncaminhamentoEventos Destinatario(const char* aAcao, TFalhaEventos aFalha) { return {aAcao, aFalha, "", kSemChecagem}; }

// One row per event code, since AcharEvento stops at the first match. Fields not named in a row
// take the defaults of TEventoDef, and the designators must follow its declaration order. Rule
// lists are held by address, so they must be objects that last as long as the program, like those
// above. A row without both Corpo and Regras cannot be built by MontarEvento: EPEC and the two
// cancellations of extension requests are such rows. A row without MensagemFalha lets a writing
// error through unchanged.
const std::vector<TEventoDef> kEventos = {
    {.Codigo = kEventoCCe, .Descricao = "Carta de Correcao", .Regras = &kRegrasCCe,
     .Corpo = CorpoCCe, .MensagemFalha = kFalhaEnvio,
     .Envio = {ProprioAssinado, true, "ENVIOCCE", kLogEnvioLote, kLogRecibo, false, "envioCCe.xml",
               TPastaTemplate::CCe},
     .Assinatura = {"AssinarCCe", kEventoCCe, SeVazio},
     .Destinatario = {"-cce.xml", true, "A CCe não está autorizada."},
     .Motor = {.Campos = {"EnviarCCe_param", EmbrulharContar, "Erro ao enviar CCe: "},
               .Xml = {"EnviarCCe_xml", EmbrulharContar, "Erro ao enviar CCe: ", 0, "EnviarCCe"},
               .Montar = {"MontarXmlCCe", Contar, "", kSemChecagem},
               .Assinar = {"AssinarCCe", Contar, "", kSemChecagem},
               .Destinatario = Destinatario("GerarXMLCCeDestinatario", Contar)}},
    {.Codigo = kEventoCancelamentoNFe, .Descricao = "Cancelamento",
     .Orgao = UFComponente, .Regras = &kRegrasComuns, .Corpo = CorpoCancelamento, .MensagemFalha = kFalhaEnvio,
     .Destinatario = {"-caneve.xml", true},
     .Motor = {.Campos = {"CancelarNFeEvento", Contar}}},
    {.Codigo = kEventoComprovanteEntrega, .Descricao = "Comprovante de Entrega da NF-e",
     .Regras = &kRegrasComprovante, .Corpo = CorpoComprovanteEntrega,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio comprovante entrega: \"%s\"",
     .Envio = {Proprio, true, "ENVIOCOMPROVANTEENTREGA", "cent-env", "cent-ret"},
     .Assinatura = {"AssinarComprovanteEntrega", kEventoComprovanteEntrega, SeVazio},
     .Destinatario = {"-cent.xml", false, "O comprovante de entrega não está autorizado."},
     .Motor = {.Campos = {"EnviarComprovanteEntrega", EmbrulharContar, "Erro ao enviar o Comprovante Entrega: ", kNacional},
               .Xml = {"EnviarComprovanteEntrega_xml", EmbrulharContar, "Erro ao enviar o Comprovante Entrega: ", kNacional},
               .Destinatario = Destinatario("GerarXMLComprovanteEntregaDestinatario", Contar)}},
    {.Codigo = kEventoCancelamentoComprovanteEntrega, .Descricao = "Cancelamento Comprovante de Entrega da NF-e",
     .Regras = &kRegrasCancComprovante,
     .Corpo = CorpoCancelamentoComAutor,
     .MensagemFalha =
         "Um problema foi encontrado durante a geração do XML de envio do cancelamento comprovante entrega: \"%s\"",
     .Envio = {Proprio, true, "CANCELACOMPROVANTEENTREGA", "canccent-env", "canccent-ret"},
     .Assinatura = {"AssinarCancelamentoComprovanteEntrega", kEventoCancelamentoComprovanteEntrega, SeVazio},
     .Destinatario = {"-canccent.xml", false, "O cancelamento do comprovante de entrega não está autorizado."},
     .Motor = {.Campos = {"CancelarComprovanteEntrega", EmbrulharContar, "Erro ao enviar o Cancelamento do Comprovante Entrega: ",
                          kNacional},
               .Xml = {"CancelarComprovanteEntrega_xml", EmbrulharContar,
                       "Erro ao enviar o Cancelamento do Comprovante Entrega: ", kNacional},
               .Destinatario = Destinatario("GerarXMLCancelamentoComprovanteEntregaDestinatario", Contar)}},
    {.Codigo = kEventoEPEC, .Descricao = "EPEC",
     .Assinatura = {"AssinarEPEC", "", Nenhuma},
     .Destinatario = {"-epec.xml", false, "O EPEC não está autorizado.", kTemplateManifestacao},
     .Motor = {.Xml = {"EnviarEPEC", EmbrulharContar, "Erro ao enviar EPEC: ", kNacional},
               .Montar = {"MontarEPEC", Contar, "", kSemChecagem},
               .Assinar = {"AssinarEPEC", Contar},
               .Destinatario = Destinatario("GerarXMLEPECDestinatario", Contar)}},
    {.Codigo = kEventoAtorInteressado, .Descricao = "Ator interessado na NF-e",
     .Regras = &kRegrasAtor, .Corpo = CorpoAtorInteressado, .MensagemFalha = kFalhaEnvio,
     .Envio = {Proprio, true, "ENVIOATORINTERESSADO", "atorint-env", "atorint-ret"},
     .Assinatura = {"AssinarAtorInteressado", kEventoAtorInteressado, SeVazio},
     .Destinatario = {"-atorint.xml", false, "O evento Ator Interessado não está autorizado."},
     .Motor = {.Campos = {"EnviarAtorInteressado", EmbrulharContar, "Erro ao enviar o Ator Interessado: ", kNacional},
               .Xml = {"EnviarAtorInteressado_xml", EmbrulharContar, "Erro ao enviar o Ator Interessado: ", kNacional},
               .Destinatario = Destinatario("GerarXMLAtorInteressadoDestinatario", Contar)}},
    {.Codigo = kEventoInsucessoEntrega, .Descricao = "Insucesso na Entrega da NF-e",
     .Regras = &kRegrasInsucesso, .Corpo = CorpoInsucessoEntrega,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio insucesso na entrega: \"%s\"",
     .Envio = {Proprio, true, "ENVIOINSUCESSOENTREGA", "ient-env", "ient-ret"},
     .Assinatura = {"AssinarInsucessoEntrega", kEventoInsucessoEntrega, SeVazio},
     .Destinatario = {"-ient.xml", false, "O insucesso na entrega não está autorizado."},
     .Motor = {.Campos = {"EnviarInsucessoEntrega", EmbrulharContar, "Erro ao enviar o Insucesso na Entrega: ",
                          kSVCRS | kNacional},
               .Xml = {"EnviarInsucessoEntrega_xml", EmbrulharContar, "Erro ao enviar o Insucesso na Entrega: ",
                       kSVCRS | kNacional},
               .Destinatario = Destinatario("GerarXMLInsucessoEntregaDestinatario", Contar)}},
    {.Codigo = kEventoCancelamentoInsucessoEntrega, .Descricao = "Cancelamento Insucesso na Entrega da NF-e",
     .Regras = &kRegrasCancInsucesso,
     .Corpo = CorpoCancelamentoInsucesso,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio do cancelamento de insucesso "
                      "na entrega: \"%s\"",
     .Envio = {Proprio, true, "CANCELAINSUCESSOENTREGA", "cancient-env", "cancient-ret"},
     .Assinatura = {"AssinarCancelamentoInsucessoEntrega", kEventoCancelamentoInsucessoEntrega, SeVazio},
     .Destinatario = {"-cancient.xml", false, "O cancelamento do Insucesso na entrega não está autorizado."},
     .Motor = {.Campos = {"CancelarInsucessoEntrega", EmbrulharContar, "Erro ao enviar o Cancelamento do Insucesso na Entrega: ",
                          kSVCRS | kNacional},
               .Xml = {"CancelarInsucessoEntrega_xml", EmbrulharContar,
                       "Erro ao enviar o Cancelamento do Insucesso na Entrega: ", kSVCRS | kNacional},
               .Destinatario = Destinatario("GerarXMLCancelamentoInsucessoEntregaDestinatario", Contar)}},
    {.Codigo = kEventoConciliacaoFinanceira, .Descricao = "ECONF",
     .Regras = &kRegrasConciliacao, .Corpo = CorpoConciliacao,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio de Conciliação Financeira: \"%s\"",
     .Envio = {Base, true, "ENVIOCONCILIACAOFINANCEIRA", "econf-env", "econf-ret", true},
     .Assinatura = {"AssinarConciliacaoFinanceira", kEventoConciliacaoFinanceira, SeVazio},
     .Destinatario = {"-econf.xml", false, "A Conciliação Financeira não está autorizada."},
     .Motor = {.Campos = {"EnviarConciliacaoFinanceira", EmbrulharContar, "Erro ao enviar a Conciliação Financeira: ",
                          kSVCRS | kNacional},
               .Xml = {"EnviarConciliacaoFinanceira_xml", EmbrulharContar, "Erro ao enviar a Conciliação financeira: ",
                       kSVCRS | kNacional},
               .Destinatario = Destinatario("GerarXMLConciliacaoFinanceiraDestinatario", Contar)}},
    {.Codigo = kEventoCancelamentoConciliacaoFinanceira, .Descricao = "Cancelamento Conciliação Financeira",
     .Regras = &kRegrasCancConciliacao,
     .Corpo = CorpoCancelamentoConciliacao,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio do Cancelamento de Conciliação "
                      "Financeira: \"%s\"",
     .Envio = {Base, true, "CANCELACONCILIACAOFINANCEIRA", "canceconf-env", "canceconf-ret"},
     .Assinatura = {"AssinarCancelamentoConciliacaoFinanceira", kEventoCancelamentoConciliacaoFinanceira,
                    SeVazio},
     .Destinatario = {"-canceconf.xml", false, "O cancelamento da Conciliação Financeira não está autorizado."},
     .Motor = {.Campos = {"CancelarConciliacaoFinanceira", EmbrulharContar,
                          "Erro ao enviar o Cancelamento da Conciliação Financeira: ", kSVCRS | kNacional},
               .Xml = {"CancelarConciliacaoFinanceira_xml", EmbrulharContar, "Erro ao cancelar a Conciliação financeira: ",
                       kSVCRS | kNacional},
               .Destinatario = Destinatario("GerarXMLCancelamentoConciliacaoFinanceiraDestinatario", Contar)}},
    // The extension requests: one send for both codes, the code the caller's.
    {.Codigo = kEventoPedidoProrrogacaoICMS, .Descricao = "Pedido de Prorrogacao",
     .Regras = &kRegrasProrrogacao, .Corpo = CorpoPedidoProrrogacao,
     .MensagemFalha = kFalhaEnvio, .CodigoDoArgumento = true,
     .Envio = {Proprio, true, "ENVIAPEDIDOPRORROGACAO", "eppenv-lot", "epprec"},
     .Assinatura = {"AssinarPedidoProrrogacao", "", Nenhuma},
     .Motor = {.Campos = {"EnviarPedidoProrrogacao", EmbrulharContar, "Erro ao enviar o Pedido de Prorrogação: "}}},
    {.Codigo = kEventoPedidoProrrogacaoSegundoPrazo, .Descricao = "Pedido de Prorrogacao",
     .Regras = &kRegrasProrrogacao, .Corpo = CorpoPedidoProrrogacao,
     .MensagemFalha = kFalhaEnvio, .CodigoDoArgumento = true,
     .Envio = {Proprio, true, "ENVIAPEDIDOPRORROGACAO", "eppenv-lot", "epprec"},
     .Assinatura = {"AssinarPedidoProrrogacao", "", Nenhuma}},
    // Their cancellations are checked and written by their operation.
    {.Codigo = kEventoCancelamentoPedidoProrrogacaoICMS, .Descricao = "Cancelamento de Pedido de Prorrogacao",
     .Orgao = UFComponente, .Corpo = CorpoCancelamentoPedidoProrrogacao,
     .Motor = {.Campos = {"CancelarPedidoProrrogacao", EmbrulharContar,
                          "Erro ao enviar o cancelamento do Pedido de Prorrogação: "}}},
    {.Codigo = kEventoCancelamentoPedidoProrrogacaoSegundoPrazo,
     .Descricao = "Cancelamento de Pedido de Prorrogacao",
     .Orgao = UFComponente, .Corpo = CorpoCancelamentoPedidoProrrogacao},
    // The tax authority's answers to them: built and signed by EnviarEventoFisco and sent as a request is.
    {.Codigo = kEventoFiscoPedidoProrrogacaoICMS, .Descricao = kDescricaoFisco,
     .Regras = &kRegrasRespostaPedido, .Corpo = CorpoRespostaPedido, .MensagemFalha = kFalhaEnvio},
    {.Codigo = kEventoFiscoPedidoProrrogacaoSegundoPrazo, .Descricao = kDescricaoFisco,
     .Regras = &kRegrasRespostaPedido, .Corpo = CorpoRespostaPedido, .MensagemFalha = kFalhaEnvio},
    {.Codigo = kEventoFiscoCancelamentoProrrogacaoICMS, .Descricao = kDescricaoFisco,
     .Regras = &kRegrasRespostaCancelamento, .Corpo = CorpoRespostaCancelamento, .MensagemFalha = kFalhaEnvio},
    {.Codigo = kEventoFiscoCancelamentoProrrogacaoSegundoPrazo, .Descricao = kDescricaoFisco,
     .Regras = &kRegrasRespostaCancelamento, .Corpo = CorpoRespostaCancelamento,
     .MensagemFalha = kFalhaEnvio},
    // The recipient's manifestation: the national environment's (the engine sets the component to it), one
    // engine operation for the four.
    {.Codigo = kEventoConfirmacaoOperacao, .Descricao = "Confirmacao da Operacao",
     .Orgao = UFComponente, .Regras = &kRegrasComuns, .Corpo = CorpoManifestacao, .MensagemFalha = kFalhaEnvio,
     .TipoManifestacao = 1,
     .Destinatario = {"-co-mde.xml", true, "A Manifestação não está autorizada.", kTemplateManifestacao},
     .Motor = {.Campos = {"EnviarManifestacaoDestinatario", Contar, "", kNacional},
               .Destinatario = Destinatario("GerarXMLManifestoDestinatario", Contar)}},
    {.Codigo = kEventoCienciaOperacao, .Descricao = "Ciencia da Operacao",
     .Orgao = UFComponente, .Regras = &kRegrasComuns, .Corpo = CorpoManifestacao, .MensagemFalha = kFalhaEnvio,
     .TipoManifestacao = 2, .Destinatario = {"-ci-mde.xml", true}},
    {.Codigo = kEventoDesconhecimentoOperacao, .Descricao = "Desconhecimento da Operacao",
     .Orgao = UFComponente, .Regras = &kRegrasComuns, .Corpo = CorpoManifestacao,
     .MensagemFalha = kFalhaEnvio, .TipoManifestacao = 3, .Destinatario = {"-do-mde.xml", true}},
    {.Codigo = kEventoOperacaoNaoRealizada, .Descricao = "Operacao nao Realizada",
     .Orgao = UFComponente, .Regras = &kRegrasComuns, .Corpo = CorpoManifestacao, .MensagemFalha = kFalhaEnvio,
     .TipoManifestacao = 4, .Destinatario = {"-or-mde.xml", true}},
    // Tax-reform (IBS/CBS) events.
    {.Codigo = kEventoCancelamentoDeEvento, .Descricao = "Cancelamento de Evento",
     .Orgao = UFComponente, .Regras = &kRegrasCancEvento,
     .Corpo = CorpoCancelamentoDeEvento,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de Cancelamento de Evento: \"%s\"",
     .Envio = {Base, false, "ENVIOCANCELAMENTOEVENTO", "cancevt-env", "cancevt-ret"},
     .Assinatura = {"AssinarCancelamentoDeEvento", kEventoCancelamentoDeEvento, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Cancelamento de Evento não está autorizado."},
     .Motor = {.Campos = {"EnviarCancelamentoDeEvento", EmbrulharContar, "Erro ao enviar o evento de Cancelamento de Evento: "},
               .Xml = {"EnviarCancelamentoDeEvento_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Cancelamento de Evento com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioCancelamentoDeEvento", Contar)}},
    {.Codigo = kEventoCreditoPresumido, .Descricao = "Solicitação de Apropriação de crédito presumido",
     .Orgao = UFComponente, .Regras = &kRegrasCredPres,
     .Corpo = CorpoCreditoPresumido, .MensagemFalha = "Erro ao gerar XML de Crédito Presumido: \"%s\"",
     .Envio = {Base, false, "ENVIOAPROPRIACAOCREDITOPRESUMIDO", "credpres-env", "credpres-ret"},
     .Assinatura = {"AssinarApropriacaoCreditoPresumido", kEventoCreditoPresumido, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Crédito Presumido não está autorizado."},
     .Motor = {.Campos = {"EnviarApropriacaoCreditoPresumido", Embrulhar, "Erro ao enviar evento de Crédito Presumido: "},
               .Xml = {"EnviarApropriacaoCreditoPresumido_xml", Embrulhar,
                       "Erro ao enviar evento de Crédito Presumido com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioApropriacaoCreditoPresumido", Passar)}},
    {.Codigo = kEventoConsumoPessoal, .Descricao = "Destinação de item para consumo pessoal",
     .Orgao = UFComponente, .Regras = &kRegrasConsumo,
     .Corpo = CorpoConsumoPessoal,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de Consumo Pessoal: \"%s\"",
     .Envio = {Base, false, "ENVIOCONSUMOPESSOAL", "conspes-env", "conspes-ret"},
     .Assinatura = {"AssinarConsumoPessoal", kEventoConsumoPessoal, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Consumo Pessoal não está autorizado."},
     .Motor = {.Campos = {"EnviarConsumoPessoal", EmbrulharContar, "Erro ao enviar o evento de Consumo Pessoal: ", kNacional},
               .Xml = {"EnviarConsumoPessoal_xml", EmbrulharContar, "Erro ao enviar o evento de Consumo Pessoal com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioConsumoPessoal", Contar)}},
    {.Codigo = kEventoPerecimentoTransporte,
     .Descricao = "Perecimento, perda, roubo ou furto durante o transporte contratado pelo adquirente",
     .Orgao = UFComponente, .Regras = &kRegrasPerTransporte,
     .Corpo = CorpoPerecimentoTransporte, .MensagemFalha = "Erro ao gerar XML de Perecimento: \"%s\"",
     .Envio = {Base, false, "ENVIOPERECIMENTOTRANSPORTE", "pertrans-env", "pertrans-ret"},
     .Assinatura = {"AssinarPerecimentoTransporte", kEventoPerecimentoTransporte, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Perecimento no Transporte não está autorizado."},
     .Motor = {.Campos = {"EnviarPerecimentoTransporte", Embrulhar, "Erro ao enviar evento de Perecimento: "},
               .Xml = {"EnviarPerecimentoTransporte_xml", Embrulhar, "Erro ao enviar evento de Perecimento com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioPerecimentoTransporte", Passar)}},
    {.Codigo = kEventoAceiteDebito, .Descricao = "Aceite de débito na apuração por emissão de nota de crédito",
     .Orgao = UFComponente, .Regras = &kRegrasAceite, .Corpo = CorpoAceiteDebito,
     .MensagemFalha = "Erro ao gerar XML de Aceite de Débito: \"%s\"",
     .Envio = {Base, false, "ENVIOACEITEDEBITO", "aceitedeb-env", "aceitedeb-ret"},
     .Assinatura = {"AssinarAceiteDebito", kEventoAceiteDebito, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Aceite de Débito não está autorizado."},
     .Motor = {.Campos = {"EnviarAceiteDebito", Embrulhar, "Erro ao enviar evento de Aceite de Débito: "},
               .Xml = {"EnviarAceiteDebito_xml", Embrulhar, "Erro ao enviar evento de Aceite de Débito com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioAceiteDebito", Passar)}},
    {.Codigo = kEventoImobilizacaoItem, .Descricao = "Imobilização de Item",
     .Regras = &kRegrasImobilizacao, .Corpo = CorpoImobilizacao,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de Imobilização de Item: \"%s\"",
     .Envio = {Base, false, "ENVIOIMOBILIZACAOITEM", "imob-env", "imob-ret"},
     .Assinatura = {"AssinarImobilizacaoItem", kEventoImobilizacaoItem, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Imobilização de Item não está autorizado."},
     .Motor = {.Campos = {"EnviarImobilizacaoItem", EmbrulharContar, "Erro ao enviar o evento de Imobilização de Item: "},
               .Xml = {"EnviarImobilizacaoItem_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Imobilização de Item com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioImobilizacaoItem", Contar)}},
    {.Codigo = kEventoCreditoCombustivel, .Descricao = "Solicitação de Apropriação de Crédito de Combustível",
     .Orgao = UFComponente, .Regras = &kRegrasCombustivel,
     .Corpo = CorpoCreditoCombustivel, .MensagemFalha = "Erro ao gerar XML de Crédito de Combustível: \"%s\"",
     .Envio = {Base, false, "ENVIOAPROPRIACAOCREDITOCOMBUSTIVEL", "credcomb-env", "credcomb-ret"},
     .Assinatura = {"AssinarApropriacaoCreditoCombustivel", kEventoCreditoCombustivel, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Crédito Combustível não está autorizado."},
     .Motor = {.Campos = {"EnviarApropriacaoCreditoCombustivel", Embrulhar, "Erro ao enviar evento de Crédito Combustível: "},
               .Xml = {"EnviarApropriacaoCreditoCombustivel_xml", Embrulhar,
                       "Erro ao enviar evento de Crédito Combustível com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioApropriacaoCreditoCombustivel", Passar)}},
    {.Codigo = kEventoApropriacaoCredito,
     .Descricao = "Solicitação de Apropriação de Crédito para bens e serviços que dependem de atividade do adquirente",
     .Regras = &kRegrasCredito, .Corpo = CorpoCredito,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de Apropriação de Crédito: \"%s\"",
     .Envio = {Base, true, "ENVIOAPROPRIACAODECREDITOIBSCBS", "apcred-env", "apcred-ret"},
     .Assinatura = {"AssinarApropriacaoCredito", kEventoApropriacaoCredito, SeVazio},
     .Destinatario = {"-apcred.xml", false, "O evento de Apropriação de Crédito não está autorizado."},
     .Motor = {.Campos = {"EnviarApropriacaoCredito", EmbrulharContar, "Erro ao enviar o evento de Apropriação de Crédito: "},
               .Xml = {"EnviarApropriacaoCredito_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Apropriação de Crédito com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLApropriacaoCreditoDestinatario", Contar)}},
    {.Codigo = kEventoEfetivoPagamento,
     .Descricao = "Informação de efetivo pagamento integral para liberar crédito presumido do adquirente",
     .Orgao = UFComponente, .Regras = &kRegrasPagamento,
     .Corpo = CorpoEfetivoPagamento,
     .MensagemFalha = "Um problema foi encontrado durante a gerao do XML de Efetivo Pagamento: \"%s\"",
     .Envio = {Base, false, "ENVIOEFETIVOPAGAMENTO", "pag-env", "pag-ret"},
     .Assinatura = {"AssinarEfetivoPagamento", kEventoEfetivoPagamento, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Efetivo Pagamento não está autorizado."},
     .Motor = {.Campos = {"EnviarEfetivoPagamento", EmbrulharContar, "Erro ao enviar o evento de Efetivo Pagamento: "},
               .Xml = {"EnviarEfetivoPagamento_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Efetivo Pagamento com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioEfetivoPagamento", Contar)}},
    // The supplier's perishing signs as the delivery failure does.
    {.Codigo = kEventoPerecimentoFornecedor,
     .Descricao = "Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor",
     .Regras = &kRegrasPerFornecedor,
     .Corpo = CorpoPerecimentoFornecedor, .MensagemFalha = kFalhaEnvio,
     .Envio = {Proprio, true, "ENVIOINFOPERECIMENTO", "infperca-env", "infperca-ret"},
     .Assinatura = {"AssinarInsucessoEntrega", kEventoInsucessoEntrega, SeVazio},
     .Destinatario = {"-infperca.xml", false, "O evento de Informe Perecimento ou Perca."},
     .Motor = {.Campos = {"EnviarInformePerecimentoPerca", EmbrulharContar, "Erro ao enviar o evento de Perecimento ou Perca: ",
                          kSemChecagem},
               .Xml = {"EnviarPerecimentoPerca_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Informe Perecimento ou Perca com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLInformePerecimentoDestinatario", Contar)}},
    {.Codigo = kEventoFornecimentoNaoRealizado, .Descricao = "Fornecimento não realizado com pagamento antecipado",
     .Orgao = UFComponente, .Regras = &kRegrasNaoFornecido,
     .Corpo = CorpoFornecimentoNaoRealizado, .MensagemFalha = "Erro ao gerar XML de Fornecimento não Realizado: \"%s\"",
     .Envio = {Base, false, "ENVIOFORNECIMENTONAOREALIZADO", "fornnaoreal-env", "fornnaoreal-ret"},
     .Assinatura = {"AssinarFornecimentoNaoRealizado", kEventoFornecimentoNaoRealizado, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Fornecimento não Realizado não está autorizado."},
     .Motor = {.Campos = {"EnviarFornecimentoNaoRealizado", Embrulhar, "Erro ao enviar evento de Fornecimento Não Realizado: "},
               .Xml = {"EnviarFornecimentoNaoRealizado_xml", Embrulhar,
                       "Erro ao enviar evento de Fornecimento Não Realizado com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioFornecimentoNaoRealizado", Passar)}},
    {.Codigo = kEventoAtualizacaoDataEntrega, .Descricao = "Atualização da Data de Previsão de Entrega",
     .Orgao = UFComponente, .Regras = &kRegrasDataEntrega,
     .Corpo = CorpoAtualizacaoDataEntrega,
     .MensagemFalha = "Erro ao gerar XML de Atualização de Data de Entrega: \"%s\"",
     .Envio = {Base, false, "ENVIOATUALIZACAODATAENTREGA", "attdata-env", "attdata-ret"},
     .Assinatura = {"AssinarAtualizacaoDataEntrega", kEventoAtualizacaoDataEntrega, SeVazio},
     .Destinatario = {nullptr, false, "O evento de Atualização de Data de Entrega não está autorizado."},
     .Motor = {.Campos = {"EnviarAtualizacaoDataEntrega", Embrulhar,
                          "Erro ao enviar evento de Atualização de Data de Entrega: "},
               .Xml = {"EnviarAtualizacaoDataEntrega_xml", Embrulhar,
                       "Erro ao enviar evento de Atualização de Data de Entrega com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioAtualizacaoDataEntrega", Passar)}},
    // The transfer manifestation's file is a procEventoNFe like its twins' (its member's template).
    {.Codigo = kEventoTransferenciaIBS,
     .Descricao = "Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de Sucessão",
     .Regras = &kRegrasTransfIBS, .Corpo = CorpoTransferenciaIBS,
     .MensagemFalha = "Um problema foi encontrado durante a geração do XML de envio Manifestacao Transferencia de "
                      "Credito Operacao Sucesso \"%s\"",
     .Envio = {Proprio, true, "ENVIOMANIFESTRANSFIBS", "manifestoptc-env", "manifestoptc-ret"},
     .Assinatura = {"AssinarManifestacaoTransferenciaIBS", kEventoTransferenciaIBS, SeVazio},
     .Destinatario = {"-manifestoptc.xml", false, "A Manifestação não está autorizada."},
     .Motor = {.Campos = {"EnviarManifestacaoTransferenciaIBS", EmbrulharContar,
                          "Erro ao enviar o evento de Manifestação de Transferência de Crédito IBS: "},
               .Xml = {"EnviarManifestacaoTransferenciaIBS_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Manifestação de Transferência de Crédito IBS com XML pronto: "}}},
    {.Codigo = kEventoTransferenciaCBS,
     .Descricao = "Manifestação sobre Pedido de Transferência de Crédito de CBS em Operação de Sucessão",
     .Orgao = UFComponente, .Regras = &kRegrasTransfCBS,
     .Corpo = CorpoTransferenciaCBS,
     .Envio = {Base, true, "ENVIOMANIFESTACAOTRANSFCBS", "manifcbs-env", "manifcbs-ret"},
     .Assinatura = {"AssinarManifestacaoTransferenciaCBS", kEventoTransferenciaCBS, Sempre},
     .Destinatario = {nullptr, false, "O evento de Manifestação de Transferência de Crédito CBS não está autorizado."},
     .Motor = {.Campos = {"EnviarManifestacaoTransferenciaCBS", EmbrulharContar,
                          "Erro ao enviar o evento de Manifestação de Transferência de Crédito CBS: "},
               .Xml = {"EnviarManifestacaoTransferenciaCBS_xml", EmbrulharContar,
                       "Erro ao enviar o evento de Manifestação de Transferência de Crédito CBS com XML pronto: "},
               .Destinatario = Destinatario("GerarXMLDestinatarioManifestacaoTransfCBS", Contar)}},
};

}  // namespace

const std::vector<TEventoDef>& Eventos() { return kEventos; }

// Gives null for an unknown code, for callers that have an answer of their own: MontarEvento
// throws with its log directory, while AssinarPorEvento signs without touching the event code. The
// pointer refers to the catalogue itself and stays valid.
const TEventoDef* AcharEvento(std::string_view aCodigo) {
  for (const TEventoDef& e : kEventos)
    if (aCodigo == e.Codigo) return &e;
  return nullptr;
}

// For callers that cannot go on without a row: an unknown code throws here, so the reference
// returned always names a real row.
const TEventoDef& Evento(std::string_view aCodigo) {
  if (const TEventoDef* def = AcharEvento(aCodigo)) return *def;
  throw EkrvEventosException(rtl::Format("Evento %s desconhecido.", {std::string(aCodigo)}), "");
}

// The events that can be built from a plain argument record. The condition is the same one
// MontarEvento uses to refuse a row, so the two must change together; it leaves out EPEC and the
// two cancellations of extension requests. The list is made once, at the first call, and keeps the
// catalogue's order. Its rows are copies, so compare them with those of Eventos by code and not by
// address.
const std::vector<TEventoDef>& CatalogoEventos() {
  static const std::vector<TEventoDef> catalogo = [] {
    std::vector<TEventoDef> comCorpo;
    for (const TEventoDef& e : kEventos)
      if (e.Corpo && e.Regras) comCorpo.push_back(e);
    return comCorpo;
  }();
  return catalogo;
}

// ======== The builder sequence ========

std::string TkrvNFeEventos::MontarEvento(std::string_view aCodigo, TArgumentosEvento aArgs) {
  // The record was taken by value, so the time zone and the code filled in below do not reach the
  // caller's copy. A refused code throws before FTpEvento is touched.
  const TEventoDef* def = AcharEvento(aCodigo);
  if (!def || !def->Corpo || !def->Regras)
    throw EkrvEventoCheckParams(rtl::Format("Evento %s desconhecido.", {std::string(aCodigo)}), DiretorioLogErro());
  // A zone of blanks counts as none and gets the default. This happens before the checks, so the
  // time zone rule never sees an empty value on this path; a wrong one such as "-3:00" is still
  // refused.
  aArgs.aFusoHorario = rtl::Trim(aArgs.aFusoHorario);
  if (aArgs.aFusoHorario.empty()) aArgs.aFusoHorario = "-03:00";
  // The Id is formed from this code, so it always names the event being built, never an earlier one.
  if (!def->CodigoDoArgumento) aArgs.aTpEvento = def->Codigo;
  // GerarIdEvento receives only the key and the sequence, so the code must be in this member
  // before the event is written. It keeps its value after the call, even when a check fails, and
  // AssinarPorEvento later relies on it to tell whether a code has been set.
  FTpEvento = aArgs.aTpEvento;
  // The first failing rule ends the call. The loop stands outside the try block so that a check's
  // exception keeps its type and message instead of being wrapped as a generation error.
  for (const TRegraEvento& r : *def->Regras) Checar(r, aArgs, CNPJ(), DiretorioLogErro());
  try {
    return EscreverEvento(*def, aArgs, CNPJ());
  } catch (const std::exception& e) {
    // Only the CBS transfer row has no message among the rows that get this far; its errors go on
    // with their original type.
    if (!def->MensagemFalha) throw;
    throw EkrvEventosException::CreateFmt(def->MensagemFalha, {std::string(e.what())}, DiretorioLogErro());
  }
}

// Writes an event from arguments it does not check. On a direct call the event code, the time zone
// and FTpEvento must already be set, as MontarEvento does before it comes here. aAutor is a
// parameter, so the author need not be the component's own document.
std::string TkrvNFeEventos::EscreverEvento(const TEventoDef& aEvento, const TArgumentosEvento& aArgs,
                                           const std::string& aAutor) {
  // The zone is appended to the time as a label and nothing is converted: 08:30:00 with "-03:00"
  // becomes 08:30:00-03:00. The values are given by position, so they must follow the order of the
  // fields in TContextoEvento.
  const TContextoEvento c{aArgs, FormatarDataHoraEvento(aArgs.aDataHoraEvento) + aArgs.aFusoHorario,
                          aArgs.aFusoHorario, VersaoManual()};
  // The row decides where cOrgao comes from: the caller's argument, the state set in the
  // component, or the fixed code 91 of the national environment. A row that uses the component's
  // state writes that one even if the caller filled aOrgao.
  const std::string orgao = aEvento.Orgao == TOrigemOrgao::Argumento      ? aArgs.aOrgao
                            : aEvento.Orgao == TOrigemOrgao::UFComponente ? CodigoIBGEUF(UF())
                                                                          : std::string("91");
  TkrvXmlWriter w;
  // The signature refers to this element through its Id attribute, and the same key and sequence
  // are written again below as chNFe and nSeqEvento; the two places must agree.
  w.StartElement("infEvento")
      .Attribute("Id", GerarIdEvento(aArgs.aChaveNFe, aArgs.aSequenciaEvento))
      .Element("cOrgao", orgao)
      .Element("tpAmb", AmbienteParaTexto(Ambiente()));
  // The author is an element for every manual version: a bare number is no valid request.
  Documento(w, aAutor);
  // tpEvento comes from the record and descEvento from the row. They agree because MontarEvento
  // copies the row's code into the record, except for the extension requests, whose two rows share
  // one description.
  w.Element("chNFe", aArgs.aChaveNFe)
      .Element("dhEvento", c.DhEvento)
      .Element("tpEvento", aArgs.aTpEvento)
      .Element("nSeqEvento", std::to_string(aArgs.aSequenciaEvento))
      .Element("verEvento", "1.00")
      .StartElement("detEvento")
      .Attribute("versao", "1.00")
      .Element("descEvento", aEvento.Descricao);
  // Called inside detEvento, after its description, so whatever the body writes becomes part of
  // the event's detail.
  aEvento.Corpo(w, c);
  w.EndElement().EndElement();
  // The result is the bare infEvento element, without the evento wrapper or its namespace, unlike
  // what MontarEventoEPEC returns.
  return w.Xml();
}

std::string TkrvNFeEventos::MontarXmlCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                         const std::string& aDataHoraEvento, const std::string& aOrgao,
                                         int aSequenciaEvento, const std::string& aFusoHorario) {
  // A direct call that goes through the same checks and defaults as the other events, including
  // "-03:00" for a blank time zone.
  return MontarEvento(kEventoCCe,
                      ArgumentosCCe(aChaveNFe, aTextoCorrecao, aDataHoraEvento, aOrgao, aSequenciaEvento,
                                    aFusoHorario));
}

}  // namespace krv

namespace krv {

// ======== EPEC ========

namespace {
const char* const kFalhaEPEC = "Um problema foi encontrado durante a geração do XML de evento EPEC: \"%s\"";
}  // namespace

// Builds one complete evento element from one infNFe of the invoice's XML. aDhEvento must already
// be normalised and without a zone, because the time is cut out of it by position, and FTpEvento
// must hold the EPEC code before the Id is formed; MontarXmlEPEC sees to both.
std::string TkrvNFeEventos::MontarEventoEPEC(const std::string& aNFe, const std::string& aDhEvento,
                                             const std::string& aFuso) {
  // The second argument names the parent in which the tag is looked for. It matters for names that
  // occur more than once in an invoice: CNPJ, IE and UF belong to both the issuer and the
  // recipient, and vICMS appears in the items as well as in the totals.
  auto tag = [&](const char* aTag, const char* aPai = "") { return FUtils->GetValueTag(aTag, aNFe, aPai); };
  auto documento = [](TkrvXmlWriter& w, const std::string& aDoc, const char* aErro) {
    // The documents come from the invoice and have passed no rule list, so the length is tested
    // here before the element is chosen. The empty log path does no harm to the report, since
    // MontarXmlEPEC catches the error and throws it again with the log directory.
    const std::size_t n = rtl::Utf8Length(aDoc);
    if (n != 11 && n != 14) throw EkrvEventoCheckParams(aErro, "");
    w.Element(n == 11 ? "CPF" : "CNPJ", aDoc);
  };
  // The Id attribute of infNFe is the access key with "NFe" in front; without the prefix the 44
  // digits remain, which kChave confirms below.
  const std::string chave = rtl::StringReplace(AtributoInicioTag(aNFe, "infNFe", "Id"), "NFe", "");
  const std::string ufDest = tag("UF", "enderDest");
  const bool exterior = rtl::SameText(ufDest, "EX");
  // When the invoice has only a date, the time is taken from the event: in aDhEvento the date
  // fills positions 1 to 10, the T is the 11th, and the eight characters from the 12th on are the
  // time, for example 08:30:00. The date itself stays the invoice's.
  std::string dhEmi = tag("dhEmi");
  // The emission time of a date-only NF-e is the event's, from the normalised event date-time.
  if (dhEmi.empty()) dhEmi = tag("dEmi") + "T" + rtl::Utf8Copy(aDhEvento, 12, 8) + aFuso;
  // The record exists only to feed the shared key checks, which read nothing but the key, so its
  // other fields can stay at their defaults.
  TArgumentosEvento a;
  a.aChaveNFe = chave;
  for (const TRegraEvento& regra : kChave) Checar(regra, a, CNPJ(), DiretorioLogErro());

  TkrvXmlWriter w;
  w.StartElement("evento").Attribute("xmlns", kNamespaceNFe).Attribute("versao", "1.00");
  // The sequence is fixed at 1 in the Id and must stay equal to the nSeqEvento written below.
  w.StartElement("infEvento").Attribute("Id", GerarIdEvento(chave, 1)).Element("cOrgao", "91")
      .Element("tpAmb", AmbienteParaTexto(Ambiente()));
  // The author is the issuer named in the invoice, not the component's document. CNPJ is tried
  // first and CPF takes its place when there is none; if both are missing, the empty text fails
  // the length test.
  std::string emitente = tag("CNPJ", "emit");
  documento(w, emitente.empty() ? tag("CPF", "emit") : emitente, "CNPJ/CPF do emitente é inválido");
  w.Element("chNFe", chave).Element("dhEvento", aDhEvento + aFuso).Element("tpEvento", kEventoEPEC)
      .Element("nSeqEvento", "1").Element("verEvento", "1.00");
  // cOrgaoAutor is the state of the issuer's address turned into its numeric code, while cOrgao
  // above stays at the national 91.
  w.StartElement("detEvento").Attribute("versao", "1.00").Element("descEvento", Evento(kEventoEPEC).Descricao)
      .Element("cOrgaoAutor", CodigoIBGEUF(tag("UF", "enderEmit"))).Element("tpAutor", "1").Element("verAplic", "1")
      .Element("dhEmi", dhEmi).Element("tpNF", tag("tpNF")).Element("IE", tag("IE", "emit"));
  w.StartElement("dest").Element("UF", ufDest);
  // A recipient abroad is identified by idEstrangeiro and has no CNPJ or CPF, so the length test
  // must not run for it. The comparison with "EX" ignores case.
  if (exterior) {
    w.Element("idEstrangeiro", tag("idEstrangeiro", "dest"));
  } else {
    const std::string cnpj = tag("CNPJ", "dest");
    documento(w, cnpj.empty() ? tag("CPF", "dest") : cnpj, "CNPJ/CPF do destinatário é inválido");
    const std::string ie = tag("IE", "dest");
    // A recipient without a registration, or marked "ISENTO" in upper or lower case, gets no IE
    // element at all; the word itself is never written.
    if (!ie.empty() && !rtl::SameText(ie, "ISENTO")) w.Element("IE", ie);
  }
  // The totals belong inside dest, so they are written before it is closed, for recipients at home
  // and abroad alike.
  w.Element("vNF", tag("vNF")).Element("vICMS", tag("vICMS", "ICMSTot")).Element("vST", tag("vST"));
  // Closes dest, detEvento, infEvento and evento, in that order.
  w.EndElement().EndElement().EndElement().EndElement();
  return w.Xml();
}

// Checks the arguments, normalises the date, finds the invoices in the XML, builds an event for
// each and returns them as one unsigned lot. The checks throw their own messages, while the later
// steps wrap what goes wrong in an EPEC message.
std::string TkrvNFeEventos::MontarXmlEPEC(const std::string& aIdLote, const std::string& aXmlEnvio,
                                          const std::string& aDHEvento, const std::string& aFusoHorario) {
  const std::string& log = DiretorioLogErro();
  ChecarParametro(!SomenteNumeros(aIdLote), "idLote deve conter apenas números.", log);
  TArgumentosEvento a;
  // The rules below read only these two fields and the author's document, so the rest of the
  // record stays unset. The key is checked later, once for each invoice.
  a.aDataHoraEvento = aDHEvento;
  a.aFusoHorario = aFusoHorario;  // no default here: an empty time zone fails
  for (const TRegraEvento& regra : Regras({kCNPJ, TChecagem::DataHoraEvento, TChecagem::FusoComFormato}))
    Checar(regra, a, CNPJ(), log);
  ChecarParametro(rtl::Trim(aXmlEnvio).empty(), "Favor preencher XmlEnvio.", log);
  // Set before the loop because the Id of each event is formed from it.
  FTpEvento = kEventoEPEC;

  // Declared outside the try block because the loop further down still needs both.
  std::string dhEvento;
  rtl::TStringList notas;
  try {
    // The event date-time is normalised as in every other event, so a blank or a local form never reaches
    // dhEvento or a derived dhEmi as written.
    dhEvento = FormatarDataHoraEvento(aDHEvento);
    // XPath matches a name without a prefix only where there is no namespace, so the invoice's
    // namespace is bound to a prefix of its own here. Without it no infNFe would be found. The
    // search runs at any depth, so the XML may hold several invoices in whatever wrapper.
    FUtils->XPathSelectNodes(aXmlEnvio, ".//kvo:infNFe", notas,
                             "xmlns:kvo=\"" + std::string(kNamespaceNFe) + "\"", false);
  } catch (const std::exception& e) {
    throw EkrvEventosException::CreateFmt(kFalhaEPEC, {std::string(e.what())}, log);
  }
  TkrvXmlWriter lote;
  lote.StartElement("envEvento").Attribute("xmlns", kNamespaceNFe).Attribute("versao", "1.00")
      .Element("idLote", aIdLote);
  for (int i = 0; i < notas.Count(); ++i) {
    try {
      // The event is complete markup and goes in as it is; Element would escape it into text. One
      // invoice that cannot be built ends the whole call, so a lot is never returned with some of
      // its events missing.
      lote.InsertSignedOrValidated(MontarEventoEPEC(notas[i], dhEvento, aFusoHorario));
    } catch (const std::exception& e) {
      // Turns every failure of a single invoice into a parameter error with the log directory,
      // since at this point the cause lies in the XML the caller passed. The original text is kept
      // at the end of the message.
      throw EkrvEventoCheckParams(
          "Não foi possível montar o EPEC da nota porque o xml de entrada é inválido. Erro: " + std::string(e.what()),
          log);
    }
  }
  lote.EndElement();
  // Through the services' log step, under the name by time it takes outside a send.
  GravarLogServico(aXmlEnvio, kLogLoteEPEC, aIdLote, NomeLogServico(kLogLoteEPEC, ""));
  // The log step above recorded the XML that came in; the lot returned here is not yet signed, and
  // AssinarEPEC is the step that does so.
  return lote.Xml();
}

// ======== Signers ========

const std::vector<TAssinanteDef>& Assinantes() {
  // Derived from the catalogue once, at the first call, with one entry per signer's name and the
  // list of events it signs. It is grouped by name because two events may share a signer: the
  // delivery failure and the supplier's perishing do, and so do the two extension requests.
  static const std::vector<TAssinanteDef> tabela = [] {
    std::vector<TAssinanteDef> t;
    for (const TEventoDef& e : kEventos) {
      // Rows without a signer's name, such as the invoice's cancellation and the manifestations,
      // get no entry.
      if (!e.Assinatura.Nome) continue;
      TAssinanteDef* s = nullptr;
      for (TAssinanteDef& x : t)
        if (std::string_view(x.Nome) == e.Assinatura.Nome) s = &x;
      // Code and rule are taken from the first row with this name, and later rows only add their
      // event, so rows that share a signer must agree on both. Growing the vector may move its
      // entries, but the pointer is found anew for each row and never kept.
      if (!s) s = &t.emplace_back(TAssinanteDef{e.Assinatura.Nome, e.Assinatura.Codigo, e.Assinatura.Regra, {}});
      s->Eventos.emplace_back(e.Codigo);
    }
    return t;
  }();
  return tabela;
}

std::string TkrvNFeEventos::AssinarPorEvento(std::string_view aCodigo, const std::string& aXml) {
  // The events without a signer of their own sign as they are.
  if (const TEventoDef* def = AcharEvento(aCodigo)) {
    // Sempre replaces the member in every case, SeVazio fills it only when no code has been set,
    // and Nenhuma leaves it alone. An event just built has therefore kept its own code when it
    // gets here under SeVazio, while ready-made XML signed with the member still empty takes the
    // signer's code. For the supplier's perishing that is the code of the delivery failure.
    const TAssinaturaEventoDef& s = def->Assinatura;
    if (s.Regra == TRegraCodigo::Sempre || (s.Regra == TRegraCodigo::SeVazio && FTpEvento.empty()))
      FTpEvento = s.Codigo;
  }
  // Also reached by codes the catalogue does not know, which are signed with FTpEvento as it was.
  return AssinarEvento(aXml);
}

std::string TkrvNFeEventos::AssinarEPEC(const std::string& aXml) {
  // Signing gives back the evento elements without the lot around them, so the lot is built again
  // below. The call stands outside the try block, and its errors keep their own type.
  const std::string assinados = AssinarEvento(aXml);
  // Read from the input and not from the signed text, because the lot number is no longer in the
  // latter. A lot without one gets "1", as the element has to carry a number.
  std::string idLote = FUtils->GetValueTag("idLote", aXml);
  if (idLote.empty()) idLote = "1";
  try {
    TkrvXmlWriter lote;
    lote.StartElement("envEvento").Attribute("xmlns", kNamespaceNFe).Attribute("versao", "1.00")
        .Element("idLote", idLote);
    // The signed events are one or more evento elements, each inserted as signed.
    for (std::size_t p = 0; p < assinados.size();) {
      // The closing tag has 9 characters, hence the 9 added here and in the next step: with p at 0
      // and the tag at 500, the event is the first 509 characters and the search goes on at 509.
      // The text must end exactly with a closing tag, since even a trailing line break starts
      // another round that finds none and throws.
      const std::size_t fim = assinados.find("</evento>", p);
      if (fim == std::string::npos) throw EkrvEventosException("evento assinado incompleto", "");
      // Each event is copied character for character: a change inside the signed part would make
      // its signature invalid.
      lote.InsertSignedOrValidated(std::string_view(assinados).substr(p, fim + 9 - p));
      p = fim + 9;
    }
    lote.EndElement();
    return lote.Xml();
  } catch (const std::exception& e) {
    // Also catches the incomplete event thrown in the loop, so the caller sees one kind of error
    // with the EPEC message and the log directory.
    throw EkrvEventosException::CreateFmt(kFalhaEPEC, {std::string(e.what())}, DiretorioLogErro());
  }
}

}  // namespace krv
