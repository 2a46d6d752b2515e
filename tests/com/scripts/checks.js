// Late binding from JScript: failures arrive as exceptions with E_UNEXPECTED and the Portuguese message
// intact, accents included (compared as UTF-16 code units).
// Usage: cscript //nologo checks.js
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function codes(s) {
  var out = [];
  for (var i = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16));
  return out.join(" ");
}
// Runs f, which must fail; checks the number and the message.
function fails(name, f, message) {
  try {
    f();
    check(name, false, "did not fail");
  } catch (e) {
    check(name + ": E_UNEXPECTED", (e.number >>> 0) == 0x8000FFFF, (e.number >>> 0).toString(16));
    if (message !== null) check(name + ": message", e.description === message, codes(e.description));
  }
}

try {
  var o = new ActiveXObject("Quelbix.krvQuelbix");
  fails("Ambiente = 0", function () { o.Ambiente = 0; },
        "Tipos de Ambiente:  1-Produ\u00e7\u00e3o / 2-Homologa\u00e7\u00e3o");
  fails("ModoOperacao = 4", function () { o.ModoOperacao = 4; },
        "Modos de Opera\u00e7\u00e3o: 0-Normal / 1-SVCAN / 2-SVCRS / 3-EPEC");
  fails("UF = XX", function () { o.UF = "XX"; }, "a sigla da UF XX, \u00e9 inv\u00e1lida.");
  fails("VersaoManual = 5.0A", function () { o.VersaoManual = "5.0A"; },
        "Vers\u00e3o do Manual informada: 5.0A n\u00e3o \u00e9 suportada. \rUtilize: 2.0.2a, 3.0, 4.0, 5.0, 5.0a ou 6.0");
  var custom = new ActiveXObject("Quelbix.krvCustomNFe");
  fails("krvCustomNFe member", function () { return custom.CNPJ; },
        "O objeto krvCustomNFe n\u00e3o possui componente NF-e pr\u00f3prio: utilize o objeto krvQuelbix.");
  var text = "Emiss\u00e3o \u00e0 ordem \u20ac \u00c7\u00d5";
  o.EmailAssunto = text;
  check("non-ASCII text round trip", o.EmailAssunto === text, codes(o.EmailAssunto));
  o.EmailMensagem = "";
  check("an empty text reads back empty", o.EmailMensagem === "", typeof o.EmailMensagem);
} catch (e) {
  check("script", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
