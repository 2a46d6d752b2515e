// Batch conversion through IkrvQuelbix from JScript: a REC batch of two sales in the authority's TXT
// layout and a dictionary TXT of the template shipped with the converter become NF-e XML; a broken REC line
// reaches the host with its line.
// Usage: cscript //nologo conversores.js <program folder, e.g. C:\NFe\> <REC batch file>
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
function count(text, part) { return text.split(part).length - 1; }

try {
  var pasta = WScript.Arguments(0), lote = WScript.Arguments(1);
  var o = new ActiveXObject("Quelbix.krvQuelbix");
  o.DiagnosticMode = false;
  o.DiretorioTemplates = pasta + "Templates\\";
  var xml = o.ConverterLoteParaXML(lote, 2, "pl_009");
  check("the REC batch gives two NF-e", count(xml, "<infNFe ") == 2, xml.substr(0, 300));
  check("each volume keeps its seals",
        xml.indexOf("<nLacre>L-42-2</nLacre></lacres></vol><vol><qVol>1</qVol>") >= 0, xml.substr(0, 300));
  check("a value with & is escaped once", xml.indexOf("PEDIDO 41 &amp; CIA") >= 0);
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var modelo = fso.OpenTextFile(pasta + "Templates\\vm60\\Conversor\\template.txt", 1).ReadAll();
  var dic = o.ConverterLoteParaXML(modelo.replace("%UF", "35").replace("%CNPJ", "12345678000195").replace("%nNF", "77"),
                                   0, "pl_009");
  check("the dictionary TXT template gives an NF-e with its key",
        /^<NFe xmlns="http:\/\/www.portalfiscal.inf.br\/nfe"><infNFe Id="NFe35\d{42}" versao="4.00" >/.test(dic),
        dic.substr(0, 200));
  try {
    o.ConverterLoteParaXML("NOTAFISCAL|1|\r\nA|4.00||\r\nC02|12345678000195|EXTRA|\r\n", 2, "pl_009");
    check("a position the dictionary does not map fails", false, "did not fail");
  } catch (e) {
    check("a position the dictionary does not map fails naming its line",
          e.description.indexOf("Linha 3: EXCEPTION, EkrvDataSetFieldNotFoundException") >= 0, e.description);
  }
} catch (e) {
  check("script", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
