#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs the main job: the script
# virtual machine running a demo script image under Wine (the image is made
# from a text listing by the project's assembler).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

demo="$root/build/demo"
mkdir -p "$demo"
listing="$root/tools/demo/demo.kasm"
"$root/build/native/tools/vm/kvm_asm" "$listing" -o "$demo/demo.mei"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix"
trap '"$root/scripts/wine-session.sh" stop "$prefix"' EXIT
"$root/scripts/wine-run.sh" --prefix "$prefix" "$root/build/win64/tools/vm/kvm_run.exe" "$demo/demo.mei"
