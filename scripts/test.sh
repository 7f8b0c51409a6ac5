#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The tests run inside their own D-Bus
# session with an unlocked keyring, so the secure-store integration test talks to a real
# Secret Service; every test sandboxes HOME and the user defaults itself.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec dbus-run-session -- bash scripts/ctest-session.sh "$@"
