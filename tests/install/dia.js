// A shop's day through the automation object of an installed tree, with the settings a shop writes in its
// INI file and nothing else: status, an NF-e signed, sent and authorised, its DANFE exported to PDF and
// printed, e-mailed with the PDF attached, a CC-e and its PDF, the cancellation, a voided range, the
// distribution DF-e, a TX2 batch converted and sent; then a batch of manual 5.0a checked against its
// installed schemas and sent, and one of manual 5.0 sent, corrected and cancelled; and a sale of layout 2.00
// audited by the authority's rules of manual 5.0, clean and broken. Each step prints ok or FAIL; the last line counts them.
//
//   cscript //nologo dia.js <shop folder, ending in "\"> <print queue, or "-" for none>
var loja = WScript.Arguments(0);
var fila = WScript.Arguments(1);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
// One step: a failure of the object counts as a failed step, and the day goes on.
function passo(name, f) {
  try {
    f();
  } catch (e) {
    check(name, false, e.description);
  }
}
function ler(arquivo, unicode) {
  var f = fso.OpenTextFile(arquivo, 1, false, unicode ? -1 : 0);
  var texto = f.ReadAll();
  f.Close();
  return texto;
}
function valor(xml, nome, depoisDe) {
  if (depoisDe) {
    var inicio = xml.indexOf("<" + depoisDe);
    if (inicio >= 0) xml = xml.substring(inicio);
  }
  var m = new RegExp("<" + nome + "(\\s[^>]*)?>([^<]*)</" + nome + ">").exec(xml);
  return m ? m[2] : "";
}
function pdf(nome) {
  return fso.FileExists(nome) && ler(nome, false).substring(0, 5) === "%PDF-";
}
// Sends a signed batch and asks for its receipt until it is processed; the protocols answered.
function autorizar(nfe, lote, assinadas) {
  var envio = nfe.EnviarNF(lote, assinadas, false);
  check("lote " + lote + " recebido", valor(envio, "cStat") === "103", envio);
  var consulta = "";
  for (var i = 0; i < 10; i++) {
    consulta = nfe.ConsultarRecibo(valor(envio, "nRec"));
    if (valor(consulta, "cStat") !== "105") break;
  }
  check("lote " + lote + " processado", valor(consulta, "cStat") === "104", consulta);
  return consulta;
}
function autorizadas(consulta) {
  var n = 0;
  var re = /<cStat>100<\/cStat>/g;
  while (re.exec(consulta)) n++;
  return n;
}

