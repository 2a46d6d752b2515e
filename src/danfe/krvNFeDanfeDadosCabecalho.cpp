// The head of each note: identification, issuer, recipient, places, referenced documents, barcodes.
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
struct TCampoTag {
  std::string_view Campo;
  std::string_view Tag;
};

void Copiar(TkrvDataSet& aDataSet, const std::string& aGrupo, const std::vector<TCampoTag>& aCampos) {
  for (const TCampoTag& c : aCampos) aDataSet.Set(c.Campo, ObterValorTag(c.Tag, aGrupo));
}

std::string CNPJouCPF(const std::string& aGrupo) {
  const std::string cnpj = ObterValorTag("CNPJ", aGrupo);
  return cnpj.empty() ? ObterValorTag("CPF", aGrupo) : cnpj;
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherIdentificacao() {
  TkrvDataSet& d = Dados();
  const std::string g = MontarTag("ide", fXmlNF);
  Copiar(d, g, {{"tpEmis", "tpEmis"}, {"NatOper", "natOp"}, {"Serie", "serie"}, {"indPag", "indPag"}, {"cNF", "cNF"}});
  if (LayoutComDataHora()) {
    d.Set("DtEmissao", FormatarDataBRVersao(ObterValorTag("dhEmi", g), "3.10", FDiretorioLogErro));
    d.Set("DtSaida", FormatarDataBRVersao(ObterValorTag("dhSaiEnt", g), "3.10", FDiretorioLogErro));
  } else {
    d.Set("DtEmissao", FormatarDataBR(ObterValorTag("dEmi", g), FDiretorioLogErro));
    d.Set("DtSaida", FormatarDataBR(ObterValorTag("dSaiEnt", g), FDiretorioLogErro));
  }
  d.Set("nNF", TkrvTarnUtils::Czro(ObterValorTag("nNF", g), 9));
  d.Set("imprimirDuplicata", FImprimirDuplicata ? "1" : "0");
  d.Set("imprimirLocalRetiradaEntrega", FImprimirLocalRetiradaEntrega ? "1" : "0");
  d.Set("ImprimirFrenteVerso", ImprimirFrenteVersoParaTexto(FImprimirFrenteVerso));
  d.Set("ImprimirVlrTotalDanfeSimplific", FImprimirVlrTotalDanfeSimplificado ? "1" : "0");
  if (ObterValorTag("tpAmb", g) == "2") d.Set("FraseHomologacao", FFraseHomologacao);
  if (ObterValorTag("tpEmis", g) != "1") d.Set("FraseContingencia", FFraseContingencia);
}

void TkrvNFeDanfeDados202::PreencherIdentificacao() {
  TkrvNFeDanfeDadosBase::PreencherIdentificacao();
  const std::string tpNF = ObterValorTag("tpNF", MontarTag("ide", fXmlNF));
  if (tpNF == "0") Dados().Set("nTpNF", "1");
  else if (tpNF == "1") Dados().Set("nTpNF", "2");
}

void TkrvNFeDanfeDados30::PreencherIdentificacao() {
  TkrvNFeDanfeDados202::PreencherIdentificacao();
  TkrvDataSet& d = Dados();
  d.Set("nTpNF", ObterValorTag("tpNF", MontarTag("ide", fXmlNF)));
  const std::string tpEmis = ObterValorTag("tpEmis", fXmlNF);
  if (tpEmis == "1" || tpEmis == "3" || tpEmis == "6" || tpEmis == "7") {
    Copiar(d, fXmlNF, {{"nProt", "nProt"}, {"dhRecbto", "dhRecbto"}, {"xMsg", "xMsg"}});
  } else if (tpEmis == "2" || tpEmis == "4" || tpEmis == "5") {
    if (!FProtocoloDPEC.empty() && FProtocoloEPEC.empty()) {
      d.Set("nProt", FProtocoloDPEC);
      d.Set("dhRecbto", FDataHoraDPEC);
    } else if (!FProtocoloEPEC.empty()) {
      d.Set("nProtEpec", FProtocoloEPEC);
      d.Set("dhRecbto", FDataHoraEPEC);
    } else {
      d.Set("nProt", "");
      d.Set("dhRecbto", "");
    }
  }
}

void TkrvNFeDanfeDados40::PreencherIdentificacao() {
  TkrvNFeDanfeDados30::PreencherIdentificacao();
  TkrvDataSet& d = Dados();
  d.Set("hSaida", LayoutComDataHora() ? ExtrairHora(ObterValorTag("dhSaiEnt", fXmlNF), FDiretorioLogErro)
                                      : ObterValorTag("hSaiEnt", fXmlNF));
  if (ObterTpEmis() > 1) {
    const std::string xJust = ObterValorTag("xJust", fXmlNF);
    d.Set("FraseContingencia", rtl::Format("%s [%s]", {d.Get("FraseContingencia"), xJust}));
    d.Set("dhContingencia", ObterValorTag("dhCont", fXmlNF));
    d.Set("JustContingencia", xJust);
  }
}

void TkrvNFeDanfeDadosBase::PreencherEmitente() {
  TkrvDataSet& d = Dados();
  const std::string g = MontarTag("emit", fXmlNF);
  Copiar(d, g, {{"EmitNome", "xNome"}, {"EmitFantasia", "xFant"}, {"EmitIE", "IE"}, {"EmitLogradouro", "xLgr"},
                {"EmitNumero", "nro"}, {"EmitBairro", "xBairro"}, {"EmitMun", "xMun"}, {"EmitUF", "UF"},
                {"EmitCep", "CEP"}, {"EmitPais", "xPais"}, {"EmitIEST", "IEST"}, {"EmitIM", "IM"},
                {"EmitFone", "fone"}, {"EmitComplemento", "xCpl"}, {"EmitCRT", "CRT"}});
  const std::string cpf = ObterValorTag("CPF", g);
  d.Set("EmitCNPJ", cpf.empty() ? ObterValorTag("CNPJ", g) : cpf);
  d.Set("EmitEnd", ObterValorTag("xLgr", g) + ", " + ObterValorTag("nro", g));
}

void TkrvNFeDanfeDadosBase::PreencherDestinatario() {
  TkrvDataSet& d = Dados();
  const std::string g = MontarTag("dest", fXmlNF);
  const std::string estrangeiro = ObterValorTag("idEstrangeiro", g);
  d.Set("DestCNPJ", estrangeiro.empty() ? CNPJouCPF(g) : estrangeiro);
  Copiar(d, g, {{"DestIE", "IE"}, {"DestIndIE", "indIEDest"}, {"DestNome", "xNome"}, {"DestLogradouro", "xLgr"},
                {"DestNumero", "nro"}, {"DestBairro", "xBairro"}, {"DestMun", "xMun"}, {"DestUF", "UF"},
                {"DestCep", "CEP"}, {"DestPais", "xPais"}, {"DestFoneFax", "fone"}, {"DestEmail", "email"},
                {"DestComplemento", "xCpl"}});
  d.Set("DestEnd", ObterValorTag("xLgr", g) + ", " + ObterValorTag("nro", g));
}

void TkrvNFeDanfeDadosBase::PreencherEntregaDados() {
  TkrvDataSet& d = Dados();
  const std::string g = MontarTag("entrega", fXmlNF);
  d.Set("EntCNPJ", CNPJouCPF(g));
  Copiar(d, g, {{"EntEnd", "xLgr"}, {"EntNumero", "nro"}, {"EntComplemento", "xCpl"}, {"EntBairro", "xBairro"},
                {"EntMun", "xMun"}, {"EntUF", "UF"}});
}

void TkrvNFeDanfeDadosBase::PreencherLocal(TDanfeDataSet aId, std::string_view aTag) {
  TkrvDataSet& local = *DataSet(aId);
  const std::string g = MontarTag(aTag, fXmlNF);
  local.Append();
  if (!g.empty() && g != "<" + std::string(aTag) + "></" + std::string(aTag) + ">") {
    local.Set("nNF", Dados().Get("nNF"));
    const std::string cnpj = ObterValorTag("CNPJ", g);
    local.Set("CnpjCpf", rtl::Trim(cnpj).empty() ? ObterValorTag("CPF", g) : cnpj);
    for (std::string_view campo : {"xNome", "xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF", "CEP", "cPais",
                                   "xPais", "fone", "email", "IE"})
      local.Set(campo, ObterValorTag(campo, g));
  }
  local.Post();
}

void TkrvNFeDanfeDadosBase::PreencherReferencias() {
  const std::string nNF = Dados().Get("nNF");
  for (const std::string& ref : SelecionarNaNota("//*[local-name()=\"NFref\"]")) {
    struct TLinha {
      TDanfeDataSet Id;
      std::vector<TCampoTag> Campos;
    };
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
      TkrvDataSet& ds = *DataSet(linha.Id);
      ds.Append();
      ds.Set("nNF", nNF);
      Copiar(ds, ref, linha.Campos);
      if (linha.Id == TDanfeDataSet::DadosNFProdutorRuralReferenciada) ds.Set("CNPJNFProdutorRef", CNPJouCPF(ref));
      ds.Post();
    }
  }
}

