#!/usr/bin/env bash
# Configures and builds everything (application, tests, benchmarks) into build/. VELMORA_JOBS sets
# the number of parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --parallel "${VELMORA_JOBS:-$(nproc)}"
