#!/usr/bin/env bash
# The installed tree as a shop meets it: `cmake --install` into C:\Quelbix\ of a fresh Wine prefix, the DLL
# registered from there by the regsvr32 of its bitness, and a JScript host (system32's cscript for the
# 64-bit DLL, syswow64's for the 32-bit one: the prefix is a WoW64 one where Wine has both loaders) whose
# INI file names only what a shop sets does its day (tests/install/dia.js) against the local authority
# simulator, a loopback SMTP server and, where cupsd is installed, a private CUPS queue. Then, with the DANFE
# templates and then the converter's dictionary taken out of the tree, the same calls fail naming the
# missing file as the host writes it (faltas.js). Every example of the README runs there as written (or, a
# shell command, is checked to be one).
# Each script closes with "N passed, N failed"; cscript exits 0 even when a script dies silently, so that
# line is what counts.
#
# The help strings of the registered type library are read back (krv_ajuda_tipos) and compared with the
# member table.
#
#   run-installed.sh <build folder> <krv_loja_teste> <krv_ajuda_tipos.exe> <the DLL's folder in the tree>
set -euo pipefail

build=$1
lojaTeste=$2
ajudaTipos=$3
dllDir=$4
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../com/wine-clients.sh
. "$here/../com/wine-clients.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/quelbix-instalado.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
helper=""
cupsd=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n "$helper" ]] && kill "$helper" 2>/dev/null
  [[ -n "$cupsd" ]] && kill "$cupsd" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

host() {  # name, script, arguments...: a JScript host of this folder run by Wine's cscript
  local name=$1 script=$2
  shift 2
  run "$name" "$wine" cscript //nologo "$(winpath "$here/$script")" "$@"
}