void TkrvNFeDanfeDadosBase::PreencherCodBarra() {
  // The key of the note's Id ("NFe" and the 44 digits), read from the document's one parse.
  std::string id;
  Utils().XPathSelectSingleNode(fXml, CaminhoDaNota("/self::kvo:infNFe/@Id"), id, std::string(kNamespaceKvo), true);
  Dados().Set("CodBarra", rtl::Utf8Copy(id, 4, 48));
}

void TkrvNFeDanfeDados30::PreencherCodBarra() {
  TkrvNFeDanfeDadosBase::PreencherCodBarra();
  TkrvDataSet& d = Dados();
  const std::string tpEmis = ObterValorTag("tpEmis", fXmlNF);
  if (tpEmis != "2" && tpEmis != "5") return;
  // The own and substitution ICMS indicators and the value come from the note's totals, the value in
  // cents whether or not the XML writes its decimals.
  const std::string totais = MontarTag("ICMSTot", fXmlNF);
  const auto positivo = [&](std::string_view aTag) {
    const std::optional<double> valor = NumeroPonto(ObterValorTag(aTag, totais));
    return valor && *valor > 0 ? "1" : "2";
  };
  const std::string emissao = LayoutComDataHora() ? ObterValorTag("dhEmi", fXmlNF) : ObterValorTag("dEmi", fXmlNF);
  d.Set("CodBarraDadosNFe",
        GerarSegCodBarra(CodigoUF(d.Get("DestUF")), tpEmis, TkrvTarnUtils::Czro(d.Get("DestCNPJ"), 14),
                         CentavosDecimal(ObterValorTag("vNF", totais)), positivo("vICMS"), positivo("vST"),
                         rtl::Utf8Copy(emissao, 9, 2), FDiretorioLogErro));
}

}  // namespace krv
