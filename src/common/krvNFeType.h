// Shared enumerations with their texts, the configuration record handed to the message templates and
// web-service classes, the notification types and the item records of the tax-reform events.
// Ordinals here are the system's own; the type library numbers some of them differently, so always
// convert through the tables, never by cast. The enumerations have a fixed underlying type because
// values arrive as integers from hosts; one outside a table is "other input" to the conversions.
#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace krv::rtl {
class TCustomIniFile;
}

namespace krv {

// Version of the authority's integration manual; vm50a is layout 3.10, vm60 layout 4.00.
enum TVersaoManual : int { vm202a, vm30, vm40, vm50, vm50a, vm60 };
inline constexpr int kVersaoManualCount = 6;

// Schema package of the NF-e layout.
enum TVersaoEsquema : int {
  pl_005a, pl_005b, pl_005c, pl_005d, pl_005f,
  pl_006e, pl_006f, pl_006g, pl_006i, pl_006j,
  pl_006m, pl_006n, pl_006p, pl_006q, pl_006r, pl_006s, pl_006t, pl_006u, pl_006v,
  pl_008a, pl_008b, pl_008c, pl_008d, pl_008e, pl_008f, pl_008g, pl_008h, pl_008i, pl_008i1, pl_008i2,
  pl_009, pl_009g, pl_009i, pl_009j, pl_009k, pl_009m, pl_009n, pl_009o, pl_009p, pl_009q,
  pl_010a, pl_010b
};
inline constexpr int kVersaoEsquemaCount = 42;

enum TModoOperacao : int { moNormal, moSVCAN, moSVCRS, moEPEC };
enum TAmbienteKind : int { akProducao, akHomologacao };
enum TCertificadoKind : int { ckMemory, ckLocalMachine, ckFile, ckActiveDiretory, ckSmartCard };
enum TImprimirFrenteVersoKind : int { fvDesabilitado, fvVertical, fvHorizontal };
enum TUseTLS : int { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };
// Kind of log file to list: the request and reply log kinds, any XML, NF-e files, a custom mask.
enum TLogFilter : int {
  lfXml, lfNFe, lfEnvLot, lfRec, lfPedRec, lfProRec, lfDen, lfPedCan, lfCan, lfPedInu, lfInu,
  lfPedSit, lfSit, lfPedSta, lfSta, lfCustom
};
enum TParamConsDPEC : int { pcChaveNFe, pcRegDpec };
enum TLayoutConvKind : int { lkTXTDic, lkTXTDataSet, lkTXTRec, lkTXTJson };
enum TTipoRegraKind : int { rkKorva, rkSefaz };
enum TNSUKind : int { nkUltimo, nkEspecifico, nkConsChNFe };
enum TAutoUpdaterNFeOption : int { auNFeReiniciarAplicacao, auNFeNaoAtualizarRTMs, auNFeNaoMostrarProgresso };
enum TTipoPedidoProrrogacao : int { tEPP1, tEPP2 };
enum TTipoCancelamentoPedidoProrrogacao : int { tECPP1, tECPP2 };

// A set of the values of an enumeration 0..Count-1.
template <typename E, std::size_t Count>
class TEnumSet {
public:
  TEnumSet() = default;
  TEnumSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  void Include(E v) { FBits.set(static_cast<std::size_t>(v)); }
  void Exclude(E v) { FBits.reset(static_cast<std::size_t>(v)); }
  bool Contains(E v) const {
    const auto i = static_cast<std::size_t>(v);
    return i < Count && FBits.test(i);
  }
  bool Empty() const { return FBits.none(); }
  bool operator==(const TEnumSet&) const = default;

private:
  std::bitset<Count> FBits;
};

using TVersoesEsquema = TEnumSet<TVersaoEsquema, kVersaoEsquemaCount>;
using TAutoUpdaterNFeOptions = TEnumSet<TAutoUpdaterNFeOption, 3>;

// Conversions between the enumerations and their texts. Those that can fail take the caller's
// error-log folder last and raise the classes of the exception family.
std::string VersaoManualParaTexto(TVersaoManual aVersao);
TVersaoManual TextoParaVersaoManual(std::string_view aTexto, std::string_view aPathLog);
std::string VersaoEsquemaParaTexto(TVersaoEsquema aVersao);
TVersaoEsquema TextoParaVersaoEsquema(std::string_view aTexto, std::string_view aPathLog);
std::string ConjuntoVersaoEsquemaParaTexto(const TVersoesEsquema& aVersoes);
TVersaoManual VersaoEsquemaParaVersaoManual(TVersaoEsquema aVersao, std::string_view aPathLog);
std::string ModoOperacaoParaTexto(TModoOperacao aModo);
TModoOperacao TextoParaModoOperacao(std::string_view aTexto, std::string_view aPathLog);
std::string AmbienteParaTexto(TAmbienteKind aAmbiente);  // tpAmb: "1" production, "2" test
std::string CertificadoKindParaTexto(TCertificadoKind aKind);
TCertificadoKind TextoParaCertificadoKind(std::string_view aTexto);  // ckFile outside the table
std::string ImprimirFrenteVersoParaTexto(TImprimirFrenteVersoKind aKind);
TImprimirFrenteVersoKind TextoParaImprimirFrenteVerso(std::string_view aTexto);  // fvDesabilitado outside
std::string UseTLSParaTexto(TUseTLS aUseTLS);
TUseTLS TextoParaUseTLS(std::string_view aTexto, std::string_view aPathLog);
std::string TipoPedidoProrrogacaoParaTexto(TTipoPedidoProrrogacao aTipo);                          // tpEvento
std::string TipoCancelamentoPedidoProrrogacaoParaTexto(TTipoCancelamentoPedidoProrrogacao aTipo);  // tpEvento
// Integer codes of the event fields; a code outside the standard's table gives an empty text.
std::string TipoAtorInteressadoParaTexto(int aTipo);             // tpAutor: 1, 2, 3
std::string TipoAutorizacaoAtorInteressadoParaTexto(int aTipo);  // tpAutorizacao: 0, 1
std::string TipoAtorComprovanteEntregaParaTexto(int aTipo);      // tpAutor: 1, 2, 3, 5, 6, 9
std::string TipoInsucessoEntregaParaTexto(int aTipo);            // tpMotivo: 1 to 4

// Booleans in name=value parameter lists and settings dumps: "-1" and "0".
std::string BoolParaTexto(bool aValor);

// The settings the engine hands to the message templates and the web-service classes; refreshed by
// the engine before every web-service operation, never changed by those that read it.
struct TNFeData {
  std::string ArquivoServidoresHom;
  std::string ArquivoServidoresProd;
  rtl::TCustomIniFile* ServersIni = nullptr;  // the current environment's servers INI; not owned
  TAmbienteKind Ambiente = akProducao;
  std::string DiretorioLog;
  bool ValidarEsquemaAntesEnvio = false;
  bool IgnoreInvalidCertificates = false;
  int TimeOut = 0;
  std::string DiretorioEsquemas;
  std::string DiretorioTemplates;
  std::string NomeCeritificado;
  TVersaoManual VersaoManual = vm202a;
  std::string AmbienteStr;  // tpAmb
  std::string LocalCode;    // cUF
  std::string UF;
  std::string CNPJ;
  TModoOperacao ModoOperacao = moNormal;
};

// Notifications of the components.
using TOnXmlDestinatarioEvent = std::function<void(const std::string& aFileName)>;
using TOnXmlCanDestinatarioEvent = std::function<void(const std::string& aFileName)>;
using TOnXmlManDestinatarioEvent = std::function<void(const std::string& aFileName)>;
using TOnDownloadNFeEvent = std::function<void(const std::string& aFileName)>;
using TOnLogEventNFe =
    std::function<void(const std::string& aNome, const std::string& aID, const std::string& aFileName)>;
using TOnLogContentEventNFe = std::function<void(const std::string& aNome, const std::string& aID,
                                                 const std::string& aFileName, const std::string& aContent)>;
// HTTPReqResp is the transport's request handle, Data the handler's own pointer.
using TOnGetValidCertificateNFe = std::function<void(void* HTTPReqResp, void* Data)>;
// The handler may change the certificate name.
using TOnCheckCertificateEventNFe = std::function<void(std::string& CertificateName)>;
using TOnSetTextEvent = std::function<void(const std::string& aText)>;

// Item records of the tax-reform events; every field is text.
struct TkrvCreditoItemRec {
  std::string nItem, vCredIBS, vCredCBS;
};
struct TkrvImobilizacaoItemRec {
  std::string nItem, vIBS, vCBS, qImobilizado, uImobilizado;
};
struct TkrvConsumoPessoalItemRec {
  std::string nItem, vIBS, vCBS, qConsumo, uConsumo, chaveAcessoRef, nItemDFeRef;
};
struct TkrvCanceEventoItemRec {
  std::string tpEventoAut, nProtEvento;
};
struct TkrvPerecidoItemRec {
  std::string nItem, vCredIBS, vCredCBS, qPerecimento, uPerecimento, vCredIBSPerecimento, vCredCBSPerecimento;
};
struct TkrvCreditoPresumidoItemRec {
  std::string nItem, vBC, cCredPresIBS, pCredPresIBS, vCredPresIBS, cCredPresCBS, pCredPresCBS, vCredPresCBS;
};
struct TkrvPerecimentoTransporteItemRec {
  std::string nItem, vIBS, vCBS, qPerecimento, uPerecimento;
};
struct TkrvFornecimentoNaoRealizadoItemRec {
  std::string nItem, vIBS, vCBS, qNaoFornecida, uNaoFornecida;
};
struct TkrvCreditoCombustivelItemRec {
  std::string nItem, vIBS, vCBS, qComb, uComb;
};

using TkrvCreditoItensArray = std::vector<TkrvCreditoItemRec>;
using TkrvImobilizacaoItensArray = std::vector<TkrvImobilizacaoItemRec>;
using TkrvConsumoPessoalItensArray = std::vector<TkrvConsumoPessoalItemRec>;
using TkrvCanceEventoItensArray = std::vector<TkrvCanceEventoItemRec>;
using TkrvPerecidoItemArray = std::vector<TkrvPerecidoItemRec>;
using TkrvCreditoPresumidoItensArray = std::vector<TkrvCreditoPresumidoItemRec>;
using TkrvPerecimentoTransporteItensArray = std::vector<TkrvPerecimentoTransporteItemRec>;
using TkrvFornecimentoNaoRealizadoItensArray = std::vector<TkrvFornecimentoNaoRealizadoItemRec>;
using TkrvCreditoCombustivelItensArray = std::vector<TkrvCreditoCombustivelItemRec>;

}  // namespace krv