"$(wine_loader 64)" wineboot -i >/dev/null 2>&1
tree=$WINEPREFIX/drive_c/Quelbix
# The README's examples, one file per block: the install is its command, with this build and this tree.
exemplos=$work/leiame
python3 "$here/leiame_exemplos.py" "$here/../../README.md" "$exemplos" >/dev/null
instalar=$(grep -h '^cmake --install ' "$exemplos"/*.sh | head -n 1 | sed 's/ *#.*$//')
[[ "$instalar" == *" build "*DIR* ]] || { echo "FAIL README: no install command"; exit 1; }
instalar=${instalar/ build / \"\$build\" }
eval "${instalar/DIR/\"\$tree\"}" >/dev/null
use_wine_of "$tree/$dllDir/quelbix.dll" || exit 1
dllWin=$(winpath "$tree/$dllDir/quelbix.dll")
"$wine" regsvr32 /s "$dllWin"
# What a host's object browser shows for each member is the member table's line.
"$wine" "$ajudaTipos" 2>/dev/null | tr -d '\r' >"$work/ajuda.txt" || true
run ajuda python3 "$here/ajuda_tipos.py" "$work/ajuda.txt" "$here/../../src/ocx/Quelbix.members.tsv" \
  "$here/../../src/ocx/Quelbix.enums.tsv"
# A script host's program folder is the script host's own: the installed tree is named as the program folder.
export QUELBIX_MODULE_DIR=$tree/

# A private CUPS scheduler with one stopped queue keeps the printed job to be seen.
fila=-
if command -v cupsd >/dev/null 2>&1 || [[ -x /usr/sbin/cupsd ]]; then
  c=$work/cups
  mkdir -p "$c/spool" "$c/tmp" "$c/cache" "$c/state"
  porta=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'Listen 127.0.0.1:%s\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n' \
    "$porta" >"$c/cupsd.conf"
  printf 'ServerRoot %s\nRequestRoot %s/spool\nTempDir %s/tmp\nCacheDir %s/cache\nStateDir %s/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog %s/error_log\nAccessLog %s/access_log\nPageLog %s/page_log\nFileDevice Yes\n' \
    "$c" "$c" "$c" "$c" "$c" "$c" "$c" "$c" >"$c/cups-files.conf"
  printf '<Printer fila>\nDeviceURI file:///dev/null\nState Stopped\nAccepting Yes\nShared No\n</Printer>\n' >"$c/printers.conf"
  PATH=$PATH:/usr/sbin cupsd -f -c "$c/cupsd.conf" -s "$c/cups-files.conf" >/dev/null 2>&1 &
  cupsd=$!
  for _ in $(seq 1 100); do
    (exec 9<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null && { fila=fila; break; }
    sleep 0.1
  done
  export CUPS_SERVER=127.0.0.1:$porta
fi

# The shop: its certificate, its servers file reaching the simulator, the NF-e and batches it issues.
loja=$WINEPREFIX/drive_c/Loja
mkfifo "$work/host-done"
"$lojaTeste" "$loja" "$tree" <"$work/host-done" >"$work/loja.out" 2>&1 &
helper=$!
exec 3>"$work/host-done"
for _ in $(seq 1 120); do
  grep -qx pronto "$work/loja.out" 2>/dev/null && break
  kill -0 "$helper" 2>/dev/null || break
  sleep 0.5
done
grep -qx pronto "$work/loja.out" || { cat "$work/loja.out"; echo "FAIL the shop was not made ready"; exit 1; }
senha=$(sed -n 's/^SENHA //p' "$work/loja.out")
smtp=$(sed -n 's/^SMTP //p' "$work/loja.out")

# What a shop sets, as its installer writes it on Windows.
printf '%s\r\n' '[NFE]' 'UF=SP' 'CNPJ=12345678000195' 'Ambiente=2' \
  'CaminhoCertificado=C:\Loja\empresa.pfx' "SenhaCertificado=$senha" \
  'ArquivoCadeiaCertificados=C:\Loja\cadeia.pem' 'ArquivoServidoresHom=C:\Loja\servidores.ini' \
  'AtualizarArquivoServidores=0' 'ValidarEsquema=1' \
  'DiretorioLog=C:\Loja\Log\' 'DiretorioLogErro=C:\Loja\LogErro\' 'DiretorioXmlDestinatario=C:\Loja\XmlDestinatario\' \
  'CnpjSoftwareHouse=11222333000181' 'TokenSoftwareHouse=token-da-software-house' \
  '[MAIL]' 'Servidor=127.0.0.1' "Porta=$smtp" 'UseTLS=NoTLSSupport' 'EmailRemetente=loja@exemplo.com.br' \
  'Assunto=NF-e da Loja' >"$loja/nfe.ini"

host dia dia.js 'C:\Loja\' "$fila"

# The README's other examples, as a reader copies them: the scripts run, the INI loaded and the TX2
# converted by the installed object, the shell commands there to be run.
for exemplo in "$exemplos"/*; do
  nome=README-$(basename "$exemplo")
  case $exemplo in
    *.js)  # the first call, on this shop's INI file: the authority's status comes back
      "$wine" cscript //nologo "$(winpath "$exemplo")" 2>/dev/null | tr -d '\r' >"$work/$nome.out" || true
      if grep -q '<cStat>107</cStat>' "$work/$nome.out"; then
        echo "ok   $nome: the service status"
      else
        echo "FAIL $nome: $(cat "$work/$nome.out")"
        failures=$((failures + 1))
      fi ;;
    *.vb)  # on the INI file it names, the shop's; it runs to its end
      mkdir -p "$WINEPREFIX/drive_c/NFe"
      cp "$loja/nfe.ini" "$WINEPREFIX/drive_c/NFe/nfeConfig.ini"
      { cat "$exemplo"; printf 'WScript.Echo "fim"\r\n'; } >"$work/$nome.vbs"
      "$wine" cscript //nologo "$(winpath "$work/$nome.vbs")" 2>/dev/null | tr -d '\r' >"$work/$nome.out" || true
      if [[ "$(tail -n 1 "$work/$nome.out")" == fim ]]; then
        echo "ok   $nome: ran to its end"
      else
        echo "FAIL $nome: $(cat "$work/$nome.out")"
        failures=$((failures + 1))
      fi ;;
    *.sh)  # each command is the repository's or on the path
      while read -r comando _; do
        [[ -z "$comando" || "$comando" == \#* ]] && continue
        if [[ -x "$here/../../$comando" ]] || command -v "$comando" >/dev/null; then
          echo "ok   $nome: $comando"
        else
          echo "FAIL $nome: $comando is no command"
          failures=$((failures + 1))
        fi
      done < <(tr -d '\r' <"$exemplo") ;;
  esac
done
ini=$(ls "$exemplos"/*.ini | head -n 1)
# The certificate's password is the one value a reader puts in for their own: this shop's.
sed -i "s/^SenhaCertificado=.*\r\$/SenhaCertificado=$senha\r/" "$ini"
tx2=$(ls "$exemplos"/*.tx2 | head -n 1)
host leiame leiame.js "$(winpath "$ini")" "$(winpath "$tx2")"
exec 3>&-
status=0
wait "$helper" || status=$?
helper=""
tail -n 1 "$work/loja.out"
if [[ $status -ne 0 ]]; then
  echo "FAIL e-mail: the SMTP server did not receive the DANFE attached"
  failures=$((failures + 1))
fi
if [[ "$fila" != - ]]; then
  if compgen -G "$work/cups/spool/d*" >/dev/null; then
    echo "ok   printed: a job reached the queue"
  else
    echo "FAIL printed: no job on the queue"
    failures=$((failures + 1))
  fi
fi
# Files taken out of the tree: each call fails naming the file.
mv "$tree/Templates/vm60/Danfe" "$work/Danfe"
host sem-danfe faltas.js 'C:\Loja\' danfe
mv "$work/Danfe" "$tree/Templates/vm60/Danfe"
rm "$tree/Templates/vm60/Conversor/NFeDataSets.xml"
host sem-dicionario faltas.js 'C:\Loja\' dicionario

"$wine" regsvr32 /s /u "$dllWin"
[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
echo "all passed"
