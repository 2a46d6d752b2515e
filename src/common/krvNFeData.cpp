/*
 * Holds the defaults of the print settings and turns them into name=value lines, lets a string
 * list report text assigned to it, and reads INI strings with a length limit. Exporting the
 * settings also completes them: empty template paths are filled in and stored in the object.
 */
#include "common/krvNFeData.h"

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// A template left empty takes its default, expanded in the program folder, and keeps it.
const std::string& TemplateOrDefault(std::string& aSetting, std::string_view aDefault) {
  // Later calls find the stored path and skip the resolution, so changing the program folder
  // afterwards does not move it.
  if (aSetting.empty()) aSetting = rtl::ResolveCaseInsensitive(rtl::ResolvePath(aDefault));
  return aSetting;
}

}  // namespace

// Template paths get no default here, since theirs depend on the program folder and are resolved
// when GetParams needs them.
TDanfeSettings::TDanfeSettings()
    : fFraseContingencia("Danfe em contingência - Impresso em decorrência de problemas técnicos"),
      fFraseHomologacao("SEM VALOR FISCAL"),
      fQtdeCopias(1),
      fLineDelimiter("|"),
      fInfCplMaxRow(7),
      fInfCplMaxCol(68),
      fImprimirVolume(false),
      fImprimirDuplicata(true),
      fImprimirUnidadeTributada(false),
      fMensagemPartilhaAutomatica(false),
      fMensagemFCP(false),
      fImprimirObsCont(false),
      fImprimirFrenteVerso(fvDesabilitado),
      fImprimirLocalRetiradaEntrega(true),
      fInfCplQuebrarLinhaAut(false),
      fMensagemIcmsDesonerado(false),
      fImprimirVlrTotalDanfeSimplificado(false),
      fMensagemIcmsMonofasico(false),
      FExibirAcrescimoEDesconto(false) {}

// Builds one line per exported setting, in a fixed order. Not all settings take part:
// fLineDelimiter, fInfCplMaxRow and fInfCplMaxCol, for instance, are left out.
std::string TDanfeSettings::GetParams() {
  rtl::TStringList params;
  auto add = [&params](std::string_view name, std::string_view value) {
    // A value holding a line break would end its line early and could add keys of its own.
    params.Add(std::string(name) + "=" + rtl::OneLine(value));
  };
  // The call writes the resolved path back into the member, so GetParams changes the object on
  // first use.
  add("ModeloRetrato", TemplateOrDefault(fModeloRetrato, "Templates\\Vm50a\\Danfe\\retrato.rtm"));
  add("ModeloPaisagem", TemplateOrDefault(fModeloPaisagem, "Templates\\Vm50a\\Danfe\\paisagem.rtm"));
  add("LogotipoEmitente", fLogotipoEmitente);
  add("FraseContingencia", fFraseContingencia);
  add("FraseHomologacao", fFraseHomologacao);
  add("QtdeCopias", rtl::IntToStr(fQtdeCopias));
  add("ImprimirVolume", BoolParaTexto(fImprimirVolume));
  add("ImprimirDuplicata", BoolParaTexto(fImprimirDuplicata));
  add("ImprimirUnidadeTributada", BoolParaTexto(fImprimirUnidadeTributada));
  add("ModeloRetratoCancelamento",
      TemplateOrDefault(fModeloRetratoCancelamento, "Templates\\Vm50a\\Danfe\\RetratoCanc.rtm"));
  add("MensagemPartilhaAutomatica", BoolParaTexto(fMensagemPartilhaAutomatica));
  add("MensagemFCP", BoolParaTexto(fMensagemFCP));
  add("ImprimirFrenteVerso", ImprimirFrenteVersoParaTexto(fImprimirFrenteVerso));
  add("ImprimirLocalRetiradaEntrega", BoolParaTexto(fImprimirLocalRetiradaEntrega));
  add("InfCplQuebrarLinhaAut", BoolParaTexto(fInfCplQuebrarLinhaAut));
  add("MensagemIcmsDesonerado", BoolParaTexto(fMensagemIcmsDesonerado));
  add("ModeloDanfeXmlResumo", TemplateOrDefault(FModeloDanfeXmlResumo, "Templates\\Vm50a\\Danfe\\Resumo.rtm"));
  add("EmailEmitente", FEmailEmitente);
  return params.Text();
}

void TkrvCertStringNFe::SetText(std::string_view aText) {
  // The list is filled before the notification, so a handler that reads it sees the new content.
  rtl::TStringList::SetText(aText);
  DoSetText(std::string(aText));
}

void TkrvCertStringNFe::DoSetText(const std::string& aText) {
  // The handler is optional; it receives the text as it was passed in, not as the list rebuilds
  // it.
  if (FOnSetText) FOnSetText(aText);
}

std::string LerStringIni(const rtl::TCustomIniFile& aIni, std::string_view aSecao, std::string_view aChave,
                         std::string_view aDefault) {
  // A missing key returns the default whole; the limit below applies only to a value read from the
  // file.
  if (!aIni.ValueExists(aSecao, aChave)) return std::string(aDefault);
  const std::string value = aIni.ReadString(aSecao, aChave, aDefault);
  // The limit counts characters, not bytes, so the cut cannot split an accented letter encoded in
  // several bytes.
  return rtl::Utf8Length(value) > kLerStringIniMaxChars ? rtl::Utf8LeftStr(value, kLerStringIniMaxChars) : value;
}

}  // namespace krv
