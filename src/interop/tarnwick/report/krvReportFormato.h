// How the layouts show keys, documents and numbers: the same in PDF and in HTML.
#pragma once

#include <string>
#include <string_view>

namespace krv::report {

// Digits in groups of four, as the access key is read aloud.
std::string EmGruposDeQuatro(std::string_view aDigitos);
// A CNPJ (14 digits) or CPF (11) with its punctuation; anything else as given.
std::string CnpjCpf(std::string_view aDocumento);
// The invoice number of nine digits as 000.000.000.
std::string NumeroNota(std::string_view aNumero);

}  // namespace krv::report
