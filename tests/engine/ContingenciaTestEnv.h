// What the tests of the contingency engines share: a layout 2.00 NF-e (the layout of the manual versions
// they serve), valid against the official PL_006u schema once signed, and one authority simulator for
// the whole suite with a servers file whose national section reaches its older-manual services.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv::test {

struct TNFe20Opcoes {
  int Numero = 1;
  std::string Serie = "1";
  std::string TpEmis = "1";
  std::string DestTag = "CNPJ";  // the recipient's document: CNPJ or CPF
  std::string DestDoc = "99999999000191";
  std::string IE = "110042490114";  // of the issuer
  std::string VNF = "21.00";
  std::string VST = "0.00";
};

inline std::string Tag20(const std::string& aNome, const std::string& aValor) {
  return "<" + aNome + ">" + aValor + "</" + aNome + ">";
}

// When the NF-e of layout 2.00 are issued and enter contingency: now on Brasília's clock
// ("yyyy-mm-ddThh:nn:ss"), the same for the whole test program.
inline const std::string& Emissao20() {
  static const std::string emissao = ObterValorTag("dhEmi", NFeExemplo()).substr(0, 19);
  return emissao;
}

// Issued today in SP by the test company, with a referenced paper NF of series 1 and the fields of a
// contingency (which the SCAN emission type requires under the older manual). Unsigned.
inline std::string NFe20(const TNFe20Opcoes& o = {}) {
  const std::string cNF = "0000" + std::to_string(1000 + o.Numero % 9000);
  const std::string chave = MontarChaveNFe(Emissao20().substr(0, 10), "35", "12345678000195", "55", o.Serie,
                                           std::to_string(o.Numero), o.TpEmis, cNF, "");
  const std::string endereco = Tag20("xLgr", "RUA DAS EMPRESAS") + Tag20("nro", "100") + Tag20("xBairro", "CENTRO") +
                               Tag20("cMun", "3550308") + Tag20("xMun", "SAO PAULO") + Tag20("UF", "SP") +
                               Tag20("CEP", "01001000") + Tag20("cPais", "1058") + Tag20("xPais", "BRASIL");
  const std::string ide =
      Tag20("cUF", "35") + Tag20("cNF", cNF) + Tag20("natOp", "VENDA DE MERCADORIA") + Tag20("indPag", "0") +
      Tag20("mod", "55") + Tag20("serie", o.Serie) + Tag20("nNF", std::to_string(o.Numero)) +
      Tag20("dEmi", Emissao20().substr(0, 10)) + Tag20("tpNF", "1") + Tag20("cMunFG", "3550308") + "<NFref><refNF>" +
      Tag20("cUF", "35") + Tag20("AAMM", "1004") + Tag20("CNPJ", "12345678000195") + Tag20("mod", "01") +
      Tag20("serie", o.Serie) + Tag20("nNF", "77") + "</refNF></NFref>" + Tag20("tpImp", "1") +
      Tag20("tpEmis", o.TpEmis) + Tag20("cDV", chave.substr(43)) + Tag20("tpAmb", "2") + Tag20("finNFe", "1") +
      Tag20("procEmi", "0") + Tag20("verProc", "quelbix 14.1") + Tag20("dhCont", Emissao20()) +
      Tag20("xJust", "SEFAZ DE ORIGEM FORA DO AR");
  const std::string det =
      "<det nItem=\"1\"><prod>" + Tag20("cProd", "PRD00001") + Tag20("cEAN", "") + Tag20("xProd", "PRODUTO DE TESTE") +
      Tag20("NCM", "22030000") + Tag20("CFOP", "5102") + Tag20("uCom", "UN") + Tag20("qCom", "2.0000") +
      Tag20("vUnCom", "10.50") + Tag20("vProd", "21.00") + Tag20("cEANTrib", "") + Tag20("uTrib", "UN") +
      Tag20("qTrib", "2.0000") + Tag20("vUnTrib", "10.50") + Tag20("indTot", "1") + "</prod><imposto><ICMS><ICMS00>" +
      Tag20("orig", "0") + Tag20("CST", "00") + Tag20("modBC", "3") + Tag20("vBC", "21.00") + Tag20("pICMS", "18.00") +
      Tag20("vICMS", "3.78") + "</ICMS00></ICMS><PIS><PISAliq>" + Tag20("CST", "01") + Tag20("vBC", "21.00") +
      Tag20("pPIS", "1.65") + Tag20("vPIS", "0.35") + "</PISAliq></PIS><COFINS><COFINSAliq>" + Tag20("CST", "01") +
      Tag20("vBC", "21.00") + Tag20("pCOFINS", "7.60") + Tag20("vCOFINS", "1.60") +
      "</COFINSAliq></COFINS></imposto></det>";
  std::string total;
  for (const auto& [n, v] : {std::pair<const char*, std::string>{"vBC", "21.00"}, {"vICMS", "3.78"}, {"vBCST", "0.00"},
                             {"vST", o.VST}, {"vProd", "21.00"}, {"vFrete", "0.00"}, {"vSeg", "0.00"},
                             {"vDesc", "0.00"}, {"vII", "0.00"}, {"vIPI", "0.00"}, {"vPIS", "0.35"},
                             {"vCOFINS", "1.60"}, {"vOutro", "0.00"}, {"vNF", o.VNF}})
    total += Tag20(n, v);
  return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + chave + "\" versao=\"2.00\"><ide>" +
         ide + "</ide><emit>" + Tag20("CNPJ", "12345678000195") + Tag20("xNome", "EMPRESA TESTE LTDA") +
         "<enderEmit>" + endereco + "</enderEmit>" + Tag20("IE", o.IE) + Tag20("CRT", "3") + "</emit><dest>" +
         Tag20(o.DestTag, o.DestDoc) + Tag20("xNome", "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL") +
         "<enderDest>" + endereco + "</enderDest>" + Tag20("IE", "") + "</dest>" + det + "<total><ICMSTot>" + total +
         "</ICMSTot></total><transp>" + Tag20("modFrete", "9") + "</transp></infNFe></NFe>";
}

// One simulator for the suite (it remembers every key: each test takes numbers of its own).
class ContingenciaTest : public EngineTest {
protected:
  static void SetUpTestSuite() { FSim = new TSefazSim(); }
  static void TearDownTestSuite() {
    delete FSim;
    FSim = nullptr;
  }
  static TSefazSim& Sim() { return *FSim; }

  // The schema folder of manual 5.0, as installed.
  void EsquemasVm50() const { LinkSchemaFolder(Modulo() + "Esquemas/vm50/", "PL_006u"); }

  // A servers file whose section "AN" names, for each key, a simulator service ("service" or
  // "service?query", e.g. a fault switch).
  static std::string ServidoresAN(const std::vector<std::pair<std::string, std::string>>& aChaves) {
    std::string ini = "[AN]\r\n";
    for (const auto& [chave, servico] : aChaves) {
      const std::size_t q = servico.find('?');
      ini += chave + "=" +
             (q == std::string::npos ? Sim().Url(servico) : Sim().Url(servico.substr(0, q), servico.substr(q + 1))) +
             "\r\n";
    }
    return ini;
  }

private:
  static inline TSefazSim* FSim = nullptr;
};

}  // namespace krv::test
