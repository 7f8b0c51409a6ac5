#!/usr/bin/env bash
# The inside of scripts/journey.sh: runs as root as the first process of the run's own network,
# mount and process namespaces (everything it starts ends with it). Gives the run private copies
# of the system files it may change, a system bus and polkitd of its own with a rule that lets the
# run's user through pkexec without a password, then runs the journey driver as that user.
#
#   journey-inside.sh <work folder> <user> <project folder>
set -euo pipefail
work=$1
user=$2
project=$3
home=$work/home
say() { echo "journey: $*"; }
fail() { echo "journey: FAILED: $*" >&2; exit 1; }

ip link set lo up

# Anything written under /etc stays in this run: an overlay over the host's /etc where the kernel
# allows one (not on every container file system), else a copy of it mounted over it. /etc/hosts
# is a bind-mounted copy on top, as containers provide it, so it cannot be replaced by a rename.
# The CA store's folder of added certificates is a private copy too.
mkdir -p "$work/etc-upper" "$work/etc-overlay-work"
if mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-overlay-work" /etc \
     2>/dev/null; then
  say "/etc is a private overlay"
else
  cp -a /etc "$work/private-etc"
  mount --bind "$work/private-etc" /etc
  say "/etc is a private copy (no overlay here)"
fi
# The root-owned copy of Caddy that may bind low ports goes to /usr/local/lib/velmora: that folder
# stays in this run too.
mkdir -p "$work/lib-upper" "$work/lib-overlay-work"
if ! mount -t overlay overlay -o "lowerdir=/usr/local/lib,upperdir=$work/lib-upper,workdir=$work/lib-overlay-work" \
     /usr/local/lib 2>/dev/null; then
  cp -a /usr/local/lib "$work/private-local-lib"
  mount --bind "$work/private-local-lib" /usr/local/lib
fi
private_copy() { # <path> <name>: a private copy of a file or folder mounted over it
  cp -a "$1" "$work/private-$2"
  mount --bind "$work/private-$2" "$1"
}
private_copy /etc/hosts hosts
mkdir -p /usr/local/share/ca-certificates
private_copy /usr/local/share/ca-certificates local-ca-certificates
mkdir -p "$work/polkit-rules" /run/dbus
mount --bind "$work/polkit-rules" /etc/polkit-1/rules.d
mount -t tmpfs -o mode=755 tmpfs /run/dbus

cat > /etc/polkit-1/rules.d/00-velmora-journey.rules <<EOF
// Only inside the journey's namespaces: its user may run pkexec without a password.
polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.policykit.exec" && subject.user == "$user")
        return polkit.Result.YES;
});
EOF

# The run's own system bus and polkitd.
dbus-daemon --system --fork
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
for _ in $(seq 100); do
  if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.05
done

as_user() {
  setpriv --reuid="$user" --regid="$user" --init-groups -- \
    env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run-user" TMPDIR="$work/tmp-user" QT_QPA_PLATFORM=offscreen "$@"
}
install -d -o "$user" -g "$user" -m 700 "$work/run-user" "$work/tmp-user"

# Checks of the ground the journey stands on, so a failure says which part of the machine is missing.
# (through a shell: pkexec refuses a parent that is the namespace's first process)
if ! as_user bash -c 'pkexec /bin/true && exit 0'; then
  cat "$work/polkitd.log" >&2
  fail "pkexec as $user is refused: polkitd or the private system bus did not come up"
fi
say "pkexec as $user goes through polkit without a password"
cp /bin/true "$work/cap-check"
if ! setcap cap_net_bind_service=+ep "$work/cap-check" || ! getcap "$work/cap-check" | grep -q cap_net_bind_service; then
  fail "the file system under $work keeps no file capabilities (extended attributes)"
fi
say "file capabilities work under $work"

status=0
as_user "$work/bin/velmora_journey_driver" --project "$project" || status=$?

# Nothing of the user's may be left: no Caddy, no site process.
if left=$(pgrep -a -u "$user"); then
  echo "journey: FAILED: processes left after quitting:" >&2
  echo "$left" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "--- polkitd log ---" >&2
  cat "$work/polkitd.log" >&2 || true
fi
exit "$status"
