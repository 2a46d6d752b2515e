// The head of each note: identification, issuer, recipient, places, referenced documents, barcodes.
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
// Pairs a report field with the XML tag that fills it. Both are views, so the text must outlive
// the pair; the lists here use string literals, which do.
struct TCampoTag {
  std::string_view Campo;
  std::string_view Tag;
};

// Writes the text of each tag unchanged. The group passed in is what tells equal tags apart: xLgr
// occurs in emit, dest and entrega, so passing the whole note would mix the addresses.
void Copiar(table::TTable& aDataSet, const std::string& aGrupo, const std::vector<TCampoTag>& aCampos) {
  for (const TCampoTag& campo : aCampos)
    aDataSet.FieldByName(campo.Campo).SetAsString(ObterValorTag(campo.Tag, aGrupo));
}

// A CNPJ wins over a CPF. The CPF is looked up when the CNPJ is empty, so a group with neither
// gives whatever the CPF lookup returns.
std::string CNPJouCPF(const std::string& aGrupo) {
  const std::string cnpj = ObterValorTag("CNPJ", aGrupo);
  return cnpj.empty() ? ObterValorTag("CPF", aGrupo) : cnpj;
}
}  // namespace

// Fills the note's row before the steps that read it back: PreencherLocal, PreencherReferencias
// and PreencherObsCont copy nNF from this row. The version classes call this first and then
// overwrite or extend single fields.
void TkrvNFeDanfeDadosBase::PreencherIdentificacao() {
  table::TTable& dados = Dados();
  const std::string ide = MontarTag("ide", fXmlNF);
  Copiar(dados, ide,
         {{"tpEmis", "tpEmis"}, {"NatOper", "natOp"}, {"Serie", "serie"}, {"indPag", "indPag"}, {"cNF", "cNF"}});
  // The layout decides the tag names as well as the format: dhEmi and dhSaiEnt carry date and
  // time, while dEmi and dSaiEnt carry a date.
  if (LayoutComDataHora()) {
    dados.FieldByName(impressao::DtEmissao)
        .SetAsString(FormatarDataBRVersao(ObterValorTag("dhEmi", ide), "3.10", FDiretorioLogErro));
    dados.FieldByName(impressao::DtSaida).SetAsString(
        FormatarDataBRVersao(ObterValorTag("dhSaiEnt", ide), "3.10", FDiretorioLogErro));
  } else {
    dados.FieldByName(impressao::DtEmissao).SetAsString(FormatarDataBR(ObterValorTag("dEmi", ide), FDiretorioLogErro));
    dados.FieldByName(impressao::DtSaida).SetAsString(FormatarDataBR(ObterValorTag("dSaiEnt", ide), FDiretorioLogErro));
  }
  // The detail tables take their nNF from this field and not from the XML, so they hold the same
  // nine-position form as the note's row.
  dados.FieldByName(impressao::nNF).SetAsString(TkrvTarnUtils::Czro(ObterValorTag("nNF", ide), 9));
  dados.FieldByName(impressao::imprimirDuplicata).SetAsString(FImprimirDuplicata ? "1" : "0");
  dados.FieldByName(impressao::imprimirLocalRetiradaEntrega).SetAsString(FImprimirLocalRetiradaEntrega ? "1" : "0");
  dados.FieldByName(impressao::ImprimirFrenteVerso).SetAsString(ImprimirFrenteVersoParaTexto(FImprimirFrenteVerso));
  dados.FieldByName(impressao::ImprimirVlrTotalDanfeSimplific).SetAsString(FImprimirVlrTotalDanfeSimplificado ? "1" : "0");
  if (ObterValorTag("tpAmb", ide) == "2") dados.FieldByName(impressao::FraseHomologacao).SetAsString(FFraseHomologacao);
  // Anything but "1" counts as contingency, an empty tpEmis included. TkrvNFeDanfeDados40 later
  // reads this phrase back and extends it.
  if (ObterValorTag("tpEmis", ide) != "1") dados.FieldByName(impressao::FraseContingencia).SetAsString(FFraseContingencia);
}

void TkrvNFeDanfeDados202::PreencherIdentificacao() {
  TkrvNFeDanfeDadosBase::PreencherIdentificacao();
  const std::string tpNF = ObterValorTag("tpNF", MontarTag("ide", fXmlNF));
  // The field is numbered from 1 here: tpNF "0" becomes "1" and "1" becomes "2". Another value
  // leaves the field as it was.
  if (tpNF == "0")
    Dados().FieldByName(impressao::nTpNF).SetAsString("1");
  else if (tpNF == "1")
    Dados().FieldByName(impressao::nTpNF).SetAsString("2");
}

