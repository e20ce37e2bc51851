# Sourced by the full-screen tests: Wine's prefix and display made ready, a
# private work folder removed at the end, and one run of a test program on
# Wine's virtual desktop (where mode switches work) that writes one result line.
#   source fullscreen_support.sh SCRIPTS_DIR PREFIX_DIR
source "$1/wine-env.sh" "$2"
ks_wine_prefix_ready
ks_wine_display_ready
ks_fullscreen_work=$(mktemp -d)
trap 'rm -rf "$ks_fullscreen_work"' EXIT

# ks_fullscreen_result DESKTOP PROGRAM ARGS...: runs PROGRAM ARGS... followed
# by the Windows path of a new result file on the 1024 × 768 virtual
# desktop DESKTOP, waits up to a minute for the file, and prints its line
# ("no result" when none came).
ks_fullscreen_result() {
  local desktop=$1; shift
  local result
  result=$(mktemp -u "$ks_fullscreen_work/result.XXXXXX")
  timeout 90 env LC_ALL=ja_JP.UTF-8 "$KS_WINE" explorer "/desktop=$desktop,1024x768" \
    "$@" "$(ks_windows_path "$result")" >/dev/null 2>&1 || true
  ks_wait_for_file "$result" || true
  cat "$result" 2>/dev/null || echo "no result"
}
