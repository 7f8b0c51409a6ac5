#include "platform/PrivilegedRunner.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/HomePaths.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velmora {

namespace {

// The elevated scripts are constants: targets, modes and sizes only ever arrive as positional
// arguments and contents on standard input, so no input is parsed as shell text. install_one
// mirrors writeFileAtomically(): a temporary file beside the target, flushed, then renamed over
// it. A file that cannot be replaced by a rename (a bind-mounted /etc/hosts answers EBUSY) is
// written in place after a copy of it was kept, and what was written is compared.
const char* const kInstallFunction = R"sh(set -eu
install_one() {
  mode=$1; target=$2; size=$3
  dir=$(dirname -- "$target")
  mkdir -p -- "$dir"
  tmp=$(mktemp -- "$dir/.velmora-install.XXXXXX")
  trap 'rm -f -- "$tmp"' EXIT
  if [ "$size" = all ]; then cat > "$tmp"; else head -c "$size" > "$tmp"; fi
  chmod -- "$mode" "$tmp"
  sync -- "$tmp"
  if ! mv -f -- "$tmp" "$target" 2>/dev/null; then
    [ -f "$target" ] || { echo "Cannot replace $target" >&2; exit 1; }
    cp -p -- "$target" "$target.velmora-backup"
    cat -- "$tmp" > "$target"
    sync -- "$target"
    if ! cmp -s -- "$tmp" "$target"; then
      echo "$target was not written as intended; its previous contents are in $target.velmora-backup" >&2
      exit 1
    fi
    rm -f -- "$tmp"
  fi
  trap - EXIT
}
)sh";

// `sh -c SCRIPT velmora-install <mode> <target>`, the contents on standard input.
const char* const kInstallTail = "install_one \"$1\" \"$2\" all\n";

// `sh -c SCRIPT velmora-steps <step>...`: "install <mode> <target> <size>" (the next <size> bytes
// of standard input), "remove <target>", "run <program> <count> <argument>...". The run line is
// built from references to positional parameters only, never from their values.
const char* const kStepsTail = R"sh(while [ $# -gt 0 ]; do
  op=$1; shift
  case $op in
    install) install_one "$1" "$2" "$3"; shift 3 ;;
    remove) rm -f -- "$1"; shift ;;
    run)
      program=$1; count=$2; shift 2
      call='"$program"'; i=1
      while [ "$i" -le "$count" ]; do call="$call \"\${$i}\""; i=$((i + 1)); done
      eval "$call" < /dev/null
      shift "$count" ;;
    *) echo "Unknown step: $op" >&2; exit 2 ;;
  esac
done
)sh";

PrivilegedError error(PrivilegedError::Code code, QString message) {
    return PrivilegedError{code, std::move(message)};
}

QString octalMode(QFileDevice::Permissions p) {
    int mode = 0;
    mode |= p.testFlag(QFileDevice::ReadOwner) ? 0400 : 0;
    mode |= p.testFlag(QFileDevice::WriteOwner) ? 0200 : 0;
    mode |= p.testFlag(QFileDevice::ExeOwner) ? 0100 : 0;
    mode |= p.testFlag(QFileDevice::ReadGroup) ? 040 : 0;
    mode |= p.testFlag(QFileDevice::WriteGroup) ? 020 : 0;
    mode |= p.testFlag(QFileDevice::ExeGroup) ? 010 : 0;
    mode |= p.testFlag(QFileDevice::ReadOther) ? 04 : 0;
    mode |= p.testFlag(QFileDevice::WriteOther) ? 02 : 0;
    mode |= p.testFlag(QFileDevice::ExeOther) ? 01 : 0;
    return QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
}

} // namespace

SystemPaths SystemPaths::inFolder(const QString& root) {
    const SystemPaths standard;
    return SystemPaths{root + standard.hostsFile, root + standard.resolverFile,
                       root + standard.caCertificatesDir};
}

