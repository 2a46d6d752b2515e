// The print parameters the engine hands its DANFE component: the DANFE settings in their fixed order, the
// report templates found in the template folder, the template of the operation and its export target.
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

bool ArquivoModeloExiste(const std::string& aArquivo) {
  return rtl::FileExists(rtl::ResolveCaseInsensitive(rtl::ResolvePath(aArquivo)));
}

}  // namespace

std::string TkrvCustomNFe::LocalizarArquivoModelo(const std::string& aDescricao, const std::string& aArquivo,
                                                  const std::string& aAlternativo) {
  if (aArquivo.empty() || ArquivoModeloExiste(aArquivo)) return aArquivo;
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioTemplates()) + "Danfe/";
  for (const std::string& nome : {aArquivo, aAlternativo}) {
    if (nome.empty()) continue;
    const std::string caminho = TkrvTarnUtils::ExpandPath(pasta + nome);
    if (ArquivoModeloExiste(caminho)) return caminho;
  }
  throw EkrvNFeException::CreateFmt("Arquivo de %s não encontrado: \"%s\"", {aDescricao, aArquivo},
                                    DiretorioLogErro());
}

void TkrvCustomNFe::MontarParametrosDanfe(bool aCnpjDeTerceiro) {
  const TDanfeSettings& d = DanfeSettings();
  const std::string versao = VersaoManualParaTexto(VersaoManual());
  FPrintSettings.Clear();
  // A value holding a line break would end its line early and could add keys of its own.
  auto linha = [&](const char* aChave, const std::string& aValor) {
    FPrintSettings.Add(std::string(aChave) + "=" + rtl::OneLine(aValor));
  };
  auto booleano = [&](const char* aChave, bool aValor) { linha(aChave, BoolParaTexto(aValor)); };
  linha("QtdeCopias", rtl::IntToStr(d.QtdeCopias()));
  linha("Versao", versao);
  linha("ModeloRetrato", LocalizarArquivoModelo("Modelo Retrato", d.ModeloRetrato(), "retrato.rtm"));
  linha("ModeloPaisagem", LocalizarArquivoModelo("Modelo Paisagem", d.ModeloPaisagem(), "paisagem.rtm"));
  linha("ModeloRetratoCancelamento",
        LocalizarArquivoModelo("Modelo Cancelamento", d.ModeloRetratoCancelamento(), "RetratoCanc.rtm"));
  linha("ModeloDanfeXmlResumo", LocalizarArquivoModelo("Modelo Resumo", d.ModeloDanfeXmlResumo(), "resumo.rtm"));
  linha("LogotipoEmitente", aCnpjDeTerceiro ? std::string() : d.LogotipoEmitente());
  linha("FraseContingencia", d.FraseContingencia());
  linha("FraseHomologacao", d.FraseHomologacao());
  linha("VersaoManual", versao);
  linha("LineDelimiter", d.LineDelimiter());
  linha("InfCplMaxCol", rtl::IntToStr(d.InfCplMaxCol()));
  linha("InfCplMaxRow", rtl::IntToStr(d.InfCplMaxRow()));
  booleano("InfCplQuebrarLinhaAut", d.InfCplQuebrarLinhaAut());
  booleano("ImprimirVolume", d.ImprimirVolume());
  booleano("ImprimirDuplicata", d.ImprimirDuplicata());
  booleano("MensagemPartilhaAutomatica", d.MensagemPartilhaAutomatica());
  booleano("MensagemFCP", d.MensagemFCP());
  booleano("ImprimirUnidadeTributada", d.ImprimirUnidadeTributada());
  linha("ModeloRTMCCe", d.ModeloRTMCCe());
  booleano("ImprimirObsCont", d.ImprimirObsCont());
  linha("ImprimirFrenteVerso", ImprimirFrenteVersoParaTexto(d.ImprimirFrenteVerso()));
  booleano("ImprimirLocalRetiradaEntrega", d.ImprimirLocalRetiradaEntrega());
  linha("ConfigTextoRodapeEsq", d.ConfigTextoRodapeEsq());
  linha("ConfigTextoRodapeDir", d.ConfigTextoRodapeDir());
  booleano("MensagemIcmsDesonerado", d.MensagemIcmsDesonerado());
  linha("EmailEmitente", d.EmailEmitente());
  booleano("ImprimirVlrTotalDanfeSimplificado", d.ImprimirVlrTotalDanfeSimplificado());
  booleano("MensagemIcmsMonofasico", d.MensagemIcmsMonofasico());
  // A template the settings leave empty is the fixed file of its kind.
  struct TModeloFixo {
    const char* Chave;
    const char* Descricao;
    const char* Arquivo;
  };
  static constexpr TModeloFixo kFixos[] = {
      {"ModeloRetrato", "modelo Retrato", "Retrato.rtm"},
      {"ModeloPaisagem", "modelo Paisagem", "Paisagem.rtm"},
      {"ModeloRetratoCancelamento", "ModeloRetratoCancelamento", "RetratoCanc.rtm"},
      {"ModeloDanfeXmlResumo", "ModeloDanfeXmlResumo", "resumo.rtm"},
  };
  for (const TModeloFixo& m : kFixos)
    if (FPrintSettings.Values(m.Chave).empty())
      FPrintSettings.SetValue(m.Chave, LocalizarArquivoModelo(m.Descricao, m.Arquivo, ""));
  booleano("ExibirAcrescimoEDesconto", d.ExibirAcrescimoEDesconto());
}

void TkrvCustomNFe::AplicarModeloDanfe(const std::string& aArquivoModelo, const std::string& aXml) {
  const std::string tpEmis = ObterValorTag("tpEmis", aXml);
  if (!aArquivoModelo.empty()) {
    FPrintSettings.SetValue("ModeloRetrato", aArquivoModelo);
    FPrintSettings.SetValue("ModeloPaisagem", aArquivoModelo);
  }
  if (!FDanfeSimplificado) return;
  if (tpEmis != "1" && tpEmis != "3")
    throw EkrvNFeException("Uso do Modelo RTM Danfe Simplificado apenas para NFe em modo Normal ou Scan.",
                           DiretorioLogErro());
  if (aArquivoModelo.empty()) {
    FPrintSettings.SetValue("ModeloRetrato", DanfeSettings().ModeloDanfeSimplificado());
    FPrintSettings.SetValue("ModeloPaisagem", DanfeSettings().ModeloDanfeSimplificado());
  }
}

void TkrvCustomNFe::DefinirSalvarComo(const std::string& aArquivo) {
  if (!aArquivo.empty()) FPrintSettings.SetValue("SalvarComo", aArquivo);
}

}  // namespace krv
