#include "platform/PrivilegedRunner.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velmora {

namespace {

// Run through the elevator as `sh -c SCRIPT velmora-install <mode> <target>` with the contents on
// standard input. The script is a constant: the target and mode only ever arrive as positional
// arguments, so no input is parsed as shell text. It mirrors writeFileAtomically(): a temporary
// file beside the target, flushed, then renamed over it.
const char* const kInstallScript = R"sh(set -eu
mode=$1
target=$2
dir=$(dirname -- "$target")
mkdir -p -- "$dir"
tmp=$(mktemp -- "$dir/.velmora-install.XXXXXX")
trap 'rm -f -- "$tmp"' EXIT
cat > "$tmp"
chmod -- "$mode" "$tmp"
sync -- "$tmp"
mv -f -- "$tmp" "$target"
trap - EXIT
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
                       {QStringLiteral("-c"), QString::fromUtf8(kInstallScript),
                        QStringLiteral("velmora-install"), octalMode(permissions), target},
                       contents);
        if (!ran)
            return Result<void, PrivilegedError>::failure(ran.error());
    } else if (auto written = writeFileAtomically(target, contents, permissions); !written) {
        return Result<void, PrivilegedError>::failure(error(PrivilegedError::Code::Failed, written.error()));
    }
    SystemLog::log(QStringLiteral("Installed system file ") + target);
    return {};
}

Result<void, PrivilegedError> PrivilegedRunner::writeHostsFile(const QByteArray& contents) {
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
    return installFile(m_options.paths.hostsFile, contents);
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
