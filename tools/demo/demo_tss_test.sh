#!/usr/bin/env bash
# The main job's demo in TSS mode under Wine (what scripts/run.sh --tss runs):
# the start-up configuration chooses TSS, the TSS unit starts on the HAL
# device, the plug-in's scene is rendered every frame, the data file is read,
# nobody presses Z (the demo gives up after ten seconds) and the engine ends
# with exit code 0 and a complete shut-down.
#   demo_tss_test.sh SCRIPTS_DIR PREFIX_DIR DEMO_DIR
set -euo pipefail
scripts=$1 prefix=$2 demo=$3
rm -f "$demo/kestrune-demo-tss.log"
status=0
KESTRUNE_TEST_UI=stdout timeout 100 "$scripts/wine-run.sh" --prefix "$prefix" \
  "$demo/kestrune-demo-tss.exe" >/dev/null 2>&1 || status=$?
log=$(tr -d '\r' <"$demo/kestrune-demo-tss.log" 2>/dev/null || true)
fail=0
[ "$status" = 0 ] || { echo "exit code $status"; fail=1; }
for line in 'Startup Config: "tss"' ' using TSS.' '[DtssManager::_CreateD3D] created Direct3D(hard).' \
            'Back format "BGRA". Tex format "BGRA".' '[Kestrune] initialized TSS unit.' \
            '[Kestrune] finalized TSS unit.' '[Kestrune] shut down.'; do
  grep -qF -- "$line" <<<"$log" || { echo "missing in the log: $line"; fail=1; }
done
[ "$fail" = 0 ] || printf '%s\n' "$log"
exit $fail
