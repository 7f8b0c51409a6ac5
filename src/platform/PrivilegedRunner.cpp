/*
 * Turns requests for administrator work into the words and standard input of one shell script, and
 * its outcome back into a result. A request becomes a PrivilegedStep, checkStep() refuses what the
 * options do not allow, and only then does run() put the command line together and hand it to the
 * executor. Several steps travel in one command, their file contents joined in step order, so the
 * words and the input must be built in the same loop. The options and the script are set in the
 * constructor and only read afterwards. The executor blocks, and its failures are sorted into
 * NotAllowed, Cancelled and Failed.
 */
#include "platform/PrivilegedRunner.h"

#include "platform/CommandExecutor.h"
#include "platform/PrivilegedScript.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace velmora {

namespace {

PrivilegedError error(PrivilegedError::Code code, QString message) {
    return PrivilegedError{code, std::move(message)};
}

} // namespace

// Puts `root` in front by plain joining: "/tmp/x" gives "/tmp/x/etc/hosts", and an empty root
// leaves the system's own paths. Give it without a trailing slash and without links on the way:
// the script refuses a folder whose resolved path differs from its spelling, as "/tmp/x//etc"
// would.
SystemPaths SystemPaths::inFolder(const QString& root) {
    SystemPaths paths;
    paths.hostsFile = root + paths.hostsFile;
    paths.resolverFile = root + paths.resolverFile;
    paths.caCertificatesDir = root + paths.caCertificatesDir;
    paths.lowPortCaddy = root + paths.lowPortCaddy;
    return paths; // the system's Caddy stays the source of the copy
}

PrivilegedRunner::Options PrivilegedRunner::Options::forPaths(const SystemPaths& paths) {
    Options options;
    options.paths = paths;
    options.allowedPrograms = {
        {QStringLiteral("update-ca-certificates"), QStringLiteral("/usr/sbin/update-ca-certificates")},
        // to have systemd-resolved pick up a changed drop-in
        {QStringLiteral("systemctl"), QStringLiteral("/usr/bin/systemctl")},
    };
    // Each inner list is one complete set of arguments. The empty one lets update-ca-certificates
    // run bare; systemctl has no such entry, so it runs with exactly these two words or not at
    // all.
    options.allowedArguments = {
        {QStringLiteral("systemctl"),
         {{QStringLiteral("try-reload-or-restart"), QStringLiteral("systemd-resolved.service")}}},
        {QStringLiteral("update-ca-certificates"), {{}, {QStringLiteral("--fresh")}}},
    };
    options.elevate = geteuid() != 0;
    return options;
}

// The script is built from m_options, not from `options`, which has been moved from by then. This
// needs m_options to stay declared before m_script in the class, since members are initialised in
// that order.
PrivilegedRunner::PrivilegedRunner(Options options, CommandExecutor& executor)
    : m_options(std::move(options))
    , m_script(privilegedScript({m_options.paths, m_options.allowedPrograms, m_options.allowedArguments,
                                 m_options.setcap}))
    , m_executor(executor) {}

QFileDevice::Permissions PrivilegedRunner::defaultPermissions() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

