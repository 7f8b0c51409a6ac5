#!/usr/bin/env bash
# Fuzzes every reader of text from outside. The targets of fuzz/ are built by scripts/build-asan.sh
# (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, into build-asan/). This replays
# each input kept under fuzz/regressions/<target>/ (every one once crashed a reader), then fuzzes each target for VELMORA_FUZZ_SECONDS (30) under a memory limit, its corpus seeded from
# the test fixtures and fuzz/seeds/<target>/. A crash fails the run and leaves its input in
# build-asan/fuzzing/crashes/<target>/: keep it under fuzz/regressions/<target>/ with the mend.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${VELMORA_FUZZ_SECONDS:-30}
jobs=${VELMORA_JOBS:-$(nproc)}
bash scripts/build-asan.sh # the fuzz targets are built there, beside the sanitized tests

# The fixture files each target starts from, besides its own seeds.
fixtures_of() {
  local names=()
  case "$1" in
    fuzz_yaml) names=(-name '*.yml' -o -name '*.yaml') ;;
    fuzz_velmora_yml) names=(-name 'velmora.yml') ;;
    fuzz_schema | fuzz_models) names=(-name '*schema.rb') ;;
    fuzz_database_yml) names=(-name 'database*.yml') ;;
    fuzz_procfile) names=(-name 'Procfile*') ;;
    fuzz_package_json) names=(-name 'package.json') ;;
    fuzz_dotenv) names=(-name '.env*') ;;
    fuzz_gemfile) names=(-name 'Gemfile*' -o -name '*outdated*') ;;
    fuzz_mime) names=(-name '*.eml') ;;
    fuzz_html) names=(-name '*.html') ;;
    *) return 0 ;;
  esac
  find tests/fixtures tests/journey -type f \( "${names[@]}" \) -size -256k
}

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
limits=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=20)

fuzz_one() {
  local target=$1 program=build-asan/fuzz/$1
  local work=build-asan/fuzzing
  local corpus=$work/corpus/$target crashes=$work/crashes/$target log=$work/logs/$target.log
  mkdir -p "$corpus" "$crashes" "$work/logs"
  : >"$log"
  if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
    "$program" "${limits[@]}" fuzz/regressions/"$target"/* >>"$log" 2>&1 || return 1
  fi
  if [ -d "fuzz/seeds/$target" ]; then cp -r "fuzz/seeds/$target/." "$corpus/"; fi
  while IFS= read -r file; do cp "$file" "$corpus/$(sha1sum "$file" | cut -c1-16)"; done < <(fixtures_of "$target")
  "$program" "${limits[@]}" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" >>"$log" 2>&1
}

targets=$(cd fuzz && sed -n 's/^velmora_add_fuzzer(\([a-z_]*\) .*/\1/p' CMakeLists.txt)
failed=()
running=0
declare -A pids
for target in $targets; do
  fuzz_one "$target" &
  pids[$target]=$!
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
for target in $targets; do
  if ! wait "${pids[$target]}"; then failed+=("$target"); fi
done
for target in $targets; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-asan/fuzzing/logs/$target.log" | tail -1)
  echo "$target: ${runs:-0} inputs"
done
if [ "${#failed[@]}" -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "=== $target failed; its input is in build-asan/fuzzing/crashes/$target/" >&2
    tail -40 "build-asan/fuzzing/logs/$target.log" >&2
  done
  exit 1
fi
