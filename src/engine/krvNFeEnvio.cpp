// Batch authorisation (asynchronous and synchronous), the receipt query, the checks of a batch before it
// is sent, and the link files that tie each receipt and each key to its send log, from which the
// distribution files are built once the authority has decided.
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeOperacoes.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr const char* kLoteNotasVazio = "Favor preencher o parâmetro aLoteNotas";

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
    // The lot number is a value of the message: it never adds markup.
    const std::string mensagem = rtl::Format(LoadTemplate("pedido_enviarnota.xml"),
                                             {ObterUtils().EscapeValue(aNumLote), rtl::ReplaceLineBreaks(aLoteNotas, ""), ""});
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

void TkrvNFe::GravarLinkLote(const std::vector<std::string>& aNomes, const std::string& aLogEnvio) {
  if (aNomes.empty()) return;
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
  std::vector<std::string> arquivos;
  arquivos.reserve(aNomes.size());
  for (const std::string& nome : aNomes) arquivos.push_back(rtl::ResolvePath(rtl::ConfineToFolder(pasta, nome)));
  if (!rtl::DirectoryExists(rtl::ExtractFilePath(arquivos.front()))) rtl::ForceDirectories(rtl::ResolvePath(pasta));
  // The links of a batch hold one line: one file under all their names, so that removing the served ones
  // costs the disk nothing until the last.
  for (const std::exception_ptr& falha : rtl::WriteTextFileNames(arquivos, "env-lot=" + aLogEnvio + "\r\n"))
    if (falha) std::rethrow_exception(falha);
}

std::string TkrvNFe::EnviarComLogsReservados(const TOperacaoServico& aOperacao,
                                             const std::function<std::string()>& aEnvio) {
  const std::string_view resposta =
      aOperacao.ArquivoResposta.empty() ? aOperacao.LogResposta : aOperacao.ArquivoResposta;
  TLogsEmCurso logs{.Tipos = {std::string(aOperacao.LogPedido), std::string(resposta)}, .Nomes = nullptr};
  FLogsEmCurso = &logs;
  struct TFimDoEnvio {
    TLogsEmCurso*& Logs;
    ~TFimDoEnvio() { Logs = nullptr; }
  } fim{FLogsEmCurso};
  return aEnvio();
}

std::string TkrvNFe::NomeLogEnvio(const std::string& aTipo, const std::string& aId) {
  if (!FLogsEmCurso) return ObterUtils().GetLogFileName(aTipo, aId);
  if (!FLogsEmCurso->Nomes) {
    // A lot number used again must not take the signed NF-e of a send still waiting for its files, nor the
    // logs of another send under way, of this engine or another; a log folder that cannot be made is the
    // failure of the log itself.
    std::string pastaLog;
    if (SalvarLogsEmDisco()) {
      const std::string pasta = ExpandirDiretorio(DiretorioLog());
      if (!pasta.empty() && (DiretorioExiste(pasta) || rtl::ForceDirectories(rtl::ResolvePath(pasta))))
        pastaLog = pasta;
    }
    FLogsEmCurso->Nomes = std::make_unique<TkrvLogsDoEnvio>(pastaLog, DiretorioXmlDestinatario(), aId,
                                                            FLogsEmCurso->Tipos, SalvarLogsEmDisco());
  }
  return FLogsEmCurso->Nomes->Nome(aTipo);
}

std::string TkrvNFe::GravarLogEnvio(const std::string& aMensagem, const std::string& aTipo, const std::string& aId) {
  // The name stays held until the send ends: no send of any engine sharing the folders takes it before
  // its links name it, nor the name of its reply's log.
  const std::string nome = NomeLogEnvio(aTipo, aId);
  GravarLog(aMensagem, aTipo, aId, nome);
  GravarLinksLote(aMensagem, nome);
  return nome;
}

void TkrvNFe::GravarLinksLote(const std::string& aMensagem, const std::string& aLogEnvio) {
  if (!SalvarLogsEmDisco()) return;
  // Read again while the batch is in flight: its receipt's distribution files take the NF-e from there.
  FLeituraEnvio->Iniciar(TkrvNFeXMLLogs::ArquivoDoLog(aLogEnvio, DiretorioLog()));
  // The keys of the message as it was logged; one that is not a key names no file (nor could it be
  // authorised).
  const std::string_view mensagem = aMensagem;
  std::vector<std::string> chaves;
  for (std::size_t pos = AcharInicioTag(mensagem, "infNFe"); pos != std::string_view::npos;
       pos = AcharInicioTag(mensagem, "infNFe", pos + 1)) {
    std::string chave = ExtrairChaveNFe(mensagem.substr(pos));
    if (ChaveAcesso(chave)) chaves.push_back(std::move(chave));
  }
  GravarLinkLote(chaves, aLogEnvio);
  // One sync for the batch, before it leaves: what the authority authorises can be built from the send log
  // and its links after a power cut.
  if (!chaves.empty())
    rtl::MakeDurable({rtl::ResolvePath(ExpandirDiretorio(DiretorioLog())), rtl::ResolvePath(DiretorioXmlDestinatario())});
}

