// The engine of the SCAN contingency: NF-e issued through the national environment while the state's
// own is down. It is TkrvNFe with its own configuration section ("SCAN") and servers files, the national
// environment "AN" as the state of every request and event, the manual versions of layout 2.00 only,
// and every NF-e rewritten before signing to the SCAN series and emission type, with the access key
// and check digit that follow from them.
#pragma once

#include <functional>
#include <string>

#include "engine/krvNFe.h"

namespace krv {

class TkrvNFeSCAN final : public TkrvNFe {
public:
  TkrvNFeSCAN();

  const char* ClassName() const override { return "TkrvNFeSCAN"; }

  // Series of the SCAN issue (900 to 999, checked when an NF-e is prepared) and the emission type
  // written into every NF-e; stored as given.
  std::string Serie() const { return FSerie; }
  void SetSerie(const std::string& aValue) { FSerie = aValue; }
  std::string TpEmis() const { return FTpEmis; }
  void SetTpEmis(const std::string& aValue) { FTpEmis = aValue; }

  // vm50a and vm60 are refused (EkrvNFeVersaoManualException); the version stays as it was.
  void SetVersaoManual(TVersaoManual aValue) override;
  std::string GetDiretorioTemplatesUF() override;  // template folder + "AN/"

  // Every entry point reads and writes the section "SCAN".
  void LoadConfig(const std::string& aConfigFile) override;
  void LoadConfig(rtl::TCustomIniFile* aIniContent) override;
  void SaveConfig(const std::string& aConfigFile) override;
  void SaveConfig(rtl::TCustomIniFile* aIniContent) override;
  void LerConfiguracao() override;
  void GravarConfiguracao() override;

  void AtualizarNFeData() override;                 // then the record's UF is "AN"
  TkrvNFeEventosConfig ConfiguracaoEventos() override;  // then the component's UFWS is "AN"

  // The SCAN rewrite of the NF-e, then the inherited preparation. Only the NF-e's own ide fields change
  // (series, emission type, check digit) with its key; a referenced document keeps its series.
  void PrepararNotaParaAssinatura(std::string& aNota) override;

protected:
  std::function<void()> GuardarConfiguracao() override;

private:
  // The series checks: the NF-e text, the series given and within 900 to 999.
  void ValidarSerieSCAN(const std::string& aNota);

  std::string FSerie;
  std::string FTpEmis;
};

}  // namespace krv
