// The EPEC send with its logs and recipient file, and the loaders of the EPEC builder.
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv {

namespace {

constexpr int kLimiteLoteEPECKB = 500;
constexpr const char* kCStatRetEvento =
    "//*[local-name()='retEvento']/*[local-name()='infEvento']/*[local-name()='cStat']";

}  // namespace

std::string TkrvNFeEventos::ObterArquivoEsquemaEPEC(const std::string& aArquivo) const {
  return rtl::IncludeTrailingPathDelimiter(RemoverPastaVersaoManual(DiretorioEsquemas())) + aArquivo;
}

std::string TkrvNFeEventos::CarregarTemplateEPEC(const std::string& aNomeTemplate) {
  return CarregarTemplate(aNomeTemplate, TPastaTemplate::Raiz);
}

std::string TkrvNFeEventos::EnviarEPEC(const std::string& aXmlEPECAssinado) {
  const std::string& lote = aXmlEPECAssinado;
  std::string logEnvio, logRetorno;
  // The declaration is the batch, checked against its own schema file when the setting asks for it.
  const std::string resposta = EnviarLote(
      {.Id = FUtils->GetValueTag("idLote", lote),
       .TipoEnvio = "epec-env",
       .TipoRetorno = "epec-ret",
       .Lote =
           [&] {
             ValidarTamanhoLote(lote, kLimiteLoteEPECKB);
             if (!XmlAssinado(lote)) throw EkrvEventoInvalidSigner("A nota não possui assinatura", DiretorioLogErro());
             if (ValidarEsquemaAntesEnvio()) {
               try {
                 FUtils->ValidateSchema(lote, ObterNamespace(),
                                        rtl::ResolveCaseInsensitive(rtl::ResolvePath(ObterArquivoEsquemaEPEC())));
               } catch (const std::exception& e) {
                 throw EkrvSchemaValidationException(e.what(), DiretorioLogErro());
               }
             }
             return lote;
           }},
      "", &logEnvio, &logRetorno);

  std::string cStat;
  FUtils->XPathSelectSingleNode(resposta, kCStatRetEvento, cStat, "", true);
  // The file is built from the two logs, so only when they were written; the answer's key names it, so
  // only a key does.
  const std::string chave = ObterValorTag("chNFe", resposta);
  if (cStat == "136" && SalvarLogsEmDisco() && FUtils->SalvarLogs() && ChaveAcesso(chave)) {
    std::string pasta = ExpandirDiretorio(DiretorioXmlDestinatario());
    if (pasta.empty()) pasta = rtl::ModuleDir();
    const TDestinatarioEventoDef& destinatario = Evento(kEventoEPEC).Destinatario;
    const std::string arquivo = rtl::ConfineToFolder(pasta, chave + destinatario.Sufixo);
    GerarXmlDestinatario(chave, logEnvio, logRetorno, arquivo, destinatario.Template);
    // What the authority registered is on disk before the answer is returned.
    rtl::MakeDurable({rtl::ExtractFilePath(rtl::ResolvePath(arquivo)),
                      rtl::IncludeTrailingPathDelimiter(TkrvTarnUtils::ExpandPath(DiretorioLog()))});
  }
  return resposta;
}

}  // namespace krv
