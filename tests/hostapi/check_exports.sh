#!/usr/bin/env bash
# The engine exports exactly the host functions of the built families (the
# names of the generated export definitions), undecorated, and none of the
# functions that plug-ins export.
#   check_exports.sh OBJDUMP ENGINE.exe kestrune.def
set -euo pipefail
objdump=$1 exe=$2 def=$3
exported=$("$objdump" -p "$exe" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
           sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
wanted=$(grep '^ks' "$def" | sort)
if [ "$exported" != "$wanted" ]; then
  echo "exports differ from the definitions:"
  diff <(echo "$wanted") <(echo "$exported") || true
  exit 1
fi
if grep -q '@' <<<"$exported"; then echo "decorated export"; exit 1; fi
for own in ksGetVersion ksLoadSystem ksLoadInit ksGetFunction ksUnloadSystem ksUnloadExit; do
  if grep -qx "$own" <<<"$exported"; then echo "the engine exports $own"; exit 1; fi
done
echo "$(wc -l <<<"$exported") host functions exported"
