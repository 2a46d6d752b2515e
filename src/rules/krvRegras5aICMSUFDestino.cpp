// The rules on the ICMS due to the state of destination in interstate sales to final consumers (group
// ICMSUFDest, part NA, its totals in part W): the group due or not, the interstate rates by origin of
// the goods and by the states involved, the share of each state by year of emission (its constitutional
// transition, 2016 to 2019), the poverty-fund amount, and the ICMS situation codes allowed for recipients
// that are not ICMS contributors or are exempt of a state registration. Most apply from a given date.
#include <iterator>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// CFOPs whose items may go without the group in GrupoNaoInformado;
// AliquotaInterestadualIncompativel also excuses them on incoming returns. The array size is
// deduced, so adding or dropping a code breaks the build until the count below is changed too.
constexpr std::string_view kCFOPsIsentos[] = {
    "1414", "1415", "1451", "1452", "1554", "1664", "1902", "1903", "1904", "1906", "1907", "1909", "1913",
    "1914", "1916", "1921", "1925", "2414", "2415", "2554", "2664", "2902", "2903", "2904", "2906", "2907",
    "2909", "2913", "2914", "2916", "2921", "2925", "5664", "5665", "5902", "5903", "5906", "5907", "5909",
    "5913", "5916", "5925", "6664", "6665", "6902", "6903", "6906", "6907", "6909", "6913", "6916", "6925"};
static_assert(std::size(kCFOPsIsentos) == 52);

constexpr std::string_view kProdutosCombustivel[] = {"820101001", "820101010", "810102001", "810102004", "810102002",
                                                     "810102003", "810101002", "810101001", "810101003", "220101003",
                                                     "220101004", "220101002", "220101001", "220101005", "220101006"};
static_assert(std::size(kProdutosCombustivel) == 15);

constexpr std::string_view kCFOPsRetorno[] = {"5915", "5916", "6915", "6916", "5912", "5913"};
constexpr std::string_view kUFsSulSudeste[] = {"SP", "RJ", "PR", "MG", "RS", "SC"};
// ES stands here and not among the southern and south-eastern states, so N16.20 holds a sale from
// SP to ES to 7 percent, not 12.
constexpr std::string_view kUFsNorteNordeste[] = {"AM", "RR", "AP", "PA", "TO", "RO", "AC", "MA", "PI",
                                                  "CE", "RN", "PE", "PB", "SE", "AL", "BA", "ES"};
static_assert(std::size(kUFsNorteNordeste) == 17);
constexpr std::string_view kOrigensImportadas[] = {"1", "2", "3", "8"};

// The destination state's share of the interstate difference, by year of emission.
constexpr std::pair<int, int> kPartilhaPorAno[] = {{2016, 40}, {2017, 60}, {2018, 80}, {2019, 100}};

constexpr std::string_view kDesde2016 = "2016-01-01T00:01:00-03:00";
constexpr std::string_view kDesdeAbril2016 = "2016-04-01T00:01:00-03:00";
constexpr std::string_view kDesdeJulho2016 = "2016-07-01T00:01:00-03:00";

bool EmitidaAntes(const TkrvNFeRegra& r, std::string_view aLimite) {
  return r.VerificaDataAnterior(r.Valor("dhEmi_B09"), aLimite);
}

// Fails from a date on: an invoice issued before it passes whatever its items.
TTesteRegra Desde(std::string_view aLimite, TTesteRegra aTeste) {
  // The date is tested first, so aTeste does not run at all on an older invoice. The lambda keeps
  // only a view of aLimite, whose text must outlive the rule; the constants above are literals and
  // do.
  return [aLimite, aTeste = std::move(aTeste)](TkrvNFeRegra& r) { return !EmitidaAntes(r, aLimite) && aTeste(r); };
}

std::string TextoNA(const TkrvNFeRegra& r, std::string_view aCampo) { return r.ValorParte("NA", aCampo); }
// Gives just a number: where a missing rate has to be told from zero, the callers test TextoNA for
// empty text first.
long double NumeroNA(const TkrvNFeRegra& r, std::string_view aCampo) { return StrToValor(TextoNA(r, aCampo)); }
bool ComGrupoNA(const TkrvNFeRegra& r) { return r.GrupoPreenchido("NA"); }
bool OrigemImportada(const TkrvNFeRegra& r) { return Em(r.ValorParte("N", "orig_N11"), kOrigensImportadas); }
bool DoSulParaONorte(const TkrvNFeRegra& r) {
  return Em(r.Valor("UF_C12"), kUFsSulSudeste) && Em(r.Valor("UF_E12"), kUFsNorteNordeste);
}
bool Retorno(const TkrvNFeRegra& r) { return Em(r.Valor("CFOP_I08"), kCFOPsRetorno); }
bool CombustivelDaLista(const TkrvNFeRegra& r) { return Em(r.Valor("cProdANP_LA02"), kProdutosCombustivel); }

