#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace velmora {

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns the C strings of an argv or envp array while posix_spawn reads them.
class CStringList {
public:
    void add(const QString& text) { m_storage.push_back(text.toUtf8()); }
    char** pointers() {
        m_pointers.clear();
        for (QByteArray& s : m_storage)
            m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close() {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
        read = write = -1;
    }
};

// Children get the default disposition of the signals a GUI application commonly ignores or
// blocks, so that a shell run from here behaves as it does in a terminal.
void resetSignals(posix_spawnattr_t& attr) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
}

// What the child gets between fork and exec: its standard streams, folder, group and signals.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;

    SpawnSetup(const SpawnOptions& options, const Pipe& in, const Pipe& out, const Pipe& err,
               const QByteArray& cwd) {
        posix_spawn_file_actions_init(&actions);
        if (options.pipeInput)
            posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (options.pipeOutput) {
            posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
        }
        if (!cwd.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
        posix_spawnattr_init(&attr);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (options.newProcessGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attr, 0);
        }
        posix_spawnattr_setflags(&attr, flags);
        resetSignals(attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

void SpawnedChild::closeAll() {
    for (int* fd : {&stdinFd, &stdoutFd, &stderrFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QMap<QString, QString> currentEnvironment() {
    QMap<QString, QString> result;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        result.insert(key, env.value(key));
    return result;
}

QString findProgram(const QString& program, const QMap<QString, QString>& environment,
                    const QString& workingDirectory) {
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return program;
    const auto path = environment.constFind(QStringLiteral("PATH"));
    const QString entries = path == environment.cend() ? QStringLiteral("/bin:/usr/bin") : *path;
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    for (const QString& entry : entries.split(QLatin1Char(':'))) {
        const QString candidate = base.filePath((entry.isEmpty() ? QStringLiteral(".") : entry) +
                                                QLatin1Char('/') + program);
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

Result<SpawnedChild, QString> spawnChild(const SpawnOptions& options) {
    if (!options.workingDirectory.isEmpty() && !QFileInfo(options.workingDirectory).isDir())
        return Result<SpawnedChild, QString>::failure(
            QStringLiteral("The working directory does not exist: ") + options.workingDirectory);
    const QString executable = findProgram(options.program, options.environment, options.workingDirectory);
    if (executable.isEmpty())
        return Result<SpawnedChild, QString>::failure(options.program +
                                                      QStringLiteral(": not found on the PATH it was given"));
    Pipe in, out, err;
    if ((options.pipeInput && !in.open()) || (options.pipeOutput && (!out.open() || !err.open()))) {
        const int error = errno;
        in.close(), out.close(), err.close();
        return Result<SpawnedChild, QString>::failure(errnoText(error));
    }
    const QByteArray cwd = options.workingDirectory.toUtf8();
    SpawnSetup setup(options, in, out, err, cwd);
    CStringList argv, envp;
    argv.add(options.program);
    for (const QString& a : options.arguments)
        argv.add(a);
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
        envp.add(it.key() + QLatin1Char('=') + it.value());
    const QByteArray program = executable.toUtf8();

    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, program.constData(), &setup.actions, &setup.attr, argv.pointers(), envp.pointers());

    // The child's ends belong to the child now.
    for (int fd : {in.read, out.write, err.write})
        if (fd >= 0)
            ::close(fd);
    SpawnedChild child{pid, in.write, out.read, err.read};
    if (rc != 0) {
        child.closeAll();
        return Result<SpawnedChild, QString>::failure(errnoText(rc));
    }
    return child;
}

int openExitNotifier(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#else
    Q_UNUSED(pid);
#endif
    return -1;
}

bool signalChild(pid_t pid, int signal, bool group) {
    if (pid <= 0)
        return false;
    return ::kill(group ? -pid : pid, signal) == 0;
}

#ifdef Q_OS_LINUX
namespace {

// The fields of a /proc stat file after the name: "pid (comm) state ppid pgrp ...", where the
// name may hold spaces, so they are read after its ")". Empty when it cannot be read.
QList<QByteArray> statFields(const QString& path) {
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

bool endedState(const QByteArray& state) {
    return state == "Z" || state == "X";
}

// Whether /proc's entry of the process `entry` names a live (not zombie) member of `group`. A
// process whose first thread has ended while others still run (a thread-group leader that left
// early, or a process part-way through its exit) shows that thread as a zombie: it is alive, and
// holds its ports and files, until its last thread has gone.
bool liveMemberOf(const QString& entry, pid_t group) {
    const QString folder = QStringLiteral("/proc/") + entry;
    const QList<QByteArray> fields = statFields(folder + QStringLiteral("/stat"));
    if (fields.size() <= 2 || fields[2].toInt() != group)
        return false;
    if (!endedState(fields[0]))
        return true;
    const QDir tasks(folder + QStringLiteral("/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == entry)
            continue;
        const QList<QByteArray> thread = statFields(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!thread.isEmpty() && !endedState(thread[0]))
            return true;
    }
    return false;
}

} // namespace
#endif

bool processGroupAlive(pid_t group) {
    if (group <= 0 || (::kill(-group, 0) != 0 && errno != EPERM))
        return false;
#ifdef Q_OS_LINUX
    // The leader is asked first: while it runs, the group does, and every process of the machine
    // need not be read.
    const QString leader = QString::number(group);
    if (liveMemberOf(leader, group))
        return true;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (numeric && entry != leader && liveMemberOf(entry, group))
            return true;
    }
    return false;
#else
    return true;
#endif
}

bool drainAvailable(int fd, QByteArray& into) {
    constexpr qsizetype kStep = 64 * 1024;
    for (;;) {
        // Read straight into spare room that doubles as it fills: large outputs are neither
        // copied chunk by chunk nor moved on every growth.
        if (into.capacity() - into.size() < kStep)
            into.reserve(std::max(into.size() * 2, into.size() + kStep));
        const qsizetype before = into.size();
        into.resize(before + kStep);
        const ssize_t n = ::read(fd, into.data() + before, size_t(kStep));
        into.resize(before + std::max<ssize_t>(n, 0));
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

} // namespace velmora