// The script's own check of a target, answered early: one of the fixed files, or a Velmora CA file
// directly in the CA folder, as whole strings.
Result<void, PrivilegedError> PrivilegedRunner::checkTarget(const QString& target) const {
    const SystemPaths& p = m_options.paths;
    if (target == p.hostsFile || target == p.resolverFile)
        return {};
    static const QRegularExpression caName(
        QRegularExpression::anchoredPattern(QStringLiteral("velmora-[A-Za-z0-9._-]+\\.crt")));
    // The slash belongs to the prefix, so a sibling folder whose name merely begins the same way
    // does not match. What follows it may hold no further slash, as the pattern has none:
    // "velmora-ca.crt" passes, "sub/velmora-ca.crt" does not.
    const QString prefix = p.caCertificatesDir + QLatin1Char('/');
    if (target.startsWith(prefix) && caName.match(target.mid(prefix.size())).hasMatch())
        return {};
    return Result<void, PrivilegedError>::failure(
        error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed system file: ") + target));
}

// Success is logged only after the script has ended well; a refusal or failure goes back to the
// caller unchanged.
Result<void, PrivilegedError> PrivilegedRunner::installFile(const QString& target, const QByteArray& contents) {
    if (auto done = runSteps({PrivilegedStep::install(target, contents)}); !done)
        return done;
    SystemLog::log(QStringLiteral("Installed system file ") + target);
    return {};
}

// An ordinary install: checkStep() looks at the contents of anything aimed at the hosts file, so
// calling installFile() with that path meets the same check.
Result<void, PrivilegedError> PrivilegedRunner::writeHostsFile(const QByteArray& contents) {
    return installFile(m_options.paths.hostsFile, contents);
}

Result<void, PrivilegedError> PrivilegedRunner::checkHostsContents(const QByteArray& contents) const {
    static const QRegularExpression entry(
        QStringLiteral("^[0-9A-Fa-f:.]+\\t(\\*\\.)?([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+test$"));
    bool inside = false;
    // `<=` lets the last line be seen when no newline ends the text. In that case `end` is the
    // size, `start` becomes size + 1 and the loop stops; empty contents take one turn with an
    // empty line.
    for (qsizetype start = 0; start <= contents.size();) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        // Trimming also drops the "\r" of a CRLF line, so markers and entries are recognised with
        // either line ending.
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
    if (auto done = runSteps({PrivilegedStep::remove(target)}); !done)
        return done;
    SystemLog::log(QStringLiteral("Removed system file ") + target);
    return {};
}

// Calls run() itself rather than runSteps(), because the caller wants the program's output, which
// runSteps() drops. It therefore has to do the check and build the same "run" words here.
Result<ProgramOutput, PrivilegedError> PrivilegedRunner::runProgram(const QString& name,
                                                                    const QStringList& arguments) {
    const PrivilegedStep step = PrivilegedStep::program(name, arguments);
    if (auto allowed = checkStep(step); !allowed)
        return Result<ProgramOutput, PrivilegedError>::failure(allowed.error());
    return run(QStringList{QStringLiteral("run"), name, QString::number(arguments.size())} + arguments, {},
               (QStringList{name} + arguments).join(u' '));
}

// The four makers fill kind, target, contents and arguments in that order and leave empty what
// their kind does not use.
PrivilegedStep PrivilegedStep::install(const QString& target, const QByteArray& contents) {
    return {Kind::InstallFile, target, contents, {}};
}

PrivilegedStep PrivilegedStep::remove(const QString& target) {
    return {Kind::RemoveFile, target, {}, {}};
}

PrivilegedStep PrivilegedStep::program(const QString& name, const QStringList& arguments) {
    return {Kind::RunProgram, name, {}, arguments};
}

PrivilegedStep PrivilegedStep::grantLowPorts() {
    return {Kind::GrantLowPorts, {}, {}, {}};
}

// Low-port steps pass at once, since they carry nothing from the caller. Installs and removals are
// judged by target, programs by name and then by arguments.
Result<void, PrivilegedError> PrivilegedRunner::checkStep(const PrivilegedStep& step) const {
    using R = Result<void, PrivilegedError>;
    if (step.kind == PrivilegedStep::Kind::GrantLowPorts)
        return {};
    if (step.kind != PrivilegedStep::Kind::RunProgram) {
        if (auto allowed = checkTarget(step.target); !allowed)
            return allowed;
        if (step.kind == PrivilegedStep::Kind::InstallFile && step.target == m_options.paths.hostsFile)
            return checkHostsContents(step.contents);
        // The contents of a resolver drop-in or a CA file are not looked at here; the script
        // judges them once it has them on standard input.
        return {};
    }
    if (!m_options.allowedPrograms.contains(step.target))
        return R::failure(error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed program: ") + step.target));
    // A program without an entry here may take any arguments. With an entry, the whole list must
    // equal one of those given, in number and order.
    const auto exact = m_options.allowedArguments.constFind(step.target);
    if (exact != m_options.allowedArguments.constEnd() && !exact->contains(step.arguments))
        return R::failure(error(PrivilegedError::Code::NotAllowed, QStringLiteral("Not an allowed use of ") +
                                                                       step.target + QStringLiteral(": ") +
                                                                       step.arguments.join(u' ')));
    return {};
}

// Nothing is started inside the loop, so a refusal of the last step still comes before any
// password prompt. The words added for each kind must match what steps() in the script reads,
// operand for operand.
Result<void, PrivilegedError> PrivilegedRunner::runSteps(const QList<PrivilegedStep>& steps, const QString& purpose) {
    using R = Result<void, PrivilegedError>;
    QStringList arguments;
    QStringList what;
    QByteArray input;
    for (const PrivilegedStep& step : steps) {
        if (auto allowed = checkStep(step); !allowed)
            return allowed;
        switch (step.kind) {
        case PrivilegedStep::Kind::InstallFile:
            arguments << QStringLiteral("install") << step.target << QString::number(step.contents.size());
            what << QStringLiteral("write ") + step.target;
            // Contents are joined without a separator; the byte counts among the arguments tell
            // the script where to cut. With installs of 120 and 40 bytes the input is 160 bytes,
            // and the script reads 120 for the first and 40 for the second.
            input += step.contents;
            break;
        case PrivilegedStep::Kind::RemoveFile:
            arguments << QStringLiteral("remove") << step.target;
            what << QStringLiteral("remove ") + step.target;
            break;
        case PrivilegedStep::Kind::RunProgram:
            // The count tells the script where this program's arguments end and the next step
            // begins: "run systemctl 2 try-reload-or-restart systemd-resolved.service".
            arguments << QStringLiteral("run") << step.target << QString::number(step.arguments.size())
                      << step.arguments;
            what << (QStringList{step.target} + step.arguments).join(u' ');
            break;
        case PrivilegedStep::Kind::GrantLowPorts:
            arguments << QStringLiteral("grant-low-ports");
            what << QStringLiteral("grant-low-ports ") + m_options.paths.lowPortCaddy;
            break;
        }
    }
    if (auto ran = run(arguments, input, what.join(QStringLiteral("; ")), purpose); !ran)
        return R::failure(ran.error());
    if (steps.size() > 1)
        SystemLog::log(QStringLiteral("Did ") + QString::number(steps.size()) +
                       QStringLiteral(" administrator steps with one authorisation"));
    return {};
}

Result<ProgramOutput, PrivilegedError> PrivilegedRunner::run(const QStringList& steps, const QByteArray& input,
                                                             const QString& what, const QString& purpose) {
    using R = Result<ProgramOutput, PrivilegedError>;
    ExecutionConfig config;
    // The option is in milliseconds, the executor's setting in seconds: the default of five
    // minutes becomes 300.0.
    config.timeout = double(m_options.timeout.count()) / 1000.0;
    config.logOutput = false; // the output can carry file contents
    config.logPrefix = QStringLiteral("PrivilegedRunner");
    config.standardInput = input;
    // Arguments reach a new process as NUL-terminated strings, so a NUL inside one would cut it
    // short and the script would see another value than the one checked.
    for (const QString& argument : steps)
        if (argument.contains(QChar(u'\0')))
            return R::failure(error(PrivilegedError::Code::NotAllowed, QStringLiteral("An argument holds a NUL")));
    QString name = purpose.isEmpty() ? QStringLiteral("velmora-steps") : purpose;
    // Line breaks and other control characters become spaces, which keeps the log entry on one
    // line. It also removes a NUL, as the loop above looks only at the steps.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    SystemLog::log(QStringLiteral("Administrator steps: ") + what +
                   (purpose.isEmpty() ? QString() : QStringLiteral(" (") + name + u')'));
    const QString& program = what;
    // After `sh -c <script>` the next word becomes $0 and the ones after it $1 onwards. The name
    // must therefore always be there, or the first step's word would be taken for it.
    const QStringList script{m_options.shell, QStringLiteral("-c"), m_script, name};
    const QStringList command = m_options.elevate ? QStringList{m_options.elevator} + script + steps : script + steps;
    const auto ran = m_executor.execute(command, config);
    // A non-zero exit arrives as an error, so the status here is 0. The merged output is all of
    // standard output followed by all of standard error, not in the order written.
    if (ran)
        return ProgramOutput{0, (ran.value().standardOutput + ran.value().standardError).toUtf8()};
    const ExecutionError& e = ran.error();
    switch (e.kind) {
    case ExecutionError::Kind::ProcessStartFailed:
    case ExecutionError::Kind::InvalidCommand:
        return R::failure(
            error(PrivilegedError::Code::Failed,
                  QStringLiteral("Could not start ") + command.first() + QStringLiteral(": ") + e.message()));
    // The dereference relies on config.timeout having been set at the top of this method.
    case ExecutionError::Kind::Timeout:
        return R::failure(error(PrivilegedError::Code::Failed,
                                program + QStringLiteral(" did not finish within ") +
                                    QString::number(*config.timeout) + QStringLiteral(" s and was stopped")));
    case ExecutionError::Kind::CommandFailed:
        break;
    }
    const QString output = e.standardError.trimmed();
    // Status 3 alone is not enough: a program the script runs may end with 3 too, and that status
    // becomes the script's. The text from the last "Refused: " on is kept, which drops whatever
    // was printed before it.
    if (e.exitCode == 3 && output.contains(QStringLiteral("Refused: ")))
        return R::failure(error(PrivilegedError::Code::NotAllowed,
                                output.mid(output.lastIndexOf(QStringLiteral("Refused: ")))));
    // pkexec answers 126 when the prompt was dismissed and 127 when authorisation was refused.
    if (m_options.elevate && (e.exitCode == 126 || e.exitCode == 127))
        return R::failure(error(PrivilegedError::Code::Cancelled,
                                QStringLiteral("Administrator authorisation was not given") +
                                    (output.isEmpty() ? QString() : QStringLiteral(": ") + output)));
    // Without the elevator, 126 and 127 end here as well, since they then come from the shell or a
    // program and say nothing about a prompt.
    return R::failure(error(PrivilegedError::Code::Failed,
                            program + QStringLiteral(" failed with status ") + QString::number(e.exitCode) +
                                (output.isEmpty() ? QString() : QStringLiteral(": ") + output)));
}

} // namespace velmora
