#!/usr/bin/env bash
# Builds the tests under ThreadSanitizer and runs those that write parameters from other threads.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVQUIN_TSAN_BUILD_DIR:-build-tsan}"
jobs="${RAVQUIN_JOBS:-$(nproc)}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVQUIN_SANITIZER=thread -DRAVQUIN_BUILD_BENCH=OFF
cmake --build "$build_dir" --target ravquin_tests --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$build_dir/tests/ravquin_tests" --gtest_filter='LinkThreads.*:HandMadeStates.*:RestoredLinks.*:HostAnnouncer.*:BandLinks.*OnEveryThread:EditorLifetime.*:PluginEditor.Links*:PluginEditor.GlobalBypass*:PresetWiring.ChangeHookOff*:PresetThreads.*:ProcessorLifetime.*'