PrivilegedRunner::Options PrivilegedRunner::Options::forPaths(const SystemPaths& paths) {
    Options options;
    options.paths = paths;
    options.allowedFiles = {paths.hostsFile, paths.resolverFile};
    options.allowedDirectories = {paths.caCertificatesDir};
    options.allowedPrograms = {
        {QStringLiteral("update-ca-certificates"), QStringLiteral("/usr/sbin/update-ca-certificates")},
        // to have systemd-resolved pick up a changed drop-in
        {QStringLiteral("systemctl"), QStringLiteral("/usr/bin/systemctl")},
    };
    options.allowedArguments = {
        {QStringLiteral("systemctl"),
         {{QStringLiteral("try-reload-or-restart"), QStringLiteral("systemd-resolved.service")}}},
        {QStringLiteral("update-ca-certificates"), {{}, {QStringLiteral("--fresh")}}},
    };
    options.elevate = geteuid() != 0;
    // The private copy of Caddy that may be given the right to bind ports 80 and 443.
    options.allowLowPortsFor(HomePaths::current().binDir() + QStringLiteral("/caddy"));
    return options;
}

void PrivilegedRunner::Options::allowLowPortsFor(const QString& executable) {
    allowedPrograms.insert(QStringLiteral("setcap"), QStringLiteral("/usr/sbin/setcap"));
    allowedArguments[QStringLiteral("setcap")].append(
        {QStringLiteral("cap_net_bind_service=+ep"), executable});
}

PrivilegedRunner::PrivilegedRunner(Options options, CommandExecutor& executor)
    : m_options(std::move(options))
    , m_executor(executor) {}

QFileDevice::Permissions PrivilegedRunner::defaultPermissions() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

Result<void, PrivilegedError> PrivilegedRunner::checkTarget(const QString& target) const {
    const auto notAllowed = [&] {
        return Result<void, PrivilegedError>::failure(error(
            PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed system file: ") + target));
    };
    if (!QDir::isAbsolutePath(target) || QDir::cleanPath(target) != target)
        return notAllowed();
    if (m_options.allowedFiles.contains(target))
        return {};
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    const QFileInfo info(target);
    if (m_options.allowedDirectories.contains(info.path()) && plainName.match(info.fileName()).hasMatch())
        return {};
    return notAllowed();
}

Result<void, PrivilegedError> PrivilegedRunner::installFile(const QString& target, const QByteArray& contents,
                                                            QFileDevice::Permissions permissions) {
    if (auto allowed = checkTarget(target); !allowed)
        return allowed;
    if (m_options.elevate) {
        auto ran = run(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QString::fromUtf8(kInstallFunction) + QString::fromUtf8(kInstallTail),
                        QStringLiteral("velmora-install"), octalMode(permissions), target},
                       contents);
        if (!ran)
            return Result<void, PrivilegedError>::failure(ran.error());
    } else if (auto written = installDirectly(target, contents, permissions); !written) {
        return written;
    }
    SystemLog::log(QStringLiteral("Installed system file ") + target);
    return {};
}

Result<void, PrivilegedError> PrivilegedRunner::installDirectly(const QString& target, const QByteArray& contents,
                                                                QFileDevice::Permissions permissions) {
    using R = Result<void, PrivilegedError>;
    auto written = writeFileAtomically(target, contents, permissions);
    if (written)
        return {};
    if (!QFileInfo(target).isFile())
        return R::failure(error(PrivilegedError::Code::Failed, written.error()));
    // Not replaceable by a rename (a bind mount): in place, after keeping a copy.
    const QString backup = target + QStringLiteral(".velmora-backup");
    QFile::remove(backup);
    if (!QFile::copy(target, backup))
        return R::failure(error(PrivilegedError::Code::Failed, written.error() +
                                                                   QStringLiteral("; no copy could be kept at ") + backup));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size() ||
        !file.flush() || ::fsync(file.handle()) != 0)
        return R::failure(error(PrivilegedError::Code::Failed,
                                QStringLiteral("Could not write ") + target + QStringLiteral(" in place: ") +
                                    file.errorString() + QStringLiteral("; its previous contents are in ") + backup));
    file.close();
    QFile check(target);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != contents)
        return R::failure(error(PrivilegedError::Code::Failed,
                                target + QStringLiteral(" was not written as intended; its previous contents are in ") +
                                    backup));
    SystemLog::log(QStringLiteral("Wrote ") + target + QStringLiteral(" in place (it cannot be replaced); kept ") +
                   backup);
    return {};
}

