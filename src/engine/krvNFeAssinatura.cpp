// Signing of NF-e: the batch is cleaned, every access key checked, the technical-responsible code
// (CSRT) block filled, the contingency fields checked, and each NF-e signed over its infNFe by the
// library. Nothing partial is returned: a failure on any NF-e discards the whole call.
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeAssinatura.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Signs a batch of NF-e in two passes. AssinarNota first cleans the whole text, splits it, checks
// the access keys and fills the CSRT hash, keeping the results in a local list. The second pass
// puts each NF-e into the template, checks its contingency fields, signs it and appends it to the
// result. The order matters: what alters the signed content has to come before the signature, and
// nothing is signed until the last NF-e has come through the first pass.
constexpr int kMaxNotasAssinatura = 50;
// Counted in characters by Utf8Length, not in bytes.
constexpr std::size_t kTamanhoCSRT = 36;
constexpr std::size_t kMinJustificativa = 15;
constexpr const char* kVazio = "XML informado está vazio ou inválido";
constexpr const char* kSemId = "Campo Id não encontrado para nota fiscal";
constexpr const char* kChaveInvalida = "Chave inválida, a chave deve conter apenas números, e conter 44 caracteres";

using rtl::TReplaceFlags;

// Neither argument is escaped here, so the caller passes a value that is already fit for XML.
std::string Elemento(std::string_view aTag, std::string_view aValor) {
  return "<" + std::string(aTag) + ">" + std::string(aValor) + "</" + std::string(aTag) + ">";
}

}  // namespace

std::string TkrvNFe::GerarHashCSRT(const std::string& aChave, const std::string& aCSRT) {
  // The code itself never appears in a message or a log.
  if (rtl::Utf8Length(aCSRT) != kTamanhoCSRT)
    throw EkrvNFeCheckParams("aCSRT inválida para gerar a HashCSRT.", DiretorioLogErro());
  // The CSRT comes first and the 44-digit key after it; the reverse order would give another hash.
  return ObterUtils().HashSha1Base64(aCSRT + aChave);
}

// Changes the caller's string in place: the NF-e becomes the first argument of the template and
// the second stays empty. AssinarNota therefore reads the Id again after this call.
void TkrvNFe::PrepararNotaParaAssinatura(std::string& aNota) {
  aNota = rtl::StringReplace(aNota, "º", "o");
  aNota = rtl::Format(LoadTemplate("assinar_nota.xml"), {aNota, ""});
}

void TkrvNFe::ValidarContingencia(const std::string& aNota) {
  const std::string tpEmis = ObterValorTag("tpEmis", aNota);
  const std::string pasta = DiretorioLogErro();
  if (VersaoManual() >= vm40) {
    // A plain search for the names: either one counts as a justification given, so a normal
    // emission ("1") carrying just dhCon is refused with 556.
    const bool justificativa = aNota.find("xJust") != std::string::npos || aNota.find("dhCon") != std::string::npos;
    if (tpEmis == "1") {
      if (justificativa)
        throw EkrvNFeException(
            "556 - Rejeição: Justificativa de entrada em contingência não deve ser informada para tipo de emissão "
            "normal",
            pasta);
    } else if (tpEmis.size() == 1 && tpEmis[0] >= '2' && tpEmis[0] <= '7') {
      if (!justificativa)
        throw EkrvNFeException("557 - Rejeição: A Justificativa de entrada em contingência deve ser informada", pasta);
      // For types 2 to 7, dhCon alone gets past the check above but not this one, which needs an
      // xJust of 15 characters or more.
      if (rtl::Utf8Length(ObterValorTag("xJust", aNota)) < kMinJustificativa)
        throw EkrvNFeException("A justificativa para entrada em contingência deve ter no mínimo 15 dígitos.", pasta);
    } else {
      throw EkrvNFeException::CreateFmt("Tipo de Emissão %s é válido. Utilize (1,2,3,4 ou 5)", {tpEmis}, pasta);
    }
  }
  struct TModoExigido {
    TModoOperacao Modo;
    const char* TpEmis;
    const char* Mensagem;
  };
  static const TModoExigido kModos[] = {
      {moSVCAN, "6", "No Modo Operação SVCAN (SVC-AN), o tipo emissão (tpEmis) deve ser igual a 6."},
      {moSVCRS, "7", "No Modo Operação SVCRS (SVC-RS), o tipo emissão (tpEmis) deve ser igual a 7."},
      {moEPEC, "4", "No Modo Operação EPEC, o tipo emissão (tpEmis) deve ser igual a 4."},
  };
  // Applies under any manual version, after the general rules. In moSVCAN a tpEmis of "4" with a
  // good justification passes those rules and is still refused here, because 6 is required. Modes
  // without a row add no demand.
  for (const TModoExigido& m : kModos)
    if (ModoOperacao() == m.Modo && tpEmis != m.TpEmis) throw EkrvNFeModoOperacaoException(m.Mensagem, pasta);
}

