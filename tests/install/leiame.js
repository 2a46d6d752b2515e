// The README's INI and TX2 examples as a reader uses them, through the automation object of an installed
// tree: the INI example loaded, each of its [NFE] keys that names a property read back as written; the TX2
// example converted into one NF-e with the installed dictionary.
//
//   cscript //nologo leiame.js <the INI example> <the TX2 example>
var fso = new ActiveXObject("Scripting.FileSystemObject");
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function ler(arquivo) {
  var f = fso.OpenTextFile(arquivo, 1, false, 0);
  var texto = f.ReadAll();
  f.Close();
  return texto;
}

try {
  var nfe = new ActiveXObject("Quelbix.krvQuelbix");
  var ini = WScript.Arguments(0);
  // As written: the load may write its secrets back encrypted.
  var linhas = ler(ini).split(/\r?\n/), secao = "", lidas = 0;
  nfe.LoadConfig(ini);
  check("README's INI loaded", nfe.ConfigINI.toUpperCase() === ini.toUpperCase(), nfe.ConfigINI);
  for (var i = 0; i < linhas.length; i++) {
    var m = /^\[(.*)\]$/.exec(linhas[i]);
    if (m) { secao = m[1]; continue; }
    m = /^([A-Za-z]+)=(.*)$/.exec(linhas[i]);
    if (!m || secao !== "NFE") continue;
    var lido;
    try {
      lido = nfe[m[1]];
    } catch (e) {
      continue;  // a key that is no property of the object
    }
    if (typeof lido === "undefined") continue;
    lido = String(lido);
    lidas++;
    check("README's INI: " + m[1], lido === m[2], lido);
  }
  check("README's INI: keys read back", lidas >= 8, lidas);

  var xml = nfe.ConverterLoteParaXML(ler(WScript.Arguments(1)), 1, "pl_009");
  var notas = xml.match(/<infNFe /g);
  check("README's TX2 converted into one NF-e", notas !== null && notas.length === 1, xml);
} catch (e) {
  check("the README's examples ran to their end", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
