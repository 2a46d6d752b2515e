// Access key, state codes and check digits.
#include <array>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr std::string_view kMsgChave44 = "A Chave da NFe %s deve possuir exatamente 44 dígitos.";

// Key parts are digits only: a sign or blank would put other characters into the key.
bool NumeroInteiro(std::string_view s) {
  // The parse also bounds the value to 64 bits, which a 14-digit document fits easily; the number
  // itself is discarded.
  std::int64_t v;
  return rtl::IsDigits(s) && rtl::TryStrToInt(s, v);
}

// One digit; anything else is the conversion failure of the number parser.
int Digito(char c) { return static_cast<int>(rtl::StrToInt(std::string_view(&c, 1))); }

// Throws at the first part that fails: lengths first, then mandatory parts, then digits. Lengths
// are counted in characters, and only aSerie may be empty.
void ConferirPartesChave(std::string_view aData, std::string_view acUF, std::string_view aDocumento,
                         std::string_view aModelo, std::string_view aSerie, std::string_view anNF,
                         std::string_view atpEmis, std::string_view acNF, std::string_view aPathLog) {
  if (rtl::Utf8Length(acNF) > 8)
    throw EkrvCheckParams::CreateFmt("O Código da nota(cNF) \"%s\", excede o máximo de 8 dígitos (Manual 4.01)", {acNF},
                                     aPathLog);
  if (rtl::Utf8Length(aSerie) > 3) throw EkrvCheckParams("A série não pode ser maior que 999", aPathLog);
  if (rtl::Utf8Length(atpEmis) != 1)
    throw EkrvCheckParams::CreateFmt("O valor do tipo de emissão(tpEmis) \"%s\" é inesperado.", {atpEmis}, aPathLog);
  const std::size_t tamData = rtl::Utf8Length(aData);
  // Only the length is tested: "2024-05-01" has 10 characters and "2024-05-01T10:20:30-03:00" has
  // 25. Letters where year and month belong are caught later, when the assembled key must be all
  // digits.
  if (tamData != 10 && tamData != 25)
    throw EkrvNFeCheckParams::CreateFmt(
        "%s Data de Emissão no Formato inválido.Utilizar YYYY-MM-DD para NF-e 2.0 ou YYYY-MM-DDTHH:mm:ssTZD para "
        "NF-e 3.10 e 4.00",
        {aData}, aPathLog);
  if (acUF.empty() || aDocumento.empty() || aModelo.empty() || anNF.empty() || acNF.empty() || atpEmis.empty())
    throw EkrvNFeCheckParams::CreateFmt(
        "Os Campos: Código da UF Emitente = %s \rCNPJ/CPF do Emitente = %s \rCódigo do Modelo do Documento "
        "Fiscal = %s \rNúmero da Nota Fiscal = %s\rTipo de Emissão = %s\rCódigo (controle do sistema) Nota "
        "Fiscal = %s\rsão campos obrigatórios para o cálculo do dígito verificador.",
        {acUF, aDocumento, aModelo, anNF, atpEmis, acNF}, aPathLog);
  struct TParteNumerica {
    std::string_view valor;
    std::string_view mensagem;
    bool opcional;
  };
  // The entries are views of the parameters, so the table must not outlive this call. Its order
  // decides which message wins when several parts are bad.
  const std::array<TParteNumerica, 7> partes{{
      {acUF, "O Código da UF Emitente \"%s\" deve ser um número Inteiro.", false},
      {aDocumento, "O CNPJ/CPF do Emitente \"%s\" deve ser um número Inteiro.", false},
      {aModelo, "O Código do Modelo do Documento Fiscal \"%s\" deve ser um número Inteiro.", false},
      {aSerie, "A Série do Documento Fiscal \"%s\" deve ser um número Inteiro.", true},
      {anNF, "O Número da Nota Fiscal \"%s\" deve ser um número Inteiro.", false},
      {acNF, "O Código (controle do sistema) Nota Fiscal \"%s\" deve ser um número Inteiro.", false},
      {atpEmis, "O Tipo de Emissão \"%s\" deve ser um número Inteiro.", false},
  }};
  for (const TParteNumerica& p : partes) {
    if (p.opcional && p.valor.empty()) continue;
    if (!NumeroInteiro(p.valor)) throw EkrvNFeCheckParams::CreateFmt(p.mensagem, {p.valor}, aPathLog);
  }
}

