#!/usr/bin/env bash
# Builds the test programs that exercise threads, sockets, child processes and object lifetimes with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (only those programs and what
# they link): the services with background work of the logic libraries, not the screens, whose tests
# run in the normal build. A new lifetime test goes into one of these programs, or its program joins
# the list. Optimised lightly (-O1) so the sanitized tests run at a fair speed, with line tables
# (-g1) for the reports' backtraces; the test programs' own sources at -O0, which halves their
# compile time; any report ends the test that caused it (see scripts/test.sh for the run-time
# options). The build is clang's, with libFuzzer's coverage in every object, so that the fuzz
# targets of fuzz/ (scripts/fuzz.sh) come from the same objects instead of a build of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
programs="velmora_support_tests;velmora_platform_tests;velmora_models_tests;velmora_process_tests"
programs+=";velmora_site_lifecycle_tests;velmora_serving_tests;velmora_mail_tests;velmora_runtimes_tests"
programs+=";velmora_app_tests;velmora_deploy_tests;velmora_git_tests;velmora_settings_tests"
# The site tabs own background work (the overview's project reading, the settings' secrets and saves).
programs+=";velmora_site_tabs_tests"
# The deployment screens own their loads and streamed logs, and drop results for screens that went.
programs+=";velmora_deploy_views_tests"
# The dependency tabs' commands, reads and gem metadata cache.
programs+=";velmora_packages_tests"
# The Rails tabs own their loads and runs; a run starts from a row of a list its refresh replaces.
programs+=";velmora_rails_views_tests"
# The debug pipes: writes on a worker, closes from both sides, sessions ended by broken pipes.
programs+=";velmora_debug_tests"
# The query builder page owns its model discovery and drops its result when the page has gone.
programs+=";velmora_database_querybuilder_views_tests"
# The site database tab owns its loads and commands, stops them when it goes, and drops late results.
programs+=";velmora_database_sitetab_tests"
flags="-fsanitize=fuzzer-no-link -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_TEST_AREAS="platform;models;process;sites;settings;serving;mail;runtimes;deploy;git;app;rails;packages;debug;database" \
  -DVELMORA_TEST_PROGRAMS="$programs" -DVELMORA_TEST_OPT_FLAGS=-O0 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan --target velmora_tests velmora_fuzzers --parallel "${VELMORA_JOBS:-$(nproc)}"
