// Batch authorisation (asynchronous and synchronous), the receipt query, the checks of a batch before it
// is sent, and the link files that tie each receipt and each key to its send log, from which the
// distribution files are built once the authority has decided.
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr const char* kFalhaEnvio = "Erro ao enviar NF-e: ";
constexpr const char* kFalhaEnvioSincrono = "Erro ao enviar NF-e (síncrono): ";
constexpr const char* kFalhaRecibo = "Erro ao consultar recibo: ";
constexpr const char* kLoteNotasVazio = "Favor preencher o parâmetro aLoteNotas";

bool Recibo(std::string_view aTexto) { return aTexto.size() == 15 && rtl::IsDigits(aTexto); }
bool ChaveAcesso(std::string_view aTexto) { return aTexto.size() == 44 && rtl::IsDigits(aTexto); }

}  // namespace

// ---- Checks of a batch ----------------------------------------------------------------------------------

void TkrvNFe::ValidarTamanhoArquivoEnvio(const std::string& aLoteNotas) {
  ExecutarOperacao("ValidarTamanhoArquivoEnvio", [&] {
    if (aLoteNotas.empty()) throw EkrvNFeMaxSizeException("O Lote de NFes informado está vazio", DiretorioLogErro());
    // Thousands of characters, not bytes: the limit is the host's setting, the authority keeps its own.
    const double tamanho = static_cast<double>(rtl::Utf8Length(aLoteNotas)) / 1000.0;
    if (tamanho > MaxSizeLoteEnvio())
      throw EkrvNFeMaxSizeException::CreateFmt("O Lote de NFes possui %s KB ultrapassando o limite de %s KB.",
                                               {rtl::Format("%g", {tamanho}), rtl::IntToStr(MaxSizeLoteEnvio())},
                                               DiretorioLogErro());
  });
}

std::string TkrvNFe::ValidarLoteParaEnvio(const std::string& aNumLote, const std::string& aLoteNotas) {
  return ExecutarOperacao("ValidarLoteParaEnvio", [&] {
    const std::string notas = rtl::StringReplace(rtl::StringReplace(aLoteNotas, "\n", ""), "\r", "");
    // The lot number is a value of the message: it never adds markup.
    const std::string mensagem =
        rtl::Format(LoadTemplate("pedido_enviarnota.xml"), {ObterUtils().EscapeValue(aNumLote), notas, ""});
    VerificarCertificado();
    if (ObterUtils().RemoveAccents(aNumLote) != aNumLote)
      throw EkrvNFeCheckParams::CreateFmt("Numero do Lote não pode conter acento: %s", {aNumLote}, DiretorioLogErro());
    ValidarTamanhoArquivoEnvio(aLoteNotas);
    if (!XmlAssinado(aLoteNotas)) throw EkrvSignatureException("A nota não possui assinatura", DiretorioLogErro());
    if (ValidarEsquemaAntesEnvio()) ValidarEsquemaXml(mensagem, "ENVIO");
    return mensagem;
  });
}

bool TkrvNFe::ValidarArquivoXmlDestinatario(const std::string& aXml, rtl::TStringList* aErrorList) {
  return ExecutarOperacao("ValidarArquivoXmlDestinatario", [&] {
    rtl::TStringList erros;
    if (!XmlAssinado(aXml)) erros.Add("A nota não possui assinatura");
    try {
      ObterUtils().ValidateSchema(aXml, GetNamespaceNFe(), ObterXsdDoComando("XMLDESTINATARIO"));
    } catch (const std::exception& e) {
      erros.Add(e.what());
    }
    // The protocol's Id attribute aside, its content is what holds the digest.
    const std::string nota = TkrvNFeXmlUtils::GetNota(0, aXml, true);
    if (!ConferirDigVal(nota, LerValorTagSimples("infProt", aXml)))
      erros.Add("O DigestValue da nota assinada, difere do digVal do protocolo processado");
    if (aErrorList) aErrorList->SetText(erros.Text());
    return erros.Count() == 0;
  });
}

