// A call of the shop's day that needs a file taken out of the installed tree fails with a message that
// names the file as the host writes it, and the failure is written to the shop's error-log folder.
//
//   cscript //nologo faltas.js <shop folder, ending in "\"> <danfe | dicionario>
var loja = WScript.Arguments(0);
var falta = WScript.Arguments(1);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function ler(arquivo, unicode) {
  var f = fso.OpenTextFile(arquivo, 1, false, unicode ? -1 : 0);
  var texto = f.ReadAll();
  f.Close();
  return texto;
}
var casos = {
  danfe: {
    mensagem: "Arquivo de modelo Retrato n\u00e3o encontrado: \"Retrato.rtm\"",
    chamar: function (nfe) { nfe.ExportarDanfe("1", ler(loja + "nfe.txt", true), "", 1, loja + "Saida\\sem-modelo.pdf"); }
  },
  dicionario: {
    mensagem: "Arquivo de template do conversor n\u00e3o encontrado: C:\\Quelbix\\Templates\\vm60\\Conversor\\NFeDataSets.xml",
    chamar: function (nfe) { nfe.ConverterLoteParaXML(ler(loja + "lote60.tx2"), 1, "pl_009"); }
  }
};

try {
  var nfe = new ActiveXObject("Quelbix.krvQuelbix");
  nfe.LoadConfig(loja + "nfe.ini");
  var caso = casos[falta];
  var mensagem = "(no failure)";
  try {
    caso.chamar(nfe);
  } catch (e) {
    mensagem = e.description;
  }
  check("the call fails naming the file", mensagem.indexOf(caso.mensagem) >= 0, mensagem);
  var log = loja + "LogErro\\nfe_exception.log";
  check("the failure is in the shop's error log", fso.FileExists(log) && ler(log).indexOf(falta === "danfe" ? "Retrato.rtm" : "NFeDataSets.xml") >= 0, log);
} catch (e) {
  check("the script ran to its end", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