// An interstate sale to a final consumer outside ICMS.
bool VendaAConsumidorNaoContribuinte(const TkrvNFeRegra& r) {
  return r.Valor("idDest_B11a") == "2" && r.Valor("indFinal_B25a") == "1" && r.Valor("indIEDest_E16a") == "9";
}

// A return of goods whose referenced NF-e are all from before 2016; references that are no NF-e (a paper
// invoice, a coupon) have no key to tell and are passed over.
bool DevolveNotasAnteriores(const TkrvNFeRegra& r) {
  TXmlDataSetNFe& nref = r.Parte("NREF");
  if (nref.RecordCount() == 0 || r.ValorParte("B", "finNFe_B25") != "4") return false;
  bool alguma = false;
  // Moves the cursor of the shared NREF dataset and does not put it back; a reader that depends on
  // its position must call First itself, as here.
  for (nref.First(); !nref.Eof(); nref.Next()) {
    const std::string chave = nref.FieldByName("refNFe_BA02").AsString();
    if (chave.empty()) continue;
    // The first two digits of the key's AAMM are the year: 1512 gives 15 and counts as old, 1601
    // gives 16, and one such reference ends the exemption.
    if (rtl::StrToInt(DecodificarChaveNFe(chave, vm50a, "").AAMM.substr(0, 2)) >= 16) return false;
    alguma = true;
  }
  // Stays false when not one reference had a key, so a return that refers to coupons alone is not
  // exempt by this route.
  return alguma;
}

// The group is due for each item of such a sale that no exemption covers.
bool GrupoNaoInformado(TkrvNFeRegra& r) {
  if (r.Valor("tpNF_B11") == "0" || !VendaAConsumidorNaoContribuinte(r)) return false;
  return r.AlgumItem([&] {
    if (ComGrupoNA(r) || !r.ValorParte("U", "vBC_U02").empty()) return false;
    // The start date of July 2016 sits here among the exemptions, which is why GNA01.20 is not
    // wrapped in Desde. An ordinary sale of August 2016 from SP with CFOP 6108, no fuel code, no
    // UFST_N24 and no delivery state is not exempt, so an item lacking the group rejects the
    // invoice.
    const bool isento = !r.Valor("UFST_N24").empty() || EmitidaAntes(r, kDesdeJulho2016) ||
                        Em(r.Valor("CFOP_I08"), kCFOPsIsentos) || CombustivelDaLista(r) || DevolveNotasAnteriores(r) ||
                        r.Valor("UF_C12") == r.Valor("UF_G09");
    return !isento;
  });
}

bool GrupoIndevido(TkrvNFeRegra& r) {
  return r.AlgumItem([&] {
    // Not the full reverse of GrupoNaoInformado: an exempt CFOP, an old referenced note or a
    // filled UFST_N24 excuses leaving the group out but does not forbid it. Listed fuel forbids it
    // only when part L1 is filled as well.
    return ComGrupoNA(r) && (!VendaAConsumidorNaoContribuinte(r) || !r.ValorParte("U", "vBC_U02").empty() ||
                             (r.GrupoPreenchido("L1") && CombustivelDaLista(r)));
  });
}

bool AliquotaInterestadualIncompativel(TkrvNFeRegra& r) {
  return r.AlgumItem([&] {
    if (r.Valor("finNFe_B25") == "4" && r.Valor("tpNF_B11") == "0" && Em(r.Valor("CFOP_I08"), kCFOPsIsentos))
      return false;
    if (TextoNA(r, "pICMSInter_NA09").empty()) return false;
    const long double aliquota = NumeroNA(r, "pICMSInter_NA09");
    // Both rates pass for any pair of states here; whether they suit the origin of the goods is
    // for GNA09.10 and NA09.20. Exact comparison works because these whole numbers have exact
    // floating-point forms.
    if (aliquota == 4.0L || aliquota == 12.0L) return false;
    if (aliquota == 7.0L)
      return !(Em(r.Valor("UF_C12"), kUFsSulSudeste) || Em(r.Valor("UF_E12"), kUFsNorteNordeste));
    return true;
  });
}

