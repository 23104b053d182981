#!/usr/bin/env bash
# Sets up, builds and runs every test (UI tests on a virtual display with a window manager).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
./scripts/test-tsan.sh
./scripts/test-asan.sh
build_dir="${RAVQUIN_BUILD_DIR:-build}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./scripts/run-tests-on-display.sh "$build_dir"
