#!/usr/bin/env bash
# Sets up, builds and runs every test (UI tests on a virtual display with a window manager).
# Every step runs even when an earlier one failed, except the main suite after a failed build;
# then the command fails and names the steps that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVQUIN_BUILD_DIR:-build}"

failed=()
step() {
    local name="$1"
    shift
    echo "== test.sh: $name: $*"
    "$@"
    local rc=$?
    if [ $rc -ne 0 ]; then
        echo "== test.sh: $name failed (rc $rc)"
        failed+=("$name")
    fi
    return $rc
}

step setup ./scripts/setup.sh
step build ./scripts/build.sh
build_rc=$?
step tsan ./scripts/test-tsan.sh
step asan ./scripts/test-asan.sh
if [ $build_rc -eq 0 ]; then
    step "main suite" xvfb-run -a -s "-screen 0 1280x1024x24" ./scripts/run-tests-on-display.sh "$build_dir"
else
    echo "== test.sh: main suite skipped: it needs the build"
    failed+=("main suite (skipped)")
fi

if [ ${#failed[@]} -gt 0 ]; then
    printf -v list '%s, ' "${failed[@]}"
    echo "== test.sh: FAILED: ${list%, }" >&2
    exit 1
fi
echo "== test.sh: every step passed"
