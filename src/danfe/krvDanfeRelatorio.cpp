/*
 * Supplies the report engine behind the four report calls. One process-wide factory, held in
 * Fabrica, makes a new engine for each CriarReportEngine. It starts as the engine that refuses
 * every call; SetReportEngineFactory swaps it, which affects only engines made afterwards.
 */
#include "danfe/krvDanfeRelatorio.h"

#include "common/krvNFeException.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/report/krvTarnReport.h"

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

class TReportEnginePdf : public TkrvReportEngine {
public:
  void PrintReport() override { Chamar(&TkrvTarnReport::Print); }
  void PreviewReport() override { Chamar(&TkrvTarnReport::Preview); }
  void EditReport() override { Chamar(&TkrvTarnReport::Edit); }
  void ExportReport() override { Chamar(&TkrvTarnReport::Export); }

private:
  // The four calls differ only in the function passed in. An ETarnwickException is rethrown as
  // EkrvNFeReportException with its message kept; other exceptions pass through unchanged.
  void Chamar(void (*aRelatorio)(const TkrvPrintSettings&)) {
    try {
      aRelatorio(PrintSettings());
    } catch (const ETarnwickException& e) {
      throw EkrvNFeReportException(e.Message(), "");
    }
  }
};

TkrvReportEngineFactory Padrao() {
  return [] { return std::unique_ptr<TkrvReportEngine>(std::make_unique<TReportEngineIndisponivel>()); };
}

// The local static is built on first use, so a factory can be installed even while other static
// objects are still being initialised.
TkrvReportEngineFactory& Fabrica() {
  static TkrvReportEngineFactory fabrica = Padrao();
  return fabrica;
}

}  // namespace

TkrvReportEngineFactory MotorRelatoriosPdf() {
  return [] { return std::unique_ptr<TkrvReportEngine>(std::make_unique<TReportEnginePdf>()); };
}

std::unique_ptr<TkrvReportEngine> CriarReportEngine() { return Fabrica()(); }

TkrvReportEngineFactory SetReportEngineFactory(TkrvReportEngineFactory aFactory) {
  // The old factory is moved out before the slot is refilled, so the caller can pass it back later
  // to restore it.
  TkrvReportEngineFactory anterior = std::move(Fabrica());
  Fabrica() = aFactory ? std::move(aFactory) : Padrao();
  return anterior;
}

}  // namespace krv
