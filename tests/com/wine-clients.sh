# Sourced by the scripts that drive the automation server on Wine: the loader of the module's bitness
# (use_wine_of, scripts/wine-loader.sh), and the run of a client whose closing line "N passed, N failed" is
# what counts (cscript exits 0 even when a script dies silently). The clients' outputs go to $work, set
# before the first run; failed clients count in $failures.
# shellcheck source=../../scripts/wine-loader.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-loader.sh"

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
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
