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
// A number of the print data ("1.234,5", "50") in the Brazilian form with at least aMinDecimais decimals
// and every decimal it was written with; anything that is not such a number as given.
std::string NumeroBR(std::string_view aNumero, std::size_t aMinDecimais);
// Money: two decimals at least. Quantities and unit values: four at least, as the note may write them.
inline std::string Dinheiro(std::string_view aValor) { return NumeroBR(aValor, 2); }
inline std::string Quantidade(std::string_view aValor) { return NumeroBR(aValor, 4); }
// An XML date or date-time ("2018-09-25", "2018-09-25T16:21:05-03:00") as dd/mm/aaaa [hh:mm:ss]; any other
// text as given.
std::string DataHora(std::string_view aTexto);
// A CEP of eight digits as 00000-000; a phone of 8 to 11 digits as (00) 0000-0000; anything else as given.
std::string Cep(std::string_view aCep);
std::string Fone(std::string_view aFone);
// The entry/exit digit of the note: 0 entry, 1 exit (the print data of layout 2.0.2 writes 2 for exit).
std::string EntradaSaida(std::string_view anTpNF);

}  // namespace krv::report