Result<void, PrivilegedError> PrivilegedRunner::writeHostsFile(const QByteArray& contents) {
    if (auto checked = checkHostsContents(contents); !checked)
        return checked;
    return installFile(m_options.paths.hostsFile, contents);
}

Result<void, PrivilegedError> PrivilegedRunner::checkHostsContents(const QByteArray& contents) const {
    static const QRegularExpression entry(
        QStringLiteral("^[0-9A-Fa-f:.]+\\t(\\*\\.)?([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+test$"));
    bool inside = false;
    for (qsizetype start = 0; start <= contents.size();) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        const QByteArrayView line = QByteArrayView(contents).sliced(start, end - start).trimmed();
        start = end + 1;
        if (line == QByteArrayView("# Velmora.app START"))
            inside = true;
        else if (line == QByteArrayView("# Velmora.app END"))
            inside = false;
        else if (inside && !entry.match(QString::fromUtf8(line)).hasMatch())
            return Result<void, PrivilegedError>::failure(
                error(PrivilegedError::Code::NotAllowed,
                      QStringLiteral("Not a .test hosts entry: ") + QString::fromUtf8(line)));
    }
    return {};
}

Result<void, PrivilegedError> PrivilegedRunner::removeFile(const QString& target) {
    if (auto allowed = checkTarget(target); !allowed)
        return allowed;
    if (m_options.elevate) {
        auto ran = run(QStringLiteral("/bin/rm"), {QStringLiteral("-f"), QStringLiteral("--"), target});
        if (!ran)
            return Result<void, PrivilegedError>::failure(ran.error());
    } else {
        QFile file(target);
        if (file.exists() && !file.remove())
            return Result<void, PrivilegedError>::failure(
                error(PrivilegedError::Code::Failed, QStringLiteral("Could not remove ") + target +
                                                         QStringLiteral(": ") + file.errorString()));
    }
    SystemLog::log(QStringLiteral("Removed system file ") + target);
    return {};
}

Result<ProgramOutput, PrivilegedError> PrivilegedRunner::runProgram(const QString& name,
                                                                    const QStringList& arguments) {
    const auto it = m_options.allowedPrograms.constFind(name);
    if (it == m_options.allowedPrograms.constEnd())
        return Result<ProgramOutput, PrivilegedError>::failure(
            error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed program: ") + name));
    const auto exact = m_options.allowedArguments.constFind(name);
    if (exact != m_options.allowedArguments.constEnd() && !exact->contains(arguments))
        return Result<ProgramOutput, PrivilegedError>::failure(
            error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed use of ") + name +
                                                         QStringLiteral(": ") + arguments.join(u' ')));
    return run(*it, arguments);
}

PrivilegedStep PrivilegedStep::install(const QString& target, const QByteArray& contents,
                                       QFileDevice::Permissions permissions) {
    return {Kind::InstallFile, target, contents, permissions, {}};
}

PrivilegedStep PrivilegedStep::install(const QString& target, const QByteArray& contents) {
    return install(target, contents, PrivilegedRunner::defaultPermissions());
}

PrivilegedStep PrivilegedStep::remove(const QString& target) {
    return {Kind::RemoveFile, target, {}, {}, {}};
}

PrivilegedStep PrivilegedStep::program(const QString& name, const QStringList& arguments) {
    return {Kind::RunProgram, name, {}, {}, arguments};
}

Result<void, PrivilegedError> PrivilegedRunner::checkStep(const PrivilegedStep& step) const {
    using R = Result<void, PrivilegedError>;
    if (step.kind != PrivilegedStep::Kind::RunProgram) {
        if (auto allowed = checkTarget(step.target); !allowed)
            return allowed;
        if (step.kind == PrivilegedStep::Kind::InstallFile && step.target == m_options.paths.hostsFile)
            return checkHostsContents(step.contents);
        return {};
    }
    if (!m_options.allowedPrograms.contains(step.target))
        return R::failure(error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed program: ") + step.target));
    const auto exact = m_options.allowedArguments.constFind(step.target);
    if (exact != m_options.allowedArguments.constEnd() && !exact->contains(step.arguments))
        return R::failure(error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed use of ") +
                                                                       step.target + QStringLiteral(": ") +
                                                                       step.arguments.join(u' ')));
    return {};
}

