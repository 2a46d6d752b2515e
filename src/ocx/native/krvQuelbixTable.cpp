// The members of IkrvQuelbix: what each one reaches on the engine (taken as TkrvNFe) or on its DANFE
// settings, and the last-log fields of the objects with a log hook.
#include "common/krvNFeUtils.h"
#include "rtl/StringList.h"
#include "ocx/native/krvComConversions.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using N = TkrvNFe;
using D = TDanfeSettings;
using M = TkrvMarquellX;
using V = TBridgeValue;
using A = std::vector<TBridgeValue>;

// A batch conversion: the type library's layouts 0 to 3; any other value converts nothing and gives an
// empty result, the schema text unread.
V Converter(TkrvNFe& aEngine, const A& aArgs, bool aExportacao) {
  const std::int32_t layout = ArgInt(aArgs, 1);
  if (layout < lkTXTDic || layout > lkTXTJson) return V::OfText("");
  const TVersaoEsquema versao = TextoParaVersaoEsquema(ArgText(aArgs, 2), aEngine.DiretorioLogErro());
  return V::OfText(aEngine.ConverterLoteParaXml(ArgText(aArgs, 0), static_cast<TLayoutConvKind>(layout), versao,
                                                aExportacao));
}

// The updater's options: bit 1, 2 and 4 of the type library's value; other bits are ignored.
TAutoUpdaterNFeOptions OpcoesAtualizacao(std::int32_t aBits) {
  TAutoUpdaterNFeOptions opcoes;
  if (aBits & 1) opcoes.Include(auNFeReiniciarAplicacao);
  if (aBits & 2) opcoes.Include(auNFeNaoAtualizarRTMs);
  if (aBits & 4) opcoes.Include(auNFeNaoMostrarProgresso);
  return opcoes;
}

TMemberRow LastLog(std::int32_t aDispId, const char* aName) {
  return Prop(
      aDispId, aName, kPath, [aDispId](TMemberContext& c) { return TBridgeValue::OfText(c.LastLog(aDispId)); },
      [aDispId](TMemberContext& c, const TBridgeValue& v) { c.LastLog(aDispId) = v.Text; });
}

}  // namespace

const std::vector<TMemberRow>& LastLogMembers() {
  static const std::vector<TMemberRow> rows = {
      LastLog(501, "UltimoLogEnvio"),
      LastLog(502, "UltimoLogConsRecibo"),
      LastLog(304, "UltimoLogRecibo"),
      LastLog(383, "UltimoLogReciboCancelamento"),
      LastLog(360, "UltimoLogConsultarDFe"),
      LastLog(366, "UltimoLogReciboInutilizacao"),
      LastLog(368, "UltimoLogInutilizacao"),
      LastLog(373, "UltimoLogEnvioMde"),
      LastLog(374, "UltimoLogRetornoMde"),
  };
  return rows;
}

