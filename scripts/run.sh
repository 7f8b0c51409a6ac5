#!/usr/bin/env bash
# Installs what is missing, builds the application alone (no tests, no benchmarks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh velmora
exec ./build/src/app/velmora "$@"