Result<void, PrivilegedError> PrivilegedRunner::runSteps(const QList<PrivilegedStep>& steps) {
    using R = Result<void, PrivilegedError>;
    for (const PrivilegedStep& step : steps)
        if (auto allowed = checkStep(step); !allowed)
            return allowed;
    if (!m_options.elevate) {
        for (const PrivilegedStep& step : steps) {
            R done;
            if (step.kind == PrivilegedStep::Kind::InstallFile)
                done = installFile(step.target, step.contents, step.permissions);
            else if (step.kind == PrivilegedStep::Kind::RemoveFile)
                done = removeFile(step.target);
            else if (auto ran = runProgram(step.target, step.arguments); !ran)
                done = R::failure(ran.error());
            if (!done)
                return done;
        }
        return {};
    }
    QStringList arguments{QStringLiteral("-c"),
                          QString::fromUtf8(kInstallFunction) + QString::fromUtf8(kStepsTail),
                          QStringLiteral("velmora-steps")};
    QByteArray input;
    for (const PrivilegedStep& step : steps) {
        switch (step.kind) {
        case PrivilegedStep::Kind::InstallFile:
            arguments << QStringLiteral("install") << octalMode(step.permissions) << step.target
                      << QString::number(step.contents.size());
            input += step.contents;
            break;
        case PrivilegedStep::Kind::RemoveFile:
            arguments << QStringLiteral("remove") << step.target;
            break;
        case PrivilegedStep::Kind::RunProgram:
            arguments << QStringLiteral("run") << m_options.allowedPrograms.value(step.target)
                      << QString::number(step.arguments.size()) << step.arguments;
            break;
        }
    }
    if (auto ran = run(QStringLiteral("/bin/sh"), arguments, input); !ran)
        return R::failure(ran.error());
    SystemLog::log(QStringLiteral("Did ") + QString::number(steps.size()) +
                   QStringLiteral(" administrator steps with one authorisation"));
    return {};
}

Result<ProgramOutput, PrivilegedError>
PrivilegedRunner::run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    using R = Result<ProgramOutput, PrivilegedError>;
    ExecutionConfig config;
    config.timeout = double(m_options.timeout.count()) / 1000.0;
    config.logOutput = false; // the output can carry file contents
    config.logPrefix = QStringLiteral("PrivilegedRunner");
    config.standardInput = input;
    const QStringList command = m_options.elevate ? QStringList{m_options.elevator, program} + arguments
                                                  : QStringList{program} + arguments;
    const auto ran = m_executor.execute(command, config);
    if (ran)
        return ProgramOutput{0, (ran.value().standardOutput + ran.value().standardError).toUtf8()};
    const ExecutionError& e = ran.error();
    switch (e.kind) {
    case ExecutionError::Kind::ProcessStartFailed:
    case ExecutionError::Kind::InvalidCommand:
        return R::failure(
            error(PrivilegedError::Code::Failed,
                  QStringLiteral("Could not start ") + command.first() + QStringLiteral(": ") + e.message()));
    case ExecutionError::Kind::Timeout:
        return R::failure(error(PrivilegedError::Code::Failed,
                                program + QStringLiteral(" did not finish within ") +
                                    QString::number(*config.timeout) + QStringLiteral(" s and was stopped")));
    case ExecutionError::Kind::CommandFailed:
        break;
    }
    const QString output = e.standardError.trimmed();
    // pkexec answers 126 when the prompt was dismissed and 127 when authorisation was refused.
    if (m_options.elevate && (e.exitCode == 126 || e.exitCode == 127))
        return R::failure(error(PrivilegedError::Code::Cancelled,
                                QStringLiteral("Administrator authorisation was not given") +
                                    (output.isEmpty() ? QString() : QStringLiteral(": ") + output)));
    return R::failure(error(PrivilegedError::Code::Failed,
                            program + QStringLiteral(" failed with status ") + QString::number(e.exitCode) +
                                (output.isEmpty() ? QString() : QStringLiteral(": ") + output)));
}

} // namespace velmora
