// The built-in layouts, each drawing the records of "Dados" on the canvas.
#pragma once

#include "interop/tarnwick/report/krvReportCanvas.h"
#include "interop/tarnwick/report/krvReportData.h"
#include "interop/tarnwick/report/krvReportModelo.h"

namespace krv::report {

// The page size of the layout in millimetres.
struct TPagina {
  double Largura;
  double Altura;
};
TPagina PaginaDoLayout(TLayout aLayout);

// DANFE in portrait, landscape or simplified form: one document per record, items over as many pages as
// they need, the complementary information continued on the second.
void DesenharDanfe(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo);
// CC-e, cancellation and summary documents.
void DesenharEvento(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo);

}  // namespace krv::report
