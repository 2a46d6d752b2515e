// Number-range voiding: the voiding's Id from its parts, the signed infInut, its send through the
// operation pipeline and the distribution file of a voided range.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "common/krvNFeAssinatura.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeOperacoes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Compared with a UTF-8 length, so an accented letter counts once and not as its two bytes.
constexpr std::size_t kMinJustificativa = 15;
// Limits the final number minus the initial one: 1 to 10001 gives 10000 and passes, 1 to 10002 is
// refused.
constexpr std::int64_t kMaxFaixa = 10000;
constexpr std::size_t kTamanhoCPF = 11;

// A whole number as the authority's fields take it: an optional sign and decimal digits, in 64 bits.
std::optional<std::int64_t> Inteiro(std::string_view aTexto) {
  // std::from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
  if (!aTexto.empty() && aTexto.front() == '+') aTexto.remove_prefix(1);
  std::int64_t valor = 0;
  const char* fim = aTexto.data() + aTexto.size();
  const auto [p, erro] = std::from_chars(aTexto.data(), fim, valor);
  // The end pointer check refuses trailing characters: "12a" stops at the "a". A value beyond 64
  // bits comes back as an error code, so it too gives nullopt.
  if (aTexto.empty() || erro != std::errc() || p != fim) return std::nullopt;
  return valor;
}

// Holds references only, so the six strings must outlive it; it is built as a temporary inside the
// validating call.
struct TPartesInutilizacao {
  const std::string &Ano, &CNPJCPF, &Modelo, &Serie, &NFIni, &NFFin;
};

// Throws on the first failed check. The order matters: empty fields first, then whole numbers, and
// only then the year range, which relies on the year having parsed.
void ValidarPartesInutilizacao(const TPartesInutilizacao& aPartes, const std::string& aPathLog) {
  const std::string* valores[] = {&aPartes.Ano, &aPartes.CNPJCPF, &aPartes.Modelo,
                                  &aPartes.Serie, &aPartes.NFIni, &aPartes.NFFin};
  for (const std::string* v : valores) {
    if (!v->empty()) continue;
    const std::string mensagem = rtl::Format(
        "Os Campos: Ano de inutilização = %s \rCNPJ/CPF do Emitente = %s \rCódigo do Modelo do Documento Fiscal = %s "
        "\rSérie do Documento Fiscal = %s\rNúmero da Nota Fiscal Inicial = %s\rNúmero da Nota Fiscal Final = %s\r"
        "são campos obrigatórios para o cálculo da chave de inutilização.",
        {aPartes.Ano, aPartes.CNPJCPF, aPartes.Modelo, aPartes.Serie, aPartes.NFIni, aPartes.NFFin});
    throw EkrvNFeCheckParams(mensagem, aPathLog);
  }
  // Parallel to valores: message i belongs to field i, so a change of order in one needs the same
  // change in the other.
  static const char* const kNaoInteiro[] = {
      "O Ano da Inutilização \"%s\" deve ser um número Inteiro.",
      "O CNPJ/CPF do Emitente \"%s\" deve ser um número Inteiro.",
      "O Código do Modelo do Documento Fiscal \"%s\" deve ser um número Inteiro.",
      "A Série do Documento Fiscal \"%s\" deve ser um número Inteiro.",
      "O Número da Nota Fiscal Inicial \"%s\" deve ser um número Inteiro.",
      "O Número da Nota Fiscal Final \"%s\" deve ser um número Inteiro.",
  };
  for (std::size_t i = 0; i < std::size(valores); ++i)
    if (!Inteiro(*valores[i])) throw EkrvNFeCheckParams::CreateFmt(kNaoInteiro[i], {*valores[i]}, aPathLog);
  const std::string anoAtual = rtl::FormatDateTime("yy", rtl::Now());
  // Dereferencing is sound here because the loop above has already thrown for a year that does not
  // parse.
  const std::int64_t ano = *Inteiro(aPartes.Ano);
  if (ano < 6 || ano > *Inteiro(anoAtual))
    throw EkrvNFeCheckParams::CreateFmt("O Ano da Inutilização deve ser entre %s e %s", {"06", anoAtual}, aPathLog);
  // Measures the text and not the number: "0001" is refused although its value is 1. The Id
  // reserves three positions for the series.
  if (rtl::Utf8Length(aPartes.Serie) > 3)
    throw EkrvCheckParams("A Série do Documento Fiscal não pode ser maior que 999", aPathLog);
}

}  // namespace

std::string TkrvNFe::CalculaChaveInutilizacao(const std::string& aAno, const std::string& aCNPJCPF,
                                              const std::string& aModelo, const std::string& aSerie,
                                              const std::string& aNFIni, const std::string& aNFFin) {
  return ExecutarOperacao("CalculaChaveInutilizacao", [&] {
    AtualizarNFeData();
    ValidarPartesInutilizacao({aAno, aCNPJCPF, aModelo, aSerie, aNFIni, aNFFin}, DiretorioLogErro());
    // An 11-character CPF gains three zeros and fills the 14 positions of a CNPJ, which keeps the
    // Id at a fixed width.
    const std::string documento = rtl::Utf8Length(aCNPJCPF) == kTamanhoCPF ? "000" + aCNPJCPF : aCNPJCPF;
    std::string ano;
    // Below vm40 the year is still validated but stays out of the Id. From vm40 on it must have
    // two characters, so "6" passes the range check and is stopped here.
    if (VersaoManual() >= vm40) {
      if (rtl::Utf8Length(aAno) != 2)
        throw EkrvNFeIDInutilizacao("O Ano informado na Inutilização deve possuir exatamente 2 dígitos.",
                                    DiretorioLogErro());
      ano = aAno;
    }
    return ObterCodigoLocal() + ano + documento + aModelo + TkrvTarnUtils::Czro(aSerie, 3) +
           TkrvTarnUtils::Czro(aNFIni, 9) + TkrvTarnUtils::Czro(aNFFin, 9);
  });
}

