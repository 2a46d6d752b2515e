// A template file of ours is a small data-only descriptor: "Layout=" one of the built-in layouts, and
// optionally "Margem=" (millimetres) and "Fonte=" (points of the item table). Nothing in it is evaluated.
// Any other file (an old designer file) chooses by its name; the document's kind always comes from the data.
#pragma once

#include <string>

#include "interop/tarnwick/report/krvReportData.h"

namespace krv::report {

enum class TLayout { DanfeRetrato, DanfePaisagem, DanfeSimplificado, CCe, Cancelamento, Resumo };

struct TModelo {
  TLayout Layout = TLayout::DanfeRetrato;
  double Margem = 5;
  double Fonte = 6;
  // How the print data cut the complementary information into lines (the print parameters say it): the
  // layout joins what that cut apart and sets the text to its own box.
  int InfCplMaxCol = 68;
  bool InfCplQuebrar = false;
};

TModelo LerModelo(const std::string& aArquivo, TDocumentKind aKind);

}  // namespace krv::report
