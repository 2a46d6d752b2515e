// The members of IkrvCustomNFe: what each one reaches on the engine, on its DANFE settings or on its
// e-mail settings, in the order of the interface.
#include <memory>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "ocx/native/krvComConversions.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using TMotor = TkrvCustomNFe;      // the engine
using TDanfe = TDanfeSettings;     // its DANFE settings
using TEmail = TkrvEmailSettings;  // its e-mail settings

}  // namespace

// These rows are the common base of the four coclasses: MembersOf indexes them first for every
// kind, so a row added or changed here shows on all of them. Lookup goes by DISPID through a map,
// which makes the position of a row irrelevant: 666, 345 and 206 stand after 951 and are found
// just the same. A number used twice would not be reported; the later row would silently take the
// place of the earlier one.
const std::vector<TMemberRow>& CustomNFeMembers() {
  // Built once, on the first call, and const from then on. The indexes in MembersOf keep the
  // address of each row, so the vector must not grow, be sorted or be rebuilt after it has been
  // handed out.
  static const std::vector<TMemberRow> rows = {
      TextProp<&TMotor::DiretorioTemplates, &TMotor::SetDiretorioTemplates>(101, "DiretorioTemplates", kPath),
      Prop(
          102, "NomeCertificado", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfText(contexto.Engine().NomeCertificado().Text()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // Writes through the object that the engine returns instead of calling a setter of the
            // engine, and so does ErrosValidador. The row is not a path, which means the text
            // arrives exactly as the host gave it.
            contexto.Engine().NomeCertificado().SetText(valor.Text);
          }),
      EnumProp<&TMotor::TipoCertificado, &TMotor::SetTipoCertificado, kConvTipoCertificado>(103, "TipoCertificado"),
      TextProp<&TMotor::Proxy, &TMotor::SetProxy>(104, "Proxy"),
      TextProp<&TMotor::Usuario, &TMotor::SetUsuario>(105, "Usuario"),
      // A write hands the engine a new INI object over the name, a relative one taken in the program
      // folder (the engine frees the object it held).
      Prop(
          106, "ConfigINI", kPath,
          [](TMemberContext& contexto) { return TBridgeValue::OfText(contexto.Engine().ConfigINI().FileName()); },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // The frame has already turned a host path into the engine's form, so ResolvePath only
            // has to place a relative name: "nfe.ini" becomes that file in the program folder. An
            // empty value skips this step, because resolving it could yield a folder instead of no
            // name. The new object is complete before SetConfigINI runs, so a failure while
            // building it leaves the engine with the INI it had. The unique_ptr passes ownership
            // to the engine.
            contexto.Engine().SetConfigINI(
                std::make_unique<rtl::TIniFile>(valor.Text.empty() ? valor.Text : rtl::ResolvePath(valor.Text)));
          }),
      TextProp<&TMotor::SectionINI, &TMotor::SetSectionINI>(107, "SectionINI"),
      EnumProp<&TMotor::Ambiente, &TMotor::SetAmbiente, kConvAmbiente>(108, "Ambiente"),
      TextProp<&TMotor::ArquivoServidoresHom, &TMotor::SetArquivoServidoresHom>(109, "ArquivoServidoresHom", kPath),
      TextProp<&TMotor::ArquivoServidoresProd, &TMotor::SetArquivoServidoresProd>(110, "ArquivoServidoresProd", kPath),
      TextProp<&TMotor::DiretorioLog, &TMotor::SetDiretorioLog>(111, "DiretorioLog", kPath),
      // The certificates the library finds, each followed by the delimiter; the list lives for the call.
      Method(112, "ListarCertificados",
             [](TMemberContext& contexto, const TArgumentos& args) {
               rtl::TStringList lista;
               // The engine fills the list through this pointer, which is valid only until the
               // lambda returns. The names have to be joined into a text before that, since a
               // bridge value carries no list.
               contexto.Engine().ListarCertificados(&lista);
               // The caller picks the delimiter with the first argument. As it follows the last
               // name too, two certificates A and B with ";" come back as "A;B;", so a host that
               // splits the text gets an empty last item.
               return TBridgeValue::OfText(ListaComDelimitador(lista, ArgText(args, 0)));
             }),
      Method(113, "RemoverCertificado",
             [](TMemberContext& contexto, const TArgumentos& args) {
               // False reaches the host only when the engine itself returns it. An exception
               // thrown during the removal becomes a failed status in Guard, with its message, and
               // no result is set.
               return TBridgeValue::OfBool(contexto.Engine().RemoverCertificado(ArgText(args, 0)));
             }),
      Prop(
          500, "ErrosValidador", false,
          [](TMemberContext& contexto) {
            // A property read has no argument to carry a delimiter, so it is fixed to "|" here,
            // while ListarCertificados lets its caller choose. Hosts may split on this character,
            // which makes it part of the interface.
            return TBridgeValue::OfText(ListaComDelimitador(contexto.Engine().ErrosValidador(), "|"));
          },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            // The text goes to SetText unchanged. The "|" belongs to the read side alone, and
            // nothing in this row splits on it.
            contexto.Engine().ErrosValidador().SetText(valor.Text);
          }),
      TextProp<&TMotor::Senha, &TMotor::SetSenha>(580, "Senha"),
      TextProp<&TDanfe::LogotipoEmitente, &TDanfe::SetLogotipoEmitente>(700, "LogotipoEmitente", kPath),
      TextProp<&TMotor::UF, &TMotor::SetUF>(701, "UF"),
      TextProp<&TMotor::CNPJ, &TMotor::SetCNPJ>(702, "CNPJ"),
      TextProp<&TMotor::DiretorioEsquemas, &TMotor::SetDiretorioEsquemas>(703, "DiretorioEsquemas", kPath),
      BoolProp<&TMotor::ValidarEsquemaAntesEnvio, &TMotor::SetValidarEsquemaAntesEnvio>(704,
                                                                                        "ValidarEsquemaAntesEnvio"),
      TextProp<&TEmail::ServidorSmtp, &TEmail::SetServidorSmtp>(705, "EmailServidor"),
      BoolProp<&TEmail::Autenticacao, &TEmail::SetAutenticacao>(706, "EmailAutenticacao"),
      TextProp<&TEmail::EmailRemetente, &TEmail::SetEmailRemetente>(707, "EmailRemetente"),
      TextProp<&TEmail::EmailDestinatario, &TEmail::SetEmailDestinatario>(708, "EmailDestinatario"),
      TextProp<&TEmail::Assunto, &TEmail::SetAssunto>(709, "EmailAssunto"),
      TextProp<&TEmail::Mensagem, &TEmail::SetMensagem>(710, "EmailMensagem"),
      TextProp<&TEmail::Usuario, &TEmail::SetUsuario>(711, "EmailUsuario"),
      TextProp<&TEmail::Senha, &TEmail::SetSenha>(712, "EmailSenha"),
      TextProp<&TDanfe::FraseContingencia, &TDanfe::SetFraseContingencia>(713, "FraseContingencia"),
      TextProp<&TDanfe::FraseHomologacao, &TDanfe::SetFraseHomologacao>(714, "FraseHomologacao"),
      TextProp<&TDanfe::ModeloRetrato, &TDanfe::SetModeloRetrato>(715, "ModeloRetrato", kPath),
      TextProp<&TDanfe::ModeloPaisagem, &TDanfe::SetModeloPaisagem>(716, "ModeloPaisagem", kPath),
      Prop(
          717, "VersaoManual", false,
          [](TMemberContext& contexto) {
            // The host sees the version as text although the engine keeps its own type. This
            // conversion and TextoParaVersaoManual in the write below form a pair: a version added
            // to one needs its counterpart in the other.
            return TBridgeValue::OfText(VersaoManualParaTexto(contexto.Engine().VersaoManual()));
          },
          [](TMemberContext& contexto, const TBridgeValue& valor) {
            TMotor& engine = contexto.Engine();
            // The conversion also receives the error log folder, read from the engine at the
            // moment of the write. A host that wants its own folder used here must therefore set
            // DiretorioLogErro (927) before VersaoManual (717).
            engine.SetVersaoManual(TextoParaVersaoManual(valor.Text, engine.DiretorioLogErro()));
          }),
      BoolProp<&TMotor::AnexarDanfePDF, &TMotor::SetAnexarDanfePDF>(718, "AnexarDanfePDF"),
      IntProp<&TDanfe::QtdeCopias, &TDanfe::SetQtdeCopias>(719, "QtdeCopias"),
      // Both replace the addresses, as writing EmailCC or EmailCCo does.
      Method(720, "EmailAddCC",
             [](TMemberContext& contexto, const TArgumentos& args) {
               // This is the setter behind property 916, so the address given here can be read
               // back through EmailCC. Calling the method with "x" and then with "y" leaves just
               // "y".
               contexto.Engine().EmailSettings().SetCC(ArgText(args, 0));
               // An empty value stands for a method without a result. The frame still assigns it
               // to the caller's result, so nothing from an earlier call stays there.
               return TBridgeValue{};
             }),
      Method(721, "EmailAddCCO",
             [](TMemberContext& contexto, const TArgumentos& args) {
               // Shares its setter with property 917 in the same way, and leaves the EmailCC
               // addresses alone.
               contexto.Engine().EmailSettings().SetCCo(ArgText(args, 0));
               return TBridgeValue{};
             }),
      Method(900, "GetVencimentoCertificado",
             [](TMemberContext& contexto, const TArgumentos&) {
               // Takes the same engine date as GetVencimentoCertificadoDataHora (938); the two
               // members differ only in the formatter, DataCurta here and DataHora there. The
               // engine is asked again on each call, so a change of certificate needs no refresh
               // in this layer.
               return TBridgeValue::OfText(DataCurta(contexto.Engine().GetVencimentoCertificado()));
             }),
      IntProp<&TEmail::Porta, &TEmail::SetPorta>(901, "EmailPorta"),
      TextProp<&TDanfe::LineDelimiter, &TDanfe::SetLineDelimiter>(904, "LineDelimiter"),
      BoolProp<&TMotor::IgnoreInvalidCertificates, &TMotor::SetIgnoreInvalidCertificates>(907,
                                                                                          "IgnoreInvalidCertificates"),
      // Each engine class writes its own configuration; an empty name is its current file.
      Method(909, "SaveConfig",
             [](TMemberContext& contexto, const TArgumentos& args) {
               // The frame converts paths for properties alone, and a method's arguments reach the
               // row as the host wrote them. Without ToEngine here a Windows name would go to the
               // engine unconverted. Any new method that takes a file name needs the same call.
               contexto.Engine().SaveConfig(contexto.ToEngine(ArgText(args, 0)));
               return TBridgeValue{};
             }),
      Prop(
          911, "Versao", false,
          [](TMemberContext& contexto) { return TBridgeValue::OfText(contexto.Engine().Versao()); }, nullptr),
      IntProp<&TEmail::TimeOut, &TEmail::SetTimeOut>(912, "EmailTimeOut"),
      TextProp<&TMotor::PinCode, &TMotor::SetPinCode>(913, "PINCODE"),
      IntProp<&TDanfe::InfCplMaxCol, &TDanfe::SetInfCplMaxCol>(914, "InfCplMaxCol"),
      IntProp<&TDanfe::InfCplMaxRow, &TDanfe::SetInfCplMaxRow>(915, "InfCplMaxRow"),
      TextProp<&TEmail::CC, &TEmail::SetCC>(916, "EmailCC"),
      TextProp<&TEmail::CCo, &TEmail::SetCCo>(917, "EmailCCo"),
      IntProp<&TMotor::TimeOut, &TMotor::SetTimeOut>(918, "TimeOut"),
      TextProp<&TDanfe::ModeloDanfeSimplificado, &TDanfe::SetModeloDanfeSimplificado>(920, "ModeloDanfeSimplificado",
                                                                                      kPath),
      TextProp<&TMotor::CaracteresRemoverAcentos, &TMotor::SetCaracteresRemoverAcentos>(921,
                                                                                        "CaracteresRemoverAcentos"),
      BoolProp<&TDanfe::ImprimirVolume, &TDanfe::SetImprimirVolume>(922, "ImprimirVolume"),
      BoolProp<&TDanfe::ImprimirDuplicata, &TDanfe::SetImprimirDuplicata>(923, "ImprimirDuplicata"),
      TextProp<&TMotor::CaminhoCertificado, &TMotor::SetCaminhoCertificado>(924, "CaminhoCertificado", kPath),
      TextProp<&TMotor::SenhaCertificado, &TMotor::SetSenhaCertificado>(925, "SenhaCertificado"),
      BoolProp<&TDanfe::ImprimirUnidadeTributada, &TDanfe::SetImprimirUnidadeTributada>(926,
                                                                                        "ImprimirUnidadeTributada"),
      TextProp<&TMotor::DiretorioLogErro, &TMotor::SetDiretorioLogErro>(927, "DiretorioLogErro", kPath),
      TextProp<&TMotor::DiretorioTemporario, &TMotor::SetDiretorioTemporario>(928, "DiretorioTemporario", kPath),
      // One field, whichever interface reaches it; DoOnLog fills it on the objects with a log hook.
      Prop(
          929, "UltimoLogCancelamento", kPath,
          [](TMemberContext& contexto) { return TBridgeValue::OfText(contexto.LastLog(929)); },
          [](TMemberContext& contexto, const TBridgeValue& valor) { contexto.LastLog(929) = valor.Text; }),
      BoolProp<&TDanfe::MensagemPartilhaAutomatica, &TDanfe::SetMensagemPartilhaAutomatica>(
          930, "MensagemPartilhaAutomatica"),
      BoolProp<&TDanfe::ImprimirObsCont, &TDanfe::SetImprimirObsCont>(931, "ImprimirObsCont"),
      BoolProp<&TDanfe::MensagemFCP, &TDanfe::SetMensagemFCP>(932, "MensagemFCP"),
      Method(933, "GetValidadeInicialCertificado",
             [](TMemberContext& contexto, const TArgumentos&) {
               // The start of the validity period, formatted like its end in member 900 so that a
               // host can treat both texts alike. This table has no row that gives the start with
               // its time.
               return TBridgeValue::OfText(DataCurta(contexto.Engine().GetValidadeInicialCertificado()));
             }),
      EnumProp<&TDanfe::ImprimirFrenteVerso, &TDanfe::SetImprimirFrenteVerso, kConvImprimirFrenteVerso>(
          934, "ImprimirFrenteVerso"),
      BoolProp<&TMotor::AtualizarArquivoServidores, &TMotor::SetAtualizarArquivoServidores>(
          935, "AtualizarArquivoServidores"),
      TextProp<&TMotor::IdCSRT, &TMotor::SetIdCSRT>(936, "IdCSRT"),
      TextProp<&TMotor::CSRT, &TMotor::SetCSRT>(937, "CSRT"),
      Method(938, "GetVencimentoCertificadoDataHora",
             [](TMemberContext& contexto, const TArgumentos&) {
               // Kept as a separate member because hosts may parse the text of 900: adding the
               // time there would change a format they already rely on.
               return TBridgeValue::OfText(DataHora(contexto.Engine().GetVencimentoCertificado()));
             }),
      BoolProp<&TDanfe::InfCplQuebrarLinhaAut, &TDanfe::SetInfCplQuebrarLinhaAut>(939, "InfCplQuebrarLinhaAut"),
      TextProp<&TDanfe::ConfigTextoRodapeEsq, &TDanfe::SetConfigTextoRodapeEsq>(940, "ConfigTextoRodapeEsq"),
      TextProp<&TDanfe::ConfigTextoRodapeDir, &TDanfe::SetConfigTextoRodapeDir>(941, "ConfigTextoRodapeDir"),
      BoolProp<&TDanfe::MensagemIcmsDesonerado, &TDanfe::SetMensagemIcmsDesonerado>(942, "MensagemIcmsDesonerado"),
      TextProp<&TDanfe::EmailEmitente, &TDanfe::SetEmailEmitente>(944, "EmailEmitente"),
      TextProp<&TMotor::CnpjSoftwareHouse, &TMotor::SetCnpjSoftwareHouse>(945, "CnpjSoftwareHouse"),
      TextProp<&TMotor::TokenSoftwareHouse, &TMotor::SetTokenSoftwareHouse>(946, "TokenSoftwareHouse"),
      BoolProp<&TEmail::UseSecureBlackBox, &TEmail::SetUseSecureBlackBox>(947, "EmailUseSecureBlackBox"),
      IntProp<&TEmail::QtdeTentativas, &TEmail::SetQtdeTentativas>(948, "EmailQtdeTentativas"),
      EnumProp<&TEmail::UseTLS, &TEmail::SetUseTLS, kConvUseTLS>(949, "EmailUseTLS"),
      Method(950, "GetNomeCertificadoViaCaminho",
             [](TMemberContext& contexto, const TArgumentos& args) {
               // Only the first argument is a path, so only that one is converted; the second goes
               // through untouched. The result is a certificate's name, not a file, and needs no
               // conversion back to the host's form.
               return TBridgeValue::OfText(contexto.Engine().GetNomeCertificadoViaCaminho(
                   contexto.ToEngine(ArgText(args, 0)), ArgText(args, 1)));
             }),
      BoolProp<&TDanfe::ImprimirVlrTotalDanfeSimplificado, &TDanfe::SetImprimirVlrTotalDanfeSimplificado>(
          951, "ImprimirVlrTotalDanfeSimplificado"),
      EnumProp<&TMotor::ModoOperacao, &TMotor::SetModoOperacao, kConvModoOperacaoNFe>(666, "ModoOperacao"),
      BoolProp<&TEmail::ConteudoHtml, &TEmail::SetConteudoHtml>(345, "EmailConteudoHtml"),
      BoolProp<&TDanfe::ImprimirLocalRetiradaEntrega, &TDanfe::SetImprimirLocalRetiradaEntrega>(
          376, "ImprimirLocalRetiradaEntrega"),
      BoolProp<&TDanfe::MensagemIcmsMonofasico, &TDanfe::SetMensagemIcmsMonofasico>(206, "MensagemIcmsMonofasico"),
      TextProp<&TEmail::ProvedorOAuth, &TEmail::SetProvedorOAuth>(207, "EmailProvedorOAuth"),
      TextProp<&TEmail::RefreshToken, &TEmail::SetRefreshToken>(208, "EmailRefreshToken"),
      TextProp<&TEmail::AccessToken, &TEmail::SetAccessToken>(209, "EmailAccessToken"),
      BoolProp<&TEmail::UseOAuth2, &TEmail::SetUseOAuth2>(211, "EmailUseOAuth2"),
      TextProp<&TEmail::ClientId, &TEmail::SetClientId>(212, "EmailClientId"),
      TextProp<&TEmail::ClientSecret, &TEmail::SetClientSecret>(213, "EmailClientSecret"),
      TextProp<&TEmail::TenantId, &TEmail::SetTenantId>(235, "EmailTenantId"),
      TextProp<&TEmail::ExpireIn, &TEmail::SetExpireIn>(236, "EmailExpireIn"),
  };
  // Returns the one static vector by reference. A copy would have rows at other addresses, and an
  // index built from a temporary copy would be left with dangling pointers.
  return rows;
}

}  // namespace krv::ocx
