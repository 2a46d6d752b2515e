// The EPEC send with its logs and recipient file, and the loaders of the EPEC builder.
#include "common/krvNFeException.h"
#include "common/krvNFeTiposLog.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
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
       .TipoEnvio = kLogEnvioEPEC,
       .TipoRetorno = kLogRetornoEPEC,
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
  // Only a key names the file: the answer's.
  const std::string chave = ObterValorTag("chNFe", resposta);
  if (cStat == "136" && SalvarLogsEmDisco() && FUtils->SalvarLogs() && ChaveAcesso(chave)) {
    const TEventoDef& evento = Evento(kEventoEPEC);
    std::string pasta = ExpandirDiretorio(DiretorioXmlDestinatario());
    if (pasta.empty()) pasta = rtl::ModuleDir();
    // From this send's own texts; the file is on disk before the answer is returned.
    const std::string id = evento.Codigo + chave + "01";
    PassoDestinatario(resposta, logRetorno, "ID" + id, [&] {
      GravarArquivoDestinatario({rtl::ConfineToFolder(pasta, chave + evento.Destinatario.Sufixo),
                                 MontarXmlDestinatario(id, lote, resposta, evento.Destinatario.Template)});
    });
  }
  return resposta;
}

}  // namespace krv
