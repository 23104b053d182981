#!/usr/bin/env bash
# Builds and runs the processing benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
"${RAVQUIN_BUILD_DIR:-build}/bench/ravquin_bench" "$@"
