// The recipient files of sent events on request: the event's row gives the message raised when the answer
// does not authorise the event and the distribution template; every member runs the same steps.
#include "common/krvNFeException.h"
#include "events/krvNFeEventos.h"

namespace krv {

namespace {

void ConferirLinha(const TEventoDef& aEvento, bool aAutorizado, const std::string& aLogErro) {
  if (!aEvento.Destinatario.Mensagem)
    throw EkrvEventosException(std::string("Arquivo de destinatário desconhecido: ") + aEvento.Codigo, aLogErro);
  if (!aAutorizado)
    throw EkrvEventoXmlDestinatario(
        std::string("Não foi possível gerar o XML Destinatário: ") + aEvento.Destinatario.Mensagem, aLogErro);
}

}  // namespace

std::string TkrvNFeEventos::GerarXMLDestinatarioDe(const TEventoDef& aEvento, const std::string& aIDEvento,
                                                   const std::string& aLogEvento, const std::string& aLogRetEvento,
                                                   const std::string& aSalvarComo) {
  ConferirLinha(aEvento, EventoAutorizado(aLogRetEvento), DiretorioLogErro());
  return GerarXmlDestinatario(aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo, aEvento.Destinatario.Template);
}

std::string TkrvNFeEventos::MontarXMLDestinatarioDe(const TEventoDef& aEvento, const std::string& aIDEvento,
                                                    const std::string& aEnvio, const std::string& aRetorno) {
  ConferirLinha(aEvento, EventoAutorizado(aRetorno), DiretorioLogErro());
  return MontarXmlDestinatario(aIDEvento, aEnvio, aRetorno, aEvento.Destinatario.Template);
}

}  // namespace krv
