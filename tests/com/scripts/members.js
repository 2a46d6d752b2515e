// Late-bound calls of IkrvQuelbix members from JScript: each reaches its engine operation with its
// arguments in order (the operations that need no server answer by value; the others fail with the
// engine's own message), the long and void results cross as such.
// Usage: cscript //nologo members.js
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function fails(name, f, message) {
  try {
    f();
    check(name, false, "did not fail");
  } catch (e) {
    check(name, (e.number >>> 0) == 0x8000FFFF && e.description === message, e.description);
  }
}

try {
  var o = new ActiveXObject("Quelbix.krvQuelbix");
  o.DiagnosticMode = false;
  o.UF = "SP";
  var calls = [
    ["CalculaChaveNFe", function () {
       return o.CalculaChaveNFe("2018-09-25T10:00:00-03:00", "43", "06929383000163", "55", "1", "26", "00001030", "1");
     }, "43180906929383000163550010000000261000010301"],
    ["CalculaChaveInutilizacao", function () {
       return o.CalculaChaveInutilizacao("26", "12345678000195", "55", "1", "1", "10");
     }, "35261234567800019555001000000001000000010"],
    ["ObterCodigoUF", function () { return o.ObterCodigoUF("MG"); }, 31],
    ["CalculaSegCodBarra prefix", function () {
       return o.CalculaSegCodBarra("35", "5", "12345678000195", "10000", "1", "2", "26").substr(0, 35);
     }, "35512345678000195000000000100001226"],
    ["ConfigurarSoftwareHouse has no result", function () {
       return typeof o.ConfigurarSoftwareHouse("12345678000195", "chave");
     }, "undefined"],
    ["CnpjSoftwareHouse was set", function () { return o.CnpjSoftwareHouse; }, "12345678000195"],
    ["MaxSizeLoteEnvio", function () { o.MaxSizeLoteEnvio = 300; return o.MaxSizeLoteEnvio; }, 300],
    ["DanfeSimplificado", function () { o.DanfeSimplificado = true; return o.DanfeSimplificado; }, true],
    ["EntregaXML keeps any value", function () { o.EntregaXML = 7; return o.EntregaXML; }, 7],
    ["ConverterLoteParaXML with a layout out of range converts nothing",
     function () { return o.ConverterLoteParaXML("INCLUIR", 9, "nao-e-pacote"); }, ""],
    ["PruvorEstagio of a new object is production", function () { return o.PruvorEstagio; }, 1],
    ["PruvorEstagio = 2", function () { o.PruvorEstagio = 2; return o.PruvorEstagio; }, 2],
    ["PruvorTimeOut", function () { o.PruvorTimeOut = 30; return o.PruvorTimeOut; }, 30],
    ["DescompactarXMLZip", function () {
       return o.DescompactarXMLZip("H4sIAAAAAAACA7MpSi32c0u1y8+20YcyASjDmosTAAAA");
     }, "<resNFe>ok</resNFe>"]
  ];
  for (var i = 0; i < calls.length; i++) {
    var got;
    try { got = calls[i][1](); } catch (e) { got = "failed: " + e.description; }
    check(calls[i][0], got === calls[i][2], String(got));
  }
  fails("EnviarNotaDestinatarioAnexos without files",
        function () { o.EnviarNotaDestinatarioAnexos("", "", ""); },
        "\u00c9 necess\u00e1rio informar pelo menos um arquivo para Anexar no Email");
  fails("EnviarEmailDanfe is retired", function () { o.EnviarEmailDanfe("1", "<NFe/>", ""); },
        "O m\u00e9todo EmailDanfe est\u00e1 obsoleto. Utilize: EnviarNotaDestinatario ou EnviarNotaDestinatarioAnexos");
  fails("PruvorValidarXml reaches the validator on this machine", function () { o.PruvorValidarXml("<NFe/>", "|"); },
        "Pasta de esquemas n\u00e3o informada para a valida\u00e7\u00e3o (DiretorioEsquemas).");
  fails("CancelarNF is retired", function () { o.CancelarNF("1", "2", "3"); },
        "O m\u00e9todo CancelarNF est\u00e1 obsoleto. Utilize: CancelarNFeEvento");
  fails("ExportarDanfe looks for its template", function () { o.ExportarDanfe("1", "<NFe/>", "", 1, "C:\\x.pdf"); },
        "Arquivo de modelo Retrato n\u00e3o encontrado: \"Retrato.rtm\"");
  fails("GerarXMLCCeDestinatario reads its answer", function () { o.GerarXMLCCeDestinatario("ID1", "nada", "nada", ""); },
        "N\u00e3o foi poss\u00edvel gerar o XML Destinat\u00e1rio: A CCe n\u00e3o est\u00e1 autorizada.");
} catch (e) {
  check("script", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