try {
  var nfe = new ActiveXObject("Quelbix.krvQuelbix");
  nfe.LoadConfig(loja + "nfe.ini");
  var saida = loja + "Saida\\";
  if (!fso.FolderExists(saida)) fso.CreateFolder(saida);
  var chave = "", protocolo = "", distribuicao = "";

  passo("status", function () {
    var status = nfe.StatusDoServico();
    check("status", valor(status, "cStat") === "107", status);
  });
  passo("NF-e autorizada", function () {
    var assinada = nfe.AssinarNota(ler(loja + "nfe.txt", true));
    chave = /Id="NFe(\d{44})"/.exec(assinada)[1];
    var consulta = autorizar(nfe, "1", assinada);
    protocolo = valor(consulta, "nProt");
    check("NF-e autorizada", valor(consulta, "cStat", "infProt") === "100", consulta);
    distribuicao = nfe.DiretorioXmlDestinatario + chave + "-nfe.xml";
    check("arquivo de distribui\u00e7\u00e3o", fso.FileExists(distribuicao), distribuicao);
  });
  passo("DANFE em PDF", function () {
    nfe.ExportarDanfe("1", distribuicao, "", 1, saida + "danfe.pdf");
    check("DANFE em PDF", pdf(saida + "danfe.pdf"), saida + "danfe.pdf");
  });
  if (fila !== "-") {
    passo("DANFE impresso", function () {
      nfe.ImprimirDanfe("1", distribuicao, "", fila);
      check("DANFE impresso", true);
    });
  }
  passo("e-mail com o DANFE", function () {
    nfe.EmailDestinatario = "cliente@exemplo.com.br";
    nfe.EnviarNotaDestinatarioAnexos(saida + "danfe.pdf", distribuicao, "");
    check("e-mail com o DANFE", true);
  });
  passo("CC-e", function () {
    var cce = nfe.EnviarCCe(chave, "Endere\u00e7o de entrega corrigido para a Rua das Flores, 100", "", "35", "1", 1, "-03:00");
    check("CC-e registrada", valor(cce, "cStat", "retEvento") === "135", cce);
    var arquivo = nfe.DiretorioXmlDestinatario + chave + "-cce.xml";
    nfe.ExportarCCe(arquivo, saida + "cce.pdf");
    check("CC-e em PDF", pdf(saida + "cce.pdf"), saida + "cce.pdf");
  });
  passo("cancelamento", function () {
    var r = nfe.CancelarNFeEvento(chave, protocolo, "Cancelamento de teste do componente NF-e", "", 1, "-03:00");
    check("cancelamento registrado", valor(r, "cStat", "retEvento") === "135", r);
  });
  passo("inutiliza\u00e7\u00e3o", function () {
    var ano = ("" + new Date().getFullYear()).substring(2);
    var r = nfe.InutilizarNF("", ano, nfe.CNPJ, "55", "1", "900", "910", "Numeracao pulada por falha do sistema de vendas");
    check("inutiliza\u00e7\u00e3o homologada", valor(r, "cStat") === "102", r);
  });
  passo("distribui\u00e7\u00e3o DF-e", function () {
    var r = nfe.ConsultarDistribuicaoDFe("35", nfe.CNPJ, "000000000000000", 0);
    var cStat = valor(r, "cStat");
    check("distribui\u00e7\u00e3o DF-e", cStat === "137" || cStat === "138", r);
  });
  passo("lote TX2", function () {
    var xml = nfe.ConverterLoteParaXML(ler(loja + "lote60.tx2", false), 1, "pl_009");
    check("lote TX2 autorizado", autorizadas(autorizar(nfe, "2", nfe.AssinarNota(xml))) === 2);
  });
  passo("manual 5.0a", function () {
    nfe.VersaoManual = "5.0a";
    var assinadas = nfe.AssinarNota(nfe.ConverterLoteParaXML(ler(loja + "lote50a.tx2", false), 1, "pl_008i2"));
    var lote = nfe.ValidarLoteParaEnvio("3", assinadas);
    check("manual 5.0a: lote v\u00e1lido pelos esquemas instalados", lote.indexOf('versao="3.10"') > 0, lote);
    var status = nfe.StatusDoServico();
    check("manual 5.0a: status", valor(status, "cStat") === "107", status);
    check("manual 5.0a: lote autorizado", autorizadas(autorizar(nfe, "3", assinadas)) === 2);
  });
  passo("manual 5.0", function () {
    nfe.VersaoManual = "5.0";
    var status = nfe.StatusDoServico();
    check("manual 5.0: status", valor(status, "cStat") === "107", status);
    var assinadas = nfe.AssinarNota(nfe.ConverterLoteParaXML(ler(loja + "lote50.tx2", false), 1, "pl_006u"));
    var consulta = autorizar(nfe, "4", assinadas);
    check("manual 5.0: lote autorizado", autorizadas(consulta) === 2);
    // The events of manual 5.0 read the installed state's and letters' template files.
    var chave50 = valor(consulta, "chNFe");
    var cce = nfe.EnviarCCe(chave50, "Endere\u00e7o de entrega corrigido para a Rua das Flores, 100", "", "35", "5", 1, "-03:00");
    check("manual 5.0: CC-e registrada", valor(cce, "cStat", "retEvento") === "135", cce);
    check("manual 5.0: arquivo da CC-e", fso.FileExists(nfe.DiretorioXmlDestinatario + chave50 + "-cce.xml"));
    var r = nfe.CancelarNFeEvento(chave50, valor(consulta, "nProt"), "Cancelamento de teste do componente NF-e", "", 1, "-03:00");
    check("manual 5.0: cancelamento registrado", valor(r, "cStat", "retEvento") === "135", r);
    check("manual 5.0: arquivo do cancelamento", fso.FileExists(nfe.DiretorioXmlDestinatario + chave50 + "-caneve.xml"));
    var dfe = nfe.ConsultarDistribuicaoDFe("35", nfe.CNPJ, "000000000000000", 0);
    check("manual 5.0: distribui\u00e7\u00e3o DF-e", valor(dfe, "cStat") === "137" || valor(dfe, "cStat") === "138", dfe);
  });
  passo("auditoria", function () {
    var nota = nfe.AssinarNota(nfe.ConverterLoteParaXML(ler(loja + "auditoria50.tx2", false), 1, "pl_006u"));
    var limpa = eval("(" + nfe.AuditarXml(nota, "", "", true, false, "") + ")");
    check("auditoria: a NF-e limpa passa a tabela inteira do manual 5.0",
          limpa.rejeicoes.length === 0 && limpa.regras.length === 102 && nfe.PruvorTotalRejeicao === "0",
          limpa.rejeicoes.join(" | ") + " / " + limpa.regras.length);
    var quebrada = eval("(" + nfe.AuditarXml(nota.replace("<serie>1</serie>", "<serie>890</serie>")
                                                 .replace("<procEmi>0</procEmi>", "<procEmi>1</procEmi>"),
                                             "", "", false, false, "") + ")");
    var esperadas = ["[GB07]: 266 - Rejei\u00e7\u00e3o: S\u00e9rie utilizada fora da faixa permitida no WebService " +
                     "(0-899).\r\nVerifique o Campo: serie_B07",
                     "[GB26]: 451 - Rejei\u00e7\u00e3o: Processo de Emiss\u00e3o informado inv\u00e1lido.\r\n" +
                     "Verifique o Campo: procEmi_B26"];
    check("auditoria: cada rejei\u00e7\u00e3o com c\u00f3digo, mensagem e campo",
          quebrada.rejeicoes.join("|") === esperadas.join("|") && nfe.PruvorTotalRejeicao === "2",
          quebrada.rejeicoes.join(" | "));
    // Layout 3.10 runs the table of manual 5.0a. The sale was issued in 2016, as that layout was, and the
    // rules run on today's clock: its import clearance and its emission, years old now, are what is rejected.
    var nota310 = nfe.AssinarNota(ler(loja + "auditoria50a.xml", false));
    var r310 = eval("(" + nfe.AuditarXml(nota310, "", "", true, false, "") + ")");
    check("auditoria: a NF-e 3.10 roda a tabela inteira do manual 5.0a", r310.regras.length === 183 &&
          r310.esquema === "nfe_v3.10.xsd", r310.regras.length + " " + r310.esquema);
    check("auditoria: 3.10 lista cada rejei\u00e7\u00e3o com c\u00f3digo, mensagem e campo",
          r310.rejeicoes.join("|") === "[GI23.10]: 376 - Rejei\u00e7\u00e3o: Data do Desembara\u00e7o Aduaneiro " +
                                       "inv\u00e1lida.\r\nVerifique o Campo: dDesemb_I23|" +
                                       "[GB09.1]: 228 - Rejei\u00e7\u00e3o: Data de Emiss\u00e3o muito atrasada.\r\n" +
                                       "Verifique o Campo: dhEmi_B09" &&
          nfe.PruvorTotalRejeicao === "2", r310.rejeicoes.join(" | ") + " / " + nfe.PruvorTotalRejeicao);
    check("auditoria: a pasta de regras na grafia do host",
          nfe.PruvorDiretorioRegras === "C:\\Quelbix\\Templates\\Pruvor\\Regras\\", nfe.PruvorDiretorioRegras);
  });
} catch (e) {
  check("the day ran to its end", false, e.description);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
