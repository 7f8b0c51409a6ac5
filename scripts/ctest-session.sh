#!/usr/bin/env bash
# Runs inside a private D-Bus session (scripts/test.sh starts it with dbus-run-session): starts an
# unlocked gnome-keyring as the session's Secret Service, then ctest. VELMORA_BUILD_DIR picks
# another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VELMORA_BUILD_DIR:-build}

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "ctest-session.sh: no D-Bus session bus; run it as: dbus-run-session -- bash $0" >&2
  exit 1
fi

# The keyring keeps its files in a throw-away folder, never in the user's own keyrings.
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# --unlock reads the new keyring's password from standard input and creates it unlocked.
if ! keyring_env=$(printf 'velmora-ci' | gnome-keyring-daemon --unlock --components=secrets); then
  echo "ctest-session.sh: gnome-keyring-daemon did not start" >&2
  exit 1
fi
eval "$keyring_env"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# The daemon registers on the bus asynchronously; wait until the Secret Service answers.
for _ in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done

ctest --test-dir "$build_dir" --output-on-failure --parallel "${VELMORA_JOBS:-$(nproc)}" --timeout 300 "$@"
