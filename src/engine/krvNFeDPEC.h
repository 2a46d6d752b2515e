// The engine of the DPEC contingency: when the state cannot authorise NF-e, the issuer declares a summary
// of the NF-e it issued (the DPEC) to the national environment and receives a registration for it. It
// builds the declaration from a batch of NF-e, signs it, sends it and queries it by access key or by
// registration number. Its services are the national DPEC services only (no NF-e service); its section
// is "DPEC" and its templates and schemas are in the "DPEC" folder of the manual version's folder.
#pragma once

#include <functional>
#include <string>

#include "engine/krvNFe.h"

namespace krv {

class TkrvNFeDPEC final : public TkrvNFe {
public:
  TkrvNFeDPEC();

  const char* ClassName() const override { return "TkrvNFeDPEC"; }

  // The manual-version folder, then "DPEC/".
  void AdicionarPastaVersaoManual(std::string& aPasta) override;
  std::string GetDiretorioTemplatesUF() override;  // the template folder itself

  // Every entry point reads and writes the section "DPEC".
  void LoadConfig(const std::string& aConfigFile) override;
  void LoadConfig(rtl::TCustomIniFile* aIniContent) override;
  void SaveConfig(const std::string& aConfigFile) override;
  void SaveConfig(rtl::TCustomIniFile* aIniContent) override;
  void LerConfiguracao() override;
  void GravarConfiguracao() override;

  void AtualizarNFeData() override;  // then the record names the national environment
  void SelecionarNFeInterface() override;  // the DPEC services, whatever the manual version

  // The unsigned declaration (infDPEC) of the NF-e of aLoteNormal: one resNFe each.
  virtual std::string MontarDPEC(const std::string& aLoteNormal);
  // The declaration signed over infDPEC by its Id.
  virtual std::string AssinarDPEC(const std::string& aXMLDpec);
  // The national service's reply to the signed declaration; the request log is written before the post.
  virtual std::string EnviarDPEC(const std::string& aDPECAssinado, const std::string& aNumLote);
  // The query by access key (pcChaveNFe, 44 digits) or by registration number (pcRegDpec, 15 digits).
  virtual std::string ConsultarDPEC(TParamConsDPEC aTpConsulta, const std::string& aParam);

  // ---- The DANFE of NF-e declared by DPEC, with the declaration's registration number and time ----------
  // Print, preview, edit and export refuse an empty registration or time before the component is used.
  // The print takes the templates of the settings (aArquivoModelo is not applied); the others apply it.
  // The engine's own forms stay reachable beside them.
  using TkrvNFe::EditarModeloDanfe;
  using TkrvNFe::ExportarDanfe;
  using TkrvNFe::ImprimirDanfe;
  using TkrvNFe::VisualizarDanfe;
  virtual void ImprimirDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                             const std::string& aDataHoraDPEC, const std::string& aArquivoModelo,
                             const std::string& aImpressora);
  virtual void VisualizarDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                               const std::string& aDataHoraDPEC, const std::string& aArquivoModelo);
  virtual void EditarModeloDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                                 const std::string& aDataHoraDPEC, const std::string& aArquivoModelo);
  // No file dialog: an empty target leaves the component's own.
  virtual void ExportarDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                             const std::string& aDataHoraDPEC, const std::string& aArquivoModelo, int aFormato,
                             const std::string& aExportarParaArquivo);
  // The preview of NF-e not yet declared: the zero registration and time, the NF-e inside a root element.
  void PreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo) override;

private:
  // The checks of the registration and its time, then the print parameters.
  void PrepararDanfeDPEC(const std::string& aProtDPEC, const std::string& aDataHoraDPEC);
  // The template of the operation, the registration and its time in the print parameters.
  void AplicarModeloDPEC(const std::string& aArquivoModelo, const std::string& aLoteNotas,
                         const std::string& aProtDPEC, const std::string& aDataHoraDPEC);
  // The parameters and the document handed to the component, which runs aOperacao.
  void ImprimirComponente(const std::string& aXml, void (TkrvNFeDanfe::*aOperacao)());
};

}  // namespace krv
