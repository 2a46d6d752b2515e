/*
 * Connects the host's settings and handlers to the NF-e events component and judges whether an
 * answer registers an event. Configurar lets the base take its part first, then stores the
 * component's own and fills the print settings object in use. The notifications call what was
 * stored, or do nothing when no handler is set.
 */
#include "events/krvNFeEventos.h"

#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"

namespace krv {

std::string TkrvImpressaoCCeSettings::GetParams() const {
  return "ModeloRTM=" + fModeloRTM + "\r\n" + "LogotipoEmitente=" + fLogotipoEmitente + "\r\n" +
         "QtdeCopias=" + std::to_string(fQtdeCopias) + "\r\n";
}

// Members initialise in declaration order, and the header declares each owning pointer before the
// one that borrows from it; swapping them would call get() on an unbuilt object.
TkrvNFeEventos::TkrvNFeEventos(TkrvTarnX* aTarn, TkrvTarnUtils* aUtils, TkrvEmailSettings* aEmailSettings,
                               TkrvNFeDanfe* aDanfeNFe, const std::string& aDiretorioLogErro)
    : TkrvEventos(aTarn, aUtils, aEmailSettings),
      FDanfeNFe(aDanfeNFe),
      FImpressaoCCeSettingsProprio(std::make_unique<TkrvImpressaoCCeSettings>()),
      FImpressaoCCeSettings(FImpressaoCCeSettingsProprio.get()),
      FItensQuantidadeProprio(std::make_unique<TkrvAdicionaPedidoProrrogacao>()),
      FItensQuantidade(FItensQuantidadeProprio.get()) {
  SetDiretorioLogErro(aDiretorioLogErro);
}

TkrvNFeEventos::~TkrvNFeEventos() = default;

void TkrvNFeEventos::Configurar(const TkrvNFeEventosConfig& aConfig) {
  TkrvEventos::Configurar(aConfig);
  // This also replaces handlers set one by one, except the manifestation handler, which is kept
  // outside this record.
  FProprios = aConfig;
  TkrvImpressaoCCeSettings& cce = *FImpressaoCCeSettings;
  cce.SetQtdeCopias(aConfig.ImpressaoCCeSettings.QtdeCopias);
  cce.SetLogotipoEmitente(aConfig.ImpressaoCCeSettings.LogotipoEmitente);
  cce.SetModeloRTM(aConfig.ImpressaoCCeSettings.ModeloRTM);
  cce.SetLineDelimiter(aConfig.ImpressaoCCeSettings.LineDelimiter);
}

void TkrvNFeEventos::DispararOnDownloadNFe(const std::string& aFileName) const {
  if (FProprios.OnDownloadNFe) FProprios.OnDownloadNFe(aFileName);
}

void TkrvNFeEventos::DispararOnXmlCanDestinatario(const std::string& aFileName) const {
  if (FProprios.OnXmlCanDestinatario) FProprios.OnXmlCanDestinatario(aFileName);
}

void TkrvNFeEventos::DispararOnXmlManDestinatario(const std::string& aFileName) const {
  if (fOnXmlManDestinatario) fOnXmlManDestinatario(aFileName);
}

bool TkrvNFeEventos::EventoAutorizado(const std::string& aLogRetorno) const {
  const std::string texto = rtl::FileExists(aLogRetorno) ? TkrvTarnUtils::LoadFromFile(aLogRetorno) : aLogRetorno;
  // Index 0 looks at the first retEvento only, so in a batch answered 135 and then with a
  // rejection the result is true.
  const std::string cStat = FUtils->GetValueTag("cStat", TkrvTarnUtils::RemoveBOM(texto), "retEvento", 0);
  return cStat == "135" || cStat == "136";
}

}  // namespace krv
