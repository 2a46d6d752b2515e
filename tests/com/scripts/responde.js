// Each class created by its ProgID from this script host's view, and its engine answering a property round
// trip; with "ausente", no class of this view may be created (its module was unregistered).
// Usage: cscript //nologo responde.js [presente|ausente]
var passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "ok   " : "FAIL ") + name + (ok || detail === undefined ? "" : " -- " + detail));
}
var present = WScript.Arguments.length == 0 || WScript.Arguments(0) != "ausente";
// The base class has no engine of its own: its answer is the refusal that says so.
var noEngine = "O objeto krvCustomNFe n\u00e3o possui componente NF-e pr\u00f3prio: utilize o objeto krvQuelbix.";
var progIds = ["Quelbix.krvCustomNFe", "Quelbix.krvQuelbix", "Quelbix.krvNFeSCAN", "Quelbix.krvNFeDPECX"];
for (var i = 0; i < progIds.length; i++) {
  var o = null;
  try {
    o = new ActiveXObject(progIds[i]);
  } catch (e) {
    check(progIds[i] + (present ? " created" : " not created"), !present, (e.number >>> 0).toString(16));
    continue;
  }
  if (!present) {
    check(progIds[i] + " not created", false, "created");
    continue;
  }
  var answer;
  try {
    o.UF = "rs";
    answer = o.UF;
  } catch (e) {
    answer = e.description;
  }
  check(progIds[i] + " answers", answer == (i == 0 ? noEngine : "RS"), answer);
}
WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
