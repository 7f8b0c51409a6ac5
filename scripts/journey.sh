#!/usr/bin/env bash
# The core journey of a person with default settings, run as an unprivileged user made for the run:
# import a site, start it, open it at http:// and https://<name>.test through the real Caddy on
# ports 80 and 443 of loopback, read the process's log line, stop the site and quit with nothing
# left running; then launch again over the same home. Every administrator step goes through pkexec,
# answered by a polkit rule that exists only inside this run.
#
# Runs as root (as CI does). Everything happens inside the run's own network, mount and process
# namespaces: fixed ports, /etc/hosts, the CA store and the polkit rules never meet another program
# on the machine, and the host's configuration stays as it was. The user, its home folder and every
# process are gone afterwards, on failure too.
#
#   bash scripts/journey.sh [path/to/velmora_journey_driver]
set -euo pipefail

fail() { echo "journey: $*" >&2; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
driver=${1:-$root/${VELMORA_BUILD_DIR:-build}/tests/journey/velmora_journey_driver}
[ -x "$driver" ] || fail "no driver at $driver (build the target velmora_journey_driver)"
[ "$(id -u)" -eq 0 ] || fail "must run as root (it creates a user and namespaces); CI runs it so"
for tool in useradd userdel unshare setpriv ip dbus-daemon pkexec setcap curl pgrep; do
  command -v "$tool" >/dev/null || fail "missing $tool (run scripts/install-deps.sh)"
done
[ -x /usr/lib/polkit-1/polkitd ] || fail "missing /usr/lib/polkit-1/polkitd (package polkitd)"

started=$(date +%s%N)
# The work folder is on a file system with extended attributes (setcap needs them) and holds the
# user's home, the private copies mounted over system folders and the logs.
work=$(mktemp -d /tmp/velmora-journey.XXXXXX)
chmod 755 "$work"
user="vjourney$$"
user_made=0

# shellcheck disable=SC2317 # called through the EXIT trap
cleanup() {
  local status=$?
  # The namespaces' processes ended with their first process; anything of the user's that got
  # out of them (there should be none) ends here, by its id.
  if [ "$user_made" -eq 1 ]; then
    local pids
    pids=$(pgrep -u "$user" || true)
    if [ -n "$pids" ]; then
      echo "journey: ending left-over processes of $user: $pids" >&2
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null || true
      # userdel refuses a user with processes: wait until they are gone (for 5 s at most).
      for _ in $(seq 100); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.05
      done
    fi
    userdel "$user" 2>/dev/null || echo "journey: could not remove the user $user" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

useradd --no-create-home --home-dir "$work/home" --shell /bin/bash --user-group "$user"
user_made=1
install -d -o "$user" -g "$user" -m 700 "$work/home"
install -d -m 755 "$work/bin"
install -m 755 "$driver" "$work/bin/velmora_journey_driver"
# The site: a small project with a velmora.yml and a Procfile, in the user's Projects folder.
install -d -o "$user" -g "$user" -m 755 "$work/home/Projects"
cp -r "$root/tests/journey/site" "$work/home/Projects/journey-site"
chown -R "$user:$user" "$work/home/Projects"

status=0
unshare --net --mount --pid --fork --mount-proc --kill-child \
  bash "$root/scripts/journey-inside.sh" "$work" "$user" "$work/home/Projects/journey-site" || status=$?

elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
elapsed="$((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000)))"
if [ "$status" -eq 0 ]; then
  echo "journey: PASSED in $elapsed s"
else
  echo "journey: FAILED (exit $status) after $elapsed s" >&2
fi
exit "$status"