// ---- Link files ---------------------------------------------------------------------------------------------

void TkrvNFe::GravarLinkLote(const std::string& aNome, const std::string& aLogEnvio) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
  rtl::ForceDirectories(rtl::ResolvePath(pasta));
  rtl::WriteTextFile(rtl::ResolvePath(rtl::ConfineToFolder(pasta, aNome)), "env-lot=" + aLogEnvio + "\r\n");
}

void TkrvNFe::GravarLinksLote(const std::string& aLogEnvio) {
  if (!SalvarLogsEmDisco()) return;
  const std::string pastaLog = DiretorioLog();
  rtl::TStringList chaves;
  TkrvNFeXMLLogs::ListaChavesLogEnv(pastaLog + aLogEnvio, &chaves, pastaLog, DiretorioLogErro());
  // The keys come as the log holds them; one that is not a key names no file (nor could it be
  // authorised).
  for (const std::string& chave : chaves.Items())
    if (ChaveAcesso(chave)) GravarLinkLote(chave, aLogEnvio);
}

std::string TkrvNFe::GravarLogEnvioLote(const std::string& aMensagem, const std::string& aTipo,
                                        const std::string& aID) {
  const std::string logEnvio = ObterUtils().GetLogFileName(aTipo, aID);
  GravarLog(aMensagem, aTipo, aID, logEnvio);
  GravarLinksLote(logEnvio);
  return logEnvio;
}

// ---- Operations ----------------------------------------------------------------------------------------------

std::string TkrvNFe::EnviarNF(const std::string& aNumLote, const std::string& aLoteNotas, bool aCompactado) {
  RegistrarAcaoTelemetria("EnviarNF");
  // Counted here once, outside the guard that would count it again under its own class.
  if (rtl::Trim(aLoteNotas).empty()) {
    RegistrarExcecaoTelemetria("EnviarNF", "EkrvNFeException", kLoteNotasVazio);
    throw EkrvNFeCheckParams(kLoteNotasVazio, DiretorioLogErro());
  }
  return ExecutarGuardado("EnviarNF", [&] {
    AtualizarNFeData();
    UpdateIniServidores();
    const std::string mensagem = ValidarLoteParaEnvio(aNumLote, aLoteNotas);
    const std::string logEnvio = GravarLogEnvioLote(mensagem, "env-lot", aNumLote);
    const std::string resposta = ChamarWebService(
        kFalhaEnvio, [&](TkrvNFEInterface& ws) { return ws.EnviarNF(aNumLote, mensagem, aCompactado); });
    GravarLog(resposta, "rec", aNumLote, "");
    // The receipt comes from the peer: only a receipt number names a file.
    const std::string recibo = ObterNumeroRecibo(resposta);
    if (SalvarLogsEmDisco() && Recibo(recibo))
      GerarXmlDestinatarioRegistrando("EnviarNF", [&] { GravarLinkLote(recibo, logEnvio); });
    return resposta;
  });
}

