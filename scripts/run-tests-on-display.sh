#!/usr/bin/env bash
# Runs CTest on the current X display; windows of a non-app process need a window manager.
set -euo pipefail
build_dir="$1"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
sleep 0.5
ctest --test-dir "$build_dir" --output-on-failure --parallel "${RAVQUIN_JOBS:-$(nproc)}"
