#!/usr/bin/env bash
# Installs what is missing, builds and runs every test twice: the normal build, and the tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the programs that scripts/build-plain.sh
# builds without unity batches, precompiled headers or SIMD paths. The tests run inside their own D-Bus session
# with an unlocked keyring, so the secure-store integration test talks to a real Secret Service;
# every test sandboxes HOME and the user defaults itself. Then each reader of outside text is fuzzed
# for a short, fixed time (scripts/fuzz.sh). Last, the core journey runs as an ordinary
# user made for the run (scripts/journey.sh; it needs root for the user and the namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
VELMORA_BUILD_BENCH=OFF VELMORA_OPT_FLAGS="-O1 -DNDEBUG" VELMORA_TEST_OPT_FLAGS=-O0 bash scripts/build.sh
bash scripts/build-asan.sh
dbus-run-session -- bash scripts/ctest-session.sh "$@"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
VELMORA_BUILD_DIR=build-asan dbus-run-session -- bash scripts/ctest-session.sh "$@"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
bash scripts/build-plain.sh
VELMORA_BUILD_DIR=build-plain dbus-run-session -- bash scripts/ctest-session.sh "$@"
bash scripts/fuzz.sh
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" bash scripts/journey.sh build/tests/journey/velmora_journey_driver
