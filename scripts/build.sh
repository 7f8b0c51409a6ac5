#!/usr/bin/env bash
# Configures and builds into build/: everything (application, tests, benchmarks), or only the targets
# named as arguments (scripts/run.sh builds the application alone). VELMORA_JOBS sets the number of
# parallel jobs (all cores by default); VELMORA_BUILD_BENCH=OFF leaves the benchmarks out (the test
# command does; a plain build.sh builds them). VELMORA_OPT_FLAGS replaces the optimised build's flags
# (the test command builds with -O1 and no debug information: a quarter less compile time, and
# speed is measured by the benchmarks, never by the tests). VELMORA_TEST_OPT_FLAGS adds flags to the
# test programs' own sources: the test command compiles them with -O0 (a quarter to a half less
# compile time), while the code under test keeps the build's optimisation.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="${VELMORA_OPT_FLAGS:--O2 -g1 -DNDEBUG}" \
  -DVELMORA_BUILD_BENCH="${VELMORA_BUILD_BENCH:-ON}" -DVELMORA_TEST_OPT_FLAGS="${VELMORA_TEST_OPT_FLAGS:-}" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build build --parallel "${VELMORA_JOBS:-$(nproc)}" "${targets[@]}"