// The sum family: the item values of the group against their total, within 1.0. The "NULL" mark of a
// value not to be written is skipped, or taken as 0.00 and left so in the field.
struct TSomaUFDestino {
  const char *Nome, *Classe, *Codigo, *Total, *Mensagem, *CampoItem;
  bool NuloVira0;
};

const TSomaUFDestino kSomas[] = {
    {"W04c.10", "TkrvNFeW04c_10_NT003_2015", "798", "vFCPUFDest_W04c",
     "Rejeição: Valor total do ICMS relativo Fundo de Combate à Pobreza (FCP) da UF de destino difere do somatório "
     "do valor dos itens",
     "vFCPUFDest_NA13", false},
    {"W04e.10", "TkrvNFeW04e_10_NT003_2015", "799", "vICMSUFDest_W04e",
     "Rejeição: Valor do ICMS de partilha da UF do destinatário difere do somatório dos itens", "vICMSUFDest_NA15",
     true},
    {"W04g.10", "TkrvNFeW04g_10_NT003_2015", "800", "vICMSUFRemet_W04g",
     "Rejeição: Valor total do ICMS Interestadual da UF do remetente difere do somatório dos itens",
     "vICMSUFRemet_NA17", true},
};

TTesteRegra SomaUFDestino(const TSomaUFDestino& s) {
  // Here s refers to an entry of kSomas, which lives as long as the program; a temporary passed in
  // would leave the rule with a dangling reference.
  return [&s](TkrvNFeRegra& r) {
    long double soma = 0;
    // AlgumItem serves only to visit the items: the callback returns false each time, since a true
    // result would end the walk with a partial sum.
    r.AlgumItem([&] {
      if (!ComGrupoNA(r)) return false;
      TXmlDataSetNFe& na = r.Parte("NA");
      const std::string valor = na.FieldByName(s.CampoItem).AsString();
      if (!s.NuloVira0 && rtl::UpperCase(valor) == "NULL") return false;
      if (s.NuloVira0 && valor == "NULL") {
        // This test changes the invoice data: the field holds 0.00 from here on, for whatever
        // reads it next. W04c.10 skips the mark and leaves it in place.
        na.Edit();
        na.FieldByName(s.CampoItem).SetAsString("0.00");
        na.Post();
      }
      // Read again from the field and not from valor, which still holds NULL after the
      // replacement.
      soma += StrToValor(na.FieldByName(s.CampoItem).AsString());
      return false;
    });
    // Item values 10.40 and 20.30 add up to 30.70: a total of 31.50 is 0.80 away and passes, 32.00
    // is 1.30 away and fails.
    return !ValorNaTolerancia(soma, StrToValor(r.ValorParte("W", s.Total)), 1.0L);
  };
}

bool PartilhaDiferenteDoAno(TkrvNFeRegra& r) {
  return r.AlgumItem([&] {
    if (EmitidaAntes(r, kDesde2016) || !ComGrupoNA(r) || TextoNA(r, "pICMSInterPart_NA11").empty()) return false;
    const std::string emissao = r.Valor("dhEmi_B09");
    // The year needs four characters; a shorter emission text is raised as an error, so it counts
    // neither as passed nor as rejected.
    if (emissao.size() < 4)
      throw EkrvNFEConvertDateException("Erro na conversão de datas: ano inválido", r.DiretorioLogErro());
    const auto ano = rtl::StrToInt(emissao.substr(0, 4));
    // An emission in 2017 asks for exactly 60. A year outside the table, such as 2020, finds no
    // entry and passes with any share.
    for (auto [a, percentual] : kPartilhaPorAno)
      if (a == ano) return NumeroNA(r, "pICMSInterPart_NA11") != percentual;
    return false;
  });
}

}  // namespace