// Sets up three callbacks that share id by reference and hands them to ExecutarServico. Verificar
// must run first: it validates the fields and fills the id that Pedido and Tratar read.
std::string TkrvNFe::InutilizarNF(std::string& aNotaID, const std::string& aAno, const std::string& aCNPJCPF,
                                  const std::string& aModelo, const std::string& aSerie, const std::string& aNFIni,
                                  const std::string& aNFFin, const std::string& aJustificativa) {
  const TOperacaoServico& operacao = kOperacaoInutilizacao;
  // The plain joined arguments, neither validated nor padded yet; this differs from the Id
  // calculated in Verificar.
  TChamadaServico chamada{.Id = aAno + aCNPJCPF + aModelo + aSerie + aNFIni + aNFFin};
  std::string id;
  chamada.Verificar = [&] {
    AtualizarNFeData();
    id = CalculaChaveInutilizacao(aAno, aCNPJCPF, aModelo, aSerie, aNFIni, aNFFin);
    // Assigned before the request is built, so the caller holds the Id even when a later step
    // throws.
    aNotaID = id;
  };
  chamada.Pedido = [&] {
    if (rtl::Utf8Length(aJustificativa) < kMinJustificativa)
      throw EkrvNFeCheckParams::CreateFmt("Justificativa deve conter no mínimo 15 caracteres: %s", {aJustificativa},
                                          DiretorioLogErro());
    // Both numbers were proved to parse by the key calculation in Verificar; without it these
    // dereferences would be undefined.
    if (*Inteiro(aNFFin) - *Inteiro(aNFIni) > kMaxFaixa)
      throw EkrvNFeRuleException(
          "[I04]: 201 - Rejeição: Número máximo de numeração a inutilizar ultrapassou o limite (10000).",
          DiretorioLogErro());
    // The values fill the template by position, so their order must follow its placeholders. The
    // justification is free text and is escaped to keep characters such as "&" from breaking the
    // XML.
    const std::string infInut = rtl::Format(
        LoadTemplate("infinut_inutilizarnf.xml"),
        {"ID" + id, AmbienteParaTexto(Ambiente()), ObterCodigoLocal(), aAno,
         VersaoManual() == vm60 ? TagCNPJCPF(true, aCNPJCPF) : aCNPJCPF, aModelo, aSerie, aNFIni, aNFFin,
         EscaparEntidadesXml(aJustificativa)});
    TkrvTarnUtils& utils = ObterUtils();
    // Accents are removed before signing, because changing the signed content afterwards would
    // invalidate its digest.
    const std::string documento = EscaparTexto(utils.DynamicRemoveAccents(
        rtl::Format(LoadTemplate("assinar_inutilizacao.xml"), {infInut, ""}), CaracteresRemoverAcentos()));
    const std::string assinado = AssinarElemento(ObterTarn(), documento, "infInut",
                                                 AtributoInicioTag(documento, "infInut", "Id"), DiretorioLogErro());
    const std::string pedido = ObterNFeInterface().GetPedido_InutilizarNF(LimparNotaAssinada(assinado));
    // A request for an 11-character CPF skips this schema check.
    if (rtl::Utf8Length(aCNPJCPF) != kTamanhoCPF) ValidarEsquemaXml(pedido, "INUTILIZACAO");
    return pedido;
  };
  chamada.Tratar = [&](const TTrocaServico& aTroca) {
    // Status 102 means the authority accepted the voiding; any other reply leaves no distribution
    // file.
    if (ObterValorTag("cStat", aTroca.Resposta) != "102") return;
    // The voiding is already accepted at this point, so a failure to build or save the file is
    // recorded in telemetry and does not reach the caller as a failed operation.
    try {
      // The Id names the file only as the digits it is made of: a negative number leaves a sign in it.
      const std::size_t tamanho = (VersaoManual() >= vm40 ? 2 : 0) + ObterCodigoLocal().size() + 14 +
                                  rtl::Utf8Length(aModelo) + 3 + 9 + 9;
      // With a two-digit local code and model, the expected length from vm40 on is 2 + 2 + 14 + 2
      // + 3 + 9 + 9 = 41, and 39 below it, where the year is absent.
      if (!rtl::IsDigits(id) || id.size() != tamanho)
        throw EkrvNFeException::CreateFmt("Id de inutilização inválido para nome de arquivo: %s", {id},
                                          DiretorioLogErro());
      const std::string xml = MontarXmlInutilizacaoDestinatario(aTroca.Resposta, aTroca.Pedido);
      SalvarXmlDestinatario(
          rtl::ConfineToFolder(rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario()), id + kSufixoInutilizacao), xml);
    } catch (const rtl::Exception& e) {
      RegistrarExcecaoTelemetria("InutilizaNF", "EkrvSignatureException", e.Message());
    } catch (const std::exception& e) {
      RegistrarExcecaoTelemetria("InutilizaNF", "EkrvSignatureException", e.what());
    }
  };
  return ExecutarServico(operacao, chamada);
}

}  // namespace krv
