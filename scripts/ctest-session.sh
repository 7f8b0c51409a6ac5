#!/usr/bin/env bash
# Runs inside a private D-Bus session: starts an unlocked keyring, then ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
keyring_home=$(mktemp -d)
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'velmora-ci' | gnome-keyring-daemon --unlock --components=secrets)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