// ---- Operations ----------------------------------------------------------------------------------------------

std::string TkrvNFe::EnviarNF(const std::string& aNumLote, const std::string& aLoteNotas, bool aCompactado) {
  const TOperacaoServico& operacao = kOperacaoEnvio;
  RegistrarAcaoTelemetria(operacao.Acao);
  // Counted here once, outside the guard that would count it again under its own class.
  if (rtl::TrimView(aLoteNotas).empty()) {
    RegistrarExcecaoTelemetria(operacao.NomeFalha, "EkrvNFeException", kLoteNotasVazio);
    throw EkrvNFeCheckParams(kLoteNotasVazio, DiretorioLogErro());
  }
  return EnviarComLogsReservados(operacao, [&] {
    return ExecutarServicoGuardado(operacao, {.Id = aNumLote,
                                              .Pedido = [&] { return ValidarLoteParaEnvio(aNumLote, aLoteNotas); },
                                              .Compactado = aCompactado});
  });
}

std::string TkrvNFe::EnviarNFSincrono(const std::string& aNumLote, const std::string& aLoteNota, bool aCompactado) {
  const TOperacaoServico& operacao = kOperacaoEnvioSincrono;
  return EnviarComLogsReservados(operacao, [&] {
    return ExecutarServico(
        operacao,
        {.Id = ExtrairChaveNFe(aLoteNota),
         .Verificar =
             [&] {
               if (VersaoManual() < vm50a)
                 throw EkrvNFeException(
                     "Só é possível fazer o envio síncrono de NF-e com versão manual 5.0a ou superior.", "");
               if (rtl::TrimView(aLoteNota).empty())
                 throw EkrvNFeCheckParams("Favor preencher o parâmetro aLoteNota", DiretorioLogErro());
               if (TkrvNFeXmlUtils::GetNumNotas(aLoteNota) >= 2)
                 throw EkrvNFeCheckParams("O lote de notas para envio síncrono deve conter somente uma NF-e",
                                          DiretorioLogErro());
             },
         .Pedido =
             [&] {
               return rtl::StringReplace(ValidarLoteParaEnvio(aNumLote, aLoteNota), "<indSinc>0</indSinc>",
                                         "<indSinc>1</indSinc>", rtl::TReplaceFlags::rfIgnoreCase);
             },
         .Compactado = aCompactado});
  });
}

std::string TkrvNFe::ConsultarRecibo(const std::string& aNumRecibo) {
  return ExecutarServico(kOperacaoRecibo, {.Id = aNumRecibo, .Pedido = [&] {
    if (rtl::Utf8Length(aNumRecibo) != 15)
      throw EkrvNFeCheckParams::CreateFmt("Número do Recibo deve ter exatamente 15 dígitos: %s", {aNumRecibo},
                                          DiretorioLogErro());
    if (ObterUtils().RemoveAccents(aNumRecibo) != aNumRecibo)
      throw EkrvNFeCheckParams::CreateFmt("Número do Recibo não pode conter acentos: %s", {aNumRecibo},
                                          DiretorioLogErro());
    return ObterNFeInterface().GetPedido_ConsultaRecibo(aNumRecibo);
  }});
}

// ---- Distribution files of a processed batch -------------------------------------------------------------

void TkrvNFe::GerarXmlDestinatarioRecibo(const std::string& aNumRecibo, const std::string& aLogConsRec) {
  CheckConfig();
  if (aLogConsRec.empty()) throw EkrvCheckParams("Log de consulta de Recibo não informado", DiretorioLogErro());
  // A name in the log folder: it never reaches a file elsewhere.
  if (!rtl::IsSafeFileName(aLogConsRec))
    throw EkrvCheckParams::CreateFmt("Log de consulta de Recibo inválido: %s", {aLogConsRec}, DiretorioLogErro());
  GerarArquivosDoRecibo(aNumRecibo, DiretorioLog() + aLogConsRec);
}

void TkrvNFe::GerarArquivosDoRecibo(const std::string& aNumRecibo, const std::string& aLogOuResposta) {
  TkrvNFeXmlDestinatario destinatario;
  PrepararXmlDestinatario(destinatario);
  destinatario.SetLogConsRec(aLogOuResposta);
  destinatario.GerarXmlDestinatario(aNumRecibo, DiretorioLogErro());
}

}  // namespace krv
