// The print parameters of an operation, applied one key at a time in a fixed order: a failure stops
// them there, with every earlier step applied. The template is chosen and checked midway, so the later
// steps apply only to a job whose template exists.
#include <functional>

#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The class library's text to boolean: a number is true when not zero; else "True" or "False" in any case.
bool TextoParaBooleano(const std::string& aValor) {
  std::int64_t inteiro = 0;
  if (rtl::TryStrToInt(aValor, inteiro)) return inteiro != 0;
  std::string numero = aValor;
  if (rtl::FormatSettings().DecimalSeparator != '.')
    for (char& c : numero)
      if (c == '.') c = ',';
  if (const auto valor = MoedaBR(numero)) return *valor != 0;
  if (rtl::SameText(aValor, "True")) return true;
  if (rtl::SameText(aValor, "False")) return false;
  throw rtl::EConvertError(rtl::Format("'%s' is not a valid boolean value", {aValor}));
}

int TextoParaInteiro(const std::string& aValor) { return static_cast<int>(rtl::StrToInt(aValor)); }

}  // namespace

void TkrvNFeDanfeImpressao::CarregarParametros() {
  ObterUtils();
  TkrvPrintSettings& ajustes = ObterTarn().PrintSettings();
  auto dados = [this]() -> TkrvNFeDanfeDadosBase& { return DadosDefinidos(); };
  // A boolean or integer key applies only when it carries a value.
  auto booleano = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(bool)) {
    return [&, aSetter](const std::string& aValor) {
      if (!aValor.empty()) (dados().*aSetter)(TextoParaBooleano(aValor));
    };
  };
  auto texto = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(const std::string&)) {
    return [&, aSetter](const std::string& aValor) { (dados().*aSetter)(aValor); };
  };
  auto textoSePresente = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(const std::string&)) {
    return [&, aSetter](const std::string& aValor) {
      if (!aValor.empty()) (dados().*aSetter)(aValor);
    };
  };
  auto inteiroDados = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(int)) {
    return [&, aSetter](const std::string& aValor) {
      if (!aValor.empty()) (dados().*aSetter)(TextoParaInteiro(aValor));
    };
  };

  struct TPasso {
    const char* Chave;  // null for a step that reads no key
    std::function<void(const std::string&)> Aplicar;
  };
  const TPasso passos[] = {
      {"VersaoManual",
       [&](const std::string& aValor) {
         if (!aValor.empty()) SetVersao(TextoParaVersaoManual(aValor, fDiretorioLogErro));
       }},
      {"ModeloRetrato", [&](const std::string& aValor) { fModeloRetrato = aValor; }},
      {"ModeloPaisagem", [&](const std::string& aValor) { fModeloPaisagem = aValor; }},
      {"LogotipoEmitente", [&](const std::string& aValor) { ajustes.Logo = aValor; }},
      {"FraseContingencia", texto(&TkrvNFeDanfeDadosBase::SetFraseContingencia)},
      {"FraseHomologacao", texto(&TkrvNFeDanfeDadosBase::SetFraseHomologacao)},
      {"ProtocoloDPEC", texto(&TkrvNFeDanfeDadosBase::SetProtocoloDPEC)},
      {"DataHoraDPEC", texto(&TkrvNFeDanfeDadosBase::SetDataHoraDPEC)},
      {"ProtocoloEPEC", texto(&TkrvNFeDanfeDadosBase::SetProtocoloEPEC)},
      {"DataHoraEPEC", texto(&TkrvNFeDanfeDadosBase::SetDataHoraEPEC)},
      {"LineDelimiter",
       [&](const std::string& aValor) {
         dados().SetLineDelimiter(aValor);
         fDadosCCe->SetLineDelimiter(aValor);
         fDadosCanc->SetLineDelimiter(aValor);
         fDadosCanc->SetDiretorioLogErro(fDiretorioLogErro);
         fDadosResumo->SetLineDelimiter(aValor);
       }},
      // The note a correction letter corrects, for the names the letter does not carry.
      {"XmlNFe", [&](const std::string& aValor) { fDadosCCe->SetXmlNFe(aValor); }},
      {"ImprimirTarjaCancelada", [&](const std::string& aValor) { dados().SetImprimirTarjaCancelada(aValor == "1"); }},
      {"ImprimirVolume", booleano(&TkrvNFeDanfeDadosBase::SetImprimirVolume)},
      {"ImprimirDuplicata", booleano(&TkrvNFeDanfeDadosBase::SetImprimirDuplicata)},
      {"ImprimirUnidadeTributada", booleano(&TkrvNFeDanfeDadosBase::SetImprimirUnidadeTributada)},
      {"MensagemPartilhaAutomatica", booleano(&TkrvNFeDanfeDadosBase::SetMensagemPartilhaAutomatica)},
      {"MensagemFCP", booleano(&TkrvNFeDanfeDadosBase::SetMensagemFCP)},
      {"QtdeCopias",
       [&](const std::string& aValor) {
         if (!aValor.empty()) ajustes.Copies = TextoParaInteiro(aValor);
       }},
      {"InfCplMaxCol", inteiroDados(&TkrvNFeDanfeDadosBase::SetInfCplMaxCol)},
      {"InfCplMaxRow", inteiroDados(&TkrvNFeDanfeDadosBase::SetInfCplMaxRow)},
      {"ValidarRegrasNegocio", booleano(&TkrvNFeDanfeDadosBase::SetValidarRegrasNegocio)},
      // Set on every operation, so one HTML export does not turn the next PDF into HTML.
      {"FormatoExportacao", [&](const std::string& aValor) { ajustes.ExportFormat = aValor == "2" ? 2 : 1; }},
      {"ImprimirFrenteVerso",
       [&](const std::string& aValor) {
         const std::string lado = rtl::UpperCase(aValor);
         ajustes.Duplex = lado == "VERTICAL" ? 1 : lado == "HORIZONTAL" ? 2 : 0;
         dados().SetImprimirFrenteVerso(TextoParaImprimirFrenteVerso(lado));
       }},
      {nullptr, [&](const std::string&) { ajustes.Template = ObterArquivoRtm(); }},
      {"Impressora", [&](const std::string& aValor) { ajustes.Printer = aValor; }},
      // Only this operation's target: an export without one must not overwrite the last one's file.
      {"SalvarComo", [&](const std::string& aValor) { ajustes.SaveAs = aValor; }},
      {"LogotipoEmitente",
       [&](const std::string& aValor) {
         if (aValor.empty() || !rtl::FileExists(aValor)) ajustes.Logo.clear();
       }},
      {"ImprimirObsCont", booleano(&TkrvNFeDanfeDadosBase::SetImprimirObsCont)},
      {"ImprimirLocalRetiradaEntrega", booleano(&TkrvNFeDanfeDadosBase::SetImprimirLocalRetiradaEntrega)},
      {"InfCplQuebrarLinhaAut", booleano(&TkrvNFeDanfeDadosBase::SetInfCplQuebrarLinhaAut)},
      {"ConfigTextoRodapeEsq", textoSePresente(&TkrvNFeDanfeDadosBase::SetConfigTextoRodapeEsq)},
      {"ConfigTextoRodapeDir", textoSePresente(&TkrvNFeDanfeDadosBase::SetConfigTextoRodapeDir)},
      {"ImprimirTarjaDenegada", [&](const std::string& aValor) { dados().SetImprimirTarjaDenegada(aValor == "1"); }},
      {"MensagemIcmsDesonerado", booleano(&TkrvNFeDanfeDadosBase::SetMensagemIcmsDesonerado)},
      {nullptr,
       [&](const std::string&) {
         if (rtl::Trim(ajustes.Template).empty())
           throw EkrvNFeReportException("Arquivo RTM não definido.", fDiretorioLogErro);
         if (!rtl::FileExists(ajustes.Template))
           throw EkrvNFeReportException::CreateFmt("Arquivo RTM \"%s\" não encontrado.", {ajustes.Template},
                                                   fDiretorioLogErro);
       }},
      {"EmailEmitente", textoSePresente(&TkrvNFeDanfeDadosBase::SetEmailEmitente)},
      {"ImprimirVlrTotalDanfeSimplificado", booleano(&TkrvNFeDanfeDadosBase::SetImprimirVlrTotalDanfeSimplificado)},
      {"MensagemIcmsMonofasico", booleano(&TkrvNFeDanfeDadosBase::SetMensagemIcmsMonofasico)},
      {"ExibirAcrescimoEDesconto", booleano(&TkrvNFeDanfeDadosBase::SetExibirAcrescimoEDesconto)},
  };
  for (const TPasso& passo : passos)
    passo.Aplicar(passo.Chave ? TkrvTarnUtils::GetValueParam(Params(), passo.Chave) : std::string());
}

}  // namespace krv
