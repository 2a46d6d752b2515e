// The contingency objects through late binding, in what needs no server: the SCAN settings and the
// versions SCAN refuses, each object's own configuration section, the DPEC declaration of a batch, the
// DPEC query of another kind, the checks of the DPEC DANFE members and the DPEC object's folders.
// Usage: cscript //nologo contingencia.js <certificate folder, e.g. C:\NFe\> <password of its empresa.pfx>
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function same(name, got, expected) { check(name, got === expected, String(got)); }
function fails(name, f, message) {
  try {
    f();
    check(name, false, "did not fail");
  } catch (e) {
    check(name, (e.number >>> 0) == 0x8000FFFF && e.description === message, e.description);
  }
}

var ini = "C:\\NFe\\contingencia.ini";
try {
  var scan = new ActiveXObject("Quelbix.krvNFeSCAN");
  same("SCAN Serie default", scan.Serie, "900");
  same("SCAN tpEmis default", scan.tpEmis, "3");
  same("SCAN TpEmis in any case", scan.TpEmis, "3");
  scan.Serie = "905";
  scan.tpEmis = "6";
  same("SCAN Serie written", scan.Serie, "905");
  same("SCAN tpEmis written", scan.tpEmis, "6");
  same("SCAN VersaoManual default", scan.VersaoManual, "5.0");
  var refusal = "O Modo SCAN n\u00e3o suporta a vers\u00e3o 3.10 ou 4.00 da NF-e (vm50a ou vm60). " +
                "Deve-se utilizar a vm50 ou utilizar o modo SVC.";
  fails("SCAN refuses VersaoManual 6.0", function () { scan.VersaoManual = "6.0"; }, refusal);
  fails("SCAN refuses VersaoManual 5.0a", function () { scan.VersaoManual = "5.0a"; }, refusal);
  same("SCAN VersaoManual kept", scan.VersaoManual, "5.0");
  same("SCAN reaches IkrvQuelbix members", scan.ObterCodigoUF("MG"), 31);
  // The SCAN rewrite before signing checks the series range.
  scan.CaminhoCertificado = WScript.Arguments(0) + "empresa.pfx";
  scan.SenhaCertificado = WScript.Arguments(1);
  scan.Serie = "800";
  fails("SCAN signs only the SCAN series",
        function () { scan.AssinarNota("<NFe><infNFe Id=\"NFe" + new Array(45).join("3") + "\"><ide/></infNFe></NFe>"); },
        "A Faixa de S\u00e9ries a ser utilizada pelo SCAN \u00e9 900 at\u00e9 999");
  scan.Serie = "905";

  var dpec = new ActiveXObject("Quelbix.krvNFeDPECX");
  same("DPEC QtdeCopias default", dpec.QtdeCopias, 2);
  dpec.DiretorioLogErro = "C:\\NFe\\LogErro\\";
  dpec.DiretorioTemporario = "C:\\NFe\\Temp\\";
  same("DPEC DiretorioLogErro", dpec.DiretorioLogErro, "C:\\NFe\\LogErro\\");
  same("DPEC DiretorioTemporario", dpec.DiretorioTemporario, "C:\\NFe\\Temp\\");

  // Both objects save into one file, each in its own section, and each reads its own back.
  scan.UF = "RS";
  scan.SaveConfig(ini);
  dpec.UF = "MG";
  dpec.SaveConfig(ini);
  var scan2 = new ActiveXObject("Quelbix.krvNFeSCAN");
  scan2.LoadConfig(ini);
  same("SCAN LoadConfig section", scan2.SectionINI, "SCAN");
  same("SCAN LoadConfig UF", scan2.UF, "RS");
  same("SCAN LoadConfig Serie", scan2.Serie, "905");
  var dpec2 = new ActiveXObject("Quelbix.krvNFeDPECX");
  dpec2.LoadConfig(ini);
  same("DPEC LoadConfig section", dpec2.SectionINI, "DPEC");
  same("DPEC LoadConfig UF", dpec2.UF, "MG");

  dpec.CNPJ = "12345678000195";
  dpec.UF = "SP";
  same("DPEC MontarDPEC of nothing", dpec.MontarDPEC(""),
       "<infDPEC Id=\"DPEC12345678000195\"><ideDec><cUF>35</cUF><tpAmb>2</tpAmb><verProc>1.0</verProc>" +
       "<CNPJ>12345678000195</CNPJ><IE></IE></ideDec></infDPEC>");
  var nfe = "<NFe><infNFe Id=\"NFe35100512345678000195550010000000011000010011\"><emit><IE>110042490114</IE></emit>" +
            "<dest><CPF>12345678909</CPF><UF>SP</UF></dest><total><ICMSTot><vICMS>3.78</vICMS><vST>0.00</vST>" +
            "<vNF>21.00</vNF></ICMSTot></total></infNFe></NFe>";
  var declaracao = dpec.MontarDPEC(nfe);
  check("DPEC MontarDPEC of one NF-e",
        declaracao.indexOf("<resNFe><chNFe>35100512345678000195550010000000011000010011</chNFe><CPF>12345678909</CPF>" +
                           "<UF>SP</UF><vNF>21.00</vNF><vICMS>3.78</vICMS><vST>0.00</vST></resNFe>") > 0 &&
        declaracao.indexOf("<IE>110042490114</IE>") > 0, declaracao);
  same("DPEC ConsultarDPEC of another kind", dpec.ConsultarDPEC(2, "35999999999999999999999999999999999999999999"), "");

  var protocolo = "N\u00famero de Protocolo do DPEC n\u00e3o foi informado";
  var dataHora = "Data Hora do DPEC n\u00e3o foi informado";
  fails("DPEC ImprimirDanfe without registration",
        function () { dpec.ImprimirDanfe(nfe, "", "2010-05-10T10:00:00", "", "impressora"); }, protocolo);
  fails("DPEC VisualizarDanfe without time",
        function () { dpec.VisualizarDanfe(nfe, "135100000000001", "", ""); }, dataHora);
  fails("DPEC EditarModeloDanfe without registration",
        function () { dpec.EditarModeloDanfe(nfe, "", "2010-05-10T10:00:00", ""); }, protocolo);
  fails("DPEC ExportarDanfe without time",
        function () { dpec.ExportarDanfe(nfe, "135100000000001", "", "", 1, "C:\\NFe\\dpec.pdf"); }, dataHora);
} catch (e) {
  check("script", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
