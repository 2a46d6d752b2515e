/*
 * Submits a finished PDF to a printer queue through libcups: it finds the destination, builds the
 * job options and sends the file. The destination and the option list belong to small owners that
 * free them on every way out, exceptions included. Nothing is sent unless the destination was
 * found.
 */
#include "interop/tarnwick/report/krvReportCups.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

struct TLiberarDestino {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};

class TOpcoes {
public:
  ~TOpcoes() { cupsFreeOptions(FNum, FOpcoes); }
  // cupsAddOption may move the array and returns the new count, so both members change together.
  void Add(const char* aNome, const std::string& aValor) { FNum = cupsAddOption(aNome, aValor.c_str(), FNum, &FOpcoes); }
  int Num() const { return FNum; }
  cups_option_t* Opcoes() const { return FOpcoes; }

private:
  int FNum = 0;
  cups_option_t* FOpcoes = nullptr;
};

const char* Lados(int aLados) {
  if (aLados == 1) return "two-sided-long-edge";
  if (aLados == 2) return "two-sided-short-edge";
  return "one-sided";
}

}  // namespace

void ImprimirPdf(const std::string& aArquivo, const std::string& aDestino, const std::string& aTitulo, int aCopias,
                 int aLados) {
  std::unique_ptr<cups_dest_t, TLiberarDestino> destino(
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, aDestino.empty() ? nullptr : aDestino.c_str(), nullptr));
  if (!destino) {
    if (aDestino.empty())
      throw ETarnwickException(std::string("Nenhuma impressora padrão disponível: ") + cupsLastErrorString());
    throw ETarnwickException("Impressora \"" + aDestino + "\" não disponível: " + cupsLastErrorString());
  }
  TOpcoes opcoes;
  // Out-of-range counts go to the nearest limit: 0 prints 1 copy, 5000 prints 999.
  opcoes.Add("copies", std::to_string(std::clamp(aCopias, 1, 999)));
  opcoes.Add("sides", Lados(aLados));
  opcoes.Add("document-format", "application/pdf");
  const int trabalho = cupsPrintFile2(CUPS_HTTP_DEFAULT, destino->name, aArquivo.c_str(), aTitulo.c_str(),
                                      opcoes.Num(), opcoes.Opcoes());
  // The call returns the job's id; 0 means that no job was created.
  if (trabalho == 0)
    throw ETarnwickException("Falha ao enviar o documento para a impressora \"" + std::string(destino->name) +
                             "\": " + cupsLastErrorString());
}

}  // namespace krv::report
