// The recipient files of sent events on request: the event's row gives the message raised when the answer
// does not authorise the event and the distribution template; every member runs the same steps.
#include "common/krvNFeException.h"
#include "events/krvNFeEventos.h"

namespace krv {

std::string TkrvNFeEventos::GerarXMLDestinatarioDe(const TEventoDef& aEvento, const std::string& aIDEvento,
                                                   const std::string& aLogEvento, const std::string& aLogRetEvento,
                                                   const std::string& aSalvarComo) {
  if (!aEvento.Destinatario.Mensagem)
    throw EkrvEventosException(std::string("Arquivo de destinatário desconhecido: ") + aEvento.Codigo,
                               DiretorioLogErro());
  if (!EventoAutorizado(aLogRetEvento))
    throw EkrvEventoXmlDestinatario(
        std::string("Não foi possível gerar o XML Destinatário: ") + aEvento.Destinatario.Mensagem, DiretorioLogErro());
  return GerarXmlDestinatario(aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo, aEvento.Destinatario.Template);
}

}  // namespace krv
