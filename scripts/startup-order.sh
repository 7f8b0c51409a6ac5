#!/usr/bin/env bash
# Writes cmake/startup-order.txt, the functions of the application that run from its launch to its
# first painted window and its quit, as callgrind sees them in one start with 1,000 sites in the
# store (the start-up benchmark's home folder). The optimised build lays these functions together
# (cmake/StartupLayout.cmake). Run it when start-up runs other code than before, from an optimised
# build that has the benchmarks (valgrind needed):
#   scripts/startup-order.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app=$(realpath "$build/src/app/velmora")
home=$("$build/bench/app/velmora_startup_bench" --prepare-home)
profile=$(mktemp)
trap 'rm -rf "$home" "$profile"' EXIT
HOME="$home" QT_QPA_PLATFORM=offscreen timeout 600 valgrind --tool=callgrind --demangle=no \
  --callgrind-out-file="$profile" "$app" --quit-after-first-paint >/dev/null 2>&1
# Callgrind names an object or a function in full once, with a number that later lines repeat alone.
awk -v app="$app" '
  function named(text, kind,   id, rest) {
    if (match(text, /^\([0-9]+\)/)) {
      id = substr(text, 2, RLENGTH - 2)
      rest = substr(text, RLENGTH + 2)
      if (rest != "") names[kind, id] = rest
      return names[kind, id]
    }
    return text
  }
  /^ob=/  { object = named(substr($0, 4), "ob"); next }
  /^cob=/ { named(substr($0, 5), "ob"); next }
  /^cfn=/ { named(substr($0, 5), "fn"); next }
  /^fn=/  {
    name = named(substr($0, 4), "fn")
    sub(/\047[0-9]+$/, "", name)  # the depth of a recursive call
    if (object == app && name !~ /^0x/ && name != "(below main)") print name
  }
' "$profile" | LC_ALL=C sort -u > cmake/startup-order.txt
echo "$(wc -l < cmake/startup-order.txt) functions in cmake/startup-order.txt"