struct TUFIBGE {
  std::string_view uf;
  std::string_view codigo;
};

// Each code must stay two digits, because the lookup table below is indexed by it. LinhasCodigoUF
// lists the entries in this order, and "AN" counts as a known code like the states.
constexpr std::array<TUFIBGE, 28> kUFsIBGE{{
    {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
    {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
    {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
    {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"}, {"AN", "91"},
}};

// Which numbers 0..99 are codes of the table, looked up by the number itself.
constexpr std::array<bool, 100> kCodigosUFIBGE = [] {
  std::array<bool, 100> conhecido{};
  for (const TUFIBGE& e : kUFsIBGE) {
    // This runs during constant evaluation, where reaching a throw stops the build, so a malformed
    // entry never gets to run time.
    if (e.codigo.size() != 2) throw "a state code has two digits";
    conhecido[static_cast<std::size_t>((e.codigo[0] - '0') * 10 + (e.codigo[1] - '0'))] = true;
  }
  return conhecido;
}();

// Codes the IBGE issued with a check digit that does not follow the rule.
constexpr std::array<std::string_view, 9> kMunicipiosForaDaRegra{"2201919", "2201988", "2202251", "2611533", "3117836",
                                                                 "3152131", "4305871", "5203939", "5203962"};

}  // namespace

// Weights run from the right, 2 up to aBase and then from 2 again. For "123" with base 9 the sum
// is 3*2 + 2*3 + 1*4 = 16, remainder 5, so the digit is "6", or "5" when aResto asks for the
// remainder. That remainder can be "10", two characters. A non-digit raises the parser's failure.
std::string Modulo11(std::string_view aDigitos, int aBase, bool aResto) {
  int soma = 0;
  int peso = 2;
  for (auto it = aDigitos.rbegin(); it != aDigitos.rend(); ++it) {
    soma += Digito(*it) * peso;
    peso = peso < aBase ? peso + 1 : 2;
  }
  if (aResto) return rtl::IntToStr(soma % 11);
  // Remainders 0 and 1 give 11 and 10, which do not fit one digit and become 0.
  const int digito = 11 - soma % 11;
  return rtl::IntToStr(digito > 9 ? 0 : digito);
}

// Builds the 43 leading digits from the parts and appends their modulo 11 digit. Any
// rtl::Exception raised on the way is reported as EkrvNFeCheckParams with its message behind a
// common prefix.
std::string MontarChaveNFe(std::string_view aDataEmissao, std::string_view acUF, std::string_view aCNPJCPF,
                           std::string_view aModelo, std::string_view aSerie, std::string_view anNF,
                           std::string_view atpEmis, std::string_view acNF, std::string_view aPathLog) {
  try {
    // An 11-digit CPF gets three leading zeros to fill the 14 positions of a CNPJ. This must
    // precede the checks and the assembly, which both use the widened value.
    const std::string documento =
        rtl::Utf8Length(aCNPJCPF) == 11 ? "000" + std::string(aCNPJCPF) : std::string(aCNPJCPF);
    ConferirPartesChave(aDataEmissao, acUF, documento, aModelo, aSerie, anNF, atpEmis, acNF, aPathLog);

    TkrvTarnUtils utils;
    // Positions count from 1: "2024-05-01" gives "24" and "05", hence "2405".
    const std::string aamm = rtl::Utf8Copy(aDataEmissao, 3, 2) + rtl::Utf8Copy(aDataEmissao, 6, 2);
    // The widths are 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43. DecodificarChaveNFe cuts at these same
    // positions, so the order here and there must change together.
    const std::string corpo = utils.Czro(std::string(acUF), 2) + aamm + documento + std::string(aModelo) +
                              utils.Czro(std::string(aSerie), 3) + utils.Czro(std::string(anNF), 9) +
                              std::string(atpEmis) + utils.Czro(std::string(acNF), 8);
    // A document, model or number of the wrong width, or a date without digits, would shift the parts.
    if (corpo.size() != 43 || !rtl::IsDigits(corpo))
      throw EkrvNFeCheckParams::CreateFmt(kMsgChave44, {corpo}, aPathLog);
    return corpo + Modulo11(corpo, 9, false);
  } catch (const rtl::Exception& e) {
    throw EkrvNFeCheckParams::CreateFmt("Falha ao montar chave da NFe - Motivo: %s", {e.Message()}, aPathLog);
  }
}

// Cuts the key by fixed positions counted from 1. For the two older manual versions tpEmis stays
// empty and cNF has nine digits.
TkrvDecodeChaveNFe DecodificarChaveNFe(std::string_view aChave, TVersaoManual aVersaoManual,
                                       std::string_view aPathLog) {
  // Only the length is checked here; whether the parts are digits is for the rebuild to tell.
  if (rtl::Utf8Length(aChave) != 44) throw EkrvCheckParams::CreateFmt(kMsgChave44, {aChave}, aPathLog);
  const auto parte = [&](std::size_t posicao, std::size_t tamanho) { return rtl::Utf8Copy(aChave, posicao, tamanho); };
  TkrvDecodeChaveNFe partes;
  partes.cUF = parte(1, 2);
  partes.AAMM = parte(3, 4);
  partes.CNPJ = parte(7, 14);
  partes.Modelo = parte(21, 2);
  partes.Serie = parte(23, 3);
  partes.nNF = parte(26, 9);
  if (aVersaoManual == vm202a || aVersaoManual == vm30) {
    partes.cNF = parte(35, 9);
  } else {
    partes.tpEmis = parte(35, 1);
    partes.cNF = parte(36, 8);
  }
  partes.cDV = parte(44, 1);
  return partes;
}

// Rebuilds the key from its own parts and compares check digits. False means only a wrong last
// digit; a wrong length or an unacceptable part throws instead.
bool ChaveNFeValida(std::string_view aChave, TVersaoManual aVersaoManual, std::string_view aPathLog) {
  const TkrvDecodeChaveNFe partes = DecodificarChaveNFe(aChave, aVersaoManual, aPathLog);
  // The older keys carry a nine-digit code where the newer carry the emission type and an eight-digit
  // code: the same 43 positions, so both rebuild (and have their parts checked) the same way.
  const bool antiga = aVersaoManual == vm202a || aVersaoManual == vm30;
  const std::string tpEmis = antiga ? rtl::Utf8Copy(partes.cNF, 1, 1) : partes.tpEmis;
  const std::string cNF = antiga ? rtl::Utf8Copy(partes.cNF, 2, 8) : partes.cNF;
  // The key holds just year and month, so a century and a day are supplied to reach the
  // 10-character date the builder demands. "2405" becomes "2024-05-01", and the builder reduces it
  // to "2405" again, so neither addition affects the digit.
  const std::string data =
      rtl::Format("%s-%s-%s", {"20" + rtl::Utf8Copy(partes.AAMM, 1, 2), rtl::Utf8Copy(partes.AAMM, 3, 2), "01"});
  const std::string chave =
      MontarChaveNFe(data, partes.cUF, partes.CNPJ, partes.Modelo, partes.Serie, partes.nNF, tpEmis, cNF, aPathLog);
  return rtl::Utf8Copy(chave, 44, 1) == partes.cDV;
}

// Tests the shape only, without computing the check digit, and returns false where
// DecodificarChaveNFe would throw.
bool ChaveAcesso(std::string_view aTexto) { return aTexto.size() == 44 && rtl::IsDigits(aTexto); }

// Returns what follows the "NFe" prefix of the Id, at most 44 characters, or empty without that
// prefix. A shorter Id comes back short, so the result is not proof of a complete key.
std::string ExtrairChaveNFe(std::string_view aTexto) {
  const std::string id = AtributoInicioTag(aTexto, "infNFe", "Id");
  if (!id.starts_with("NFe")) return {};
  return rtl::Utf8LeftStr(std::string_view(id).substr(3), 44);
}

// True for an empty text too.
bool SomenteZeros(std::string_view aTexto) { return aTexto.find_first_not_of('0') == std::string_view::npos; }

// An empty code is accepted as not informed. A non-digit in a code of accepted length raises the
// parser's failure rather than returning false.
bool ValidarGTIN(std::string_view aGTIN) {
  if (aGTIN.empty()) return true;
  const std::size_t tam = rtl::Utf8Length(aGTIN);
  if (tam != 8 && tam != 12 && tam != 13 && tam != 14 && tam != 18) return false;
  // All zeros would sum to 0 and match a check digit of 0, so they are refused beforehand.
  if (SomenteZeros(aGTIN)) return false;
  int soma = 0;
  int peso = 3;
  // Starts at the digit before the check digit with weight 3, then alternates 1 and 3 leftwards.
  // "12345670" sums to 21+6+15+4+9+2+3 = 60, giving digit 0.
  for (std::size_t i = aGTIN.size() - 1; i-- > 0;) {
    soma += Digito(aGTIN[i]) * peso;
    peso = peso == 3 ? 1 : 3;
  }
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
  return (10 - soma % 10) % 10 == Digito(aGTIN.back());
}

// Weights 1 and 2 alternate from the left, and a two-digit product counts as the sum of its
// digits. "355030" gives 3+1+5+0+3+0 = 12, so the digit is "8".
std::string CalcularDVMunicipio(std::string_view aSeisDigitos) {
  int soma = 0;
  int peso = 1;
  for (char c : aSeisDigitos) {
    const int produto = Digito(c) * peso;
    soma += produto > 9 ? produto / 10 + produto % 10 : produto;
    peso = peso == 1 ? 2 : 1;
  }
  return rtl::IntToStr((10 - soma % 10) % 10);
}

bool ValidarCodigoMunicipio(std::string_view aCodigo) {
  // These must be accepted before the rule is applied: for "2201919" the rule yields 1, not 9.
  for (std::string_view c : kMunicipiosForaDaRegra)
    if (c == aCodigo) return true;
  return CalcularDVMunicipio(rtl::Utf8Copy(aCodigo, 1, 6)) == rtl::Utf8Copy(aCodigo, 7, 1);
}

// Letter case is ignored; an unknown abbreviation gives an empty string.
std::string CodigoIBGEUF(std::string_view aUF) {
  for (const TUFIBGE& e : kUFsIBGE)
    if (rtl::SameText(e.uf, aUF)) return std::string(e.codigo);
  return {};
}

bool CodigoIBGEUFConhecido(std::int64_t aCodigo) {
  // The range tests come first because they guard the index: 35 is known, 34 is in range but
  // unknown, and -1 or 100 never reaches the array.
  return aCodigo >= 0 && aCodigo < static_cast<std::int64_t>(kCodigosUFIBGE.size()) &&
         kCodigosUFIBGE[static_cast<std::size_t>(aCodigo)];
}

// One "UF=code" line per table entry, starting with "RO=11".
std::vector<std::string> LinhasCodigoUF() {
  std::vector<std::string> linhas;
  for (const TUFIBGE& e : kUFsIBGE) linhas.push_back(std::string(e.uf) + "=" + std::string(e.codigo));
  return linhas;
}

// Joins the fields in fixed order and appends their modulo 11 digit. Only aCNPJ has its own check
// and message; a non-digit elsewhere fails inside Modulo11.
std::string GerarSegCodBarra(std::string_view acUF, std::string_view atpEmis, std::string_view aCNPJ,
                             std::string_view avNF, std::string_view aICMSp, std::string_view aICMSs,
                             std::string_view aDia, std::string_view aPathLog) {
  if (!NumeroInteiro(aCNPJ))
    throw EkrvNFeCheckTXT::CreateFmt("O campo CNPJ: %s deve ser um número Inteiro", {aCNPJ}, aPathLog);
  TkrvTarnUtils utils;
  const std::string dados = utils.Czro(std::string(acUF), 2) + std::string(atpEmis) + std::string(aCNPJ) +
                            utils.Czro(std::string(avNF), 14) + std::string(aICMSp) + std::string(aICMSs) +
                            std::string(aDia);
  return dados + Modulo11(dados, 9, false);
}

}  // namespace krv
