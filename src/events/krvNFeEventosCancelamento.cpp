// The operations that build their request from a template of their own: the NF-e cancellation by event,
// the cancellation of an extension request and the recipient's manifestation. The NF-e cancellation and
// the manifestation write their recipient file themselves (UTF-8 with BOM, CR LF lines) once the
// authority has registered the event; a file that cannot be made never hides the authority's answer.
#include <string_view>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr const char* kFusoPadrao = "-03:00";

struct TManifestacao {
  int Tipo;
  const char* Codigo;
  const char* Sufixo;
};

constexpr TManifestacao kManifestacoes[] = {
    {1, "210200", "-co-mde.xml"},
    {2, "210210", "-ci-mde.xml"},
    {3, "210220", "-do-mde.xml"},
    {4, "210240", "-or-mde.xml"},
};

std::string ComPadrao(const std::string& aValor, const char* aPadrao) { return aValor.empty() ? aPadrao : aValor; }
std::string Sequencia(int aSeq) { return rtl::Format("%2.2d", {aSeq}); }

void ChecarDadosCancelamento(const std::string& aDataHora, const std::string& aFuso, const std::string& aChave,
                             const std::string& aPathLog) {
  if (!FusoHorarioValido(aFuso))
    throw EkrvNFeEventosFusoHorarioInvalidException(
        "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM", aPathLog);
  if (!DataHoraValida(aDataHora)) throw EkrvNFeEventosDataHoraInvalidException("Data/Hora do evento inválida", aPathLog);
  if (rtl::Trim(aChave).empty()) throw EkrvNFeEventosChaveInvalidException("Chave da NF-e está vazia", aPathLog);
  if (rtl::Utf8Length(aChave) != 44)
    throw EkrvNFeEventosChaveInvalidException("Chave da NF-e deve conter exatamente 44 dígitos", aPathLog);
  if (!SomenteNumeros(aChave))
    throw EkrvNFeEventosChaveInvalidException("Chave da NF-e deve conter apenas números", aPathLog);
}

void ChecarProtocolo(const std::string& aNumProtocolo, const std::string& aPathLog) {
  if (aNumProtocolo.empty())
    throw EkrvNFeEventosNumeroProtException("Código do Protocolo não pode ser vazio.", aPathLog);
}

void CriarPastaLogErro(const std::string& aPasta) {
  if (aPasta.empty() || (!rtl::DirectoryExists(aPasta) && !rtl::ForceDirectories(aPasta)))
    throw rtl::EInOutError("Não foi possível criar a pasta de log de erros: " + aPasta);
}

// The cStat of the first retEvento of the answer, in any namespace; empty when there is none.
std::string CStatRetEvento(TkrvTarnUtils& aUtils, const std::string& aResposta) {
  std::string cStat;
  if (aUtils.IsValidXml(aResposta))
    aUtils.XPathSelectSingleNode(aResposta, "//*[local-name()='retEvento']//*[local-name()='cStat']", cStat, "", true);
  return cStat;
}

}  // namespace

std::string TkrvNFeEventos::CancelarNFeEvento(const std::string& aIdLote, const std::string& aNotaID,
                                              const std::string& aNumProtocolo, const std::string& aJustificativa,
                                              const std::string& aDataHoraEvento, int aSequenciaEvento,
                                              const std::string& aFusoHorario) {
  const std::string lote = ComPadrao(aIdLote, "1");
  const std::string fuso = ComPadrao(aFusoHorario, kFusoPadrao);
  ChecarDadosCancelamento(aDataHoraEvento, fuso, aNotaID, DiretorioLogErro());
  ChecarProtocolo(aNumProtocolo, DiretorioLogErro());
  CriarPastaLogErro(DiretorioLogErro());
  FUltimaFalhaXmlDestinatario.clear();
  FTpEvento = "110111";
  const std::string pedido = rtl::Format(
      CarregarTemplate("evento_cancelar.xml"),
      {GerarIdEvento(aNotaID, aSequenciaEvento), CodigoIBGEUF(UF()), AmbienteParaTexto(Ambiente()),
       TagCNPJCPF(VersaoManual() == vm60, CNPJ()), aNotaID, FormatarDataHoraEvento(aDataHoraEvento) + fuso, "110111",
       std::to_string(aSequenciaEvento), TkrvTarnUtils::EscapeValue(aNumProtocolo),
       TkrvTarnUtils::EscapeValue(aJustificativa)});
  const std::string assinado = AssinarEvento(pedido);
  const std::string resposta = EnviarLoteCancelamento(lote, aNotaID, assinado, "", "");
  const std::string cStat = CStatRetEvento(*FUtils, resposta);
  if ((cStat != "135" && cStat != "155") || !FUtils->SalvarLogs()) return resposta;
  PassoDestinatario([&] {
    TkrvNFeEventoXmlCancelamentoDestinatario dest;
    dest.SetPathLog(DiretorioLogErro());
    dest.SetLogPedCanc(assinado);
    dest.SetLogRetCanc(resposta);
    dest.SetTemplate(CarregarTemplate("eventoxml_dest.xml"));
    dest.SetIdNFe("110111" + aNotaID + Sequencia(aSequenciaEvento));
    const std::string texto = dest.GerarXmlCancelamentoDestinatario();
    if (rtl::Trim(texto).empty()) return;
    const std::string pasta = FUtils->ExpandPath(DiretorioXmlDestinatario());
    DispararOnXmlCanDestinatario(SalvarDestinatario(rtl::JoinPath(pasta, aNotaID + "-caneve.xml"), texto, true));
  });
  return resposta;
}

