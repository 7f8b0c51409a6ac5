/*
 * Answers questions about the machine from Linux's own files, ends processes, and turns Caddy's
 * output into messages for a person. A port number is followed to socket inodes, from there to a
 * process holding one of them, and then to that process's name. A process id read back from a file
 * counts only while the process is alive and its command line matches, because the system reuses
 * ids. File contents come through one reader that gives empty bytes on failure, so the parsing has
 * to cope with empty input.
 */
#include "serving/CaddyLaunch.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velmora::serving::launch {

namespace {
constexpr int kNetBindService = 10; // CAP_NET_BIND_SERVICE

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Addresses in /proc/net/tcp{,6} are hexadecimal words in the machine's byte order.
bool loopbackOrAny(const QString& address) {
    static const QStringList local{QStringLiteral("00000000"), QStringLiteral("00000000000000000000000000000000"),
                                   QStringLiteral("00000000000000000000000001000000"),
                                   QStringLiteral("0000000000000000FFFF00000100007F")};
    return local.contains(address) || (address.size() == 8 && address.endsWith(QStringLiteral("7F")));
}

QList<quint64> listeningInodes(int port) {
    QList<quint64> inodes;
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        const QList<QByteArray> lines = readAll(table).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = QString::fromLatin1(lines[i]).simplified().split(u' ');
            // Column 3 is the socket state, where 0A means listening, and column 9 is the inode.
            // The size check also drops the empty piece after the last newline.
            if (f.size() < 10 || f[3] != QStringLiteral("0A"))
                continue;
            const QString local = f[1];
            if (local.section(u':', 1).toInt(nullptr, 16) == port && loopbackOrAny(local.section(u':', 0, 0)))
                inodes.append(f[9].toULongLong());
        }
    }
    return inodes;
}

// Compares the links of open descriptors, such as socket:[48213], with the wanted inodes. The
// first match is returned, though several processes may share one socket.
std::optional<qint64> socketOwner(const QList<quint64>& inodes) {
    QStringList wanted;
    for (quint64 inode : inodes)
        wanted.append(QStringLiteral("socket:[%1]").arg(inode));
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray link = QFile::encodeName(fdDir + QLatin1Char('/') + fd);
            // readlink adds no terminating NUL, so n gives the length. A wanted text has at most
            // 29 characters, so it fits uncut.
            const ssize_t n = ::readlink(link.constData(), target, sizeof(target) - 1);
            if (n > 0 && wanted.contains(QString::fromLatin1(target, n)))
                return id;
        }
    }
    return std::nullopt;
}

QStringList commandLine(qint64 pid) {
    QStringList parts;
    for (const QByteArray& part : readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
        if (!part.isEmpty())
            parts.append(QString::fromLocal8Bit(part));
    return parts;
}

// Signal 0 only tests that the process exists. A refusal for lack of permission means that it
// does, so ESRCH alone counts as gone here.
bool isGone(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program name stands in parentheses and may itself contain one, hence the search from the
    // end. In "4321 (caddy) Z 1" the state letter comes two characters after it.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z"; // a zombie has ended
}
} // namespace

std::optional<QString> portHolder(int port) {
    const QList<quint64> inodes = listeningInodes(port);
    if (inodes.isEmpty())
        return std::nullopt;
    const auto pid = socketOwner(inodes);
    if (!pid)
        return QStringLiteral("another program");
    const QString name = QString::fromLocal8Bit(readAll(QStringLiteral("/proc/%1/comm").arg(*pid))).trimmed();
    return (name.isEmpty() ? QStringLiteral("a program") : name) + QStringLiteral(" (process %1)").arg(*pid);
}

