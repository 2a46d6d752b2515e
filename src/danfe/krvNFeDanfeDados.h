// The DANFE print data: reads one XML text holding one or more NF-e into the print datasets, one master
// row per note with its details, for the report engine. One class per manual version; the version is
// fixed at construction and chooses the dataset family and the version's fields.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"
#include "danfe/krvDanfeCampos.h"
#include "danfe/krvNFeDanfe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

class TkrvNFeDanfeDadosBase : public TkrvNFeDanfeDados {
public:
  ~TkrvNFeDanfeDadosBase() override;
  TkrvNFeDanfeDadosBase(const TkrvNFeDanfeDadosBase&) = delete;
  TkrvNFeDanfeDadosBase& operator=(const TkrvNFeDanfeDadosBase&) = delete;

  TVersaoManual VersaoManual() const { return fVersaoManual; }

  // ---- settings (each setter only stores) ----
  void SetXml(const std::string& aValue) override { fXml = aValue; }
  const std::string& Xml() const { return fXml; }
  void SetValidarRegrasNegocio(bool aValue) { fValidarRegrasNegocio = aValue; }
  bool ValidarRegrasNegocio() const { return fValidarRegrasNegocio; }
  void SetFraseHomologacao(const std::string& aValue) { FFraseHomologacao = aValue; }
  void SetFraseContingencia(const std::string& aValue) { FFraseContingencia = aValue; }
  void SetProtocoloDPEC(const std::string& aValue) { FProtocoloDPEC = aValue; }
  void SetDataHoraDPEC(const std::string& aValue) { FDataHoraDPEC = aValue; }
  const std::string& ProtocoloDPEC() const { return FProtocoloDPEC; }
  const std::string& DataHoraDPEC() const { return FDataHoraDPEC; }
  void SetProtocoloEPEC(const std::string& aValue) { FProtocoloEPEC = aValue; }
  void SetDataHoraEPEC(const std::string& aValue) { FDataHoraEPEC = aValue; }
  void SetLineDelimiter(const std::string& aValue) { FLineDelimiter = aValue; }
  void SetInfCplMaxRow(int aValue) { fInfCplMaxRow = aValue; }
  void SetInfCplMaxCol(int aValue) { fInfCplMaxCol = aValue; }
  int InfCplMaxRow() const { return fInfCplMaxRow; }
  int InfCplMaxCol() const { return fInfCplMaxCol; }
  void SetInfCplQuebrarLinhaAut(bool aValue) { FInfCplQuebrarLinhaAut = aValue; }
  void SetImprimirVolume(bool aValue) { FImprimirVolume = aValue; }
  void SetImprimirDuplicata(bool aValue) { FImprimirDuplicata = aValue; }
  void SetImprimirUnidadeTributada(bool aValue) { FImprimirUnidadeTributada = aValue; }
  void SetImprimirObsCont(bool aValue) { FImprimirObsCont = aValue; }
  void SetImprimirLocalRetiradaEntrega(bool aValue) { FImprimirLocalRetiradaEntrega = aValue; }
  void SetImprimirFrenteVerso(TImprimirFrenteVersoKind aValue) { FImprimirFrenteVerso = aValue; }
  void SetImprimirVlrTotalDanfeSimplificado(bool aValue) { FImprimirVlrTotalDanfeSimplificado = aValue; }
  void SetImprimirTarjaCancelada(bool aValue) { FImprimirTarjaCancelada = aValue; }
  bool ImprimirTarjaCancelada() const { return FImprimirTarjaCancelada; }
  void SetImprimirTarjaDenegada(bool aValue) { FImprimirTarjaDenegada = aValue; }
  void SetMensagemPartilhaAutomatica(bool aValue) { FMensagemPartilhaAutomatica = aValue; }
  void SetMensagemFCP(bool aValue) { FMensagemFCP = aValue; }
  void SetMensagemIcmsDesonerado(bool aValue) { FMensagemIcmsDesonerado = aValue; }
  void SetMensagemIcmsMonofasico(bool aValue) { FMensagemIcmsMonofasico = aValue; }
  void SetExibirAcrescimoEDesconto(bool aValue) { FExibirAcrescimoEDesconto = aValue; }
  void SetConfigTextoRodapeEsq(const std::string& aValue) { FConfigTextoRodapeEsq = aValue; }
  void SetConfigTextoRodapeDir(const std::string& aValue) { FConfigTextoRodapeDir = aValue; }
  void SetEmailEmitente(const std::string& aValue) { FEmailEmitente = aValue; }
  void SetDiretorioLogErro(const std::string& aValue) { FDiretorioLogErro = aValue; }