void TkrvNFeDanfeDados30::PreencherIdentificacao() {
  TkrvNFeDanfeDados202::PreencherIdentificacao();
  table::TTable& dados = Dados();
  // Replaces the shifted number set by the parent call with the tag's own value, so tpNF "0" ends
  // as "0" from this version on. The parent call must therefore stay first.
  dados.FieldByName(impressao::nTpNF).SetAsString(ObterValorTag("tpNF", MontarTag("ide", fXmlNF)));
  const std::string tpEmis = ObterValorTag("tpEmis", fXmlNF);
  // The emission type decides where the protocol comes from: types 1, 3, 6 and 7 read it from the
  // XML, types 2, 4 and 5 take it from the object's own settings. A type outside both lists writes
  // none of these fields.
  if (tpEmis == "1" || tpEmis == "3" || tpEmis == "6" || tpEmis == "7") {
    Copiar(dados, fXmlNF, {{"nProt", "nProt"}, {"dhRecbto", "dhRecbto"}, {"xMsg", "xMsg"}});
  } else if (tpEmis == "2" || tpEmis == "4" || tpEmis == "5") {
    // The DPEC protocol is used when there is no EPEC one; with both present the EPEC wins. The
    // EPEC number goes to its own field, nProtEpec, while both share dhRecbto.
    if (!FProtocoloDPEC.empty() && FProtocoloEPEC.empty()) {
      dados.FieldByName(impressao::nProt).SetAsString(FProtocoloDPEC);
      dados.FieldByName(impressao::dhRecbto).SetAsString(FDataHoraDPEC);
    } else if (!FProtocoloEPEC.empty()) {
      dados.FieldByName(impressao::nProtEpec).SetAsString(FProtocoloEPEC);
      dados.FieldByName(impressao::dhRecbto).SetAsString(FDataHoraEPEC);
    } else {
      dados.FieldByName(impressao::nProt).SetAsString("");
      dados.FieldByName(impressao::dhRecbto).SetAsString("");
    }
  }
}

void TkrvNFeDanfeDados40::PreencherIdentificacao() {
  TkrvNFeDanfeDados30::PreencherIdentificacao();
  table::TTable& dados = Dados();
  // The date-time layout has the exit hour inside dhSaiEnt, so it is cut out of there. The other
  // layout has a separate hSaiEnt, which is copied as it stands.
  dados.FieldByName(impressao::hSaida).SetAsString(LayoutComDataHora()
                                              ? ExtrairHora(ObterValorTag("dhSaiEnt", fXmlNF), FDiretorioLogErro)
                                              : ObterValorTag("hSaiEnt", fXmlNF));
  // Runs after the parent call because it reads the contingency phrase written there. A phrase "P"
  // with the justification "J" becomes "P [J]".
  if (ObterTpEmis() > 1) {
    const std::string xJust = ObterValorTag("xJust", fXmlNF);
    dados.FieldByName(impressao::FraseContingencia)
        .SetAsString(rtl::Format("%s [%s]", {dados.FieldByName(impressao::FraseContingencia).AsString(), xJust}));
    dados.FieldByName(impressao::dhContingencia).SetAsString(ObterValorTag("dhCont", fXmlNF));
    dados.FieldByName(impressao::JustContingencia).SetAsString(xJust);
  }
}

void TkrvNFeDanfeDadosBase::PreencherEmitente() {
  table::TTable& dados = Dados();
  const std::string emit = MontarTag("emit", fXmlNF);
  Copiar(dados, emit,
         {{"EmitNome", "xNome"},
          {"EmitFantasia", "xFant"},
          {"EmitIE", "IE"},
          {"EmitLogradouro", "xLgr"},
          {"EmitNumero", "nro"},
          {"EmitBairro", "xBairro"},
          {"EmitMun", "xMun"},
          {"EmitUF", "UF"},
          {"EmitCep", "CEP"},
          {"EmitPais", "xPais"},
          {"EmitIEST", "IEST"},
          {"EmitIM", "IM"},
          {"EmitFone", "fone"},
          {"EmitComplemento", "xCpl"},
          {"EmitCRT", "CRT"}});
  const std::string cpf = ObterValorTag("CPF", emit);
  // The order is the reverse of CNPJouCPF: an issuer with a CPF shows the CPF even if a CNPJ is
  // present too.
  dados.FieldByName(impressao::EmitCNPJ).SetAsString(cpf.empty() ? ObterValorTag("CNPJ", emit) : cpf);
  // "Rua A" and "10" give "Rua A, 10". The comma is written even when one part is empty.
  dados.FieldByName(impressao::EmitEnd).SetAsString(ObterValorTag("xLgr", emit) + ", " + ObterValorTag("nro", emit));
}

