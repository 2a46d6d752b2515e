// The members of IkrvCustomNFe: what each one reaches on the engine, on its DANFE settings or on its
// e-mail settings, in the order of the interface.
#include <memory>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "ocx/native/krvComConversions.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using C = TkrvCustomNFe;
using D = TDanfeSettings;
using E = TkrvEmailSettings;
using V = TBridgeValue;
using A = std::vector<TBridgeValue>;

const std::string& Arg(const A& aArgs, std::size_t aIndex) { return ArgText(aArgs, aIndex); }

}  // namespace

const std::vector<TMemberRow>& CustomNFeMembers() {
  static const std::vector<TMemberRow> rows = {
      TextProp<&C::DiretorioTemplates, &C::SetDiretorioTemplates>(101, "DiretorioTemplates", kPath),
      Prop(102, "NomeCertificado", false,
           [](TMemberContext& c) { return V::OfText(c.Engine().NomeCertificado().Text()); },
           [](TMemberContext& c, const V& v) { c.Engine().NomeCertificado().SetText(v.Text); }),
      EnumProp<&C::TipoCertificado, &C::SetTipoCertificado, kConvTipoCertificado>(103, "TipoCertificado"),
      TextProp<&C::Proxy, &C::SetProxy>(104, "Proxy"),
      TextProp<&C::Usuario, &C::SetUsuario>(105, "Usuario"),
      // A write hands the engine a new INI object over the name, a relative one taken in the program
      // folder (the engine frees the object it held).
      Prop(106, "ConfigINI", kPath, [](TMemberContext& c) { return V::OfText(c.Engine().ConfigINI().FileName()); },
           [](TMemberContext& c, const V& v) {
             c.Engine().SetConfigINI(std::make_unique<rtl::TIniFile>(v.Text.empty() ? v.Text : rtl::ResolvePath(v.Text)));
           }),
      TextProp<&C::SectionINI, &C::SetSectionINI>(107, "SectionINI"),
      EnumProp<&C::Ambiente, &C::SetAmbiente, kConvAmbiente>(108, "Ambiente"),
      TextProp<&C::ArquivoServidoresHom, &C::SetArquivoServidoresHom>(109, "ArquivoServidoresHom", kPath),
      TextProp<&C::ArquivoServidoresProd, &C::SetArquivoServidoresProd>(110, "ArquivoServidoresProd", kPath),
      TextProp<&C::DiretorioLog, &C::SetDiretorioLog>(111, "DiretorioLog", kPath),
      // The certificates the library finds, each followed by the delimiter; the list lives for the call.
      Method(112, "ListarCertificados",
             [](TMemberContext& c, const A& a) {
               rtl::TStringList lista;
               c.Engine().ListarCertificados(&lista);
               return V::OfText(ListaComDelimitador(lista, Arg(a, 0)));
             }),
      Method(113, "RemoverCertificado",
             [](TMemberContext& c, const A& a) { return V::OfBool(c.Engine().RemoverCertificado(Arg(a, 0))); }),
      Prop(500, "ErrosValidador", false,
           [](TMemberContext& c) { return V::OfText(ListaComDelimitador(c.Engine().ErrosValidador(), "|")); },
           [](TMemberContext& c, const V& v) { c.Engine().ErrosValidador().SetText(v.Text); }),
      TextProp<&C::Senha, &C::SetSenha>(580, "Senha"),
      TextProp<&D::LogotipoEmitente, &D::SetLogotipoEmitente>(700, "LogotipoEmitente", kPath),
      TextProp<&C::UF, &C::SetUF>(701, "UF"),
      TextProp<&C::CNPJ, &C::SetCNPJ>(702, "CNPJ"),
      TextProp<&C::DiretorioEsquemas, &C::SetDiretorioEsquemas>(703, "DiretorioEsquemas", kPath),
      BoolProp<&C::ValidarEsquemaAntesEnvio, &C::SetValidarEsquemaAntesEnvio>(704, "ValidarEsquemaAntesEnvio"),
      TextProp<&E::ServidorSmtp, &E::SetServidorSmtp>(705, "EmailServidor"),
      BoolProp<&E::Autenticacao, &E::SetAutenticacao>(706, "EmailAutenticacao"),
      TextProp<&E::EmailRemetente, &E::SetEmailRemetente>(707, "EmailRemetente"),
      TextProp<&E::EmailDestinatario, &E::SetEmailDestinatario>(708, "EmailDestinatario"),
      TextProp<&E::Assunto, &E::SetAssunto>(709, "EmailAssunto"),
      TextProp<&E::Mensagem, &E::SetMensagem>(710, "EmailMensagem"),
      TextProp<&E::Usuario, &E::SetUsuario>(711, "EmailUsuario"),
      TextProp<&E::Senha, &E::SetSenha>(712, "EmailSenha"),
      TextProp<&D::FraseContingencia, &D::SetFraseContingencia>(713, "FraseContingencia"),
      TextProp<&D::FraseHomologacao, &D::SetFraseHomologacao>(714, "FraseHomologacao"),
      TextProp<&D::ModeloRetrato, &D::SetModeloRetrato>(715, "ModeloRetrato", kPath),
      TextProp<&D::ModeloPaisagem, &D::SetModeloPaisagem>(716, "ModeloPaisagem", kPath),
      Prop(717, "VersaoManual", false,
           [](TMemberContext& c) { return V::OfText(VersaoManualParaTexto(c.Engine().VersaoManual())); },
           [](TMemberContext& c, const V& v) {
             C& engine = c.Engine();
             engine.SetVersaoManual(TextoParaVersaoManual(v.Text, engine.DiretorioLogErro()));
           }),
      BoolProp<&C::AnexarDanfePDF, &C::SetAnexarDanfePDF>(718, "AnexarDanfePDF"),
      IntProp<&D::QtdeCopias, &D::SetQtdeCopias>(719, "QtdeCopias"),
      // Both replace the addresses, as writing EmailCC or EmailCCo does.
      Method(720, "EmailAddCC",
             [](TMemberContext& c, const A& a) {
               c.Engine().EmailSettings().SetCC(Arg(a, 0));
               return V{};
             }),
      Method(721, "EmailAddCCO",
             [](TMemberContext& c, const A& a) {
               c.Engine().EmailSettings().SetCCo(Arg(a, 0));
               return V{};
             }),
      Method(900, "GetVencimentoCertificado",
             [](TMemberContext& c, const A&) { return V::OfText(DataCurta(c.Engine().GetVencimentoCertificado())); }),
      IntProp<&E::Porta, &E::SetPorta>(901, "EmailPorta"),
      TextProp<&D::LineDelimiter, &D::SetLineDelimiter>(904, "LineDelimiter"),
      BoolProp<&C::IgnoreInvalidCertificates, &C::SetIgnoreInvalidCertificates>(907, "IgnoreInvalidCertificates"),
      // Each engine class writes its own configuration; an empty name is its current file.
      Method(909, "SaveConfig",
             [](TMemberContext& c, const A& a) {
               c.Engine().SaveConfig(c.ToEngine(Arg(a, 0)));
               return V{};
             }),
      Prop(911, "Versao", false, [](TMemberContext& c) { return V::OfText(c.Engine().Versao()); }, nullptr),
      IntProp<&E::TimeOut, &E::SetTimeOut>(912, "EmailTimeOut"),
      TextProp<&C::PinCode, &C::SetPinCode>(913, "PINCODE"),
      IntProp<&D::InfCplMaxCol, &D::SetInfCplMaxCol>(914, "InfCplMaxCol"),
      IntProp<&D::InfCplMaxRow, &D::SetInfCplMaxRow>(915, "InfCplMaxRow"),
      TextProp<&E::CC, &E::SetCC>(916, "EmailCC"),
      TextProp<&E::CCo, &E::SetCCo>(917, "EmailCCo"),
      IntProp<&C::TimeOut, &C::SetTimeOut>(918, "TimeOut"),
      TextProp<&D::ModeloDanfeSimplificado, &D::SetModeloDanfeSimplificado>(920, "ModeloDanfeSimplificado", kPath),
      TextProp<&C::CaracteresRemoverAcentos, &C::SetCaracteresRemoverAcentos>(921, "CaracteresRemoverAcentos"),
      BoolProp<&D::ImprimirVolume, &D::SetImprimirVolume>(922, "ImprimirVolume"),
      BoolProp<&D::ImprimirDuplicata, &D::SetImprimirDuplicata>(923, "ImprimirDuplicata"),
      TextProp<&C::CaminhoCertificado, &C::SetCaminhoCertificado>(924, "CaminhoCertificado", kPath),
      TextProp<&C::SenhaCertificado, &C::SetSenhaCertificado>(925, "SenhaCertificado"),
      BoolProp<&D::ImprimirUnidadeTributada, &D::SetImprimirUnidadeTributada>(926, "ImprimirUnidadeTributada"),
      TextProp<&C::DiretorioLogErro, &C::SetDiretorioLogErro>(927, "DiretorioLogErro", kPath),
      TextProp<&C::DiretorioTemporario, &C::SetDiretorioTemporario>(928, "DiretorioTemporario", kPath),
      // One field, whichever interface reaches it; DoOnLog fills it on the objects with a log hook.
      Prop(929, "UltimoLogCancelamento", kPath, [](TMemberContext& c) { return V::OfText(c.LastLog(929)); },
           [](TMemberContext& c, const V& v) { c.LastLog(929) = v.Text; }),
      BoolProp<&D::MensagemPartilhaAutomatica, &D::SetMensagemPartilhaAutomatica>(930, "MensagemPartilhaAutomatica"),
      BoolProp<&D::ImprimirObsCont, &D::SetImprimirObsCont>(931, "ImprimirObsCont"),
      BoolProp<&D::MensagemFCP, &D::SetMensagemFCP>(932, "MensagemFCP"),
      Method(933, "GetValidadeInicialCertificado",
             [](TMemberContext& c, const A&) { return V::OfText(DataCurta(c.Engine().GetValidadeInicialCertificado())); }),
      EnumProp<&D::ImprimirFrenteVerso, &D::SetImprimirFrenteVerso, kConvImprimirFrenteVerso>(934,
                                                                                         "ImprimirFrenteVerso"),
      BoolProp<&C::AtualizarArquivoServidores, &C::SetAtualizarArquivoServidores>(935, "AtualizarArquivoServidores"),
      TextProp<&C::IdCSRT, &C::SetIdCSRT>(936, "IdCSRT"),
      TextProp<&C::CSRT, &C::SetCSRT>(937, "CSRT"),
      Method(938, "GetVencimentoCertificadoDataHora",
             [](TMemberContext& c, const A&) { return V::OfText(DataHora(c.Engine().GetVencimentoCertificado())); }),
      BoolProp<&D::InfCplQuebrarLinhaAut, &D::SetInfCplQuebrarLinhaAut>(939, "InfCplQuebrarLinhaAut"),
      TextProp<&D::ConfigTextoRodapeEsq, &D::SetConfigTextoRodapeEsq>(940, "ConfigTextoRodapeEsq"),
      TextProp<&D::ConfigTextoRodapeDir, &D::SetConfigTextoRodapeDir>(941, "ConfigTextoRodapeDir"),
      BoolProp<&D::MensagemIcmsDesonerado, &D::SetMensagemIcmsDesonerado>(942, "MensagemIcmsDesonerado"),
      TextProp<&D::EmailEmitente, &D::SetEmailEmitente>(944, "EmailEmitente"),
      TextProp<&C::CnpjSoftwareHouse, &C::SetCnpjSoftwareHouse>(945, "CnpjSoftwareHouse"),
      TextProp<&C::TokenSoftwareHouse, &C::SetTokenSoftwareHouse>(946, "TokenSoftwareHouse"),
      BoolProp<&E::UseSecureBlackBox, &E::SetUseSecureBlackBox>(947, "EmailUseSecureBlackBox"),
      IntProp<&E::QtdeTentativas, &E::SetQtdeTentativas>(948, "EmailQtdeTentativas"),
      EnumProp<&E::UseTLS, &E::SetUseTLS, kConvUseTLS>(949, "EmailUseTLS"),
      Method(950, "GetNomeCertificadoViaCaminho",
             [](TMemberContext& c, const A& a) {
               return V::OfText(c.Engine().GetNomeCertificadoViaCaminho(c.ToEngine(Arg(a, 0)), Arg(a, 1)));
             }),
      BoolProp<&D::ImprimirVlrTotalDanfeSimplificado, &D::SetImprimirVlrTotalDanfeSimplificado>(
          951, "ImprimirVlrTotalDanfeSimplificado"),
      EnumProp<&C::ModoOperacao, &C::SetModoOperacao, kConvModoOperacaoNFe>(666, "ModoOperacao"),
      BoolProp<&E::ConteudoHtml, &E::SetConteudoHtml>(345, "EmailConteudoHtml"),
      BoolProp<&D::ImprimirLocalRetiradaEntrega, &D::SetImprimirLocalRetiradaEntrega>(376,
                                                                                       "ImprimirLocalRetiradaEntrega"),
      BoolProp<&D::MensagemIcmsMonofasico, &D::SetMensagemIcmsMonofasico>(206, "MensagemIcmsMonofasico"),
      TextProp<&E::ProvedorOAuth, &E::SetProvedorOAuth>(207, "EmailProvedorOAuth"),
      TextProp<&E::RefreshToken, &E::SetRefreshToken>(208, "EmailRefreshToken"),
      TextProp<&E::AccessToken, &E::SetAccessToken>(209, "EmailAccessToken"),
      BoolProp<&E::UseOAuth2, &E::SetUseOAuth2>(211, "EmailUseOAuth2"),
      TextProp<&E::ClientId, &E::SetClientId>(212, "EmailClientId"),
      TextProp<&E::ClientSecret, &E::SetClientSecret>(213, "EmailClientSecret"),
      TextProp<&E::TenantId, &E::SetTenantId>(235, "EmailTenantId"),
      TextProp<&E::ExpireIn, &E::SetExpireIn>(236, "EmailExpireIn"),
  };
  return rows;
}

}  // namespace krv::ocx
