// Printing through the CUPS server that libcups finds (CUPS_SERVER, client.conf or the local one).
#pragma once

#include <string>

namespace krv::report {

// Sends the PDF file to the destination, or to the default one when aDestino is empty; the name is
// looked up among CUPS's destinations and never reaches a shell. aLados: 0 one side, 1 long edge,
// 2 short edge. CUPS's own text comes with every failure.
void ImprimirPdf(const std::string& aArquivo, const std::string& aDestino, const std::string& aTitulo, int aCopias,
                 int aLados);

}  // namespace krv::report
