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
  // Place 1 is read first because it decides whether the rest is looked at. A call without a
  // second argument fails in ArgAt, while a layout out of range answers an empty text even when
  // place 2 is missing.
  const std::int32_t layout = ArgInt(aArgs, 1);
  // These bounds are what the static_cast below relies on, since the cast itself checks nothing.
  // Layout 4 stops here through the second test (4 > 3) and -1 through the first. A layout added
  // outside lkTXTDic to lkTXTJson must widen this line too.
  if (layout < lkTXTDic || layout > lkTXTJson) return TBridgeValue::OfText("");
  // The schema text becomes a TVersaoEsquema before the conversion starts. The step also takes the
  // engine's DiretorioLogErro, so it needs the engine at hand and not just the host's arguments.
  const TVersaoEsquema versao = TextoParaVersaoEsquema(ArgText(aArgs, 2), aEngine.DiretorioLogErro());
  // Both batch conversion rows end in this one engine call and differ in aExportacao:
  // ConverterLoteParaXML fixes it to false, ConverterLoteParaXMLExportacao takes it from the
  // host's fourth argument.
  return TBridgeValue::OfText(
      aEngine.ConverterLoteParaXml(ArgText(aArgs, 0), static_cast<TLayoutConvKind>(layout), versao, aExportacao));
}

// The updater's options: bit 1, 2 and 4 of the type library's value; other bits are ignored.
TAutoUpdaterNFeOptions OpcoesAtualizacao(std::int32_t aBits) {
  // The set starts with nothing in it and each test below adds one option on its own, so the bits
  // combine freely and a value of 0 asks for no option.
  TAutoUpdaterNFeOptions opcoes;
  // The & keeps a single bit of the value. With 5 (binary 101) this test and the last one hold,
  // giving auNFeReiniciarAplicacao and auNFeNaoMostrarProgresso; with 8 none of the three holds
  // and the set stays empty.
  if (aBits & 1) opcoes.Include(auNFeReiniciarAplicacao);
  if (aBits & 2) opcoes.Include(auNFeNaoAtualizarRTMs);
  if (aBits & 4) opcoes.Include(auNFeNaoMostrarProgresso);
  return opcoes;
}

// Makes the row of one last-log field. The field has no accessors on the engine: its dispatch id
// is the key under which the context finds the text, so reading and writing the same id meet in
// the same place. An id changed here must be one that the context's LastLog knows.
TMemberRow LastLog(std::int32_t aDispId, const char* aName) {
  // Both lambdas capture aDispId by value, as they are stored in a static table and run long after
  // this call has returned; a capture by reference would dangle. The put lambda assigns through
  // what LastLog returns. Because a put is given, Prop marks the row mkProperty and not
  // mkReadOnly, and kPath marks the text as a path.
  return Prop(
      aDispId, aName, kPath,
      [aDispId](TMemberContext& contexto) { return TBridgeValue::OfText(contexto.LastLog(aDispId)); },
      [aDispId](TMemberContext& contexto, const TBridgeValue& valor) { contexto.LastLog(aDispId) = valor.Text; });
}

}  // namespace

