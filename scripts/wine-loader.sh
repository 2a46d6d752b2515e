# Sourced by the scripts that run quelbix.dll under Wine: the loader of the module's bitness. Once wine32 is
# installed, `wine` starts the 32-bit loader, which can neither register nor create a 64-bit object, and the
# 64-bit loader cannot load a 32-bit one; so every command that meets the module goes through its loader.

module_bits() {  # module: 32 or 64, from the ELF class byte of the winelib module
  case "$(od -An -tu1 -j4 -N1 "$1" 2>/dev/null | tr -d ' ')" in
    1) echo 32 ;;
    2) echo 64 ;;
    *) return 1 ;;
  esac
}

wine_loader() {  # 32 or 64: the path of Wine's loader of that bitness
  if [[ $1 == 32 ]]; then
    command -v /usr/lib/wine/wine || return 1
  else
    command -v /usr/lib/wine/wine64 || command -v wine64 || return 1
  fi
}

use_wine_of() {  # module: sets $bits and $wine (its loader), or fails naming what is missing
  bits=$(module_bits "$1") || { echo "FAIL $1 is not a winelib module" >&2; return 1; }
  wine=$(wine_loader "$bits") || {
    echo "FAIL Wine's $bits-bit loader not found (scripts/install-deps$([[ $bits == 32 ]] && echo ' --i386'))" >&2
    return 1
  }
}
