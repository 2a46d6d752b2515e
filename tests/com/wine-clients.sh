# Sourced by the scripts that drive the automation server on Wine: the 64-bit loader, and the run of a
# client whose closing line "N passed, N failed" is what counts (cscript exits 0 even when a script dies
# silently). The clients' outputs go to $work, set before the first run; failed clients count in $failures.
wine64=$(command -v /usr/lib/wine/wine64 || command -v wine64 || true)
[[ -x "$wine64" ]] || { echo "FAIL wine64 not found"; exit 1; }

failures=0
report() {  # name, output file: the client's closing line decides
  local last
  last=$(tail -n 1 "$2")
  if [[ "$last" =~ ^[0-9]+\ passed,\ 0\ failed$ ]]; then
    echo "ok   $1: $last"
  else
    echo "FAIL $1: ${last:-no closing line}"
    failures=$((failures + 1))
  fi
}
run() {  # name, command...: runs a client, keeps its output without CRs
  local name=$1
  shift
  "$@" 2>/dev/null | tr -d '\r' >"$work/$name.out" || true
  cat "$work/$name.out"
  report "$name" "$work/$name.out"
}
winpath() { "$wine64" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