  // ---- filling ----
  // Fills every dataset of the version from Xml (a text, or the name of a file holding it).
  void PopulaDataSet();
  // CodBarraDadosNFe of the last note after PopulaDataSet; an empty Xml raises.
  std::string ObterCodBarraDadosNFe() override;
  virtual int ObterNumNotas();
  // The i-th (from 0) nfeProc (aAprovada) or infNFe element of the document, read from its one parse;
  // empty when there are fewer.
  std::string NotaDoDocumento(int aIndice, bool aAprovada);
  virtual int ObterTpEmis() = 0;
  virtual void ValidarAutorizacao() = 0;
  // The text of the i-th note: its nfeProc when a protocol is expected, else its infNFe.
  std::string ObterXmlNota(int aIndice);
  // "<tag>value</tag>" of the first tag in the text, LineDelimiter turned into a line break when asked,
  // entities resolved.
  std::string MontarTag(std::string_view aTag, std::string_view aXml, bool aSubstituir = false) const;

  // ---- datasets ----
  // Null for a dataset the version does not have.
  table::TTable* DataSet(TDanfeDataSet aId) const { return fDataSets[Indice(aId)].get(); }
  // Number of datasets the version has.
  int NumDataSets() const;
  // Two-digit state code of an abbreviation ("EX" 99); empty when unknown.
  static std::string CodigoUF(std::string_view aUF);
  // Whether the utility object has been made (the fillers make it on first use).
  bool TemUtils() const { return FUtils != nullptr; }

protected:
  explicit TkrvNFeDanfeDadosBase(TVersaoManual aVersao);

  // Version-dependent fillers (the classes of each manual version override them).
  virtual void PreencherItens(const std::string& aDet, const std::string& anItem);
  virtual void PreencherCodBarra();
  virtual void PreencherTransporte();
  virtual void PreencherMedicamentos(const std::string& aProd);
  virtual void PreencherMedicamentoItem(const std::string& aDet);
  virtual void PreencherIdentificacao();

  // Fillers shared by every version.
  void PreencherEmitente();
  void PreencherDestinatario();
  void PreencherEntregaDados();
  void PreencherLocal(TDanfeDataSet aId, std::string_view aTag);
  void PreencherReferencias();
  void PreencherDetalhes();
  void PreencherVeiculoNovo(const std::string& aDet);
  void PreencherItemICMS(const std::string& aDet);
  void PreencherItemPISCOFINS(const std::string& aDet);
  void PreencherItemII(const std::string& aDet);
  void MontarObsItem(const std::string& aDet);
  void AcumularTotaisItem();
  void PreencherVeiculoTransporte();
  void PreencherVolumes();
  void PreencherResumoVolumes();
  void PreencherTotais();
  void PreencherTotaisISSQN();
  void PreencherRetencoes();
  void PreencherTroco();
  void PreencherDuplicatas();
  void PreencherFatura();
  void PreencherPagamentos();
  void PreencherInfCpl();
  std::string PreencherObsCont(const std::string& aInfAdic);
  std::string MontarTextoDuplicatas();
  std::string MontarTextoVolumes();
  std::string MontarTextoFCP();
  std::string MontarTextoIcmsDesonerado();
  std::string MontarTextoIcmsMonofasico();

