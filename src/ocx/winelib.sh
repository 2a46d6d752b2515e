#!/bin/sh
# Compiler and linker launcher of the winelib targets: CMake calls "winelib.sh <native compiler> <args>",
# and the step runs with Wine's compiler driver instead, which adds the Windows headers, -fshort-wchar
# and, at link time, the entry points of the module's .spec file. A module linked as "x.dll" comes out
# as "x.dll.so"; it is renamed, since Wine loads an in-process server by the file name the registry gives.
set -e
native=$1
shift
case "$native" in
  *++*) driver=wineg++ ;;
  *) driver=winegcc ;;
esac
out=
prev=
link=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  [ "$a" = "-c" ] && link=no
  prev=$a
done
"$driver" "$@"
if [ -z "$link" ] && [ -n "$out" ] && [ -f "$out.so" ]; then
  mv -f "$out.so" "$out"
fi
