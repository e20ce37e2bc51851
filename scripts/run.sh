#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs the main job: the script
# virtual machine running a demo script image under Wine (the image is made
# from a text listing by the project's assembler).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
mkdir -p "$root/build"
echo "building (log: build/build.log)"
"$root/scripts/build.sh" >"$root/build/build.log" 2>&1 || { tail -n 30 "$root/build/build.log"; exit 1; }

demo="$root/build/demo"
mkdir -p "$demo"
listing="$root/tools/demo/demo.kasm"
"$root/build/native/tools/vm/kvm-asm" "$listing" -o "$demo/demo.mei"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix"
trap '"$root/scripts/wine-session.sh" stop "$prefix"' EXIT
echo "running tools/demo/demo.kasm in the script VM under Wine:"
"$root/scripts/wine-run.sh" --prefix "$prefix" "$root/build/win64/tools/vm/kvm-run.exe" -g "$demo/demo.mei"