void TkrvNFeDanfeDadosBase::PreencherDestinatario() {
  table::TTable& dados = Dados();
  const std::string dest = MontarTag("dest", fXmlNF);
  const std::string estrangeiro = ObterValorTag("idEstrangeiro", dest);
  // A foreign identification takes precedence over CNPJ and CPF. The contingency barcode of
  // TkrvNFeDanfeDados30 reads DestCNPJ and DestUF from the row, so this method has to run before
  // it.
  dados.FieldByName(impressao::DestCNPJ).SetAsString(estrangeiro.empty() ? CNPJouCPF(dest) : estrangeiro);
  Copiar(dados, dest,
         {{"DestIE", "IE"},
          {"DestIndIE", "indIEDest"},
          {"DestNome", "xNome"},
          {"DestLogradouro", "xLgr"},
          {"DestNumero", "nro"},
          {"DestBairro", "xBairro"},
          {"DestMun", "xMun"},
          {"DestUF", "UF"},
          {"DestCep", "CEP"},
          {"DestPais", "xPais"},
          {"DestFoneFax", "fone"},
          {"DestEmail", "email"},
          {"DestComplemento", "xCpl"}});
  dados.FieldByName(impressao::DestEnd).SetAsString(ObterValorTag("xLgr", dest) + ", " + ObterValorTag("nro", dest));
}

void TkrvNFeDanfeDadosBase::PreencherEntregaDados() {
  table::TTable& dados = Dados();
  const std::string entrega = MontarTag("entrega", fXmlNF);
  dados.FieldByName(impressao::EntCNPJ).SetAsString(CNPJouCPF(entrega));
  Copiar(dados, entrega,
         {{"EntEnd", "xLgr"},
          {"EntNumero", "nro"},
          {"EntComplemento", "xCpl"},
          {"EntBairro", "xBairro"},
          {"EntMun", "xMun"},
          {"EntUF", "UF"}});
}

// Appends exactly one row per call. Without the group the row is posted with no field set, not
// even nNF.
void TkrvNFeDanfeDadosBase::PreencherLocal(TDanfeDataSet aId, std::string_view aTag) {
  table::TTable& local = *DataSet(aId);
  const std::string grupo = MontarTag(aTag, fXmlNF);
  local.Append();
  // A missing group can arrive as an empty string or as an empty pair such as
  // "<entrega></entrega>"; both count as absent.
  if (!grupo.empty() && grupo != "<" + std::string(aTag) + "></" + std::string(aTag) + ">") {
    local.FieldByName(impressao::nNF).SetAsString(Dados().FieldByName(impressao::nNF).AsString());
    const std::string cnpj = ObterValorTag("CNPJ", grupo);
    // The CNPJ is trimmed for the test, so one made of blanks also falls back to the CPF.
    local.FieldByName(impressao::CnpjCpf).SetAsString(rtl::Trim(cnpj).empty() ? ObterValorTag("CPF", grupo) : cnpj);
    for (std::string_view campo : {"xNome", "xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF", "CEP", "cPais",
                                   "xPais", "fone", "email", "IE"})
      local.FieldByName(campo).SetAsString(ObterValorTag(campo, grupo));
  }
  local.Post();
}

