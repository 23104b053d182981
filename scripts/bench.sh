#!/usr/bin/env bash
# Builds and runs the processing benchmark; arguments go to Google Benchmark, e.g.
#   ./scripts/bench.sh --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
"${RAVQUIN_BUILD_DIR:-build}/bench/ravquin_bench" "$@"
