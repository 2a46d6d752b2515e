#!/usr/bin/env bash
# The automation server on Wine's COM runtime, as a host meets it: a fresh Wine prefix in a temporary
# folder (a 32-bit prefix for a 32-bit DLL, each command run by the loader of the DLL's bitness), the build
# installed into C:\NFe\ (cmake --install) and its DLL registered from there with regsvr32, the C++ vtable
# client and the VBScript and JScript clients through cscript, then regsvr32 /u and a check that no key of
# ours is left. Each client closes with "N passed, N failed"; cscript exits 0 even when a script dies
# silently, so that line is what counts.
#
#   run-wine.sh <build folder> <the DLL's folder in the tree> <krv_com_client.exe> <the contract's member
#               table> <its enumeration table>
set -euo pipefail

build=$1
dllDir=$2
client=$3
members=$4
enums=$5
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=wine-clients.sh
. "$here/wine-clients.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/quelbix-com.XXXXXX")
# The tree is laid out first, to know the DLL's bitness, and moved into the prefix once it is made.
cmake --install "$build" --prefix "$work/NFe" >/dev/null
use_wine_of "$work/NFe/$dllDir/quelbix.dll" || exit 1
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
if [[ $bits == 32 ]]; then export WINEARCH=win32; fi
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$wine" wineboot -i >/dev/null 2>&1
tree=$WINEPREFIX/drive_c/NFe
mv "$work/NFe" "$tree"
# A certificate of the company, in the library's store and as a file the hosts name.
mkdir -p "$work/certs"
password=senha-do-teste
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:12345678000195" >/dev/null 2>&1
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -passout "pass:$password" \
  -out "$work/certs/empresa.pfx"
cp "$work/certs/empresa.pfx" "$work/prefix/drive_c/NFe/empresa.pfx"
localDate() { date -d "$(openssl x509 -noout "-$1" -in "$work/cert.pem" | cut -d= -f2)" +%d/%m/%Y; }
validFrom=$(localDate startdate)
validTo=$(localDate enddate)
export QUELBIX_CERT_STORE=$work/certs
mkdir -p "$work/bin" "$work/module"
cp "$client" "$work/bin/krv_com_client.exe"
dllWin=$(winpath "$tree/$dllDir/quelbix.dll")

if ! "$wine" regsvr32 /s "$dllWin" >/dev/null 2>&1; then
  echo "FAIL regsvr32 $dllWin"
  exit 1
fi
echo "ok   regsvr32 $dllWin"

client="$wine $work/bin/krv_com_client.exe"
export QUELBIX_MODULE_DIR=$work/module
run registered $client registered "$dllWin" "$members" "$enums"
run vtable $client objects 'C:\NFe\' "$password"
run properties.js "$wine" cscript //nologo "$(winpath "$here/scripts/properties.js")"
run checks.js "$wine" cscript //nologo "$(winpath "$here/scripts/checks.js")"
run members.js "$wine" cscript //nologo "$(winpath "$here/scripts/members.js")"
run contingencia.js "$wine" cscript //nologo "$(winpath "$here/scripts/contingencia.js")" 'C:\NFe\' "$password"
run checks.vbs "$wine" cscript //nologo "$(winpath "$here/scripts/checks.vbs")" 'C:\NFe\' "$password" \
  "$validFrom" "$validTo"
# The converter's files are the installed tree's, in the template folder of layout 4.00.
cp "$here/scripts/venda.rec" "$work/prefix/drive_c/NFe/venda.rec"
run conversores.js "$wine" cscript //nologo "$(winpath "$here/scripts/conversores.js")" 'C:\NFe\' 'C:\NFe\venda.rec'
unset QUELBIX_MODULE_DIR
run hostfolder $client hostfolder

if "$wine" regsvr32 /s /u "$dllWin" >/dev/null 2>&1; then
  echo "ok   regsvr32 /u"
else
  echo "FAIL regsvr32 /u"
  failures=$((failures + 1))
fi
run unregistered $client unregistered

echo "$failures client(s) failed"
exit "$failures"
