#!/usr/bin/env bash
# Starts the built Standalone app on a virtual display and writes a PNG of the screen with its
# window: scripts/screenshot.sh [output.png] (default <build>/test-output/standalone.png).
# The app runs with a temporary home, so it neither reads nor writes the user's settings or presets.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVQUIN_BUILD_DIR:-build}"
app="$(pwd)/$build_dir/Ravquin_artefacts/Release/Standalone/Ravquin"
out="$(realpath -m "${1:-$build_dir/test-output/standalone.png}")"
[ -x "$app" ] || { echo "no Standalone app at $app; build first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

xvfb-run -a -s "-screen 0 1024x700x24" env HOME="$home" APP="$app" OUT="$out" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    "$APP" >/dev/null 2>&1 &
    app=$!
    sleep "${RAVQUIN_SCREENSHOT_WAIT:-4}"
    scrot --overwrite "$OUT"
    kill "$app" "$wm" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
'
echo "wrote $out"
