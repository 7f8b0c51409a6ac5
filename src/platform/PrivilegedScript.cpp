/*
 * Builds the text of the shell script that does the administrator steps. privilegedScript() writes
 * the shell settings, then the configured paths as quoted assignments, then a run_allowed function
 * generated from the program lists, and last the fixed kBody, which relies on all of these. What
 * differs from call to call is not in the text: steps come as arguments, file contents on standard
 * input. The script goes through its steps twice, first checking them all and storing the contents
 * in a work folder, then carrying them out from those stored copies.
 */
#include "platform/PrivilegedScript.h"

namespace velmora {

namespace {

// The body of the script: it checks every step's inputs as the account it runs as (root, once
// elevated), all of them before the first write, and again on the file system just before each
// write. Targets are the fixed ones only, compared as whole strings (a trailing newline or a ".."
// is another string), each folder on the way must be the fixed one (no link) and no folder above a
// target may be changed by another account. Contents arrive on standard input and are checked too:
// the hosts file's managed block maps addresses to .test names only, the resolver drop-in sends
// ~test to a loopback port only, a CA file holds one PEM certificate only.
const char* const kBody = R"sh(refuse() { echo "Refused: $*" >&2; exit 3; }

# A fixed folder as it stands: the folders that exist on its way resolve to themselves, belong to
# this account or to root, and none may be changed by another account (unless sticky, as /tmp).
check_folder() {
  fixed=$1; d=$fixed
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do d=${d%/*}; [ -n "$d" ] || d=/; done
  resolved=$(realpath -e -- "$d" 2>/dev/null) || refuse "$d cannot be resolved"
  [ "$resolved" = "$d" ] || refuse "$d leads to $resolved"
  [ -d "$d" ] || refuse "$d is not a folder"
  set --; a=$d
  while :; do set -- "$@" "$a"; [ "$a" = / ] && break; a=${a%/*}; [ -n "$a" ] || a=/; done
  stat -c '%u %a %n' -- "$@" > "$work/folders" || refuse "$d cannot be read"
  while read -r owner mode name; do
    if [ "$name" = "$fixed" ] && [ "$owner" != "$me" ]; then refuse "$name belongs to another account"; fi
    [ "$owner" = "$me" ] || [ "$owner" = 0 ] || refuse "$name belongs to another account"
    if [ $((0$mode & 022)) -ne 0 ] && [ $((0$mode & 01000)) -eq 0 ]; then
      refuse "$name may be changed by other accounts"
    fi
  done < "$work/folders"
}

# A file root may replace or remove: one of the fixed targets, and a regular file, not a link.
check_target() {
  t=$1
  case $t in
    "$HOSTS"|"$RESOLVER") folder=${t%/*} ;;
    "$CA_DIR"/*)
      name=${t#"$CA_DIR"/}
      case $name in *[!A-Za-z0-9._-]*|.*) refuse "$t is not a CA file of Velmora" ;; esac
      case $name in velmora-?*.crt) ;; *) refuse "$t is not a CA file of Velmora" ;; esac
      folder=$CA_DIR ;;
    *) refuse "$t is not a file Velmora may change" ;;
  esac
  check_folder "$folder"
  if [ -L "$t" ]; then refuse "$t is a link"; fi
  if [ -e "$t" ]; then
    [ -f "$t" ] || refuse "$t is not a regular file"
    [ "$(realpath -e -- "$t")" = "$t" ] || refuse "$t leads elsewhere"
  fi
}

check_contents() { # target, file
  if [ "$(tr -d '\000' < "$2" | wc -c)" -ne "$(wc -c < "$2")" ]; then refuse "the text for $1 holds a NUL byte"; fi
  case $1 in
    "$HOSTS") awk '
      { line = $0; sub(/^[ \t\r]+/, "", line); sub(/[ \t\r]+$/, "", line) }
      line == "# Velmora.app START" { inside = 1; next }
      line == "# Velmora.app END" { inside = 0; next }
      inside && line !~ /^[0-9A-Fa-f:.]+\t(\*\.)?([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)+test$/ { bad = 1; exit }
      END { exit bad }' "$2" || refuse "a line of the managed block is not a .test hosts entry" ;;
    "$RESOLVER") awk '
      /^$/ || /^#[^\r]*$/ || $0 == "[Resolve]" || $0 == "Domains=~test" { next }
      /^DNS=127\.0\.0\.1:[0-9]+$/ { dns = 1; next }
      { bad = 1; exit }
      END { exit bad || !dns }' "$2" || refuse "the resolver drop-in may only send ~test to a loopback port" ;;
    *) awk '
      NR == 1 { if ($0 != "-----BEGIN CERTIFICATE-----") bad = 1; next }
      $0 == "-----END CERTIFICATE-----" { if (done) bad = 1; done = 1; next }
      done || $0 !~ /^[A-Za-z0-9+\/=]+$/ { bad = 1; exit }
      END { exit bad || !done }' "$2" || refuse "$1 must hold one PEM certificate" ;;
  esac
}

# The copy of the system's Caddy that may bind low ports: made by root from root's own file, in a
# folder of root's, never from a path another account could change.
check_grant() {
  source=$(realpath -e -- "$CADDY_SOURCE" 2>/dev/null) || refuse "$CADDY_SOURCE is missing"
  [ -f "$source" ] || refuse "$source is not a file"
  check_folder "$(dirname -- "$source")"
  info=$(stat -c '%u %a' -- "$source")
  case ${info% *} in 0|"$me") ;; *) refuse "$source belongs to another account" ;; esac
  if [ $((0${info#* } & 022)) -ne 0 ]; then refuse "$source may be changed by other accounts"; fi
  check_folder "$(dirname -- "$LOW_PORT_CADDY")"
  if [ -L "$LOW_PORT_CADDY" ]; then refuse "$LOW_PORT_CADDY is a link"; fi
  if [ -e "$LOW_PORT_CADDY" ] && [ ! -f "$LOW_PORT_CADDY" ]; then refuse "$LOW_PORT_CADDY is not a file"; fi
}

install_one() { # target, checked contents
  target=$1
  check_target "$target"
  mkdir -p -- "$folder"
  check_target "$target"
  tmp=$(mktemp -- "$folder/.velmora-install.XXXXXX")
  cat -- "$2" > "$tmp"
  chmod 0644 "$tmp"
  sync -- "$tmp"
  if ! mv -f -- "$tmp" "$target" 2>/dev/null; then
    # Not replaceable by a rename (a bind-mounted /etc/hosts answers EBUSY): written in place,
    # with a copy of what was there kept until the new text is read back as written. It is written
    # over the old text and only then cut to its length, never emptied first: a resolver reading it
    # meanwhile still finds the lines that stay (localhost above all).
    [ -f "$target" ] || { echo "Cannot replace $target" >&2; exit 1; }
    backup=$target.velmora-backup
    rm -f -- "$backup"
    cp -p -- "$target" "$backup"
    dd if="$tmp" of="$target" bs=1M conv=notrunc status=none
    truncate -s "$(stat -c %s -- "$tmp")" -- "$target"
    sync -- "$target"
    if ! cmp -s -- "$tmp" "$target"; then
      echo "$target was not written as intended; its previous contents are in $backup" >&2
      exit 1
    fi
    rm -f -- "$tmp" "$backup"
  fi
  tmp=
}

grant_caddy() {
  check_grant
  dir=$(dirname -- "$LOW_PORT_CADDY")
  mkdir -p -- "$dir"
  chmod 0755 "$dir"
  check_grant
  tmp=$(mktemp -- "$dir/.velmora-caddy.XXXXXX")
  cp -- "$source" "$tmp"
  chmod 0755 "$tmp"
  "$SETCAP" cap_net_bind_service=+ep "$tmp"
  mv -f -- "$tmp" "$LOW_PORT_CADDY"
  tmp=
}

is_count() { case $1 in ''|*[!0-9]*) refuse "not a number: $1" ;; esac; }

# Two passes over the same steps: "check" reads every text and checks everything, "do" writes.
steps() {
  pass=$1; shift; n=0
  while [ $# -gt 0 ]; do
    op=$1; shift; n=$((n + 1))
    case $op in
      install)
        [ $# -ge 2 ] || refuse "install needs a target and a size"
        is_count "$2"
        if [ "$pass" = check ]; then
          check_target "$1"
          head -c "$2" > "$work/$n"
          [ "$(wc -c < "$work/$n")" -eq "$2" ] || refuse "the text for $1 is shorter than said"
          check_contents "$1" "$work/$n"
        else
          install_one "$1" "$work/$n"
        fi
        shift 2 ;;
      remove)
        [ $# -ge 1 ] || refuse "remove needs a target"
        check_target "$1"
        if [ "$pass" = do ]; then rm -f -- "$1"; fi
        shift ;;
      run)
        [ $# -ge 2 ] || refuse "run needs a program and a count"
        is_count "$2"
        name=$1; count=$2; shift 2
        [ $# -ge "$count" ] || refuse "$name lacks its arguments"
        call='run_allowed "$pass" "$name"'; i=1
        while [ "$i" -le "$count" ]; do call="$call \"\${$i}\""; i=$((i + 1)); done
        eval "$call"
        shift "$count" ;;
      grant-low-ports)
        if [ "$pass" = check ]; then check_grant; else grant_caddy; fi ;;
      *) refuse "unknown step: $op" ;;
    esac
  done
}

work=$(mktemp -d)
me=$(id -u)
tmp=
trap 'rm -rf -- "$work"; [ -z "$tmp" ] || rm -f -- "$tmp"' EXIT
steps check "$@"
exec 0</dev/null
steps do "$@"
)sh";

// Makes one shell word of any text. Between single quotes the shell expands nothing, so spaces,
// "$" and backquotes stay as they are, and empty text still gives a word, ''.
QString quoted(const QString& text) {
    QString q = text;
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// `run_allowed <pass> <name> <argument>...`: the program's path is a constant of the script, and
// its arguments must be one of the exact lists allowed for it (any, where none is listed).
QString runFunction(const QHash<QString, QString>& programs, const QHash<QString, QList<QStringList>>& exact) {
    // After `shift 2` only the program's own arguments are left, so $# and ${1} below line up with
    // the size and first item of an allowed list.
    QString text = QStringLiteral("run_allowed() {\n  pass=$1; name=$2; shift 2\n  case $name in\n");
    // QHash keeps no fixed order, and sorting makes the same inputs give the same script text.
    QStringList names = programs.keys();
    names.sort();
    for (const QString& name : names) {
        // The caller's name only selects a branch; what gets run is the path written here. Quoting
        // the name in the pattern makes characters such as "*" match only themselves.
        text += QStringLiteral("    ") + quoted(name) + QStringLiteral(")\n      prog=") + quoted(programs.value(name)) +
                QLatin1Char('\n');
        // No entry and an empty entry differ: without one the branch only sets the path and any
        // arguments pass, with an empty one every use is refused.
        if (exact.contains(name)) {
            QStringList alternatives;
            for (const QStringList& list : exact.value(name)) {
                // The count is tested first, and && stops there when it differs. Under `set -u`,
                // reading ${2} when only one argument was given would end the script with an error
                // instead of moving on to the next alternative. An empty list leaves just `[ $#
                // -eq 0 ]`.
                QString test = QStringLiteral("[ $# -eq %1 ]").arg(list.size());
                // Shell arguments count from 1, hence i + 1, and the braces are needed from ${10}
                // on. The quoted text is filled in last, so a "%1" inside an allowed argument is
                // not taken for a placeholder.
                for (qsizetype i = 0; i < list.size(); ++i)
                    test += QStringLiteral(" && [ \"${%1}\" = %2 ]").arg(i + 1).arg(quoted(list[i]));
                // In the shell && and || bind equally, from left to right, so each list needs its
                // own group. For update-ca-certificates the line reads `{ [ $# -eq 0 ]; } || { [
                // $# -eq 1 ] && [ "${1}" = '--fresh' ]; } || refuse ...`. Without the braces, a
                // match of the first list would still go on to the second list's last test and
                // fail it.
                alternatives << QStringLiteral("{ ") + test + QStringLiteral("; }");
            }
            // `false` stands in when there are no alternatives, so that the line stays valid and
            // goes straight to the refusal. A failed test to the left of || does not trigger `set
            // -e`.
            text += QStringLiteral("      ") + (alternatives.isEmpty() ? QStringLiteral("false") : alternatives.join(QStringLiteral(" || "))) +
                    QStringLiteral(" || refuse \"not an allowed use of $name\"\n");
        }
        text += QStringLiteral("      ;;\n");
    }
    // Both refusals come in the check pass already, before anything is written; the program itself
    // starts only in the "do" pass. The `if` matters: a `[ ... ] &&` as the last command would
    // return 1 in the check pass, and `set -e` would end the script. A program that fails ends it
    // in just that way, with its own status, and later steps are not done.
    text += QStringLiteral("    *) refuse \"not an allowed program: $name\" ;;\n  esac\n"
                           "  if [ \"$pass\" = do ]; then \"$prog\" \"$@\" < /dev/null; fi\n}\n");
    return text;
}

} // namespace

QString privilegedScript(const PrivilegedScriptInputs& inputs) {
    const SystemPaths& p = inputs.paths;
    // `-e` ends the script at the first command that fails unhandled, `-u` at an unset variable.
    // With umask 022, folders made by `mkdir -p` are not writable for group or others, which
    // check_folder demands when it looks again after they are made.
    QString text = QStringLiteral("set -eu\numask 022\n");
    // The names assigned here and below are the ones kBody reads, so a rename has to be made in
    // both places.
    text += QStringLiteral("HOSTS=") + quoted(p.hostsFile) + QLatin1Char('\n');
    text += QStringLiteral("RESOLVER=") + quoted(p.resolverFile) + QLatin1Char('\n');
    text += QStringLiteral("CA_DIR=") + quoted(p.caCertificatesDir) + QLatin1Char('\n');
    text += QStringLiteral("LOW_PORT_CADDY=") + quoted(p.lowPortCaddy) + QLatin1Char('\n');
    text += QStringLiteral("CADDY_SOURCE=") + quoted(p.systemCaddy) + QLatin1Char('\n');
    text += QStringLiteral("SETCAP=") + quoted(inputs.setcap) + QLatin1Char('\n');
    // Has to come before kBody, whose last lines start the work and call run_allowed. That the
    // function uses `refuse`, defined only in kBody, does no harm: the shell looks a function up
    // when it is called.
    text += runFunction(inputs.programs, inputs.exactArguments);
    // The body numbers the steps from 1 in both passes and uses the number as a file name: the
    // contents of a second step are stored as "$work/2" and installed from there. Since the check
    // pass has read all contents by then, standard input is switched to /dev/null before the
    // second pass. The exit trap removes the work folder and a temporary file left half-way, also
    // after a refusal.
    return text + QString::fromUtf8(kBody);
}

} // namespace velmora