Result<void, QString> privateFolder(const QString& path) {
    using R = Result<void, QString>;
    const QByteArray name = QFile::encodeName(path);
    // Creating first and accepting EEXIST leaves no gap between a test and the creation. A file or
    // a link gives EEXIST too, so the checks below decide.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return R::failure(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    // lstat does not follow links, so a link to a folder is refused.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return R::failure(path + QStringLiteral(" is not a folder"));
    if (info.st_uid != ::geteuid())
        return R::failure(path + QStringLiteral(" belongs to another account"));
    if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return R::failure(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

bool hasLowPortRight(const QString& executable) {
    quint32 data[6] = {};
    const QByteArray path = QFile::encodeName(executable);
    const ssize_t size = ::getxattr(path.constData(), "security.capability", data, sizeof(data));
    // The result is -1 when the file has no such attribute; 12 bytes is its shortest layout, a
    // header and one pair of masks.
    if (size < 12)
        return false;
    const quint32 magic = qFromLittleEndian(data[0]);
    const quint32 permitted = qFromLittleEndian(data[1]);
    const bool effective = magic & 0x000001;
    // The first permitted word covers capabilities 0 to 31, so number 10 is bit 0x400. Without the
    // effective flag the right would be permitted but not in force when the program starts.
    return effective && (permitted & (1u << kNetBindService));
}

int unprivilegedPortStart() {
    bool ok = false;
    const int start =
        QString::fromLatin1(readAll(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start"))).trimmed().toInt(&ok);
    return ok ? start : 1024;
}

bool processMayBindLowPorts() {
    if (::geteuid() == 0)
        return true;
    for (const QByteArray& line : readAll(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("CapEff:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << kNetBindService);
    return false;
}

// The id goes on the first line and the path on the second; rememberedCaddy reads them by
// position. A failed write is not reported.
void rememberCaddy(const QString& pidFile, qint64 pid, const QString& caddyfile) {
    (void)writeFileAtomically(pidFile, QByteArray::number(pid) + '\n' + QFile::encodeName(caddyfile) + '\n');
}

std::optional<qint64> rememberedCaddy(const QString& pidFile, const QString& caddyfile) {
    const QList<QByteArray> lines = readAll(pidFile).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    // Ids of 1 and below are rejected before isGone, since kill takes 0 and negative numbers as
    // groups of processes.
    if (!ok || pid <= 1 || QFile::decodeName(lines.value(1)) != caddyfile || isGone(pid))
        return std::nullopt;
    const QStringList command = commandLine(pid);
    const qsizetype config = command.indexOf(QStringLiteral("--config"));
    // The path must directly follow --config; when nothing follows it, value gives an empty
    // string.
    if (!command.contains(QStringLiteral("run")) || config < 0 || command.value(config + 1) != caddyfile)
        return std::nullopt; // the id now belongs to someone else
    return pid;
}

void rememberProcess(const QString& pidFile, qint64 pid, const QString& configFile) {
    rememberCaddy(pidFile, pid, configFile);
}

bool isOwnProcessWith(qint64 pid, const QString& argument) {
    struct stat info {};
    const QByteArray proc = QFile::encodeName(QStringLiteral("/proc/%1").arg(pid));
    if (pid <= 1 || isGone(pid) || ::stat(proc.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    return commandLine(pid).contains(argument);
}

std::optional<qint64> rememberedProcess(const QString& pidFile, const QString& argument) {
    bool ok = false;
    const qint64 pid = readAll(pidFile).split('\n').value(0).toLongLong(&ok);
    if (!ok || !isOwnProcessWith(pid, argument))
        return std::nullopt;
    return pid;
}

void forgetCaddy(const QString& pidFile) {
    QFile::remove(pidFile);
}

// One clock covers both waits: with a grace of 5000 ms, SIGKILL comes after about 5000 and the
// second wait ends at about 6000. The calling thread is blocked meanwhile.
bool endProcess(qint64 pid, int graceMs) {
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // isGone counts a zombie as ended, so a child that has not been reaped yet does not use up the
    // grace time.
    while (!isGone(pid) && clock.elapsed() < graceMs)
        QThread::msleep(20);
    if (!isGone(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    while (!isGone(pid) && clock.elapsed() < graceMs + 1000)
        QThread::msleep(20);
    return isGone(pid);
}

QString explainStartFailure(const QString& caddyOutput, int httpPort, int httpsPort) {
    QString reason;
    const QStringList lines = caddyOutput.split(u'\n', Qt::SkipEmptyParts);
    // Searched from the end, so the last error wins over earlier ones.
    for (auto it = lines.crbegin(); it != lines.crend() && reason.isEmpty(); ++it)
        if (it->contains(QStringLiteral("Error:")) || it->contains(QStringLiteral("\"level\":\"error\"")))
            reason = it->trimmed();
    if (reason.isEmpty())
        reason = lines.isEmpty() ? QString() : lines.last().trimmed();
    static const QRegularExpression listen(QStringLiteral("listen tcp \\S*:(\\d+)"));
    const auto match = listen.match(reason);
    const QString port = match.hasMatch() ? match.captured(1) : QString::number(httpPort);
    if (reason.contains(QStringLiteral("bind: permission denied")))
        return QStringLiteral("Caddy may not use port %1 (bind: permission denied). Ports %2 and %3 need the "
                              "right to bind low ports, which this Caddy does not have; on a home folder "
                              "mounted with nosuid that right is ignored.")
            .arg(port)
            .arg(httpPort)
            .arg(httpsPort);
    if (reason.contains(QStringLiteral("address already in use"))) {
        const auto holder = portHolder(port.toInt());
        // Both values go in with one arg call, so a percent sign in a program's name is not read
        // as a placeholder.
        return QStringLiteral("Port %1 is already in use by %2 (address already in use). Stop that server, "
                              "then start Caddy again.")
            .arg(port, holder.value_or(QStringLiteral("another program")));
    }
    if (reason.isEmpty())
        return QStringLiteral("Caddy exited at once without saying why");
    return QStringLiteral("Caddy stopped: ") + reason;
}

QString logPrefix(const QString& line, bool standardError) {
    const QString error = QStringLiteral("[Caddy Error] ");
    // Broken JSON yields an empty object and so an empty level, which leaves the decision to the
    // channel.
    const QJsonDocument json =
        line.startsWith(u'{') ? QJsonDocument::fromJson(line.toUtf8()) : QJsonDocument();
    const QString level = json.object().value(QStringLiteral("level")).toString().toLower();
    if (level == QStringLiteral("debug") || level == QStringLiteral("info"))
        return QStringLiteral("[Caddy] ");
    if (level == QStringLiteral("warn") || level == QStringLiteral("warning"))
        return QStringLiteral("[Caddy Warning] ");
    if (!level.isEmpty())
        return error;
    return standardError ? error : QStringLiteral("[Caddy] ");
}

} // namespace velmora::serving::launch
