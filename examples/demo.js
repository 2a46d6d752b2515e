// What a business program does with the automation object, as a script host runs it: the settings
// from an INI file written on Windows, the service status, an NF-e signed, sent in a batch and its
// receipt queried until processed, its distribution file and its DANFE in PDF, then a correction letter
// (CC-e) and its PDF, the cancellation of the NF-e by event, and a last query of the NF-e. Every answer of the authority is
// shown with its cStat and xMotivo, and every file with the name the program sees.
//
//   cscript //nologo demo.js <folder of the settings, ending in "\">
//
// The folder holds nfe.ini and nfe.txt (the NF-e to send, as text); the PDFs go to its Saida folder. The
// last line says whether the whole road was travelled.
//
// The script host reads this file in the ANSI code page: letters outside ASCII are written as \u escapes.
var pasta = WScript.Arguments(0);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var falhas = 0;

function ler(arquivo) {
  var f = fso.OpenTextFile(arquivo, 1, false, -1);  // Unicode text
  var texto = f.ReadAll();
  f.Close();
  return texto;
}
// The text of the first element of that name (after the given start, when given).
function valor(xml, nome, depoisDe) {
  if (depoisDe) {
    var inicio = xml.indexOf("<" + depoisDe);
    if (inicio >= 0) xml = xml.substring(inicio);
  }
  var m = new RegExp("<" + nome + "(\\s[^>]*)?>([^<]*)</" + nome + ">").exec(xml);
  return m ? m[2] : "";
}
function resposta(etapa, xml, depoisDe) {
  WScript.Echo("   " + etapa + ": cStat=" + valor(xml, "cStat", depoisDe) + " xMotivo=" + valor(xml, "xMotivo", depoisDe));
}
function arquivo(que, nome) {
  var existe = fso.FileExists(nome);
  if (!existe) falhas++;
  WScript.Echo("    " + que + ": " + nome + (existe ? "" : " (N\u00c3O ENCONTRADO)"));
}
// Wine's script host has no WScript.Sleep: the wait then runs on the clock.
function pausa(ms) {
  try {
    WScript.Sleep(ms);
  } catch (e) {
    var fim = new Date().getTime() + ms;
    while (new Date().getTime() < fim) {
    }
  }
}
function esperar(etapa, obtido, esperado) {
  if (obtido !== esperado) {
    falhas++;
    WScript.Echo("    " + etapa + ": esperado " + esperado + ", obtido " + obtido);
  }
}

try {
  var nfe = new ActiveXObject("Quelbix.krvQuelbix");
  WScript.Echo("Componente NF-e " + nfe.Versao);
  nfe.LoadConfig(pasta + "nfe.ini");
  WScript.Echo("Configura\u00e7\u00e3o: " + nfe.ConfigINI);
  WScript.Echo("    certificado: " + nfe.CaminhoCertificado);
  WScript.Echo("    esquemas: " + nfe.DiretorioEsquemas);
  WScript.Echo("    logs: " + nfe.DiretorioLog);
  WScript.Echo("    distribui\u00e7\u00e3o: " + nfe.DiretorioXmlDestinatario);

  WScript.Echo("");
  WScript.Echo("1. Status do servi\u00e7o");
  var status = nfe.StatusDoServico();
  resposta("Resposta", status);
  esperar("status", valor(status, "cStat"), "107");

  WScript.Echo("");
  WScript.Echo("2. Assinatura");
  var assinada = nfe.AssinarNota(ler(pasta + "nfe.txt"));
  var chave = /Id="NFe(\d{44})"/.exec(assinada)[1];
  WScript.Echo("    chave de acesso " + chave + " assinada (" + assinada.length + " caracteres)");

  WScript.Echo("");
  WScript.Echo("3. Envio do lote (ass\u00edncrono)");
  var envio = nfe.EnviarNF("1", assinada, false);
  resposta("Resposta", envio);
  var recibo = valor(envio, "nRec");
  WScript.Echo("    recibo " + recibo);
  arquivo("log do envio", nfe.UltimoLogEnvio);

  WScript.Echo("");
  WScript.Echo("4. Consulta do recibo");
  var processado = "";
  for (var i = 0; i < 10 && processado === ""; i++) {
    var consulta = nfe.ConsultarRecibo(recibo);
    resposta("Resposta", consulta);
    if (valor(consulta, "cStat") !== "105") processado = consulta;
    else pausa(1000);
  }
  var protocolo = valor(processado, "nProt");
  resposta("NF-e " + chave, processado, "infProt");
  WScript.Echo("    protocolo " + protocolo);
  esperar("autoriza\u00e7\u00e3o", valor(processado, "cStat", "infProt"), "100");
  var distribuicao = nfe.DiretorioXmlDestinatario + chave + "-nfe.xml";
  arquivo("arquivo de distribui\u00e7\u00e3o", distribuicao);
  var saida = pasta + "Saida\\";
  if (!fso.FolderExists(saida)) fso.CreateFolder(saida);
  nfe.ExportarDanfe("1", distribuicao, "", 1, saida + chave + "-danfe.pdf");
  arquivo("DANFE em PDF", saida + chave + "-danfe.pdf");

  WScript.Echo("");
  WScript.Echo("5. Carta de corre\u00e7\u00e3o (CC-e)");
  // The authority of the NF-e's own state registers its events: its code opens the access key.
  var cce = nfe.EnviarCCe(chave, "Endere\u00e7o de entrega corrigido para a Rua das Flores, 100", "", chave.substring(0, 2), "1", 1, "-03:00");
  resposta("Resposta", cce, "retEvento");
  esperar("CC-e", valor(cce, "cStat", "retEvento"), "135");
  var arquivoCCe = nfe.DiretorioXmlDestinatario + chave + "-cce.xml";
  arquivo("arquivo de distribui\u00e7\u00e3o da CC-e", arquivoCCe);
  nfe.ExportarCCe(arquivoCCe, saida + chave + "-cce.pdf");
  arquivo("CC-e em PDF", saida + chave + "-cce.pdf");

  WScript.Echo("");
  WScript.Echo("6. Cancelamento por evento");
  var cancelamento = nfe.CancelarNFeEvento(chave, protocolo, "Cancelamento de teste do componente NF-e", "", 1, "-03:00");
  resposta("Resposta", cancelamento, "retEvento");
  var cancelado = valor(cancelamento, "cStat", "retEvento");
  // An NF-e issued more than a day ago (one of a file) is cancelled out of time: 155, registered all the same.
  esperar("cancelamento", cancelado, cancelado === "155" ? "155" : "135");
  arquivo("arquivo de distribui\u00e7\u00e3o do cancelamento", nfe.DiretorioXmlDestinatario + chave + "-caneve.xml");

  WScript.Echo("");
  WScript.Echo("7. Consulta da NF-e");
  var situacao = nfe.ConsultarNF(chave);
  resposta("Resposta", situacao);
  esperar("situa\u00e7\u00e3o", valor(situacao, "cStat"), "101");
} catch (e) {
  falhas++;
  WScript.Echo("Falha: " + e.description);
}
WScript.Echo("");
WScript.Echo(falhas === 0 ? "Programa conclu\u00eddo: NF-e autorizada, corrigida e cancelada." : "Programa conclu\u00eddo com " + falhas + " falha(s).");
WScript.Quit(falhas);