std::vector<TRegraCatalogo> RegrasICMSUFDestino() {
  std::vector<TRegraCatalogo> regras = {
      {"N16.20", "TkrvNFeN16_20_NT003_2015", "693", "orig_N11", tr50a,
       "Rejeição: Alíquota de ICMS superior a definida para a operação interestadual",
       PorItem([](const TkrvNFeRegra& r) {
         if (r.Valor("UF_C12") == r.Valor("UF_G09") || r.Valor("indIEDest_E16a") == "9" ||
             Em(r.ValorParte("J", "tpOp_J02"), {"2", "3"}) || r.Valor("finNFe_B25") == "4" ||
             !CFOPItem(r).starts_with('6') || OrigemImportada(r))
           return false;
         const long double aliquota = NumeroNA(r, "pICMSInter_NA09");
         // The ceiling is 12, lowered to 7 from the south to the north: at 12 percent SP to BA
         // fails, while SP to RJ and BA to SP pass.
         return aliquota > 12.0L || (aliquota > 7.0L && DoSulParaONorte(r));
       })},
      {"GNA01.20", "TkrvNFeNA01_20_NT003_2015", "694", "ICMSUFDest_NA07", tr50a,
       "Rejeição: Não informado o grupo de ICMS para a UF de destino", GrupoNaoInformado},
      {"GNA01.30", "TkrvNFeNA01_30_NT003_2015", "695", "ICMSUFDest_NA07", tr50a,
       "Rejeição: Informado indevidamente o grupo de ICMS para a UF de destino", Desde(kDesde2016, GrupoIndevido)},
      {"GNA09.10", "TkrvNFeNA09_10_NT003_2015", "697", "pICMSInter_NA09", tr50a,
       "Rejeição: Alíquota interestadual do ICMS para produtos importados com origem diferente dos previstos ",
       Desde(kDesdeJulho2016, PorItem([](const TkrvNFeRegra& r) {
               // The 4 percent rate belongs to the origins 1, 2, 3 and 8; NA09.20 holds the other
               // half, rejecting 7 or 12 for them. Both report 697.
               return ComGrupoNA(r) && NumeroNA(r, "pICMSInter_NA09") == 4.0L && !OrigemImportada(r);
             }))},
      {"GNA09.30", "TkrvNFeNA09_30_NT003_2015", "698", "pICMSInter_NA09", tr50a,
       "Rejeição: Alíquota interestadual do ICMS imcompátivel com as UF envolvidas na operação",
       Desde(kDesdeJulho2016, AliquotaInterestadualIncompativel)},
      {"NA13.10", "TkrvNFeNA13_10_NT003_2015", "793", "vFCPUFDest_NA13", tr50a,
       "Rejeição: Valor do ICMS relativo ao Fundo de Combate à Pobreza na UF de destino difere do calculado",
       Desde(kDesde2016, PorItem([](const TkrvNFeRegra& r) {
               const long double calculado = NumeroNA(r, "vBCUFDest_NA03") * NumeroNA(r, "pFCPUFDest_NA05") / 100;
               const long double informado = NumeroNA(r, "vFCPUFDest_NA13");
               // A base of 1000.00 at 2 percent gives 20.00, so a declared 20.02 fails. An item
               // with both amounts at zero passes.
               return calculado + informado > 0 && !ValorNaTolerancia(calculado, informado, 0.01L);
             }))},
  };
  // The total's field name serves twice: as the field the rule reports and, inside SomaUFDestino,
  // as the total read from part W.
  for (const TSomaUFDestino& s : kSomas) regras.push_back({s.Nome, s.Classe, s.Codigo, s.Total, tr50a, s.Mensagem, SomaUFDestino(s)});
  const std::vector<TRegraCatalogo> situacoes = {
      {"E16a.30", "TkrvNFeE16a_30_NT003_2015", "805", "indIEDest_E16a", tr50a,
       "Rejeição: A SEFAZ do destinatário não permite Contribuinte Isento de Inscrição Estadual.",
       Desde(kDesdeJulho2016, [](TkrvNFeRegra& r) {
         if (r.Valor("indIEDest_E16a") != "2" ||
             !Em(r.Valor("UF_E12"), {"AM", "BA", "CE", "GO", "MG", "MS", "MT", "PE", "RN", "SE", "SP"}))
           return false;
         const long double st = SomaItens(r, TodoItem, [&] { return StrToValor(r.ValorParte("N", "vICMSST_N23")); });
         const long double retido = SomaItens(r, TodoItem, [&] { return StrToValor(r.ValorParte("N", "vICMSSTRet_N27")); });
         // Tax by substitution in one item, charged or withheld earlier, can clear the whole
         // invoice: an exempt recipient in a listed state is rejected only when neither sum is
         // above zero.
         return !(st > 0 || retido > 0);
       })},
      // The first item outside the allowed CSTs decides; an item of the Simples Nacional has a CSOSN in
      // place of the CST, and the CSOSN rule below is its own.
      {"N12.70", "TkrvNFeN12_70_NT003_2015", "508", "indIEDest_E16a", tr50a,
       "Rejeição: CST incompatível na operação com Não Contribuinte.",
       Desde(kDesdeJulho2016, [](TkrvNFeRegra& r) {
         if (r.GrupoPreenchido("J") || r.Valor("tpNF_B11") == "0") return false;
         bool falha = false;
         r.AlgumItem([&] {
           const std::string cst = r.ValorParte("N", "CST_N12");
           if (r.Valor("indIEDest_E16a") != "9" || cst.empty() || Em(cst, {"00", "20", "40", "41", "60"})) return false;
           // The verdict is carried in falha because returning true below only ends the walk: CST
           // 10 with CFOP 5915 stops it without a failure.
           falha = !Retorno(r);
           return true;
         });
         return falha;
       })},
      {"N12.80", "TkrvNFeN12_80_NT003_2015", "529", "indIEDest_E16a", tr50a,
       "Rejeição: CST incompatível na operação com Contribuinte Isento de Inscrição Estadual",
       Desde(kDesdeJulho2016, [](TkrvNFeRegra& r) {
         return r.Valor("indIEDest_E16a") == "2" && r.AlgumItem([&] {
           const std::string cst = r.ValorParte("N", "CST_N12");
           // CST 51 fails under any CFOP, while 50 is allowed under those of kCFOPsRetorno, such
           // as 5915.
           return cst == "51" || (cst == "50" && !Em(r.ValorParte("I", "CFOP_I08"), kCFOPsRetorno));
         });
       })},
      {"N12a.70", "TkrvNFeN12a_70_NT003_2015", "600", "CSOSN_N12a", tr50a,
       "Rejeição: CSOSN incompatível na operação com Não Contribuinte",
       Desde(kDesdeJulho2016, [](TkrvNFeRegra& r) {
         return r.Valor("indIEDest_E16a") == "9" && r.Valor("tpNF_B11") != "0" && r.AlgumItem([&] {
           const std::string csosn = r.ValorParte("N", "CSOSN_N12a");
           // An item without a CSOSN is passed over, as N12.70 judges the CST. A return CFOP
           // releases only its own item and the walk goes on to the rest.
           return !csosn.empty() && !Em(csosn, {"102", "103", "300", "400", "500"}) &&
                  !Em(r.ValorParte("I", "CFOP_I08"), kCFOPsRetorno);
         });
       })},
      {"N23.10", "TkrvNFeN23_10_NT003_2015", "806", "vICMSST_N23", tr50a, "Rejeição: Operação com ICMS-ST sem informação do CEST",
       Desde(kDesdeAbril2016, PorItem([](const TkrvNFeRegra& r) {
               if (ComGrupoNA(r) || !r.ValorParte("I", "CEST_I05c").empty()) return false;
               const std::string st = r.ValorParte("N", "vICMSST_N23");
               // Without a CEST, a substitution amount of 15.00 under CST 10 fails, while under
               // CST 00 it passes; a state in UFST_N24 also clears the item.
               return !st.empty() && StrToValor(st) != 0 &&
                      (Em(r.ValorParte("N", "CST_N12"), {"10", "30", "60", "70", "90"}) ||
                       Em(r.ValorParte("N", "CSOSN_N12a"), {"201", "202", "203", "500", "900"})) &&
                      r.ValorParte("N", "UFST_N24").empty();
             }))},
      {"NA09.20", "TkrvNFeNA09_20_NT003_2015", "697", "pICMSInter_NA09", tr50a,
       "Rejeição: Alíquota interestadual do ICMS com origem diferente do previsto",
       Desde(kDesdeJulho2016, PorItem([](const TkrvNFeRegra& r) {
               const long double aliquota = NumeroNA(r, "pICMSInter_NA09");
               return (aliquota == 7.0L || aliquota == 12.0L) && OrigemImportada(r);
             }))},
      {"NA11.10", "TkrvNFeNA11_10_NT003_2015", "699", "pICMSInterPart_NA11", tr50a,
       "Rejeição: Percentual do ICMS interestadual para a UF de destino difere do previsto para o ano da data de "
       "emissão",
       PartilhaDiferenteDoAno},
  };
  regras.insert(regras.end(), situacoes.begin(), situacoes.end());
  return regras;
}

}  // namespace krv
