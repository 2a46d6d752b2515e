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
  TkrvPrintSettings& ps = ObterTarn().PrintSettings();
  auto dados = [this]() -> TkrvNFeDanfeDadosBase& { return DadosDefinidos(); };
  // A boolean or integer key applies only when it carries a value.
  auto booleano = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(bool)) {
    return [&, aSetter](const std::string& v) {
      if (!v.empty()) (dados().*aSetter)(TextoParaBooleano(v));
    };
  };
  auto texto = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(const std::string&)) {
    return [&, aSetter](const std::string& v) { (dados().*aSetter)(v); };
  };
  auto textoSePresente = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(const std::string&)) {
    return [&, aSetter](const std::string& v) {
      if (!v.empty()) (dados().*aSetter)(v);
    };
  };
  auto inteiroDados = [&](void (TkrvNFeDanfeDadosBase::*aSetter)(int)) {
    return [&, aSetter](const std::string& v) {
      if (!v.empty()) (dados().*aSetter)(TextoParaInteiro(v));
    };
  };

  struct TPasso {
    const char* Chave;  // null for a step that reads no key
    std::function<void(const std::string&)> Aplicar;
  };
  const TPasso passos[] = {
      {"VersaoManual",
       [&](const std::string& v) {
         if (!v.empty()) SetVersao(TextoParaVersaoManual(v, fDiretorioLogErro));
       }},
      {"ModeloRetrato", [&](const std::string& v) { fModeloRetrato = v; }},
      {"ModeloPaisagem", [&](const std::string& v) { fModeloPaisagem = v; }},
      {"LogotipoEmitente", [&](const std::string& v) { ps.Logo = v; }},
      {"FraseContingencia", texto(&TkrvNFeDanfeDadosBase::SetFraseContingencia)},
      {"FraseHomologacao", texto(&TkrvNFeDanfeDadosBase::SetFraseHomologacao)},
      {"ProtocoloDPEC", texto(&TkrvNFeDanfeDadosBase::SetProtocoloDPEC)},
      {"DataHoraDPEC", texto(&TkrvNFeDanfeDadosBase::SetDataHoraDPEC)},
      {"ProtocoloEPEC", texto(&TkrvNFeDanfeDadosBase::SetProtocoloEPEC)},
      {"DataHoraEPEC", texto(&TkrvNFeDanfeDadosBase::SetDataHoraEPEC)},
      {"LineDelimiter",
       [&](const std::string& v) {
         dados().SetLineDelimiter(v);
         fDadosCCe->SetLineDelimiter(v);
         fDadosCanc->SetLineDelimiter(v);
         fDadosCanc->SetDiretorioLogErro(fDiretorioLogErro);
         fDadosResumo->SetLineDelimiter(v);
       }},
      // The note a correction letter corrects, for the names the letter does not carry.
      {"XmlNFe", [&](const std::string& v) { fDadosCCe->SetXmlNFe(v); }},
      {"ImprimirTarjaCancelada", [&](const std::string& v) { dados().SetImprimirTarjaCancelada(v == "1"); }},
      {"ImprimirVolume", booleano(&TkrvNFeDanfeDadosBase::SetImprimirVolume)},
      {"ImprimirDuplicata", booleano(&TkrvNFeDanfeDadosBase::SetImprimirDuplicata)},
      {"ImprimirUnidadeTributada", booleano(&TkrvNFeDanfeDadosBase::SetImprimirUnidadeTributada)},
      {"MensagemPartilhaAutomatica", booleano(&TkrvNFeDanfeDadosBase::SetMensagemPartilhaAutomatica)},
      {"MensagemFCP", booleano(&TkrvNFeDanfeDadosBase::SetMensagemFCP)},
      {"QtdeCopias",
       [&](const std::string& v) {
         if (!v.empty()) ps.Copies = TextoParaInteiro(v);
       }},
      {"InfCplMaxCol", inteiroDados(&TkrvNFeDanfeDadosBase::SetInfCplMaxCol)},
      {"InfCplMaxRow", inteiroDados(&TkrvNFeDanfeDadosBase::SetInfCplMaxRow)},
      {"ValidarRegrasNegocio", booleano(&TkrvNFeDanfeDadosBase::SetValidarRegrasNegocio)},
      // Set on every operation, so one HTML export does not turn the next PDF into HTML.
      {"FormatoExportacao", [&](const std::string& v) { ps.ExportFormat = v == "2" ? 2 : 1; }},
      {"ImprimirFrenteVerso",
       [&](const std::string& v) {
         const std::string lado = rtl::UpperCase(v);
         ps.Duplex = lado == "VERTICAL" ? 1 : lado == "HORIZONTAL" ? 2 : 0;
         dados().SetImprimirFrenteVerso(TextoParaImprimirFrenteVerso(lado));
       }},
      {nullptr, [&](const std::string&) { ps.Template = ObterArquivoRtm(); }},
      {"Impressora", [&](const std::string& v) { ps.Printer = v; }},
      // Only this operation's target: an export without one must not overwrite the last one's file.
      {"SalvarComo", [&](const std::string& v) { ps.SaveAs = v; }},
      {"LogotipoEmitente",
       [&](const std::string& v) {
         if (v.empty() || !rtl::FileExists(v)) ps.Logo.clear();
       }},
      {"ImprimirObsCont", booleano(&TkrvNFeDanfeDadosBase::SetImprimirObsCont)},
      {"ImprimirLocalRetiradaEntrega", booleano(&TkrvNFeDanfeDadosBase::SetImprimirLocalRetiradaEntrega)},
      {"InfCplQuebrarLinhaAut", booleano(&TkrvNFeDanfeDadosBase::SetInfCplQuebrarLinhaAut)},
      {"ConfigTextoRodapeEsq", textoSePresente(&TkrvNFeDanfeDadosBase::SetConfigTextoRodapeEsq)},
      {"ConfigTextoRodapeDir", textoSePresente(&TkrvNFeDanfeDadosBase::SetConfigTextoRodapeDir)},
      {"ImprimirTarjaDenegada", [&](const std::string& v) { dados().SetImprimirTarjaDenegada(v == "1"); }},
      {"MensagemIcmsDesonerado", booleano(&TkrvNFeDanfeDadosBase::SetMensagemIcmsDesonerado)},
      {nullptr,
       [&](const std::string&) {
         if (rtl::Trim(ps.Template).empty())
           throw EkrvNFeReportException("Arquivo RTM não definido.", fDiretorioLogErro);
         if (!rtl::FileExists(ps.Template))
           throw EkrvNFeReportException::CreateFmt("Arquivo RTM \"%s\" não encontrado.", {ps.Template},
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
