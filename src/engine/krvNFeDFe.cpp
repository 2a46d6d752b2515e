// The documents of a distribution DF-e reply: each docZip unpacked (each and all together under the cap)
// and saved under a name taken from its key and kind; and the distribution query by access key, which the events component answers.
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeDescompactacao.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr const char* kCStatDocumentosLocalizados = "138";
constexpr const char* kPastaResumo = "Resumo/";
constexpr const char* kFalhaDescompactar = "Ocorreu um erro ao descompactar o XML: ";

bool Contem(const std::string& aTextoMinusculo, std::string_view aTrecho) {
  return aTextoMinusculo.find(aTrecho) != std::string::npos;
}

// The file of a document relative to the target folder; empty for a document without a key. The key and
// the event type come from the peer: they name a file only as the digits the standard gives them.
std::string NomeArquivoDFe(const std::string& aDocumento, const std::string& aPathLog) {
  const std::string chave = rtl::Trim(ObterValorTag("chNFe", aDocumento));
  if (chave.empty()) return {};
  if (!ChaveAcesso(chave))
    throw EkrvNFeDFeException::CreateFmt("Documento DF-e com chave de acesso inválida: %s", {chave}, aPathLog);
  const std::string texto = rtl::LowerCase(aDocumento);
  if (Contem(texto, "<resnfe ")) return kPastaResumo + chave + ".xml";
  if (!Contem(texto, "<resevento ") && !Contem(texto, "<proceventonfe ")) return chave + kSufixoNFeAutorizada;
  const std::string tipo = rtl::Trim(ObterValorTag("tpEvento", aDocumento));
  // The events whose recipient file names a downloaded document of theirs too.
  if (const TEventoDef* evento = AcharEvento(tipo); evento && evento->Destinatario.NomeiaDFe)
    return chave + evento->Destinatario.Sufixo;
  if (tipo.size() != 6 || !rtl::IsDigits(tipo))
    throw EkrvNFeDFeException::CreateFmt("Evento DF-e da chave %s com tipo inválido: %s", {chave, tipo}, aPathLog);
  return chave + "-" + tipo + ".xml";
}

}  // namespace

std::string TkrvNFe::DescompactarXMLZip(const std::string& aXML) {
  return ExecutarOperacao("DescompactarXMLZip", [&] {
    std::string xml;
    std::string motivo;
    try {
      TkrvDescompactacaoResposta documento;
      const TResultadoDescompactacao resultado = documento.Descompactar(aXML, xml);
      if (resultado == TResultadoDescompactacao::Ok) return xml;
      motivo = MotivoDescompactacao(resultado);
    } catch (const std::exception& e) {
      motivo = e.what();
    }
    throw EkrvNFeDescompactarXMLException(kFalhaDescompactar + motivo, DiretorioLogErro());
  });
}

void TkrvNFe::TratarXMLRetornoDFe(const std::string& aXML, const std::string& aDiretorio) {
  ExecutarOperacao("TratarXMLRetornoDFe", [&] {
    if (ObterValorTag("cStat", aXML) != kCStatDocumentosLocalizados) return;
    // The folder takes its separator before any use: a folder that does not exist yet would otherwise run
    // into the names of the files written beside it.
    const std::string base = rtl::IncludeTrailingPathDelimiter(
        rtl::Trim(aDiretorio).empty() ? rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario()) + "DFe"
                                      : ExpandirDiretorio(aDiretorio));
    const std::string pasta = rtl::ResolvePath(base);
    rtl::ForceDirectories(pasta + kPastaResumo);
    rtl::TStringList documentos;
    ObterUtils().SelectByLocalName(aXML, "docZip", documentos, true);
    // Every document is unpacked and named before the first is written: one that fails leaves no file
    // of the reply. The documents of one reply are capped together as well as each.
    std::vector<TkrvArquivoDestinatario> arquivos;
    TkrvDescompactacaoResposta descompactacao;
    for (int i = 0; i < documentos.Count(); ++i) {
      std::string documento;
      // A document that fails is told once, as it failed: it is not unpacked again.
      if (const TResultadoDescompactacao r = descompactacao.Descompactar(documentos[i], documento);
          r != TResultadoDescompactacao::Ok)
        throw EkrvNFeDescompactarXMLException(kFalhaDescompactar + MotivoDescompactacao(r), DiretorioLogErro());
      const std::string nome = NomeArquivoDFe(documento, DiretorioLogErro());
      if (nome.empty()) continue;
      const bool resumo = nome.starts_with(kPastaResumo);
      const std::string arquivo =
          resumo ? rtl::ConfineToFolder(pasta + kPastaResumo, nome.substr(std::string_view(kPastaResumo).size()))
                 : rtl::ConfineToFolder(pasta, nome);
      arquivos.emplace_back(arquivo, std::move(documento));
    }
    for (const std::exception_ptr& falha : GravarArquivosDestinatario(std::move(arquivos)))
      if (falha) std::rethrow_exception(falha);
  });
}

std::string TkrvNFe::ConsultarDistribuicaoDFeChave(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                                   const std::string& aChave) {
  return ExecutarOperacao("ConsultarDistribuicaoDFeChave", [&] {
    ConfigurarEventos();
    return ConsultarDistribuicaoDFeEventos(aCodigoUF, aCNPJCPF, "000000000000000", nkConsChNFe, aChave);
  });
}

std::string TkrvNFe::ConsultarDistribuicaoDFe(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                              const std::string& aNSU, TNSUKind aTipoNSU) {
  return ExecutarOperacao("ConsultarDistribuicaoDFe", [&] {
    ConfigurarEventos();
    return ConsultarDistribuicaoDFeEventos(aCodigoUF, aCNPJCPF, aNSU, aTipoNSU, "");
  });
}

std::string TkrvNFe::ConsultarDistribuicaoDFeEventos(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                                     const std::string& aNSU, TNSUKind aTipoNSU,
                                                     const std::string& aChave) {
  return ObterEventos().ConsultarDistribuicaoDFe(aCodigoUF, aCNPJCPF, aNSU, aTipoNSU, aChave);
}

}  // namespace krv