std::string TkrvNFeEventos::CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                                      const std::string& aNumProtocolo,
                                                      const std::string& aDataHoraEvento,
                                                      const std::string& aTpEvento, int aSequenciaEvento,
                                                      const std::string& aFusoHorario) {
  const std::string lote = ComPadrao(aIdLote, "1");
  const std::string fuso = ComPadrao(aFusoHorario, kFusoPadrao);
  ChecarDadosCancelamento(aDataHoraEvento, fuso, aChaveNFe, DiretorioLogErro());
  ChecarProtocolo(aNumProtocolo, DiretorioLogErro());
  CriarPastaLogErro(DiretorioLogErro());
  // The code reaches the Id attribute as well as an element.
  FTpEvento = TkrvTarnUtils::EscapeValue(aTpEvento);
  const std::string idPedido =
      "ID" + std::string(aTpEvento == "111502" ? "111500" : "111501") + aChaveNFe + Sequencia(aSequenciaEvento);
  const std::string pedido = rtl::Format(
      CarregarTemplate("evento_cancelarpedidoprorrogacao.xml"),
      {GerarIdEvento(aChaveNFe, aSequenciaEvento), CodigoIBGEUF(UF()), AmbienteParaTexto(Ambiente()),
       TagCNPJCPF(VersaoManual() == vm60, CNPJ()), aChaveNFe, FormatarDataHoraEvento(aDataHoraEvento) + fuso,
       FTpEvento, std::to_string(aSequenciaEvento), idPedido, TkrvTarnUtils::EscapeValue(aNumProtocolo)});
  return CancelarPedidoProrrogacao(lote, AssinarEvento(pedido));
}