// Takes the spaces out of KeyInfo and SignatureValue in pairs: a run of four disappears, a run of
// five leaves one, and single spaces stay. An element without double spaces is left as it is, and
// LimparXml then goes over the whole text.
std::string TkrvNFe::LimparNotaAssinada(const std::string& aNotaAssinada) {
  std::string texto = aNotaAssinada;
  for (const char* tag : {"KeyInfo", "SignatureValue"}) {
    const std::string conteudo = ObterValorTag(tag, texto);
    std::string limpo = conteudo;
    while (limpo.find("  ") != std::string::npos) limpo = rtl::StringReplace(limpo, "  ", "");
    if (limpo != conteudo) texto = rtl::StringReplace(texto, conteudo, limpo, TReplaceFlags::rfReplaceAllIgnoreCase);
  }
  return TkrvNFEInterface::LimparXml(texto);
}

std::string TkrvNFe::AssinarNota(const std::string& aXML) {
  return ExecutarOperacao("AssinarNota", [&] {
    AtualizarNFeData();
    // Counted on the text as received; an empty text still gets its own message, since that test
    // stands before the one for a count of zero.
    const int total = TkrvNFeXmlUtils::GetNumNotas(aXML);
    if (aXML.empty()) throw EkrvSignatureException(kVazio, DiretorioLogErro());
    if (total == 0) throw EkrvNFeException("Não foi possível encontrar notas fiscais no arquivo", DiretorioLogErro());
    if (total > kMaxNotasAssinatura)
      throw EkrvNFeMaxSizeException("O Lote não pode possuir mais de 50 notas.", DiretorioLogErro());
    VerificarCertificado();

    // The batch cleaned, every key checked and the CSRT block filled.
    TkrvTarnUtils& utils = ObterUtils();
    // Done before the split, so the key check, the CSRT hash and the signature all work on the
    // same cleaned text.
    const std::string texto = EscaparTexto(utils.DynamicRemoveAccents(aXML, CaracteresRemoverAcentos()));
    std::vector<std::pair<std::string, std::string>> notas;  // NF-e and its infNFe Id
    for (std::string& nota : TkrvNFeXmlUtils::GetNotas(texto, false)) {
      // An NF-e without its end tag is not silently left out of the result.
      if (nota.empty()) throw EkrvSignatureException(kVazio, DiretorioLogErro());
      // Read from the start tag: the signer's parse is the only one the NF-e goes through.
      std::string id = AtributoInicioTag(nota, "infNFe", "Id");
      if (id.empty()) throw EkrvSignatureException(kSemId, DiretorioLogErro());
      // An Id is "NFe" followed by the 44 digits of the key, so the copy starts at the fourth
      // character.
      const std::string chave = rtl::Utf8Copy(id, 4, 44);
      if (!ChaveAcesso(chave))
        throw EkrvSignatureException(kChaveInvalida, DiretorioLogErro());
      const std::string respTec = ObterValorTag("infRespTec", nota);
      // Both settings and a filled infRespTec are needed; otherwise the NF-e keeps what it came
      // with.
      if (!IdCSRT().empty() && !CSRT().empty() && !respTec.empty()) {
        const std::string idAtual = ObterValorTag("idCSRT", respTec);
        const std::string hashAtual = ObterValorTag("hashCSRT", respTec);
        const std::string novoId = Elemento("idCSRT", utils.EscapeValue(IdCSRT()));
        const std::string novoHash = Elemento("hashCSRT", GerarHashCSRT(chave, CSRT()));
        std::string novo = respTec;
        if (!idAtual.empty())
          novo = rtl::StringReplace(novo, Elemento("idCSRT", idAtual), novoId, TReplaceFlags::rfReplaceAllIgnoreCase);
        else
          novo += novoId;
        if (!hashAtual.empty()) {
          novo = rtl::StringReplace(novo, Elemento("hashCSRT", hashAtual), novoHash,
                                    TReplaceFlags::rfReplaceAllIgnoreCase);
        } else {
          // A new hash goes right behind idCSRT, as the layout orders them: "<idCSRT>1</idCSRT>"
          // is followed at once by "<hashCSRT>". If the id element is not found as written, the
          // hash goes to the end of the block.
          const std::size_t depois = novo.find(novoId);
          novo.insert(depois == std::string::npos ? novo.size() : depois + novoId.size(), novoHash);
        }
        nota = rtl::StringReplace(nota, respTec, novo, TReplaceFlags::rfReplaceAllIgnoreCase);
      }
      notas.push_back({std::move(nota), std::move(id)});
    }
    std::string resultado;
    // Bound by reference, so the preparation and the new Id reach the stored pair.
    for (auto& [nota, id] : notas) {
      PrepararNotaParaAssinatura(nota);
      // The preparation may give the NF-e another key (SCAN): it is signed by the Id it now carries.
      id = AtributoInicioTag(nota, "infNFe", "Id");
      ValidarContingencia(nota);
      // The signed NF-e are joined with no separator or enclosing element.
      resultado += LimparNotaAssinada(AssinarElemento(ObterTarn(), nota, "infNFe", id, DiretorioLogErro()));
    }
    return resultado;
  });
}

}  // namespace krv
