#!/usr/bin/env bash
# A 32-bit and a 64-bit quelbix.dll registered in one WoW64 prefix, each with the regsvr32 of its bitness:
# each script host (system32's and syswow64's cscript) creates the classes of its own view; unregistering one
# leaves the other answering, with the ProgID and type library keys both share; unregistering both leaves
# no key of ours. Both are the installed tree's (cmake --install lays the other bitness's DLL beside this
# build's). The C++ client, of this build's bitness, checks this build's registration.
#
#   run-wow64.sh <build folder> <this DLL's folder in the tree> <the other DLL's folder in the tree>
#                <krv_com_client.exe> <member table> <enum table>
set -euo pipefail

build=$1
dllDir=$2
otherDir=$3
client=$4
members=$5
enums=$6
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=wine-clients.sh
. "$here/wine-clients.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quelbix-wow64.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$(wine_loader 64)" wineboot -i >/dev/null 2>&1
tree=$WINEPREFIX/drive_c/Quelbix
cmake --install "$build" --prefix "$tree" >/dev/null
dll=$tree/$dllDir/quelbix.dll
other=$tree/$otherDir/quelbix.dll
use_wine_of "$other" || exit 1
otherWine=$wine
otherBits=$bits
use_wine_of "$dll" || exit 1
[[ $bits != "$otherBits" ]] || { echo "FAIL both modules are $bits-bit"; exit 1; }
mkdir -p "$work/bin$bits"
cp "$client" "$work/bin$bits/krv_com_client.exe"
dllWin=$(winpath "$dll")
otherWin=$(winpath "$other")
responde=$(winpath "$here/scripts/responde.js")

regsvr() {  # name, loader, arguments...: a regsvr32 step that must succeed
  local name=$1 loader=$2
  shift 2
  if "$loader" regsvr32 /s "$@" >/dev/null 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

regsvr "regsvr32 ($bits-bit)" "$wine" "$dllWin"
regsvr "regsvr32 ($otherBits-bit)" "$otherWine" "$otherWin"
run "both: $bits-bit host" "$wine" cscript //nologo "$responde"
run "both: $otherBits-bit host" "$otherWine" cscript //nologo "$responde"

regsvr "regsvr32 /u ($otherBits-bit)" "$otherWine" /u "$otherWin"
run "$otherBits-bit gone: registration" "$wine" "$work/bin$bits/krv_com_client.exe" registered "$dllWin" "$members" "$enums"
run "$otherBits-bit gone: $bits-bit host" "$wine" cscript //nologo "$responde"
run "$otherBits-bit gone: $otherBits-bit host" "$otherWine" cscript //nologo "$responde" ausente

regsvr "regsvr32 ($otherBits-bit) again" "$otherWine" "$otherWin"
regsvr "regsvr32 /u ($bits-bit)" "$wine" /u "$dllWin"
run "$bits-bit gone: $otherBits-bit host" "$otherWine" cscript //nologo "$responde"
run "$bits-bit gone: $bits-bit host" "$wine" cscript //nologo "$responde" ausente

regsvr "regsvr32 /u ($otherBits-bit) last" "$otherWine" /u "$otherWin"
run "none registered" "$wine" "$work/bin$bits/krv_com_client.exe" unregistered
# Neither view keeps a key that names us (the client sees only its own): the registry as Wine saves it.
wineserver -w
left=$(grep -ci quelbix "$WINEPREFIX/system.reg" || true)
if [[ $left -eq 0 ]]; then
  echo "ok   no key of ours left in either view"
else
  echo "FAIL $left line(s) of the registry still name us:"
  grep -i -B2 quelbix "$WINEPREFIX/system.reg" | head -n 40
  failures=$((failures + 1))
fi

echo "$failures step(s) failed"
exit "$failures"
