// The DANFE component: applies the print parameters, tells the document's kind, fills the print data of
// that kind, hands its JSON with the template to the report engine and empties the print data again.
#pragma once

#include <memory>
#include <string>

#include "danfe/krvDanfeRelatorio.h"
#include "danfe/krvEventoDadosImpressao.h"
#include "danfe/krvNFeDanfe.h"
#include "danfe/krvNFeDanfeDados.h"

namespace krv {

class TkrvNFeDanfeImpressao : public TkrvNFeDanfe {
public:
  TkrvNFeDanfeImpressao() = default;
  ~TkrvNFeDanfeImpressao() override;
  TkrvNFeDanfeImpressao(const TkrvNFeDanfeImpressao&) = delete;
  TkrvNFeDanfeImpressao& operator=(const TkrvNFeDanfeImpressao&) = delete;

  void SetVersao(TVersaoManual aValue) override;
  TVersaoManual Versao() const { return fVersaoManual; }
  void SetDiretorioLogErro(const std::string& aValue) override { fDiretorioLogErro = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetXML(const std::string& aValue) override { ObterTarn().PrintSettings().Xml = aValue; }
  const std::string& XML() { return ObterTarn().PrintSettings().Xml; }
  void SetParams(const std::string& aValue) override { ObterTarn().PrintSettings().Params = aValue; }
  const std::string& Params() { return ObterTarn().PrintSettings().Params; }
  // The print data of the version; the component owns it (null before a version is set).
  TkrvNFeDanfeDadosBase* Dados() const { return fDados.get(); }
  // The report engine's print settings of the last operation.
  const TkrvPrintSettings& PrintSettings() { return ObterTarn().PrintSettings(); }

  void Imprimir() override;
  void Visualizar() override;
  void Editar() override;
  void Exportar() override;

  // Applies the parameters of Params in their fixed order (exposed for the component's operations).
  void CarregarParametros();

private:
  enum class TTipoDocumento { NFe, CCe, Cancelamento, Resumo };

  void Operar(void (TkrvReportEngine::*aRelatorio)());
  TkrvReportEngine& ObterTarn();
  TkrvTarnUtils& ObterUtils();
  TkrvNFeDanfeDadosBase& DadosDefinidos();
  bool EhCCe();
  bool EhCancelamento();
  bool EhResumo();
  TTipoDocumento TipoDocumento();
  void CarregarDadosRelatorio();
  std::string ObterArquivoRtm();
  void LimparDataSets();

  std::unique_ptr<TkrvReportEngine> FTarn;
  std::unique_ptr<TkrvTarnUtils> FUtils;
  TVersaoManual fVersaoManual = vm60;
  std::unique_ptr<TkrvNFeDanfeDadosBase> fDados;
  std::unique_ptr<TkrvCCeDadosImpressao> fDadosCCe;
  std::unique_ptr<TkrvCancDadosImpressao> fDadosCanc;
  std::unique_ptr<TkrvResumoDadosImpressao> fDadosResumo;
  std::string fModeloPaisagem;
  std::string fModeloRetrato;
  std::string fDiretorioLogErro;
  // The document of the current operation: XML, or the text of the file it names.
  std::string fDocumento;
};

// Installs the DANFE component, the layout 3.0 print data and the PDF report engine as what the engines create.
void InstalarDanfe();

}  // namespace krv
