#!/usr/bin/env bash
# Builds into build-plain/, with the unity batches, the precompiled headers and the hand-written
# SIMD paths all off, the test programs of the code that has vector paths or had them (schema and
# model reading, mail parsing and storage, the log path and the platform layer), so that each of
# their sources compiles on its own includes and the plain fallbacks are built and tested.
# A subset, to keep CI's time: scripts/test.sh runs these programs afterwards. The whole tree
# builds this way too, configured without the two lists of programs (about twice the time of the
# normal build).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VELMORA_PLAIN_DIR:-build-plain}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="${VELMORA_OPT_FLAGS:--O1 -DNDEBUG}" -DVELMORA_TEST_OPT_FLAGS=-O0 \
  -DVELMORA_BUILD_BENCH=OFF -DVELMORA_UNITY_BUILD=OFF -DVELMORA_PCH=OFF -DVELMORA_SIMD=OFF \
  -DVELMORA_TEST_AREAS="platform;process;sites;mail" \
  -DVELMORA_TEST_PROGRAMS="velmora_sites_tests;velmora_mail_tests;velmora_process_tests;velmora_platform_tests" >/dev/null
cmake --build "$dir" --target velmora_tests --parallel "${VELMORA_JOBS:-$(nproc)}"
