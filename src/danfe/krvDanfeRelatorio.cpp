#include "danfe/krvDanfeRelatorio.h"

#include "common/krvNFeException.h"

namespace krv {

namespace {

class TReportEngineIndisponivel : public TkrvReportEngine {
public:
  void PrintReport() override { Falhar(); }
  void PreviewReport() override { Falhar(); }
  void EditReport() override { Falhar(); }
  void ExportReport() override { Falhar(); }

private:
  [[noreturn]] static void Falhar() {
    throw EkrvNFeReportException("O motor de relatórios não está disponível nesta instalação: "
                                 "não é possível imprimir, visualizar, editar nem exportar o documento.",
                                 "");
  }
};

TkrvReportEngineFactory Padrao() {
  return [] { return std::unique_ptr<TkrvReportEngine>(std::make_unique<TReportEngineIndisponivel>()); };
}

TkrvReportEngineFactory& Fabrica() {
  static TkrvReportEngineFactory fabrica = Padrao();
  return fabrica;
}

}  // namespace

std::unique_ptr<TkrvReportEngine> CriarReportEngine() { return Fabrica()(); }

TkrvReportEngineFactory SetReportEngineFactory(TkrvReportEngineFactory aFactory) {
  TkrvReportEngineFactory anterior = std::move(Fabrica());
  Fabrica() = aFactory ? std::move(aFactory) : Padrao();
  return anterior;
}

}  // namespace krv