// Lists the last-log fields apart from the other members, so that a table of members can be joined
// with them or left without them. The rows differ in id and name alone, and all their behaviour
// comes from LastLog above. The ids are in no numeric order, so a search must not assume one.
const std::vector<TMemberRow>& LastLogMembers() {
  // A function-local static is built on the first call, once even if several threads arrive
  // together, and later calls get the same rows. No row holds an object of the host: the context
  // arrives with each read or write.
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

// Gives the member table of the NF-e object. Texto and Vazio rows reach the engine as TkrvNFe
// unless another class is named, TextProp, BoolProp and IntProp find their target from the
// accessor's class, and Method or Prop is used where a member needs the context itself, a result
// that is neither text nor nothing, or its own conversion. The ids and names are what the host
// sees; the engine's method names may be spelled otherwise.
const std::vector<TMemberRow>& QuelbixMembers() {
  // Text arguments reach the engine as the host wrote them: paths among them resolve through the host's
  // mapping when the engine uses them.
  static const std::vector<TMemberRow> rows = {
      // ---- Service operations, conversions and utilities ----
      Texto(214, "CalculaChaveNFe",
            [](TNFe& nfe, TArgumentos& args) {
              // The arguments are all evaluated before the engine method is entered, so a missing
              // one stops the call with nothing done. With seven arguments, ArgText(args, 7) finds
              // 7 >= 7 and throws. All eight are texts, so the compiler cannot notice two places
              // being swapped. The other rows work the same way.
              return nfe.CalculaChaveNFe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                         ArgText(args, 4), ArgText(args, 5), ArgText(args, 6), ArgText(args, 7));
            }),
      Texto(215, "AssinarNota", [](TNFe& nfe, TArgumentos& args) { return nfe.AssinarNota(ArgText(args, 0)); }),
      Texto(216, "GerarNotasAleatorias",
            [](TNFe& nfe, TArgumentos& args) { return nfe.GerarNotasAleatorias(ArgInt(args, 0), ArgText(args, 1)); }),
      Method(217, "ConverterLoteParaXML",
             [](TMemberContext& contexto, TArgumentos& args) { return Converter(contexto.EngineNFe(), args, false); }),
      Method(325, "ConverterLoteParaXMLExportacao",
             [](TMemberContext& contexto, TArgumentos& args) {
               // Place 3 is read before Converter is entered. A call that leaves the flag out
               // therefore fails even with a layout for which Converter would have answered an
               // empty text.
               return Converter(contexto.EngineNFe(), args, ArgBool(args, 3));
             }),
      Texto(218, "StatusDoServico", [](TNFe& nfe, TArgumentos&) { return nfe.StatusDoServico(); }),
      Texto(219, "CancelarNF",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.CancelarNF(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Texto(220, "ConsultarNF", [](TNFe& nfe, TArgumentos& args) { return nfe.ConsultarNF(ArgText(args, 0)); }),
      Texto(221, "InutilizarNF",
            [](TNFe& nfe, TArgumentos& args) {
              // ArgText gives a const reference into args. The copy provides a plain variable to
              // pass to InutilizarNF, and whatever the engine does to that variable stays in it:
              // args keeps the host's text and the variable ends with this call.
              std::string id = ArgText(args, 0);
              return nfe.InutilizarNF(id, ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), ArgText(args, 4),
                                      ArgText(args, 5), ArgText(args, 6), ArgText(args, 7));
            }),
      Texto(222, "EnviarNF",
            [](TNFe& nfe, TArgumentos& args) {
              // The third argument is taken through ArgBool, which reads the value's Bool field
              // and not its text. EnviarNFSincrono below uses the same three places in the same
              // order, so a host can change from one to the other without rearranging its
              // arguments.
              return nfe.EnviarNF(ArgText(args, 0), ArgText(args, 1), ArgBool(args, 2));
            }),
      Texto(223, "ConsultarRecibo", [](TNFe& nfe, TArgumentos& args) { return nfe.ConsultarRecibo(ArgText(args, 0)); }),
      Texto(224, "ConsultarCadastro",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.ConsultarCadastro(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Texto(230, "LerLog", [](TNFe& nfe, TArgumentos& args) { return nfe.LerLog(ArgText(args, 0)); }),
      // The engine's own class reads its configuration (the SCAN engine its own sections).
      Method(234, "LoadConfig",
             [](TMemberContext& contexto, TArgumentos& args) {
               // Unlike the other text arguments of this table, this one goes through the
               // context's ToEngine first, which is why the row is a Method: a Vazio lambda gets
               // the engine but not the context. The argument may also be left out. With empty
               // args an empty text is converted instead, and the test must come before ArgText,
               // which would throw.
               contexto.EngineNFe().LoadConfig(contexto.ToEngine(args.empty() ? std::string() : ArgText(args, 0)));
               // The same default value that Vazio returns, so to the host the member looks like
               // the others without a result.
               return TBridgeValue{};
             }),
      Texto(613, "ValidarLoteParaEnvio",
            [](TNFe& nfe, TArgumentos& args) { return nfe.ValidarLoteParaEnvio(ArgText(args, 0), ArgText(args, 1)); }),
      Texto(302, "EnviarNFSincrono",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.EnviarNFSincrono(ArgText(args, 0), ArgText(args, 1), ArgBool(args, 2));
            }),
      // The second barcode of a contingency DANFE: a routine of its own, no engine involved.
      Method(369, "CalculaSegCodBarra",
             [](TMemberContext&, TArgumentos& args) {
               // Seven texts come from the host and the eighth parameter is fixed here to an empty
               // text, so an eighth argument from the host would not be read. The context
               // parameter is left unnamed because the result depends on the arguments alone.
               return TBridgeValue::OfText(GerarSegCodBarra(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                            ArgText(args, 3), ArgText(args, 4), ArgText(args, 5),
                                                            ArgText(args, 6), ""));
             }),
      Texto(370, "TestarEmailConfig", [](TNFe& nfe, TArgumentos&) { return nfe.TestarEmailConfig(); }),
      Vazio(371, "ConfigurarSoftwareHouse",
            [](TNFe& nfe, TArgumentos& args) { nfe.ConfigurarSoftwareHouse(ArgText(args, 0), ArgText(args, 1)); }),
      Texto(372, "CalculaChaveInutilizacao",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.CalculaChaveInutilizacao(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                  ArgText(args, 3), ArgText(args, 4), ArgText(args, 5));
            }),
      Method(377, "ObterCodigoUF",
             [](TMemberContext& contexto, TArgumentos& args) {
               // Texto would wrap the result as a text and Vazio would drop it. A member that
               // answers a number has to be a Method that builds its own OfInt.
               return TBridgeValue::OfInt(contexto.EngineNFe().ObterCodigoUF(ArgText(args, 0)));
             }),
      Texto(344, "CalcularCodigoBarrasNFeOffline",
            [](TNFe& nfe, TArgumentos& args) { return nfe.CalcularCodigoBarrasNFeOffline(ArgText(args, 0)); }),
      Method(380, "AtualizarVersao",
             [](TMemberContext& contexto, TArgumentos& args) {
               // The second argument is a sum of bits that OpcoesAtualizacao turns into a set
               // before the engine is called: 3 passes the first two options, 0 passes none. The
               // engine's answer goes back as a boolean, hence Method.
               return TBridgeValue::OfBool(
                   contexto.EngineNFe().AtualizarVersao(ArgText(args, 0), OpcoesAtualizacao(ArgInt(args, 1))));
             }),
      Texto(381, "ConsultarGTIN", [](TNFe& nfe, TArgumentos& args) { return nfe.ConsultarGTIN(ArgText(args, 0)); }),
      Texto(389, "OAuth2AuthorizationRequest",
            [](TNFe& nfe, TArgumentos& args) { return nfe.OAuth2AuthorizationRequest(ArgText(args, 0)); }),
      Vazio(390, "OAuth2AuthCodeToTokens",
            [](TNFe& nfe, TArgumentos& args) { nfe.OAuth2AuthCodeToTokens(ArgText(args, 0)); }),

      // ---- DANFE printing ----
      Vazio(225, "VisualizarDanfe",
            [](TNFe& nfe, TArgumentos& args) {
              // Three texts here, and no result. The DPEC table has a member of the same name that
              // takes four texts and answers an empty text, so the two rows cannot be exchanged.
              nfe.VisualizarDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Vazio(226, "ImprimirDanfe",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.ImprimirDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
            }),
      Vazio(227, "EditarModeloDanfe",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.EditarModeloDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Vazio(228, "ExportarDanfe",
            [](TNFe& nfe, TArgumentos& args) {
              // The number sits at place 3 with a text after it, and the engine's last parameter
              // is fixed to false, a choice the host has no argument for.
              nfe.ExportarDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgInt(args, 3), ArgText(args, 4),
                                false);
            }),
      Vazio(229, "EnviarEmailDanfe",
            [](TNFe& nfe, TArgumentos& args) { nfe.EmailDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2)); }),
      Vazio(231, "VisualizarDanfeLog", [](TNFe& nfe, TArgumentos& args) { nfe.VisualizarDanfeLog(ArgText(args, 0)); }),
      Vazio(905, "PreverDanfe",
            [](TNFe& nfe, TArgumentos& args) { nfe.PreverDanfe(ArgText(args, 0), ArgText(args, 1)); }),
      Vazio(303, "ImprimirDanfeXmlDiretorio",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.ImprimirDanfeXmlDiretorio(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
            }),
      Vazio(306, "ExportarPreverDanfe",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.ExportarPreverDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),

      // ---- Recipient distribution files and e-mail ----
      Texto(232, "GerarXMLEnvioDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.GerarXMLEnvioDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                   ArgText(args, 3));
            }),
      Vazio(233, "EnviarNotaDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.EnviarNotaDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Texto(902, "GerarXmlCancelamentoDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              // The member's name has "Xml" where the engine method has "XML". The quoted name is
              // the one the host calls by, so the two spellings should not be brought into line by
              // renaming the row.
              return nfe.GerarXMLCancelamentoDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                          ArgText(args, 3));
            }),
      Vazio(903, "EnviarNotaCanceladaDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.EnviarNotaCanceladaDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                  ArgText(args, 3));
            }),
      Vazio(908, "EnviarNotaDestinatarioAnexos",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.EnviarNotaDestinatarioAnexos(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      // The errors come back in aErrorList, one per line; what the client passed there is not read.
      Method(919, "ValidarArquivoXmlDestinatario",
             [](TMemberContext& contexto, TArgumentos& args) {
               // The list lives only for this call. The engine fills it through the pointer, and
               // its text is copied out below before the list is destroyed.
               rtl::TStringList erros;
               // The validation has to run before place 1 is written, since the list is filled by
               // it. The answer is kept in a variable because the arguments still have to be
               // updated before returning.
               const bool valido = contexto.EngineNFe().ValidarArquivoXmlDestinatario(ArgText(args, 0), &erros);
               // args is taken by non-const reference, so replacing an element hands the text back
               // to the caller. The size test lets a client pass the file alone: with one argument
               // the write is skipped and the boolean still returned, where ArgAt would have
               // thrown.
               if (args.size() > 1) args[1] = TBridgeValue::OfText(erros.Text());
               return TBridgeValue::OfBool(valido);
             }),

      // ---- CC-e print and e-mail, extension items, generic event batches, retired queries ----
      Vazio(320, "EnviarCCeDestinatario",
            [](TNFe& nfe, TArgumentos& args) { nfe.EnviarCCeDestinatario(ArgText(args, 0)); }),
      Vazio(321, "ImprimirCCe",
            [](TNFe& nfe, TArgumentos& args) { nfe.ImprimirCCe(ArgText(args, 0), ArgText(args, 1)); }),
      Vazio(322, "VisualizarCCe", [](TNFe& nfe, TArgumentos& args) { nfe.VisualizarCCe(ArgText(args, 0)); }),
      Vazio(323, "EditarModeloCCe", [](TNFe& nfe, TArgumentos& args) { nfe.EditarModeloCCe(ArgText(args, 0)); }),
      Vazio(324, "ExportarCCe",
            [](TNFe& nfe, TArgumentos& args) { nfe.ExportarCCe(ArgText(args, 0), ArgText(args, 1)); }),
      Texto(305, "GerarIDCCe",
            [](TNFe& nfe, TArgumentos& args) { return nfe.GerarIdCCe(ArgText(args, 0), ArgInt(args, 1)); }),
      Vazio(363, "AdicionarItens",
            [](TNFe& nfe, TArgumentos& args) { nfe.AdicionarItens(ArgText(args, 0), ArgText(args, 1)); }),
      Texto(392, "EnviarEventosTX2",
            [](TNFe& nfe, TArgumentos& args) { return nfe.EnviarEventosTX2(ArgText(args, 0)); }),
      Texto(953, "ConsultarNFDestinadas",
            [](TNFe& nfe, TArgumentos& args) {
              // Places 0 and 1 are read as numbers and place 2 as text. The engine method has
              // "NFe" in its name where the member has "NF".
              return nfe.ConsultarNFeDestinadas(ArgInt(args, 0), ArgInt(args, 1), ArgText(args, 2));
            }),
      Texto(955, "DownloadNFe",
            [](TNFe& nfe, TArgumentos& args) { return nfe.DownloadNFe(ArgText(args, 0), ArgText(args, 1)); }),

      // ---- The validator adapter: its properties read and written as they are, its operations ----
      TextProp<&TValidador::Servidor, &TValidador::SetServidor>(314, "PruvorServidor"),
      BoolProp<&TValidador::ExibirRegrasValidacao, &TValidador::SetExibirRegrasValidacao>(
          315, "PruvorExibirRegrasValidacao"),
      IntProp<&TValidador::CodigoProduto, &TValidador::SetCodigoProduto>(316, "PruvorCodigoProduto"),
      // 1 is production, 2 test.
      Prop(
          326, "PruvorEstagio", false,
          [](TMemberContext& contexto) {
            // The stage is translated by hand, so the host's numbers do not depend on how the
            // enumeration is numbered. Anything that is not esTeste is shown as 1.
            return TBridgeValue::OfInt(contexto.Validador().Estagio() == esTeste ? 2 : 1);
          },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // Only 2 selects the test stage. Any other number, such as 0 or 7, is taken as
            // production without an error, and production is shown as 1 and not as the number
            // written.
            contexto.Validador().SetEstagio(valor.Int == 2 ? esTeste : esProducao);
          }),
      TextProp<&TValidador::TemplateHtml, &TValidador::SetTemplateHtml>(327, "PruvorTemplateHtml", kPath),
      IntProp<&TValidador::HeigthHtml, &TValidador::SetHeigthHtml>(328, "PruvorHeigthHtml"),
      IntProp<&TValidador::WidthHtml, &TValidador::SetWidthHtml>(329, "PruvorWidthHtml"),
      TextProp<&TValidador::HtmlBaseUrl, &TValidador::SetHtmlBaseUrl>(330, "PruvorHtmlBaseUrl"),
      Prop(
          331, "PruvorTipoResposta", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfInt(contexto.Validador().TipoResposta()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // The getter can pass the enumeration to OfInt as it is, but C++ does not turn a
            // number back into an enumeration by itself, hence the cast. It does not compare the
            // number with the enumeration's values, as a checked conversion through EnumProp
            // would.
            contexto.Validador().SetTipoResposta(static_cast<TResposta>(valor.Int));
          }),
      TextProp<&TValidador::TotalRejeicao, &TValidador::SetTotalRejeicao>(332, "PruvorTotalRejeicao"),
      Prop(
          333, "PruvorLinguagemResposta", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfInt(contexto.Validador().LinguagemResposta()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // Same pattern as PruvorTipoResposta with another enumeration. The number is passed on
            // as given, so what the host reads and writes follows the numbering of TLinguagem, and
            // reordering that enumeration would change the meaning for the hosts.
            contexto.Validador().SetLinguagemResposta(static_cast<TLinguagem>(valor.Int));
          }),
      Prop(
          334, "PruvorModoOperacao", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfInt(contexto.Validador().ModoOperacao()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // This enumeration is named with its namespace, marquell. As in the two rows above,
            // its own numbering is what the host sees.
            contexto.Validador().SetModoOperacao(static_cast<marquell::TModoOperacao>(valor.Int));
          }),
      TextProp<&TValidador::DiretorioEsquemas, &TValidador::SetDiretorioEsquemas>(335, "PruvorDiretorioEsquemas",
                                                                                  kPath),
      TextProp<&TValidador::DiretorioTemplates, &TValidador::SetDiretorioTemplates>(336, "PruvorDiretorioTemplates",
                                                                                    kPath),
      TextProp<&TValidador::DiretorioRegras, &TValidador::SetDiretorioRegras>(337, "PruvorDiretorioRegras", kPath),
      TextProp<&TValidador::DiretorioLogErro, &TValidador::SetDiretorioLogErro>(338, "PruvorDiretorioLogErro", kPath),
      Texto<TValidador>(339, "PruvorValidarXml",
                        [](TValidador& validador, TArgumentos& args) {
                          // Naming TValidador as the template argument makes TargetOf fetch the
                          // validator from the context; without it the default is TkrvNFe. The
                          // texts are passed on unchanged, and so are those of the validator rows
                          // below. PruvorLoadConfig too hands over the host's text directly,
                          // without the ToEngine step of the engine's LoadConfig.
                          return validador.ValidarXml(ArgText(args, 0), ArgText(args, 1));
                        }),
      Vazio<TValidador>(340, "PruvorShowHtml",
                        [](TValidador& validador, TArgumentos& args) { validador.ShowHtml(ArgText(args, 0)); }),
      Vazio<TValidador>(341, "PruvorDownloadRegras",
                        [](TValidador& validador, TArgumentos&) { validador.DownloadRegras(); }),
      Vazio<TValidador>(342, "PruvorLoadConfig",
                        [](TValidador& validador, TArgumentos& args) { validador.LoadConfig(ArgText(args, 0)); }),
      Vazio<TValidador>(343, "PruvorSaveConfig",
                        [](TValidador& validador, TArgumentos& args) { validador.SaveConfig(ArgText(args, 0)); }),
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
          310, "EntregaXML", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfInt(contexto.EngineNFe().EntregaXML()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // Keeping any value is the reason for Prop and a plain cast: EnumProp sends the number
            // through ParaEngine, which checks it before the setter is reached.
            contexto.EngineNFe().SetEntregaXML(static_cast<TEntregaXML>(valor.Int));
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
            [](TNFe& nfe, TArgumentos& args) {
              // Places 0 and 5 are numbers and the other six texts. ArgInt reads the Int field of
              // the value, so a place read with the wrong helper would compile wherever the types
              // allow and take the wrong field.
              return nfe.EnviarManifestacaoDestinatario(ArgInt(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                        ArgText(args, 3), ArgText(args, 4), ArgInt(args, 5),
                                                        ArgText(args, 6), ArgText(args, 7));
            }),
      Texto(954, "CancelarNFeEvento",
            [](TNFe& nfe, TArgumentos& args) {
              // The seventh engine argument is fixed to "1" here, for hosts that pass six
              // arguments. CancelarNFeEventoIdLote below calls the same engine method and lets the
              // host supply that text.
              return nfe.CancelarNFeEvento(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                           ArgInt(args, 4), ArgText(args, 5), "1");
            }),
      Texto(956, "CancelarNFeEventoIdLote",
            [](TNFe& nfe, TArgumentos& args) {
              // Differs from CancelarNFeEvento in the last place alone: the seventh argument is
              // required here, and leaving it out fails in ArgAt and does not fall back to "1".
              return nfe.CancelarNFeEvento(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                           ArgInt(args, 4), ArgText(args, 5), ArgText(args, 6));
            }),
      Texto(318, "EnviarCCe",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.EnviarCCe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                   ArgText(args, 4), ArgInt(args, 5), ArgText(args, 6));
            }),
      Texto(319, "GerarXMLCCeDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.GerarXMLCCeDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                 ArgText(args, 3));
            }),
      Texto(301, "GerarXmlManifestoDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.GerarXMLManifestoDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                       ArgText(args, 3));
            }),
      // The ninth argument (a delimiter) is not used.
      Texto(361, "EnviarPedidoProrrogacao",
            [](TNFe& nfe, TArgumentos& args) {
              // Place 5 is a type code that TipoPedidoProrrogacaoDoCom converts while the
              // arguments are being prepared, so before the engine does anything. Place 8 is not
              // read, and a host that leaves the ninth argument out therefore gets no error.
              return nfe.EnviarPedidoProrrogacao(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                                 ArgText(args, 4), TipoPedidoProrrogacaoDoCom(ArgInt(args, 5)),
                                                 ArgInt(args, 6), ArgText(args, 7));
            }),
      Texto(362, "CancelarPedidoProrrogacao",
            [](TNFe& nfe, TArgumentos& args) {
              // The cancellation has its own conversion, not the one of the request, and its type
              // code is one place earlier: 4 here, 5 there.
              return nfe.CancelarPedidoProrrogacao(
                  ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                  TipoCancelamentoPedidoProrrogacaoDoCom(ArgInt(args, 4)), ArgInt(args, 5), ArgText(args, 6));
            }),
      Texto(308, "EnviarAtorInteressado",
            [](TNFe& nfe, TArgumentos& args) {
              // Places 8 and 9 are both numbers from the host but go through two different
              // conversions. If the indexes were exchanged the code would still compile, and each
              // number would be read as a code of the other kind.
              return nfe.EnviarAtorInteressado(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                               ArgText(args, 4), ArgText(args, 5), ArgText(args, 6), ArgInt(args, 7),
                                               TipoAtorInteressadoDoCom(ArgInt(args, 8)),
                                               TipoAutorizacaoAtorInteressadoDoCom(ArgInt(args, 9)), ArgText(args, 10));
            }),
      Texto(309, "EnviarComprovanteEntrega",
            [](TNFe& nfe, TArgumentos& args) {
              // Fifteen arguments: texts at places 0 to 12, a number at 13 and the actor's type
              // code at 14. Thirteen texts in a row give the compiler nothing to check, so their
              // order must be compared with the engine's declaration by hand.
              return nfe.EnviarComprovanteEntrega(
                  ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), ArgText(args, 4),
                  ArgText(args, 5), ArgText(args, 6), ArgText(args, 7), ArgText(args, 8), ArgText(args, 9),
                  ArgText(args, 10), ArgText(args, 11), ArgText(args, 12), ArgInt(args, 13),
                  TipoAtorComprovanteEntregaDoCom(ArgInt(args, 14)));
            }),
      Texto(312, "CancelarComprovanteEntrega",
            [](TNFe& nfe, TArgumentos& args) {
              // The actor's type code is the last argument, as in EnviarComprovanteEntrega, and
              // goes through the same conversion, so one code means the same actor in both
              // members.
              return nfe.CancelarComprovanteEntrega(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                    ArgText(args, 3), ArgText(args, 4), ArgText(args, 5),
                                                    ArgText(args, 6), ArgText(args, 7), ArgInt(args, 8),
                                                    TipoAtorComprovanteEntregaDoCom(ArgInt(args, 9)));
            }),
      Texto(384, "EnviarInsucessoEntrega",
            [](TNFe& nfe, TArgumentos& args) {
              // The places have the same kinds as in EnviarComprovanteEntrega, thirteen texts, a
              // number and a code, but the code at 14 goes through TipoInsucessoEntregaDoCom. The
              // two calls must not share a conversion.
              return nfe.EnviarInsucessoEntrega(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                                ArgText(args, 4), ArgText(args, 5), ArgText(args, 6), ArgText(args, 7),
                                                ArgText(args, 8), ArgText(args, 9), ArgText(args, 10),
                                                ArgText(args, 11), ArgText(args, 12), ArgInt(args, 13),
                                                TipoInsucessoEntregaDoCom(ArgInt(args, 14)));
            }),
      Texto(385, "CancelarInsucessoEntrega",
            [](TNFe& nfe, TArgumentos& args) {
              // Ends with the number at place 8. No type code follows it, unlike in
              // CancelarComprovanteEntrega, which is otherwise laid out the same way.
              return nfe.CancelarInsucessoEntrega(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                  ArgText(args, 3), ArgText(args, 4), ArgText(args, 5),
                                                  ArgText(args, 6), ArgText(args, 7), ArgInt(args, 8));
            }),
      Texto(386, "EnviarConciliacaoFinanceira",
            [](TNFe& nfe, TArgumentos& args) {
              // Nineteen arguments, of which place 6 alone is a number: six texts come before it
              // and twelve after. An argument inserted in the middle would shift all later
              // indexes.
              return nfe.EnviarConciliacaoFinanceira(
                  ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), ArgText(args, 4),
                  ArgText(args, 5), ArgInt(args, 6), ArgText(args, 7), ArgText(args, 8), ArgText(args, 9),
                  ArgText(args, 10), ArgText(args, 11), ArgText(args, 12), ArgText(args, 13), ArgText(args, 14),
                  ArgText(args, 15), ArgText(args, 16), ArgText(args, 17), ArgText(args, 18));
            }),
      Texto(387, "CancelarConciliacaoFinanceira",
            [](TNFe& nfe, TArgumentos& args) {
              // The number is at place 6, as in EnviarConciliacaoFinanceira, with one text after
              // it in place of twelve.
              return nfe.CancelarConciliacaoFinanceira(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                       ArgText(args, 3), ArgText(args, 4), ArgText(args, 5),
                                                       ArgInt(args, 6), ArgText(args, 7));
            }),
      Texto(346, "EnviarEPEC", [](TNFe& nfe, TArgumentos& args) { return nfe.EnviarEPEC(ArgText(args, 0)); }),
      Texto(347, "AssinarEPEC", [](TNFe& nfe, TArgumentos& args) { return nfe.AssinarEPEC(ArgText(args, 0)); }),
      Texto(348, "MontarEPEC",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.MontarEPEC(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
            }),
      Texto(353, "GerarXMLEPECDestinatario",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.GerarXMLEPECDestinatario(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                  ArgText(args, 3));
            }),
      // The EPEC prints answer an empty text.
      Texto(354, "ImprimirEPEC",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.ImprimirEPEC(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                               ArgText(args, 4));
              // Texto wraps whatever the lambda returns, so the lambda must return a text even
              // though the print gives none. Made with Vazio, the member would answer a null text
              // instead of an empty one.
              return std::string();
            }),
      Texto(355, "VisualizarEPEC",
            [](TNFe& nfe, TArgumentos& args) {
              nfe.VisualizarEPEC(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
              return std::string();
            }),
      Texto(356, "ExportarEPEC",
            [](TNFe& nfe, TArgumentos& args) {
              // Like ImprimirEPEC up to place 3, but place 4 is a number here and the text comes
              // after it at place 5.
              nfe.ExportarEPEC(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), ArgInt(args, 4),
                               ArgText(args, 5));
              return std::string();
            }),
      Texto(357, "ConsultarDistribuicaoDFe",
            [](TNFe& nfe, TArgumentos& args) {
              // Place 3 is a code that TipoNSUDoCom converts before the query is made.
              // ConsultarDistribuicaoDFeChave below takes three texts and has no such code.
              return nfe.ConsultarDistribuicaoDFe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2),
                                                  TipoNSUDoCom(ArgInt(args, 3)));
            }),
      Texto(358, "DescompactarXMLZip",
            [](TNFe& nfe, TArgumentos& args) { return nfe.DescompactarXMLZip(ArgText(args, 0)); }),
      Texto(365, "ConsultarDistribuicaoDFeChave",
            [](TNFe& nfe, TArgumentos& args) {
              return nfe.ConsultarDistribuicaoDFeChave(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2));
            }),
      Texto(379, "TratarXMLRetornoDFe",
            [](TNFe& nfe, TArgumentos& args) {
              // The result goes out as an empty text in any case, so the host learns of a failure
              // only if the engine throws.
              nfe.TratarXMLRetornoDFe(ArgText(args, 0), ArgText(args, 1));
              return std::string();
            }),
      Texto(311, "AuditarXml",
            [](TNFe& nfe, TArgumentos& args) {
              // Places 3 and 4 are two flags side by side. Exchanging them would compile and give
              // the engine each flag in the other's role.
              return nfe.AuditarXml(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgBool(args, 3),
                                    ArgBool(args, 4), ArgText(args, 5));
            }),
  };
  // Callers get a reference to the one static table and not a copy. It stays valid until the
  // program's static objects are destroyed, so it can be kept and its rows pointed to.
  return rows;
}

}  // namespace krv::ocx