  // Lists of elements by XPath (kvo bound to the NF-e namespace); empty when nothing matches.
  std::vector<std::string> Selecionar(const std::string& aXml, const std::string& aXpath);
  // The elements of local name aNome, in any namespace and at any depth (below aDentro when given).
  std::vector<std::string> SelecionarPorNome(const std::string& aXml, std::string_view aNome,
                                             const std::optional<TTarnLocalElement>& aDentro = std::nullopt);
  // The current note's infNFe in the document, and its elements of local name aNome, from the document's
  // one parse.
  TTarnLocalElement Nota() const { return {"infNFe", static_cast<std::size_t>(fNota)}; }
  std::vector<std::string> SelecionarNaNota(std::string_view aNome);
  // The same for a path to elements named aTag, without a parse when the text has no such element (most
  // items have no medicine, batch or import groups).
  std::vector<std::string> SelecionarSeHouver(const std::string& aXml, std::string_view aTag, const std::string& aXpath);
  TkrvTarnUtils& Utils();
  // The note's layout is 3.10 or 4.00 (date-times instead of dates).
  bool LayoutComDataHora() const;

  // Shorthands for the current rows.
  table::TTable& Dados() const { return *DataSet(TDanfeDataSet::Dados); }
  table::TTable& Itens() const { return *DataSet(TDanfeDataSet::DadosItens); }
  table::TTable* Lotes() const;

  std::string fXml;
  std::string fXmlNF;
  int fNota = 0;  // index of the note being filled
  TVersaoManual fVersaoManual;
  int fInfCplMaxRow = 7;
  int fInfCplMaxCol = 68;
  bool fValidarRegrasNegocio = true;
  std::string FFraseHomologacao, FFraseContingencia, FProtocoloDPEC, FDataHoraDPEC, FProtocoloEPEC,
      FDataHoraEPEC, FLineDelimiter, FConfigTextoRodapeEsq, FConfigTextoRodapeDir, FEmailEmitente,
      FDiretorioLogErro;
  bool FInfCplQuebrarLinhaAut = false, FImprimirVolume = false, FImprimirDuplicata = false,
       FImprimirUnidadeTributada = false, FImprimirObsCont = false, FImprimirLocalRetiradaEntrega = false,
       FImprimirVlrTotalDanfeSimplificado = false, FImprimirTarjaCancelada = false, FImprimirTarjaDenegada = false,
       FMensagemPartilhaAutomatica = false, FMensagemFCP = false, FMensagemIcmsDesonerado = false,
       FMensagemIcmsMonofasico = false, FExibirAcrescimoEDesconto = false;
  TImprimirFrenteVersoKind FImprimirFrenteVerso = fvDesabilitado;

private:
  static std::size_t Indice(TDanfeDataSet aId) { return static_cast<std::size_t>(aId); }
  std::array<std::unique_ptr<table::TTable>, kDanfeDataSetCount> fDataSets;
  std::unique_ptr<TkrvTarnUtils> FUtils;
  // During a fill the document is parsed once and kept in the utility object's cache; its notes, each
  // list read once.
  struct TNotas {
    bool Lidas = false;
    std::vector<std::string> Itens;
  };
  bool fDocumentoEmCache = false;
  TNotas fNotasProc, fNotasInfNFe;
  TNotas& Notas(bool aAprovada);
};

// The data sources the report engine receives for a DANFE, in their order (vol arrives nested under
// Dados); only those of the version.
std::vector<table::TTable*> FontesRelatorioDanfe(const TkrvNFeDanfeDadosBase& aDados);

// The document of a DANFE: the text itself, or, when it does not start with "<" and names a regular
// file, that file's text (read up to the XML size limit).
std::string ConteudoDocumentoDanfe(const std::string& aXml);

// The split of the complementary information into the part printed on the first page and the rest
// (with its continuation heading); aQuebrar chooses the word wrap. A width below 1 sends the whole text
// to the rest.
struct TInfCplDividida {
  std::string Primeira;
  std::string Resto;
};
TInfCplDividida DividirInfCpl(const std::string& aTexto, int aMaxRow, int aMaxCol, bool aQuebrar);
TInfCplDividida QuebrarLinhasInfCpl(int aMaxCol, int aMaxRow, const std::string& aTexto);

}  // namespace krv