std::string TkrvNFeEventos::CancelarPedidoProrrogacao(const std::string& aIdLote,
                                                      const std::string& aXmlCancelamentoPedProrrogacao) {
  if (aIdLote != TkrvTarnUtils::RemoveAccents(aIdLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acento: %s", {aIdLote}, DiretorioLogErro());
  try {
    const std::string lote = MontarLote(aIdLote, "evento_enviocancelar.xml", aXmlCancelamentoPedProrrogacao);
    FUtils->Log(lote, "canepp-env", aIdLote, TkrvTarnUtils::GetLogFileName("canepp-env", aIdLote), DiretorioLog());
    const std::string resposta = PostarRecepcaoEvento(TkrvTarnUtils::Escape(lote));
    FUtils->Log(resposta, "canepp-ret", aIdLote, "", DiretorioLog());
    return resposta;
  } catch (const std::exception& e) {
    throw EkrvNFeException(std::string("Erro ao cancelar Pedido de prorrogação: ") + e.what(), DiretorioLogErro());
  }
}

std::string TkrvNFeEventos::ManifestacaoDestinatario(int aTpEvento, const std::string& aChaveNFe,
                                                     const std::string& aCNPJCPF, const std::string& aJustificativa,
                                                     const std::string& aDHEvento, const std::string& aFusoHorario,
                                                     int aSequenciaEvento) {
  const TManifestacao* tipo = nullptr;
  for (const TManifestacao& m : kManifestacoes)
    if (m.Tipo == aTpEvento) tipo = &m;
  if (!tipo)
    throw EkrvNFeEventosTipoEventoException("Tipo do evento inválido.Apenas 1,2,3 e 4 são aceitos", DiretorioLogErro());
  const std::string codigo = tipo->Codigo;
  const bool comJustificativa = codigo == "210240";
  const std::string fuso = ComPadrao(aFusoHorario, kFusoPadrao);
  ChecarDadosCancelamento(aDHEvento, fuso, aChaveNFe, DiretorioLogErro());
  if (comJustificativa && rtl::Utf8Length(rtl::Trim(aJustificativa)) < 15)
    throw EkrvNFeEventosJustificativaInvalidException("Justificativa deve possuir no mínimo 15 caracteres.",
                                                      DiretorioLogErro());
  FUltimaFalhaXmlDestinatario.clear();
  std::string assinado, resposta;
  try {
    FTpEvento = codigo;
    const std::string id = GerarIdEvento(aChaveNFe, aSequenciaEvento);
    const std::string dh = FormatarDataHoraEvento(aDHEvento) + fuso;
    std::string modelo;
    if (aCNPJCPF.size() == 14 && rtl::IsDigits(aCNPJCPF)) {
      if (!TkrvTarnUtils::ValidateCNPJ(aCNPJCPF))
        throw EkrvNFeEventosCNPJInvalidException("CNPJ é inválido.", DiretorioLogErro());
      modelo = CarregarTemplate("evento_manifestacaodestinatariocnpj.xml");
    } else if (aCNPJCPF.size() == 11 && rtl::IsDigits(aCNPJCPF)) {
      if (!TkrvTarnUtils::ValidateCPF(aCNPJCPF))
        throw EkrvNFeEventosCPFInvalidException("CPF é inválido.", DiretorioLogErro());
      modelo = CarregarTemplate("evento_manifestacaodestinatariocpf.xml");
    } else {
      throw EkrvNFeEventosCNPJCPFInvalidException("Campo CNPJ/CPF é inválido.", DiretorioLogErro());
    }
    const std::string uf = CodigoIBGEUF(UF()), amb = AmbienteParaTexto(Ambiente()), seq = std::to_string(aSequenciaEvento);
    const std::string desc = DescricaoEventoManifestacao(codigo);
    const std::string pedido =
        comJustificativa
            ? rtl::Format(modelo, {id, uf, amb, aCNPJCPF, aChaveNFe, dh, codigo, seq, desc,
                                   TkrvTarnUtils::EscapeValue(aJustificativa)})
            : rtl::Format(rtl::StringReplace(modelo, "<xJust>%s</xJust>", ""),
                          {id, uf, amb, aCNPJCPF, aChaveNFe, dh, codigo, seq, desc});
    assinado = AssinarEvento(pedido);
    resposta = EnviarLoteEventos("1", "envio_manifestacaodestinatario.xml", "ENVIOMANDEST", assinado, "mandest-env",
                                 "mandest-ret");
  } catch (const std::exception& e) {
    throw EkrvNFeEventosException::CreateFmt(
        "Um problema foi encontrado durante o Envio de Manifestação do Destinatário: \"%s\"", {std::string(e.what())},
        DiretorioLogErro());
  }
  const std::string cStat = CStatRetEvento(*FUtils, resposta);
  if (cStat != "135" && cStat != "136") return resposta;
  PassoDestinatario([&] {
    TkrvNFeEventoXmlManifestacaoDestinatario dest;
    dest.SetPathLog(DiretorioLogErro());
    dest.SetTipoEvento(codigo);
    dest.SetLogPedMan(assinado);
    dest.SetLogRetMan(resposta);
    dest.SetTemplate(CarregarTemplate("manxmlevento_dest.xml"));
    dest.SetIdNFe(codigo + aChaveNFe + Sequencia(aSequenciaEvento));
    const std::string texto = dest.GerarXmlManifestacaoDestinatario(DiretorioLogErro());
    if (rtl::Trim(texto).empty() || !FUtils->SalvarLogs()) return;
    const std::string pasta = FUtils->ExpandPath(DiretorioXmlDestinatario());
    DispararOnXmlManDestinatario(SalvarDestinatario(rtl::JoinPath(pasta, aChaveNFe + tipo->Sufixo), texto, true));
  });
  return resposta;
}

}  // namespace krv
