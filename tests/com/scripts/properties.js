// Every property of IkrvCustomNFe written and read back through late binding, on krvQuelbix.
// All values are written first and read afterwards, so a property that lands on another's target shows.
// Usage: cscript //nologo properties.js
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}

var a = "\u00e1", c = "\u00e7", o = "\u00f5";  // accents travel as UTF-16 through every text property
var rows = [
  // property, value written, value read back (when it differs), second value (Booleans and numbers)
  ["DiretorioTemplates", "C:\\NFe\\Templates\\", "C:\\NFe\\Templates\\vm60\\"],
  ["NomeCertificado", "EMPRESA TESTE LTDA:12345678000195", "EMPRESA TESTE LTDA:12345678000195\r\n"],
  ["TipoCertificado", 1, 1, 0],
  ["Proxy", "proxy.exemplo:3128"],
  ["Usuario", "usu" + a + "rio"],
  ["ConfigINI", "C:\\NFe\\Config\\nfeConfig.ini"],
  ["SectionINI", "NFE"],
  ["Ambiente", 1, 1, 2],
  ["ArquivoServidoresHom", "C:\\NFe\\nfeServidoresHom.ini"],
  ["ArquivoServidoresProd", "C:\\NFe\\nfeServidoresProd.ini"],
  ["DiretorioLog", "C:\\NFe\\Log\\"],
  ["ErrosValidador", "erro um\r\nerro dois", "erro um|erro dois|"],
  ["Senha", "senha do proxy"],
  ["LogotipoEmitente", "C:\\NFe\\Imagens\\logo.bmp"],
  ["UF", "sp", "SP"],
  ["CNPJ", "12345678000195"],
  ["DiretorioEsquemas", "C:\\NFe\\Esquemas\\", "C:\\NFe\\Esquemas\\vm60\\"],
  ["ValidarEsquemaAntesEnvio", true, true, false],
  ["EmailServidor", "smtp.exemplo.com.br"],
  ["EmailAutenticacao", true, true, false],
  ["EmailRemetente", "nfe@exemplo.com.br"],
  ["EmailDestinatario", "cliente@exemplo.com.br"],
  ["EmailAssunto", "Nota Fiscal Eletr\u00f4nica"],
  ["EmailMensagem", "Segue a nota fiscal eletr\u00f4nica."],
  ["EmailUsuario", "usuario.smtp"],
  ["EmailSenha", "senha do smtp"],
  ["FraseContingencia", "DANFE em conting\u00eancia"],
  ["FraseHomologacao", "SEM VALOR FISCAL"],
  ["ModeloRetrato", "C:\\NFe\\Modelos\\Retrato.rtm"],
  ["ModeloPaisagem", "Paisagem.rtm"],
  ["VersaoManual", "6.0"],
  ["AnexarDanfePDF", false, false, true],
  ["QtdeCopias", 3, 3, 1],
  ["EmailPorta", 587, 587, 465],
  ["LineDelimiter", "|"],
  ["IgnoreInvalidCertificates", true, true, false],
  ["EmailTimeOut", 45, 45, 30],
  ["PINCODE", "1234"],
  ["InfCplMaxCol", 80, 80, 90],
  ["InfCplMaxRow", 9, 9, 12],
  ["EmailCC", "copia@exemplo.com.br"],
  ["EmailCCo", "oculta@exemplo.com.br"],
  ["TimeOut", 60, 60, 120],
  ["ModeloDanfeSimplificado", "C:\\NFe\\Modelos\\Simplificado.rtm"],
  ["CaracteresRemoverAcentos", a + c + o],
  ["ImprimirVolume", true, true, false],
  ["ImprimirDuplicata", true, true, false],
  ["CaminhoCertificado", "C:\\NFe\\Certificados\\empresa.pfx"],
  ["SenhaCertificado", "senha do certificado"],
  ["ImprimirUnidadeTributada", true, true, false],
  ["DiretorioLogErro", "C:\\NFe\\LogErro\\"],
  ["DiretorioTemporario", "C:\\NFe\\Temp\\"],
  ["UltimoLogCancelamento", "C:\\NFe\\Log\\123-ped-can.xml"],
  ["MensagemPartilhaAutomatica", true, true, false],
  ["ImprimirObsCont", true, true, false],
  ["MensagemFCP", true, true, false],
  ["ImprimirFrenteVerso", 2, 2, 1],
  ["AtualizarArquivoServidores", false, false, true],
  ["IdCSRT", "01"],
  ["CSRT", "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"],
  ["InfCplQuebrarLinhaAut", true, true, false],
  ["ConfigTextoRodapeEsq", "rodap\u00e9 esquerdo"],
  ["ConfigTextoRodapeDir", "rodap\u00e9 direito"],
  ["MensagemIcmsDesonerado", true, true, false],
  ["EmailEmitente", "emitente@exemplo.com.br"],
  ["CnpjSoftwareHouse", "11222333000181"],
  ["TokenSoftwareHouse", "token-da-software-house"],
  ["EmailUseSecureBlackBox", true, true, false],
  ["EmailQtdeTentativas", 3, 3, 5],
  ["EmailUseTLS", 2, 2, 3],
  ["ImprimirVlrTotalDanfeSimplificado", true, true, false],
  ["ModoOperacao", 1, 1, 3],
  ["EmailConteudoHtml", true, true, false],
  ["ImprimirLocalRetiradaEntrega", true, true, false],
  ["MensagemIcmsMonofasico", true, true, false],
  ["EmailProvedorOAuth", "Microsoft"],
  ["EmailRefreshToken", "refresh-token"],
  ["EmailAccessToken", "access-token"],
  ["EmailUseOAuth2", true, true, false],
  ["EmailClientId", "client-id"],
  ["EmailClientSecret", "client-secret"],
  ["EmailTenantId", "tenant-id"],
  ["EmailExpireIn", "3600"]
];

function expected(row) { return row.length > 2 ? row[2] : row[1]; }

function writeAll(pass) {
  for (var i = 0; i < rows.length; i++) {
    var r = rows[i];
    if (pass == 2 && r.length < 4) continue;
    try {
      obj[r[0]] = pass == 1 ? r[1] : r[3];
    } catch (e) {
      check("write " + r[0], false, e.description);
    }
  }
}

function readAll(pass) {
  for (var i = 0; i < rows.length; i++) {
    var r = rows[i];
    if (pass == 2 && r.length < 4) continue;
    var want = pass == 1 ? expected(r) : r[3];
    try {
      var got = obj[r[0]];
      check(r[0] + (pass == 2 ? " (second value)" : ""), got === want, "read <" + got + "> wanted <" + want + ">");
    } catch (e) {
      check(r[0], false, e.description);
    }
  }
}

var obj = null;
try {
  obj = new ActiveXObject("Quelbix.krvQuelbix");
  writeAll(1);
  readAll(1);
  writeAll(2);
  readAll(2);
  check("Versao reads the component's version", obj.Versao === "14.1.6.47", obj.Versao);
  var refused = false;
  try { obj.Versao = "1.0"; } catch (e) { refused = true; }
  check("Versao cannot be written", refused && obj.Versao === "14.1.6.47");
  check("every property of the table", rows.length + 1 == 84, rows.length + 1);
} catch (e) {
  check("script", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