// Every NFref adds a row to all five tables, whatever kind of document it names. Two references
// give two rows in each table, and the fields whose tags the reference lacks get the empty lookup
// result.
void TkrvNFeDanfeDadosBase::PreencherReferencias() {
  const std::string nNF = Dados().FieldByName(impressao::nNF).AsString();
  for (const std::string& ref : SelecionarNaNota("NFref")) {
    struct TLinha {
      TDanfeDataSet Id;
      std::vector<TCampoTag> Campos;
    };
    // Built once and shared by all calls; the views inside point to literals, so they stay valid.
    static const TLinha linhas[] = {
        {TDanfeDataSet::DadosNFeReferenciada, {{"ChaveNFeRef", "refNFe"}, {"ChaveNFeSigRef", "refNFeSig"}}},
        {TDanfeDataSet::DadosNF1AReferenciada,
         {{"UFNF1ARef", "cUF"}, {"AnoMesNF1ARef", "AAMM"}, {"ModeloNF1ARef", "mod"}, {"SerieNF1ARef", "serie"},
          {"NumeroNF1ARef", "nNF"}, {"CNPJNF1ARef", "CNPJ"}}},
        {TDanfeDataSet::DadosNFProdutorRuralReferenciada,
         {{"UFNFProdutorRef", "cUF"}, {"AnoMesNFProdutorRef", "AAMM"}, {"ModeloNFProdutorRef", "mod"},
          {"SerieNFProdutorRef", "serie"}, {"NumeroNFProdutorRef", "nNF"}, {"IENFProdutorRef", "IE"}}},
        {TDanfeDataSet::DadosCupomFiscalReferenciado,
         {{"NumeroECFCupomFiscalRef", "nECF"}, {"NumeroCOOCupomFiscalRef", "nCOO"}, {"ModeloCupomFiscalRef", "mod"}}},
        {TDanfeDataSet::DadosCTeReferenciado, {{"ChaveCTeRef", "refCTe"}}},
    };
    for (const TLinha& linha : linhas) {
      table::TTable& referencias = *DataSet(linha.Id);
      referencias.Append();
      referencias.FieldByName(impressao::nNF).SetAsString(nNF);
      Copiar(referencias, ref, linha.Campos);
      // The producer's number may be a CNPJ or a CPF, a choice the plain field and tag list cannot
      // express.
      if (linha.Id == TDanfeDataSet::DadosNFProdutorRuralReferenciada)
        referencias.FieldByName(impressao::CNPJNFProdutorRef).SetAsString(CNPJouCPF(ref));
      referencias.Post();
    }
  }
}

void TkrvNFeDanfeDadosBase::PreencherCodBarra() {
  // The key of the note's Id ("NFe" and the 44 digits), read from the document's one parse.
  std::string id;
  Utils().XPathSelectSingleNodeFrom(fXml, Nota(), "self::kvo:infNFe/@Id", id, std::string(kNamespaceKvo), true);
  // Positions count from 1, so 4 skips the three letters of "NFe". The length of 48 is more than
  // the 44 digits left and takes them all.
  Dados().FieldByName(impressao::CodBarra).SetAsString(rtl::Utf8Copy(id, 4, 48));
}

void TkrvNFeDanfeDados30::PreencherCodBarra() {
  TkrvNFeDanfeDadosBase::PreencherCodBarra();
  table::TTable& dados = Dados();
  const std::string tpEmis = ObterValorTag("tpEmis", fXmlNF);
  // The second barcode belongs to emission types 2 and 5; for the others its field is not touched.
  if (tpEmis != "2" && tpEmis != "5") return;
  // The own and substitution ICMS indicators and the value come from the note's totals, the value in
  // cents whether or not the XML writes its decimals.
  const std::string totais = MontarTag("ICMSTot", fXmlNF);
  // Gives "1" for an amount above zero and "2" for zero, a missing tag or text that is no number.
  const auto positivo = [&](std::string_view aTag) {
    const std::optional<double> valor = NumeroPonto(ObterValorTag(aTag, totais));
    return valor && *valor > 0 ? "1" : "2";
  };
  // Both tags start with year, month and day, so the two characters from position 9 are the day in
  // either layout: "2024-03-15T10:00:00" gives "15".
  const std::string emissao = LayoutComDataHora() ? ObterValorTag("dhEmi", fXmlNF) : ObterValorTag("dEmi", fXmlNF);
  dados.FieldByName(impressao::CodBarraDadosNFe)
      .SetAsString(GerarSegCodBarra(CodigoUF(dados.FieldByName(impressao::DestUF).AsString()), tpEmis,
                                    TkrvTarnUtils::Czro(dados.FieldByName(impressao::DestCNPJ).AsString(), 14),
                                    CentavosDecimal(ObterValorTag("vNF", totais)), positivo("vICMS"), positivo("vST"),
                                    rtl::Utf8Copy(emissao, 9, 2), FDiretorioLogErro));
}

}  // namespace krv
