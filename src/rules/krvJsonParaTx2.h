// JSON batches, translated member by member into the TX2 batch that says the same, so a JSON batch
// converts exactly as its TX2 text does (the same commands, the same field rules, the same line errors).
//
//   {"NFe": [nfe, ...]}, [nfe, ...] or a single nfe; each nfe is an object whose members, in order, are
//     "campo": "valor" or a number   -> campo=valor          (null: skipped)
//     "itens": [{...}, ...]          -> INCLUIRITEM ... SALVARITEM, per element
//     "cobranca": [{...}, ...]       -> INCLUIRCOBRANCA ... SALVARCOBRANCA, per element
//     "PARTE": [{...}, ...]          -> INCLUIRPARTE=PARTE ... SALVARPARTE=PARTE, per element (also
//                                       inside items and parts, a few levels deep)
//   wrapped in INCLUIR ... SALVAR.
//
// Every generated line is exactly one line: a value holding a line break, a member name that is not a
// plain name (letters, digits, "_") or that would read as a command word is refused, so no value can
// add lines, commands or fields of its own.
#pragma once

#include <string>

namespace krv {

// The TX2 text (lines ending in CR LF) of a JSON batch; EkrvNFeDataSetException when the JSON is not
// one of the shapes above.
std::string GerarJsonParaTx2(const std::string& aJson, const std::string& aPathLog);

}  // namespace krv
