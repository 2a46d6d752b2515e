// The members of IkrvQuelbix: what each one reaches on the engine (taken as TkrvNFe) or on its DANFE
// settings, and the last-log fields of the objects with a log hook.
#include "common/krvNFeUtils.h"
#include "rtl/StringList.h"
#include "ocx/native/krvComConversions.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using TNFe = TkrvNFe;               // the engine, taken as the NF-e engine
using TDanfe = TDanfeSettings;     // its DANFE settings
using TValidador = TkrvMarquellX;  // the rules validator

// A batch conversion: the type library's layouts 0 to 3; any other value converts nothing and gives an
// empty result, the schema text unread.
TBridgeValue Converter(TkrvNFe& aEngine, const TArgumentos& aArgs, bool aExportacao) {
  const std::int32_t layout = ArgInt(aArgs, 1);
  if (layout < lkTXTDic || layout > lkTXTJson) return TBridgeValue::OfText("");
  const TVersaoEsquema versao = TextoParaVersaoEsquema(ArgText(aArgs, 2), aEngine.DiretorioLogErro());
  return TBridgeValue::OfText(
      aEngine.ConverterLoteParaXml(ArgText(aArgs, 0), static_cast<TLayoutConvKind>(layout), versao, aExportacao));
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
            [](TNFe& e, TArgumentos& a) {
              return e.CalculaChaveNFe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                       ArgText(a, 5), ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(215, "AssinarNota", [](TNFe& e, TArgumentos& a) { return e.AssinarNota(ArgText(a, 0)); }),
      Texto(216, "GerarNotasAleatorias",
            [](TNFe& e, TArgumentos& a) { return e.GerarNotasAleatorias(ArgInt(a, 0), ArgText(a, 1)); }),
      Method(217, "ConverterLoteParaXML",
             [](TMemberContext& c, TArgumentos& a) { return Converter(c.EngineNFe(), a, false); }),
      Method(325, "ConverterLoteParaXMLExportacao",
             [](TMemberContext& c, TArgumentos& a) { return Converter(c.EngineNFe(), a, ArgBool(a, 3)); }),
      Texto(218, "StatusDoServico", [](TNFe& e, TArgumentos&) { return e.StatusDoServico(); }),
      Texto(219, "CancelarNF",
            [](TNFe& e, TArgumentos& a) { return e.CancelarNF(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(220, "ConsultarNF", [](TNFe& e, TArgumentos& a) { return e.ConsultarNF(ArgText(a, 0)); }),
      Texto(221, "InutilizarNF",
            [](TNFe& e, TArgumentos& a) {
              std::string id = ArgText(a, 0);
              return e.InutilizarNF(id, ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4), ArgText(a, 5),
                                    ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(222, "EnviarNF",
            [](TNFe& e, TArgumentos& a) { return e.EnviarNF(ArgText(a, 0), ArgText(a, 1), ArgBool(a, 2)); }),
      Texto(223, "ConsultarRecibo", [](TNFe& e, TArgumentos& a) { return e.ConsultarRecibo(ArgText(a, 0)); }),
      Texto(224, "ConsultarCadastro",
            [](TNFe& e, TArgumentos& a) { return e.ConsultarCadastro(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(230, "LerLog", [](TNFe& e, TArgumentos& a) { return e.LerLog(ArgText(a, 0)); }),
      // The engine's own class reads its configuration (the SCAN engine its own sections).
      Method(234, "LoadConfig",
             [](TMemberContext& c, TArgumentos& a) {
               c.EngineNFe().LoadConfig(c.ToEngine(a.empty() ? std::string() : ArgText(a, 0)));
               return TBridgeValue{};
             }),
      Texto(613, "ValidarLoteParaEnvio",
            [](TNFe& e, TArgumentos& a) { return e.ValidarLoteParaEnvio(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(302, "EnviarNFSincrono",
            [](TNFe& e, TArgumentos& a) { return e.EnviarNFSincrono(ArgText(a, 0), ArgText(a, 1), ArgBool(a, 2)); }),
      // The second barcode of a contingency DANFE: a routine of its own, no engine involved.
      Method(369, "CalculaSegCodBarra",
             [](TMemberContext&, TArgumentos& a) {
               return TBridgeValue::OfText(GerarSegCodBarra(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                            ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ""));
             }),
      Texto(370, "TestarEmailConfig", [](TNFe& e, TArgumentos&) { return e.TestarEmailConfig(); }),
      Vazio(371, "ConfigurarSoftwareHouse",
            [](TNFe& e, TArgumentos& a) { e.ConfigurarSoftwareHouse(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(372, "CalculaChaveInutilizacao",
            [](TNFe& e, TArgumentos& a) {
              return e.CalculaChaveInutilizacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5));
            }),
      Method(377, "ObterCodigoUF",
             [](TMemberContext& c, TArgumentos& a) {
               return TBridgeValue::OfInt(c.EngineNFe().ObterCodigoUF(ArgText(a, 0)));
             }),
      Texto(344, "CalcularCodigoBarrasNFeOffline",
            [](TNFe& e, TArgumentos& a) { return e.CalcularCodigoBarrasNFeOffline(ArgText(a, 0)); }),
      Method(380, "AtualizarVersao",
             [](TMemberContext& c, TArgumentos& a) {
               return TBridgeValue::OfBool(
                   c.EngineNFe().AtualizarVersao(ArgText(a, 0), OpcoesAtualizacao(ArgInt(a, 1))));
             }),
      Texto(381, "ConsultarGTIN", [](TNFe& e, TArgumentos& a) { return e.ConsultarGTIN(ArgText(a, 0)); }),
      Texto(389, "OAuth2AuthorizationRequest",
            [](TNFe& e, TArgumentos& a) { return e.OAuth2AuthorizationRequest(ArgText(a, 0)); }),
      Vazio(390, "OAuth2AuthCodeToTokens", [](TNFe& e, TArgumentos& a) { e.OAuth2AuthCodeToTokens(ArgText(a, 0)); }),

      // ---- DANFE printing ----
      Vazio(225, "VisualizarDanfe",
            [](TNFe& e, TArgumentos& a) { e.VisualizarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(
          226, "ImprimirDanfe",
          [](TNFe& e, TArgumentos& a) { e.ImprimirDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Vazio(227, "EditarModeloDanfe",
            [](TNFe& e, TArgumentos& a) { e.EditarModeloDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(228, "ExportarDanfe",
            [](TNFe& e, TArgumentos& a) {
              e.ExportarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgInt(a, 3), ArgText(a, 4), false);
            }),
      Vazio(229, "EnviarEmailDanfe",
            [](TNFe& e, TArgumentos& a) { e.EmailDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Vazio(231, "VisualizarDanfeLog", [](TNFe& e, TArgumentos& a) { e.VisualizarDanfeLog(ArgText(a, 0)); }),
      Vazio(905, "PreverDanfe", [](TNFe& e, TArgumentos& a) { e.PreverDanfe(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio(303, "ImprimirDanfeXmlDiretorio",
            [](TNFe& e, TArgumentos& a) {
              e.ImprimirDanfeXmlDiretorio(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Vazio(306, "ExportarPreverDanfe",
            [](TNFe& e, TArgumentos& a) { e.ExportarPreverDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),

      // ---- Recipient distribution files and e-mail ----
      Texto(232, "GerarXMLEnvioDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.GerarXMLEnvioDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Vazio(233, "EnviarNotaDestinatario",
            [](TNFe& e, TArgumentos& a) { e.EnviarNotaDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      Texto(902, "GerarXmlCancelamentoDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.GerarXMLCancelamentoDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Vazio(903, "EnviarNotaCanceladaDestinatario",
            [](TNFe& e, TArgumentos& a) {
              e.EnviarNotaCanceladaDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Vazio(
          908, "EnviarNotaDestinatarioAnexos",
          [](TNFe& e, TArgumentos& a) { e.EnviarNotaDestinatarioAnexos(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }),
      // The errors come back in aErrorList, one per line; what the client passed there is not read.
      Method(919, "ValidarArquivoXmlDestinatario",
             [](TMemberContext& c, TArgumentos& a) {
               rtl::TStringList erros;
               const bool valido = c.EngineNFe().ValidarArquivoXmlDestinatario(ArgText(a, 0), &erros);
               if (a.size() > 1) a[1] = TBridgeValue::OfText(erros.Text());
               return TBridgeValue::OfBool(valido);
             }),

      // ---- CC-e print and e-mail, extension items, generic event batches, retired queries ----
      Vazio(320, "EnviarCCeDestinatario", [](TNFe& e, TArgumentos& a) { e.EnviarCCeDestinatario(ArgText(a, 0)); }),
      Vazio(321, "ImprimirCCe", [](TNFe& e, TArgumentos& a) { e.ImprimirCCe(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio(322, "VisualizarCCe", [](TNFe& e, TArgumentos& a) { e.VisualizarCCe(ArgText(a, 0)); }),
      Vazio(323, "EditarModeloCCe", [](TNFe& e, TArgumentos& a) { e.EditarModeloCCe(ArgText(a, 0)); }),
      Vazio(324, "ExportarCCe", [](TNFe& e, TArgumentos& a) { e.ExportarCCe(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(305, "GerarIDCCe", [](TNFe& e, TArgumentos& a) { return e.GerarIdCCe(ArgText(a, 0), ArgInt(a, 1)); }),
      Vazio(363, "AdicionarItens", [](TNFe& e, TArgumentos& a) { e.AdicionarItens(ArgText(a, 0), ArgText(a, 1)); }),
      Texto(392, "EnviarEventosTX2", [](TNFe& e, TArgumentos& a) { return e.EnviarEventosTX2(ArgText(a, 0)); }),
      Texto(
          953, "ConsultarNFDestinadas",
          [](TNFe& e, TArgumentos& a) { return e.ConsultarNFeDestinadas(ArgInt(a, 0), ArgInt(a, 1), ArgText(a, 2)); }),
      Texto(955, "DownloadNFe", [](TNFe& e, TArgumentos& a) { return e.DownloadNFe(ArgText(a, 0), ArgText(a, 1)); }),

      // ---- The validator adapter: its properties read and written as they are, its operations ----
      TextProp<&TValidador::Servidor, &TValidador::SetServidor>(314, "PruvorServidor"),
      BoolProp<&TValidador::ExibirRegrasValidacao, &TValidador::SetExibirRegrasValidacao>(
          315, "PruvorExibirRegrasValidacao"),
      IntProp<&TValidador::CodigoProduto, &TValidador::SetCodigoProduto>(316, "PruvorCodigoProduto"),
      // 1 is production, 2 test.
      Prop(
          326, "PruvorEstagio", false,
          [](TMemberContext& c) { return TBridgeValue::OfInt(c.Validador().Estagio() == esTeste ? 2 : 1); },
          [](TMemberContext& c, const TBridgeValue& v) {
            c.Validador().SetEstagio(v.Int == 2 ? esTeste : esProducao);
          }),
      TextProp<&TValidador::TemplateHtml, &TValidador::SetTemplateHtml>(327, "PruvorTemplateHtml", kPath),
      IntProp<&TValidador::HeigthHtml, &TValidador::SetHeigthHtml>(328, "PruvorHeigthHtml"),
      IntProp<&TValidador::WidthHtml, &TValidador::SetWidthHtml>(329, "PruvorWidthHtml"),
      TextProp<&TValidador::HtmlBaseUrl, &TValidador::SetHtmlBaseUrl>(330, "PruvorHtmlBaseUrl"),
      Prop(
          331, "PruvorTipoResposta", false,
          [](TMemberContext& c) { return TBridgeValue::OfInt(c.Validador().TipoResposta()); },
          [](TMemberContext& c, const TBridgeValue& v) {
            c.Validador().SetTipoResposta(static_cast<TResposta>(v.Int));
          }),
      TextProp<&TValidador::TotalRejeicao, &TValidador::SetTotalRejeicao>(332, "PruvorTotalRejeicao"),
      Prop(
          333, "PruvorLinguagemResposta", false,
          [](TMemberContext& c) { return TBridgeValue::OfInt(c.Validador().LinguagemResposta()); },
          [](TMemberContext& c, const TBridgeValue& v) {
            c.Validador().SetLinguagemResposta(static_cast<TLinguagem>(v.Int));
          }),
      Prop(
          334, "PruvorModoOperacao", false,
          [](TMemberContext& c) { return TBridgeValue::OfInt(c.Validador().ModoOperacao()); },
          [](TMemberContext& c, const TBridgeValue& v) {
            c.Validador().SetModoOperacao(static_cast<marquell::TModoOperacao>(v.Int));
          }),
      TextProp<&TValidador::DiretorioEsquemas, &TValidador::SetDiretorioEsquemas>(335, "PruvorDiretorioEsquemas",
                                                                                  kPath),
      TextProp<&TValidador::DiretorioTemplates, &TValidador::SetDiretorioTemplates>(336, "PruvorDiretorioTemplates",
                                                                                    kPath),
      TextProp<&TValidador::DiretorioRegras, &TValidador::SetDiretorioRegras>(337, "PruvorDiretorioRegras", kPath),
      TextProp<&TValidador::DiretorioLogErro, &TValidador::SetDiretorioLogErro>(338, "PruvorDiretorioLogErro", kPath),
      Texto<TValidador>(339, "PruvorValidarXml",
                        [](TValidador& m, TArgumentos& a) { return m.ValidarXml(ArgText(a, 0), ArgText(a, 1)); }),
      Vazio<TValidador>(340, "PruvorShowHtml", [](TValidador& m, TArgumentos& a) { m.ShowHtml(ArgText(a, 0)); }),
      Vazio<TValidador>(341, "PruvorDownloadRegras", [](TValidador& m, TArgumentos&) { m.DownloadRegras(); }),
      Vazio<TValidador>(342, "PruvorLoadConfig", [](TValidador& m, TArgumentos& a) { m.LoadConfig(ArgText(a, 0)); }),
      Vazio<TValidador>(343, "PruvorSaveConfig", [](TValidador& m, TArgumentos& a) { m.SaveConfig(ArgText(a, 0)); }),
      TextProp<&TValidador::ServidorProxy, &TValidador::SetServidorProxy>(349, "PruvorServidorProxy"),
      IntProp<&TValidador::PortaProxy, &TValidador::SetPortaProxy>(350, "PruvorPortaProxy"),
      TextProp<&TValidador::UsuarioProxy, &TValidador::SetUsuarioProxy>(351, "PruvorUsuarioProxy"),
      TextProp<&TValidador::SenhaProxy, &TValidador::SetSenhaProxy>(352, "PruvorSenhaProxy"),
      IntProp<&TValidador::Timeout, &TValidador::SetTimeout>(364, "PruvorTimeOut"),

      // ---- Settings ----
      TextProp<&TNFe::DiretorioXmlDestinatario, &TNFe::SetDiretorioXmlDestinatario>(611, "DiretorioXmlDestinatario",
                                                                                    kPath),
      IntProp<&TNFe::MaxSizeLoteEnvio, &TNFe::SetMaxSizeLoteEnvio>(906, "MaxSizeLoteEnvio"),
      BoolProp<&TNFe::DanfeSimplificado, &TNFe::SetDanfeSimplificado>(943, "DanfeSimplificado"),
      TextProp<&TNFe::DiretorioDownloads, &TNFe::SetDiretorioDownloads>(317, "DiretorioDownloads", kPath),
      TextProp<&TDanfe::ModeloRTMCCe, &TDanfe::SetModeloRTMCCe>(307, "ModeloRTMCCe", kPath),
      // Any value is kept, as the hosts store their own.
      Prop(
          310, "EntregaXML", false, [](TMemberContext& c) { return TBridgeValue::OfInt(c.EngineNFe().EntregaXML()); },
          [](TMemberContext& c, const TBridgeValue& v) {
            c.EngineNFe().SetEntregaXML(static_cast<TEntregaXML>(v.Int));
          }),
      BoolProp<&TkrvCustomNFe::ConexaoSegura, &TkrvCustomNFe::SetConexaoSegura>(359, "ConexaoSegura"),
      TextProp<&TDanfe::ModeloRetratoCancelamento, &TDanfe::SetModeloRetratoCancelamento>(
          367, "ModeloRetratoCancelamento", kPath),
      BoolProp<&TkrvCustomNFe::DiagnosticMode, &TkrvCustomNFe::SetDiagnosticMode>(375, "DiagnosticMode"),
      TextProp<&TkrvCustomNFe::HttpLibs, &TkrvCustomNFe::SetHttpLibs>(378, "HttpLibs"),
      TextProp<&TDanfe::ModeloDanfeXmlResumo, &TDanfe::SetModeloDanfeXmlResumo>(313, "ModeloDanfeXmlResumo", kPath),
      BoolProp<&TDanfe::ExibirAcrescimoEDesconto, &TDanfe::SetExibirAcrescimoEDesconto>(388,
                                                                                        "ExibirAcrescimoEDesconto"),

      // ---- Events, EPEC, distribution DF-e and the validator ----
      Texto(952, "EnviarManifestacaoDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarManifestacaoDestinatario(ArgInt(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                      ArgText(a, 4), ArgInt(a, 5), ArgText(a, 6), ArgText(a, 7));
            }),
      Texto(954, "CancelarNFeEvento",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarNFeEvento(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4),
                                         ArgText(a, 5), "1");
            }),
      Texto(956, "CancelarNFeEventoIdLote",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarNFeEvento(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4),
                                         ArgText(a, 5), ArgText(a, 6));
            }),
      Texto(318, "EnviarCCe",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarCCe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                 ArgInt(a, 5), ArgText(a, 6));
            }),
      Texto(319, "GerarXMLCCeDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.GerarXMLCCeDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Texto(301, "GerarXmlManifestoDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.GerarXMLManifestoDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      // The ninth argument (a delimiter) is not used.
      Texto(361, "EnviarPedidoProrrogacao",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarPedidoProrrogacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                               ArgText(a, 4), TipoPedidoProrrogacaoDoCom(ArgInt(a, 5)), ArgInt(a, 6),
                                               ArgText(a, 7));
            }),
      Texto(362, "CancelarPedidoProrrogacao",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarPedidoProrrogacao(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                 TipoCancelamentoPedidoProrrogacaoDoCom(ArgInt(a, 4)), ArgInt(a, 5),
                                                 ArgText(a, 6));
            }),
      Texto(308, "EnviarAtorInteressado",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarAtorInteressado(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4),
                                             ArgText(a, 5), ArgText(a, 6), ArgInt(a, 7),
                                             TipoAtorInteressadoDoCom(ArgInt(a, 8)),
                                             TipoAutorizacaoAtorInteressadoDoCom(ArgInt(a, 9)), ArgText(a, 10));
            }),
      Texto(309, "EnviarComprovanteEntrega",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarComprovanteEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                                                ArgText(a, 12), ArgInt(a, 13),
                                                TipoAtorComprovanteEntregaDoCom(ArgInt(a, 14)));
            }),
      Texto(312, "CancelarComprovanteEntrega",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarComprovanteEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                  ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                  ArgInt(a, 8), TipoAtorComprovanteEntregaDoCom(ArgInt(a, 9)));
            }),
      Texto(384, "EnviarInsucessoEntrega",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarInsucessoEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                              ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                              ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                                              ArgText(a, 12), ArgInt(a, 13), TipoInsucessoEntregaDoCom(ArgInt(a, 14)));
            }),
      Texto(385, "CancelarInsucessoEntrega",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarInsucessoEntrega(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                ArgText(a, 4), ArgText(a, 5), ArgText(a, 6), ArgText(a, 7),
                                                ArgInt(a, 8));
            }),
      Texto(386, "EnviarConciliacaoFinanceira",
            [](TNFe& e, TArgumentos& a) {
              return e.EnviarConciliacaoFinanceira(
                  ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4), ArgText(a, 5),
                  ArgInt(a, 6), ArgText(a, 7), ArgText(a, 8), ArgText(a, 9), ArgText(a, 10), ArgText(a, 11),
                  ArgText(a, 12), ArgText(a, 13), ArgText(a, 14), ArgText(a, 15), ArgText(a, 16), ArgText(a, 17),
                  ArgText(a, 18));
            }),
      Texto(387, "CancelarConciliacaoFinanceira",
            [](TNFe& e, TArgumentos& a) {
              return e.CancelarConciliacaoFinanceira(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                     ArgText(a, 4), ArgText(a, 5), ArgInt(a, 6), ArgText(a, 7));
            }),
      Texto(346, "EnviarEPEC", [](TNFe& e, TArgumentos& a) { return e.EnviarEPEC(ArgText(a, 0)); }),
      Texto(347, "AssinarEPEC", [](TNFe& e, TArgumentos& a) { return e.AssinarEPEC(ArgText(a, 0)); }),
      Texto(348, "MontarEPEC",
            [](TNFe& e, TArgumentos& a) {
              return e.MontarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Texto(353, "GerarXMLEPECDestinatario",
            [](TNFe& e, TArgumentos& a) {
              return e.GerarXMLEPECDestinatario(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      // The EPEC prints answer an empty text.
      Texto(354, "ImprimirEPEC",
            [](TNFe& e, TArgumentos& a) {
              e.ImprimirEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4));
              return std::string();
            }),
      Texto(355, "VisualizarEPEC",
            [](TNFe& e, TArgumentos& a) {
              e.VisualizarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
              return std::string();
            }),
      Texto(356, "ExportarEPEC",
            [](TNFe& e, TArgumentos& a) {
              e.ExportarEPEC(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4), ArgText(a, 5));
              return std::string();
            }),
      Texto(357, "ConsultarDistribuicaoDFe",
            [](TNFe& e, TArgumentos& a) {
              return e.ConsultarDistribuicaoDFe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2),
                                                TipoNSUDoCom(ArgInt(a, 3)));
            }),
      Texto(358, "DescompactarXMLZip", [](TNFe& e, TArgumentos& a) { return e.DescompactarXMLZip(ArgText(a, 0)); }),
      Texto(365, "ConsultarDistribuicaoDFeChave",
            [](TNFe& e, TArgumentos& a) {
              return e.ConsultarDistribuicaoDFeChave(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2));
            }),
      Texto(379, "TratarXMLRetornoDFe",
            [](TNFe& e, TArgumentos& a) {
              e.TratarXMLRetornoDFe(ArgText(a, 0), ArgText(a, 1));
              return std::string();
            }),
      Texto(311, "AuditarXml",
            [](TNFe& e, TArgumentos& a) {
              return e.AuditarXml(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgBool(a, 3), ArgBool(a, 4),
                                  ArgText(a, 5));
            }),
  };
  return rows;
}

}  // namespace krv::ocx