const std::vector<TMemberRow>& QuelbixMembers() {
  // Text arguments reach the engine as the host wrote them: paths among them resolve through the host's
  // mapping when the engine uses them.
  static const std::vector<TMemberRow> rows = {
      // ---- Service operations, conversions and utilities ----
      Texto(214, "CalculaChaveNFe",
            [](N& e, A& a) {
              return e.CalculaChaveNFe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                       ArgText(a, 5), ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(215, "AssinarNota", [](N& e, A& a) { return e.AssinarNota(ArgText(a, 0)); }),
      Texto(216, "GerarNotasAleatorias", [](N& e, A& a) { return e.GerarNotasAleatorias(ArgInt(a, 0), ArgText(a, 1)); }),
      Method(217, "ConverterLoteParaXML", [](TMemberContext& c, A& a) { return Converter(c.EngineNFe(), a, false); }),
      Method(325, "ConverterLoteParaXMLExportacao",
             [](TMemberContext& c, A& a) { return Converter(c.EngineNFe(), a, ArgBool(a, 3)); }),
      Texto(218, "StatusDoServico", [](N& e, A&) { return e.StatusDoServico(); }),
      Texto(219, "CancelarNF", [](N& e, A& a) { return e.CancelarNF(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(220, "ConsultarNF", [](N& e, A& a) { return e.ConsultarNF(ArgText(a, 0)); }),
      Texto(221, "InutilizarNF",
            [](N& e, A& a) {
              std::string id = ArgText(a, 0);
              return e.InutilizarNF(id, ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4), ArgText(a, 5),
                                    ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(222, "EnviarNF", [](N& e, A& a) { return e.EnviarNF(ArgText(a, 0), ArgText(a, 1), ArgBool(a, 2)); }),
      Texto(223, "ConsultarRecibo", [](N& e, A& a) { return e.ConsultarRecibo(ArgText(a, 0)); }),
      Texto(224, "ConsultarCadastro",
            [](N& e, A& a) { return e.ConsultarCadastro(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(230, "LerLog", [](N& e, A& a) { return e.LerLog(ArgText(a, 0)); }),
      // The engine's own class reads its configuration (the SCAN engine its own sections).
      Method(234, "LoadConfig",
             [](TMemberContext& c, A& a) {
               c.EngineNFe().LoadConfig(c.ToEngine(a.empty() ? std::string() : ArgText(a, 0)));
               return V{};
             }),
      Texto(613, "ValidarLoteParaEnvio", [](N& e, A& a) { return e.ValidarLoteParaEnvio(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(302, "EnviarNFSincrono",
            [](N& e, A& a) { return e.EnviarNFSincrono(ArgText(a, 0), ArgText(a, 1), ArgBool(a, 2)); }),
      // The second barcode of a contingency DANFE: a routine of its own, no engine involved.
      Method(369, "CalculaSegCodBarra",
             [](TMemberContext&, A& a) {
               return V::OfText(GerarSegCodBarra(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                 ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ""));
             }),
      Texto(370, "TestarEmailConfig", [](N& e, A&) { return e.TestarEmailConfig(); }),
      Vazio(371, "ConfigurarSoftwareHouse", [](N& e, A& a) { e.ConfigurarSoftwareHouse(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(372, "CalculaChaveInutilizacao",
            [](N& e, A& a) {
              return e.CalculaChaveInutilizacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5));
            }),
      Method(377, "ObterCodigoUF",
             [](TMemberContext& c, A& a) { return V::OfInt(c.EngineNFe().ObterCodigoUF(ArgText(a, 0))); }),
      Texto(344, "CalcularCodigoBarrasNFeOffline", [](N& e, A& a) { return e.CalcularCodigoBarrasNFeOffline(ArgText(a, 0)); }),
      Method(380, "AtualizarVersao",
             [](TMemberContext& c, A& a) {
               return V::OfBool(c.EngineNFe().AtualizarVersao(ArgText(a, 0), OpcoesAtualizacao(ArgInt(a, 1))));
             }),
      Texto(381, "ConsultarGTIN", [](N& e, A& a) { return e.ConsultarGTIN(ArgText(a, 0)); }),
      Texto(389, "OAuth2AuthorizationRequest", [](N& e, A& a) { return e.OAuth2AuthorizationRequest(ArgText(a, 0)); }),
      Vazio(390, "OAuth2AuthCodeToTokens", [](N& e, A& a) { e.OAuth2AuthCodeToTokens(ArgText(a, 0)); }),

      // ---- DANFE printing ----
      Vazio(225, "VisualizarDanfe", [](N& e, A& a) { e.VisualizarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(226, "ImprimirDanfe",
            [](N& e, A& a) { e.ImprimirDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Vazio(227, "EditarModeloDanfe", [](N& e, A& a) { e.EditarModeloDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(228, "ExportarDanfe",
            [](N& e, A& a) {
              e.ExportarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgInt(a, 3), ArgText(a, 4), false);
            }),
      Vazio(229, "EnviarEmailDanfe", [](N& e, A& a) { e.EmailDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(231, "VisualizarDanfeLog", [](N& e, A& a) { e.VisualizarDanfeLog(ArgText(a, 0)); }),
      Vazio(905, "PreverDanfe", [](N& e, A& a) { e.PreverDanfe(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio(303, "ImprimirDanfeXmlDiretorio",
            [](N& e, A& a) { e.ImprimirDanfeXmlDiretorio(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Vazio(306, "ExportarPreverDanfe", [](N& e, A& a) { e.ExportarPreverDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),

      // ---- Recipient distribution files and e-mail ----
      Texto(232, "GerarXMLEnvioDestinatario",
            [](N& e, A& a) { return e.GerarXMLEnvioDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Vazio(233, "EnviarNotaDestinatario",
            [](N& e, A& a) { e.EnviarNotaDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(902, "GerarXmlCancelamentoDestinatario",
            [](N& e, A& a) {
              return e.GerarXMLCancelamentoDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Vazio(903, "EnviarNotaCanceladaDestinatario",
            [](N& e, A& a) { e.EnviarNotaCanceladaDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Vazio(908, "EnviarNotaDestinatarioAnexos",
            [](N& e, A& a) { e.EnviarNotaDestinatarioAnexos(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      // The errors come back in aErrorList, one per line; what the client passed there is not read.
      Method(919, "ValidarArquivoXmlDestinatario",
             [](TMemberContext& c, A& a) {
               rtl::TStringList erros;
               const bool valido = c.EngineNFe().ValidarArquivoXmlDestinatario(ArgText(a, 0), &erros);
               if (a.size() > 1) a[1] = V::OfText(erros.Text());
               return V::OfBool(valido);
             }),

      // ---- CC-e print and e-mail, extension items, generic event batches, retired queries ----
      Vazio(320, "EnviarCCeDestinatario", [](N& e, A& a) { e.EnviarCCeDestinatario(ArgText(a, 0)); }),
      Vazio(321, "ImprimirCCe", [](N& e, A& a) { e.ImprimirCCe(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio(322, "VisualizarCCe", [](N& e, A& a) { e.VisualizarCCe(ArgText(a, 0)); }),
      Vazio(323, "EditarModeloCCe", [](N& e, A& a) { e.EditarModeloCCe(ArgText(a, 0)); }),
      Vazio(324, "ExportarCCe", [](N& e, A& a) { e.ExportarCCe(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(305, "GerarIDCCe", [](N& e, A& a) { return e.GerarIdCCe(ArgText(a, 0), ArgInt(a, 1)); }),
      Vazio(363, "AdicionarItens", [](N& e, A& a) { e.AdicionarItens(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(392, "EnviarEventosTX2", [](N& e, A& a) { return e.EnviarEventosTX2(ArgText(a, 0)); }),
      Texto(953, "ConsultarNFDestinadas",
            [](N& e, A& a) { return e.ConsultarNFeDestinadas(ArgInt(a, 0), ArgInt(a, 1), ArgText(a, 2)); }),
      Texto(955, "DownloadNFe", [](N& e, A& a) { return e.DownloadNFe(ArgText(a, 0), ArgText(a, 1)); }),

      // ---- The validator adapter: its properties read and written as they are, its operations ----
      TextProp<&M::Servidor, &M::SetServidor>(314, "PruvorServidor"),
      BoolProp<&M::ExibirRegrasValidacao, &M::SetExibirRegrasValidacao>(315, "PruvorExibirRegrasValidacao"),
      IntProp<&M::CodigoProduto, &M::SetCodigoProduto>(316, "PruvorCodigoProduto"),
      // 1 is production, 2 test.
      Prop(326, "PruvorEstagio", false,
           [](TMemberContext& c) { return V::OfInt(c.Validador().Estagio() == esTeste ? 2 : 1); },
           [](TMemberContext& c, const V& v) {
             c.Validador().SetEstagio(v.Int == 2 ? esTeste : esProducao);
           }),
      TextProp<&M::TemplateHtml, &M::SetTemplateHtml>(327, "PruvorTemplateHtml", kPath),
      IntProp<&M::HeigthHtml, &M::SetHeigthHtml>(328, "PruvorHeigthHtml"),
      IntProp<&M::WidthHtml, &M::SetWidthHtml>(329, "PruvorWidthHtml"),
      TextProp<&M::HtmlBaseUrl, &M::SetHtmlBaseUrl>(330, "PruvorHtmlBaseUrl"),
      Prop(331, "PruvorTipoResposta", false, [](TMemberContext& c) { return V::OfInt(c.Validador().TipoResposta()); },
           [](TMemberContext& c, const V& v) { c.Validador().SetTipoResposta(static_cast<TResposta>(v.Int)); }),
      TextProp<&M::TotalRejeicao, &M::SetTotalRejeicao>(332, "PruvorTotalRejeicao"),
      Prop(333, "PruvorLinguagemResposta", false,
           [](TMemberContext& c) { return V::OfInt(c.Validador().LinguagemResposta()); },
           [](TMemberContext& c, const V& v) {
             c.Validador().SetLinguagemResposta(static_cast<TLinguagem>(v.Int));
           }),
      Prop(334, "PruvorModoOperacao", false, [](TMemberContext& c) { return V::OfInt(c.Validador().ModoOperacao()); },
           [](TMemberContext& c, const V& v) {
             c.Validador().SetModoOperacao(static_cast<marquell::TModoOperacao>(v.Int));
           }),
      TextProp<&M::DiretorioEsquemas, &M::SetDiretorioEsquemas>(335, "PruvorDiretorioEsquemas", kPath),
      TextProp<&M::DiretorioTemplates, &M::SetDiretorioTemplates>(336, "PruvorDiretorioTemplates", kPath),
      TextProp<&M::DiretorioRegras, &M::SetDiretorioRegras>(337, "PruvorDiretorioRegras", kPath),
      TextProp<&M::DiretorioLogErro, &M::SetDiretorioLogErro>(338, "PruvorDiretorioLogErro", kPath),
      Texto<M>(339, "PruvorValidarXml", [](M& m, A& a) { return m.ValidarXml(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio<M>(340, "PruvorShowHtml", [](M& m, A& a) { m.ShowHtml(ArgText(a, 0)); }),
      Vazio<M>(341, "PruvorDownloadRegras", [](M& m, A&) { m.DownloadRegras(); }),
      Vazio<M>(342, "PruvorLoadConfig", [](M& m, A& a) { m.LoadConfig(ArgText(a, 0)); }),
      Vazio<M>(343, "PruvorSaveConfig", [](M& m, A& a) { m.SaveConfig(ArgText(a, 0)); }),
      TextProp<&M::ServidorProxy, &M::SetServidorProxy>(349, "PruvorServidorProxy"),
      IntProp<&M::PortaProxy, &M::SetPortaProxy>(350, "PruvorPortaProxy"),
      TextProp<&M::UsuarioProxy, &M::SetUsuarioProxy>(351, "PruvorUsuarioProxy"),
      TextProp<&M::SenhaProxy, &M::SetSenhaProxy>(352, "PruvorSenhaProxy"),
      IntProp<&M::Timeout, &M::SetTimeout>(364, "PruvorTimeOut"),

      // ---- Settings ----
      TextProp<&N::DiretorioXmlDestinatario, &N::SetDiretorioXmlDestinatario>(611, "DiretorioXmlDestinatario", kPath),
      IntProp<&N::MaxSizeLoteEnvio, &N::SetMaxSizeLoteEnvio>(906, "MaxSizeLoteEnvio"),
      BoolProp<&N::DanfeSimplificado, &N::SetDanfeSimplificado>(943, "DanfeSimplificado"),
      TextProp<&N::DiretorioDownloads, &N::SetDiretorioDownloads>(317, "DiretorioDownloads", kPath),
      TextProp<&D::ModeloRTMCCe, &D::SetModeloRTMCCe>(307, "ModeloRTMCCe", kPath),
      // Any value is kept, as the hosts store their own.
      Prop(310, "EntregaXML", false, [](TMemberContext& c) { return V::OfInt(c.EngineNFe().EntregaXML()); },
           [](TMemberContext& c, const V& v) { c.EngineNFe().SetEntregaXML(static_cast<TEntregaXML>(v.Int)); }),
      BoolProp<&TkrvCustomNFe::ConexaoSegura, &TkrvCustomNFe::SetConexaoSegura>(359, "ConexaoSegura"),
      TextProp<&D::ModeloRetratoCancelamento, &D::SetModeloRetratoCancelamento>(367, "ModeloRetratoCancelamento", kPath),
      BoolProp<&TkrvCustomNFe::DiagnosticMode, &TkrvCustomNFe::SetDiagnosticMode>(375, "DiagnosticMode"),
      TextProp<&TkrvCustomNFe::HttpLibs, &TkrvCustomNFe::SetHttpLibs>(378, "HttpLibs"),
      TextProp<&D::ModeloDanfeXmlResumo, &D::SetModeloDanfeXmlResumo>(313, "ModeloDanfeXmlResumo", kPath),
      BoolProp<&D::ExibirAcrescimoEDesconto, &D::SetExibirAcrescimoEDesconto>(388, "ExibirAcrescimoEDesconto"),

      // ---- Events, EPEC, distribution DF-e and the validator ----
      Texto(952, "EnviarManifestacaoDestinatario",
            [](N& e, A& a) {
              return e.EnviarManifestacaoDestinatario(ArgInt(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                      ArgText(a, 4), ArgInt(a, 5), ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(954, "CancelarNFeEvento",
            [](N& e, A& a) {
              return e.CancelarNFeEvento(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4),
                                         ArgText(a, 5), "1");
            }),
      Texto(956, "CancelarNFeEventoIdLote",
            [](N& e, A& a) {
              return e.CancelarNFeEvento(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4),
                                         ArgText(a, 5), ArgText(a, 6));
            }),
      Texto(318, "EnviarCCe",
            [](N& e, A& a) {
              return e.EnviarCCe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                 ArgInt(a, 5), ArgText(a, 6));
            }),
      Texto(319, "GerarXMLCCeDestinatario",
            [](N& e, A& a) {
              return e.GerarXMLCCeDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Texto(301, "GerarXmlManifestoDestinatario",
            [](N& e, A& a) {
              return e.GerarXMLManifestoDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      // The ninth argument (a delimiter) is not used.
      Texto(361, "EnviarPedidoProrrogacao",
            [](N& e, A& a) {
              return e.EnviarPedidoProrrogacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                               ArgText(a, 4), TipoPedidoProrrogacaoDoCom(ArgInt(a, 5)), ArgInt(a, 6),
                                               ArgText(a, 7));
            }),
      Texto(362, "CancelarPedidoProrrogacao",
            [](N& e, A& a) {
              return e.CancelarPedidoProrrogacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                 TipoCancelamentoPedidoProrrogacaoDoCom(ArgInt(a, 4)), ArgInt(a, 5),
                                                 ArgText(a, 6));
            }),
      Texto(308, "EnviarAtorInteressado",
            [](N& e, A& a) {
              return e.EnviarAtorInteressado(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                             ArgText(a, 5), ArgText(a, 6), ArgInt(a, 7),
                                             TipoAtorInteressadoDoCom(ArgInt(a, 8)),
                                             TipoAutorizacaoAtorInteressadoDoCom(ArgInt(a, 9)), ArgText(a, 10));
            }),
      Texto(309, "EnviarComprovanteEntrega",
            [](N& e, A& a) {
              return e.EnviarComprovanteEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                                                ArgText(a, 12), ArgInt(a, 13),
                                                TipoAtorComprovanteEntregaDoCom(ArgInt(a, 14)));
            }),
      Texto(312, "CancelarComprovanteEntrega",
            [](N& e, A& a) {
              return e.CancelarComprovanteEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                  ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                  ArgInt(a, 8), TipoAtorComprovanteEntregaDoCom(ArgInt(a, 9)));
            }),
      Texto(384, "EnviarInsucessoEntrega",
            [](N& e, A& a) {
              return e.EnviarInsucessoEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                              ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                              ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                                              ArgText(a, 12), ArgInt(a, 13), TipoInsucessoEntregaDoCom(ArgInt(a, 14)));
            }),
      Texto(385, "CancelarInsucessoEntrega",
            [](N& e, A& a) {
              return e.CancelarInsucessoEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                ArgInt(a, 8));
            }),
      Texto(386, "EnviarConciliacaoFinanceira",
            [](N& e, A& a) {
              return e.EnviarConciliacaoFinanceira(
                  ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4), ArgText(a, 5),
                  ArgInt(a, 6), ArgText(a, 7), ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                  ArgText(a, 12), ArgText(a, 13), ArgText(a, 14), ArgText(a, 15), ArgText(a, 16), ArgText(a, 17),
                  ArgText(a, 18));
            }),
      Texto(387, "CancelarConciliacaoFinanceira",
            [](N& e, A& a) {
              return e.CancelarConciliacaoFinanceira(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                     ArgText(a, 4), ArgText(a, 5), ArgInt(a, 6), ArgText(a, 7));
            }),
      Texto(346, "EnviarEPEC", [](N& e, A& a) { return e.EnviarEPEC(ArgText(a, 0)); }),
      Texto(347, "AssinarEPEC", [](N& e, A& a) { return e.AssinarEPEC(ArgText(a, 0)); }),
      Texto(348, "MontarEPEC",
            [](N& e, A& a) { return e.MontarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Texto(353, "GerarXMLEPECDestinatario",
            [](N& e, A& a) {
              return e.GerarXMLEPECDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      // The EPEC prints answer an empty text.
      Texto(354, "ImprimirEPEC",
            [](N& e, A& a) {
              e.ImprimirEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4));
              return std::string();
            }),
      Texto(355, "VisualizarEPEC",
            [](N& e, A& a) {
              e.VisualizarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
              return std::string();
            }),
      Texto(356, "ExportarEPEC",
            [](N& e, A& a) {
              e.ExportarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4), ArgText(a, 5));
              return std::string();
            }),
      Texto(357, "ConsultarDistribuicaoDFe",
            [](N& e, A& a) {
              return e.ConsultarDistribuicaoDFe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2),
                                                TipoNSUDoCom(ArgInt(a, 3)));
            }),
      Texto(358, "DescompactarXMLZip", [](N& e, A& a) { return e.DescompactarXMLZip(ArgText(a, 0)); }),
      Texto(365, "ConsultarDistribuicaoDFeChave",
            [](N& e, A& a) { return e.ConsultarDistribuicaoDFeChave(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(379, "TratarXMLRetornoDFe",
            [](N& e, A& a) {
              e.TratarXMLRetornoDFe(ArgText(a, 0), ArgText(a, 1));
              return std::string();
            }),
      Texto(311, "AuditarXml",
            [](N& e, A& a) {
              return e.AuditarXml(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgBool(a, 3), ArgBool(a, 4),
                                  ArgText(a, 5));
            }),
  };
  return rows;
}

}  // namespace krv::ocx
