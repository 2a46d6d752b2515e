// The members of IkrvCustomNFe in interface order, for the shell (one vtable thunk per accessor) and
// for the native member table (every member has exactly one row). Properties name their COM type and
// how their value crosses the bridge (Text, Bool or Int); methods are written out by hand.
#pragma once

// Holds the members as data: the caller passes three macros, and each row expands through one of
// them, so both users work from the same names and numbers. A PROPERTY row such as QtdeCopias
// gives the name, DISPID 719, COM type LONG and bridge kind Int; enumerations also cross as Int. A
// METHOD row has only name and DISPID. DISPIDs do not rise steadily (929, then 666, 345, 930), so
// a new row needs a number not used anywhere in the list. Each row but the last ends in a
// backslash; a // comment between rows would swallow the rest.
#define KRV_IKRVCUSTOMNFE_MEMBERS(PROPERTY, READONLY, METHOD) \
  PROPERTY(DiretorioTemplates, 101, BSTR, Text)                         \
  PROPERTY(NomeCertificado, 102, BSTR, Text)                            \
  PROPERTY(TipoCertificado, 103, TipoCertificado, Int)                  \
  PROPERTY(Proxy, 104, BSTR, Text)                                      \
  PROPERTY(Usuario, 105, BSTR, Text)                                    \
  PROPERTY(ConfigINI, 106, BSTR, Text)                                  \
  PROPERTY(SectionINI, 107, BSTR, Text)                                 \
  PROPERTY(Ambiente, 108, Ambiente, Int)                                \
  PROPERTY(ArquivoServidoresHom, 109, BSTR, Text)                       \
  PROPERTY(ArquivoServidoresProd, 110, BSTR, Text)                      \
  PROPERTY(DiretorioLog, 111, BSTR, Text)                               \
  METHOD(ListarCertificados, 112)                                       \
  METHOD(RemoverCertificado, 113)                                       \
  PROPERTY(ErrosValidador, 500, BSTR, Text)                             \
  PROPERTY(Senha, 580, BSTR, Text)                                      \
  PROPERTY(LogotipoEmitente, 700, BSTR, Text)                           \
  PROPERTY(UF, 701, BSTR, Text)                                         \
  PROPERTY(CNPJ, 702, BSTR, Text)                                       \
  PROPERTY(DiretorioEsquemas, 703, BSTR, Text)                          \
  PROPERTY(ValidarEsquemaAntesEnvio, 704, VARIANT_BOOL, Bool)           \
  PROPERTY(EmailServidor, 705, BSTR, Text)                              \
  PROPERTY(EmailAutenticacao, 706, VARIANT_BOOL, Bool)                  \
  PROPERTY(EmailRemetente, 707, BSTR, Text)                             \
  PROPERTY(EmailDestinatario, 708, BSTR, Text)                          \
  PROPERTY(EmailAssunto, 709, BSTR, Text)                               \
  PROPERTY(EmailMensagem, 710, BSTR, Text)                              \
  PROPERTY(EmailUsuario, 711, BSTR, Text)                               \
  PROPERTY(EmailSenha, 712, BSTR, Text)                                 \
  PROPERTY(FraseContingencia, 713, BSTR, Text)                          \
  PROPERTY(FraseHomologacao, 714, BSTR, Text)                           \
  PROPERTY(ModeloRetrato, 715, BSTR, Text)                              \
  PROPERTY(ModeloPaisagem, 716, BSTR, Text)                             \
  PROPERTY(VersaoManual, 717, BSTR, Text)                               \
  PROPERTY(AnexarDanfePDF, 718, VARIANT_BOOL, Bool)                     \
  PROPERTY(QtdeCopias, 719, LONG, Int)                                  \
  METHOD(EmailAddCC, 720)                                               \
  METHOD(EmailAddCCO, 721)                                              \
  METHOD(GetVencimentoCertificado, 900)                                 \
  PROPERTY(EmailPorta, 901, LONG, Int)                                  \
  PROPERTY(LineDelimiter, 904, BSTR, Text)                              \
  PROPERTY(IgnoreInvalidCertificates, 907, VARIANT_BOOL, Bool)          \
  METHOD(SaveConfig, 909)                                               \
  READONLY(Versao, 911, BSTR, Text)                                     \
  PROPERTY(EmailTimeOut, 912, LONG, Int)                                \
  PROPERTY(PINCODE, 913, BSTR, Text)                                    \
  PROPERTY(InfCplMaxCol, 914, LONG, Int)                                \
  PROPERTY(InfCplMaxRow, 915, LONG, Int)                                \
  PROPERTY(EmailCC, 916, BSTR, Text)                                    \
  PROPERTY(EmailCCo, 917, BSTR, Text)                                   \
  PROPERTY(TimeOut, 918, LONG, Int)                                     \
  PROPERTY(ModeloDanfeSimplificado, 920, BSTR, Text)                    \
  PROPERTY(CaracteresRemoverAcentos, 921, BSTR, Text)                   \
  PROPERTY(ImprimirVolume, 922, VARIANT_BOOL, Bool)                     \
  PROPERTY(ImprimirDuplicata, 923, VARIANT_BOOL, Bool)                  \
  PROPERTY(CaminhoCertificado, 924, BSTR, Text)                         \
  PROPERTY(SenhaCertificado, 925, BSTR, Text)                           \
  PROPERTY(ImprimirUnidadeTributada, 926, VARIANT_BOOL, Bool)           \
  PROPERTY(DiretorioLogErro, 927, BSTR, Text)                           \
  PROPERTY(DiretorioTemporario, 928, BSTR, Text)                        \
  PROPERTY(UltimoLogCancelamento, 929, BSTR, Text)                      \
  PROPERTY(ModoOperacao, 666, ModoOperacaoNFe, Int)                     \
  PROPERTY(EmailConteudoHtml, 345, VARIANT_BOOL, Bool)                  \
  PROPERTY(MensagemPartilhaAutomatica, 930, VARIANT_BOOL, Bool)         \
  PROPERTY(ImprimirObsCont, 931, VARIANT_BOOL, Bool)                    \
  PROPERTY(MensagemFCP, 932, VARIANT_BOOL, Bool)                        \
  METHOD(GetValidadeInicialCertificado, 933)                            \
  PROPERTY(ImprimirFrenteVerso, 934, ImprimirFrenteVerso, Int)          \
  PROPERTY(AtualizarArquivoServidores, 935, VARIANT_BOOL, Bool)         \
  PROPERTY(IdCSRT, 936, BSTR, Text)                                     \
  PROPERTY(CSRT, 937, BSTR, Text)                                       \
  PROPERTY(ImprimirLocalRetiradaEntrega, 376, VARIANT_BOOL, Bool)       \
  METHOD(GetVencimentoCertificadoDataHora, 938)                         \
  PROPERTY(InfCplQuebrarLinhaAut, 939, VARIANT_BOOL, Bool)              \
  PROPERTY(ConfigTextoRodapeEsq, 940, BSTR, Text)                       \
  PROPERTY(ConfigTextoRodapeDir, 941, BSTR, Text)                       \
  PROPERTY(MensagemIcmsDesonerado, 942, VARIANT_BOOL, Bool)             \
  PROPERTY(EmailEmitente, 944, BSTR, Text)                              \
  PROPERTY(CnpjSoftwareHouse, 945, BSTR, Text)                          \
  PROPERTY(TokenSoftwareHouse, 946, BSTR, Text)                         \
  PROPERTY(EmailUseSecureBlackBox, 947, VARIANT_BOOL, Bool)             \
  PROPERTY(EmailQtdeTentativas, 948, LONG, Int)                         \
  PROPERTY(EmailUseTLS, 949, UseTLS, Int)                               \
  METHOD(GetNomeCertificadoViaCaminho, 950)                             \
  PROPERTY(ImprimirVlrTotalDanfeSimplificado, 951, VARIANT_BOOL, Bool)  \
  PROPERTY(MensagemIcmsMonofasico, 206, VARIANT_BOOL, Bool)             \
  PROPERTY(EmailProvedorOAuth, 207, BSTR, Text)                         \
  PROPERTY(EmailRefreshToken, 208, BSTR, Text)                          \
  PROPERTY(EmailAccessToken, 209, BSTR, Text)                           \
  PROPERTY(EmailUseOAuth2, 211, VARIANT_BOOL, Bool)                     \
  PROPERTY(EmailClientId, 212, BSTR, Text)                              \
  PROPERTY(EmailClientSecret, 213, BSTR, Text)                          \
  PROPERTY(EmailTenantId, 235, BSTR, Text)                              \
  PROPERTY(EmailExpireIn, 236, BSTR, Text)
