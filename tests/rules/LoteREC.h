// REC batches in the authority's pipe-delimited TXT layout 4.00, as the authority's own emitter writes
// them, for the converter's tests and benchmark: a sale by the test company with items whose ICMS changes
// from item to item (CST 00, 10 and 40), PIS and COFINS, a carrier with two volumes and their seals, a
// bill with its duplicate and a payment. The totals are the items' sums, so the authority accepts it.
#pragma once

#include <string>

namespace krv::test {

// Cents as two decimals.
inline std::string ValorREC(long long aCentavos) {
  const std::string c = std::to_string(aCentavos % 100);
  return std::to_string(aCentavos / 100) + "." + (c.size() < 2 ? "0" : "") + c;
}

// One NF-e numbered aNumero, issued at aEmissao ("2024-05-10T10:00:00-03:00"), of aItens items.
inline std::string NFeREC(int aNumero, int aItens, const std::string& aEmissao) {
  const std::string n = std::to_string(aNumero);
  std::string t = "A|4.00||\r\n"
                  "B|35|" + std::to_string(10000000 + aNumero) + "|VENDA DE MERCADORIA|55|1|" + n + "|" + aEmissao + "|" +
                  aEmissao + "|1|1|3550308|1|1||2|1|0|1||0|ERP REC 1.0|||\r\n"
                  "C|EMPRESA TESTE LTDA|EMPRESA TESTE|110042490114||||3|\r\n"
                  "C02|12345678000195|\r\n"
                  "C05|RUA DAS EMPRESAS|100||CENTRO|3550308|SAO PAULO|SP|01001000|1058|BRASIL|1133334444|\r\n"
                  "E|NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL|9||||compras@cliente.com.br|\r\n"
                  "E02|99999999000191|\r\n"
                  "E05|AV PAULISTA|2000|SALA 5|BELA VISTA|3550308|SAO PAULO|SP|01310100|1058|BRASIL||\r\n";
  long long vBC = 0, vICMS = 0, vBCST = 0, vST = 0;
  for (int i = 1; i <= aItens; ++i) {
    const std::string item = std::to_string(i);
    t += "H|" + item + "|ITEM " + item + " DO PEDIDO|\r\n"
         "I|P" + item + "|SEM GTIN|PRODUTO " + item + "|61091000||5102|UN|2.0000|50.00|100.00|SEM GTIN|UN|"
         "2.0000|50.00|||||1||||\r\n"
         "M|\r\nN|\r\n";
    switch (i % 3) {
      case 1:
        t += "N02|0|00|3|100.00|18.00|18.00|||\r\n";
        vBC += 10000, vICMS += 1800;
        break;
      case 2:
        t += "N03|0|10|3|100.00|18.00|18.00||||4|40.00||140.00|18.00|7.20||||\r\n";
        vBC += 10000, vICMS += 1800, vBCST += 14000, vST += 720;
        break;
      default: t += "N06|0|40||||\r\n";
    }
    t += "Q|\r\nQ02|01|100.00|1.65|1.65|\r\nS|\r\nS02|01|100.00|7.60|7.60|\r\n";
  }
  const long long vProd = aItens * 10000LL, vNF = vProd + vST;
  const std::string total = ValorREC(vNF);
  t += "W|\r\nW02|" + ValorREC(vBC) + "|" + ValorREC(vICMS) + "|0.00|0.00|" + ValorREC(vBCST) + "|" + ValorREC(vST) +
       "|0.00|0.00|" + ValorREC(vProd) + "|0.00|0.00|0.00|0.00|0.00|0.00|" + ValorREC(aItens * 165LL) + "|" +
       ValorREC(aItens * 760LL) + "|0.00|" + total + "||\r\n"
       "X|0|\r\nX03|TRANSPORTES RAPIDOS||RUA DO PORTO 5|SAO PAULO|SP|\r\nX04|33444555000100|\r\n"
       "X26|2|CAIXA|MARCA A|1-2|10.000|11.000|\r\nX33|L-" + n + "-1|\r\nX33|L-" + n + "-2|\r\n"
       "X26|1|PALETE|MARCA B|3|5.000|6.000|\r\nX33|L-" + n + "-3|\r\n"
       "Y|\r\nY02|" + n + "|" + total + "|0.00|" + total + "|\r\nY07|001|" + aEmissao.substr(0, 10) + "|" + total + "|\r\n"
       "YA||\r\nYA01|0|15|" + total + "|\r\n"
       "Z||PEDIDO " + n + " & CIA - ENTREGA EM HORARIO COMERCIAL|\r\n";
  return t;
}

// A batch of NF-e numbered from aPrimeiro: the count line, then each NF-e.
inline std::string LoteREC(int aPrimeiro, int aQuantidade, int aItens, const std::string& aEmissao) {
  std::string t = "NOTAFISCAL|" + std::to_string(aQuantidade) + "|\r\n";
  for (int i = 0; i < aQuantidade; ++i) t += NFeREC(aPrimeiro + i, aItens, aEmissao);
  return t;
}

}  // namespace krv::test
