#!/usr/bin/env bash
# Configures and builds everything (plug-in, tests, test host, benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVQUIN_BUILD_DIR:-build}"
jobs="${RAVQUIN_JOBS:-$(nproc)}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$jobs"
