#!/usr/bin/env bash
# Builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer and runs those that read
# untrusted input (host states, preset files, pastes), restore state or process audio, and the
# choice rows whose posted refresh must not touch a deleted row, and the window taking a host's
# non-finite values; the first fault stops the run.
# Dialog and paste tests open windows, so they run on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVQUIN_ASAN_BUILD_DIR:-build-asan}"
jobs="${RAVQUIN_JOBS:-$(nproc)}"
# -O1 with line tables only: the instrumented JUCE builds in less than half the time of -O2 -g,
# and a report still names every frame's file and line.
flags='-O1 -g1 -DNDEBUG'
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVQUIN_SANITIZER=address,undefined -DRAVQUIN_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags"
cmake --build "$build_dir" --target ravquin_tests --parallel "$jobs"
engine='ProcessorLifetime.*:Switches.*:HostAnnouncer.*:BadInput.*:CrossoverSpacing.*:BandLinks.*:BlockProcessing.*:Crossover.*:HostState.*:LinkThreads.*:ParamMigration.*:ParameterLayout.*:Processor.*:PumpEnvelope.*:SyncClock.*:RealtimeSafety.*:Lv2HostPosition.*'
presets='UntrustedXml.*:PresetWiring.*:PresetLoad.*:ChangedMarker.*:PresetTree.*:PresetFiles.*:PresetThreads.*:PresetMenu.*:ABCompare.*:DialogCards.*:ModalPanel.*:ModalDialogOwner.*:PresetDialogs.*:PresetMenuEndToEnd.*'
editor='ChoiceButtonGroup.*:PostedRefresh.*:PluginEditor.ANonFiniteValue*'
export ASAN_OPTIONS="halt_on_error=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' _ \
    "$build_dir/tests/ravquin_tests" --gtest_filter="$engine:$presets:$editor"