std::string TkrvNFe::EnviarNFSincrono(const std::string& aNumLote, const std::string& aLoteNota, bool aCompactado) {
  return ExecutarOperacao("EnviarNFSincrono", [&] {
    if (VersaoManual() < vm50a)
      throw EkrvNFeException("Só é possível fazer o envio síncrono de NF-e com versão manual 5.0a ou superior.", "");
    if (rtl::Trim(aLoteNota).empty())
      throw EkrvNFeCheckParams("Favor preencher o parâmetro aLoteNota", DiretorioLogErro());
    if (TkrvNFeXmlUtils::GetNumNotas(aLoteNota) >= 2)
      throw EkrvNFeCheckParams("O lote de notas para envio síncrono deve conter somente uma NF-e", DiretorioLogErro());
    AtualizarNFeData();
    UpdateIniServidores();
    const std::string mensagem =
        rtl::StringReplace(ValidarLoteParaEnvio(aNumLote, aLoteNota), "<indSinc>0</indSinc>", "<indSinc>1</indSinc>",
                           rtl::TReplaceFlags::rfIgnoreCase);
    const std::string chave = ExtrairChaveNFe(aLoteNota);
    const std::string logEnvio = GravarLogEnvioLote(mensagem, "env-sinc-lot", chave);
    const std::string resposta = ChamarWebService(kFalhaEnvioSincrono, [&](TkrvNFEInterface& ws) {
      return ws.EnviarNFSincrono(aNumLote, mensagem, aCompactado);
    });
    const std::string cStat = ObterUtils().GetValueTag("cStat", resposta, "infProt", 0);
    const std::string logResposta = ObterUtils().GetLogFileName("env-sinc-ret", chave);
    GravarLog(resposta, "rec-sinc", chave, logResposta);
    if (SalvarLogsEmDisco() && RespostaComArquivoDestinatario(cStat))
      GerarXmlDestinatarioRegistrando("EnviarNFSincrono",
                                      [&] { GerarXmlDestinatarioConsulta(chave, logResposta); });
    return resposta;
  });
}

std::string TkrvNFe::ConsultarRecibo(const std::string& aNumRecibo) {
  return ExecutarOperacao("ConsultarRecibo", [&] {
    AtualizarNFeData();
    UpdateIniServidores();
    VerificarCertificado();
    if (rtl::Utf8Length(aNumRecibo) != 15)
      throw EkrvNFeCheckParams::CreateFmt("Número do Recibo deve ter exatamente 15 dígitos: %s", {aNumRecibo},
                                          DiretorioLogErro());
    if (ObterUtils().RemoveAccents(aNumRecibo) != aNumRecibo)
      throw EkrvNFeCheckParams::CreateFmt("Número do Recibo não pode conter acentos: %s", {aNumRecibo},
                                          DiretorioLogErro());
    const std::string pedido = ObterNFeInterface().GetPedido_ConsultaRecibo(aNumRecibo);
    ValidarEsquemaXml(pedido, "CONSULTARECIBO");
    GravarLog(pedido, "ped-rec", aNumRecibo, "");
    const std::string resposta = ChamarWebService(
        kFalhaRecibo, [&](TkrvNFEInterface& ws) { return ws.ConsultarRecibo(TPedidoMontado{pedido}); });
    const std::string logResposta = ObterUtils().GetLogFileName("pro-rec", aNumRecibo);
    GravarLog(resposta, "pro-rec", aNumRecibo, logResposta);
    if (SalvarLogsEmDisco() && ObterValorTag("cStat", resposta) == "104")
      GerarXmlDestinatarioRegistrando("ConsultarRecibo",
                                      [&] { GerarXmlDestinatarioRecibo(aNumRecibo, logResposta); });
    return resposta;
  });
}

// ---- Distribution files of a processed batch -------------------------------------------------------------

void TkrvNFe::GerarXmlDestinatarioRecibo(const std::string& aNumRecibo, const std::string& aLogConsRec) {
  CheckConfig();
  if (aLogConsRec.empty()) throw EkrvCheckParams("Log de consulta de Recibo não informado", DiretorioLogErro());
  // A name in the log folder: it never reaches a file elsewhere.
  if (!rtl::IsSafeFileName(aLogConsRec))
    throw EkrvCheckParams::CreateFmt("Log de consulta de Recibo inválido: %s", {aLogConsRec}, DiretorioLogErro());
  TkrvNFeXmlDestinatario destinatario;
  PrepararXmlDestinatario(destinatario);
  destinatario.SetLogConsRec(DiretorioLog() + aLogConsRec);
  destinatario.GerarXmlDestinatario(aNumRecibo, DiretorioLogErro());
}

}  // namespace krv
