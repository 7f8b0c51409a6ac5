#!/usr/bin/env bash
# Builds the tests of the areas with threads, sockets and object lifetimes to watch with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (only the test programs and what
# they link). Optimised lightly (-O1) so the sanitized tests run at a fair speed, with line tables
# (-g1) for the reports' backtraces; any report ends the test that caused it (see scripts/test.sh
# for the run-time options).
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_TEST_AREAS="platform;models;process;sites;database;mail;runtimes;deploy;serving" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan --target velmora_tests --parallel "${VELMORA_JOBS:-$(nproc)}"
