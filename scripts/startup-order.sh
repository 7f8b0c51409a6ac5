#!/usr/bin/env bash
# Writes cmake/startup-order.txt: the functions of the application that run from its launch to its
# first painted window and its quit, as callgrind sees them, then the read-only data they read
# (Qt's meta-objects, resources, tables), as lackey sees the loads, in one start each with 1,000
# sites in the store (the start-up benchmark's home folder). The optimised build lays these together
# (cmake/StartupLayout.cmake). Run it when start-up runs other code than before, from an optimised
# build that has the benchmarks; valgrind and python3 are needed, and the data pass takes minutes:
#   scripts/startup-order.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app=$(realpath "$build/src/app/velmora")
home=$("$build/bench/app/velmora_startup_bench" --prepare-home)
profile=$(mktemp)
trap 'rm -rf "$home" "$profile" "$profile.data"' EXIT
run() {
  HOME="$home" QT_QPA_PLATFORM=offscreen timeout 1800 valgrind "$@" "$app" --quit-after-first-paint
}

# Functions. Callgrind names an object or a function in full once, with a number that later lines
# repeat alone.
run --tool=callgrind --demangle=no --callgrind-out-file="$profile" >/dev/null 2>&1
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

# Read-only data. Valgrind loads a position-independent executable at 0x108000; the entry point's
# instruction seen at that offset confirms it. Lackey prints addresses as zero-padded hex, so the
# range test compares strings of equal length.
bias=$((0x108000))
read -r first last entry < <(python3 - "$app" "$bias" <<'PY'
import re, subprocess, sys
app, bias = sys.argv[1], int(sys.argv[2])
sections = subprocess.run(["readelf", "-SW", app], capture_output=True, text=True, check=True).stdout
spans = [(int(m[0], 16), int(m[1], 16)) for m in
         re.findall(r"\]\s+\.rodata\S*\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", sections)]
header = subprocess.run(["readelf", "-hW", app], capture_output=True, text=True, check=True).stdout
entry = int(re.search(r"Entry point address:\s+0x([0-9a-f]+)", header)[1], 16)
print("%08x %08x %08x" % (bias + min(a for a, _ in spans), bias + max(a + s for a, s in spans), bias + entry))
PY
)
run --tool=lackey --trace-mem=yes --log-fd=3 3>&1 >/dev/null 2>/dev/null | awk -v first="$first" -v last="$last" -v entry="$entry" '
  $1 == "I" { if (substr($2, 1, index($2, ",") - 1) "" == entry "") entered = 1; next }
  { address = substr($2, 1, index($2, ",") - 1) ""
    if (length(address) == 8 && address >= first "" && address < last "") seen[address] = 1 }
  END { if (!entered) { print "the executable was not where expected" > "/dev/stderr"; exit 1 }
        for (address in seen) print address }
' > "$profile.data"
nm -S --defined-only "$app" | python3 -c '
import bisect, sys
bias = int(sys.argv[1])
data = sorted((int(a, 16), int(s, 16), n) for a, s, t, n in
              (line.split() for line in sys.stdin if len(line.split()) == 4) if t in "rRV")
starts = [d[0] for d in data]
read = set()
for line in open(sys.argv[2]):
    address = int(line, 16) - bias
    i = bisect.bisect_right(starts, address) - 1
    if i >= 0 and address < data[i][0] + data[i][1] and not data[i][2].startswith("CSWTCH"):
        read.add(data[i][2])
print("\n".join(sorted(read)))
' "$bias" "$profile.data" >> cmake/startup-order.txt
echo "$(wc -l < cmake/startup-order.txt) functions and data in cmake/startup-order.txt"
