/*
 * Runs numbered test steps, prints how they end and supplies checks for their bodies to call. Step
 * bodies and checks share one convention: an empty text means success and any other text is the
 * reason of the failure, so a body can return a check's result as it is. Steps carries the step
 * number, the first failure and the pkexec count from one run to the next, and printSummary reads
 * them at the end. Checks such as waitForLine and fetchThroughCurl wait through waitUntil, which
 * keeps the Qt event loop turning, so signals still arrive during a step.
 */
#include "JourneySteps.h"

#include "platform/SystemLog.h"
#include "support/LogCapture.h"
#include "process/LogStream.h"

#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::journey {

namespace {

// Flushed line by line: stdout into a pipe or file is block buffered, and a crash would lose the
// lines that tell which step was running.
void printLine(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The app's lines of a failed step that carry a reason (Caddy's "Error: ... bind: permission
// denied", a privileged command's output), so the failure reads in one place.
QStringList errorLines(const QStringList& lines) {
    static const QRegularExpression reason(u"error:|denied|failed|refused|busy|not found|cannot"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList kept;
    for (const QString& line : lines) {
        // The cut comes before the match, so a reason past character 400 is not found, and two
        // lines alike up to there count as one.
        const QString text = line.simplified().left(400);
        if (text.contains(reason) && !kept.contains(text))
            kept << text;
    }
    // Keeps the last six: with 9 lines the start is 3, with 4 lines the -2 is raised to 0.
    return kept.mid(std::max<qsizetype>(0, kept.size() - 6));
}

} // namespace

QString seconds(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0, 'f', 1) + u" s"_s;
}

// `done` runs on this thread about every 20 ms, so it must be quick and bear being called again. A
// call that blocks is not cut short by the time-out.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || std::chrono::milliseconds(clock.elapsed()) >= timeout)
            loop.quit();
    });
    poll.start();
    // A condition that already holds returns at once, without handling any events.
    if (!done())
        loop.exec();
    // Asked again because the loop quits for success and time-out alike. A condition that held for
    // one tick and has lapsed since is reported as false.
    return done();
}

bool Steps::run(const QString& title, const std::function<QString()>& body) {
    ++m_number;
    printLine(u"[journey] step "_s + QString::number(m_number) + u": "_s + title);
    QElapsedTimer clock;
    clock.start();
    // Started by the first step, so the total includes the time between steps but not what came
    // before them.
    if (!m_clock.isValid())
        m_clock.start();
    LogCapture appLines;
    const QString reason = body();
    const QStringList lines = appLines.lines();
    // The count rests on the wording of the app's log line: if "Command: pkexec " changes there,
    // it drops to 0 without an error.
    const qsizetype elevated = std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.contains(u"Command: pkexec "_s);
    });
    if (elevated > 0)
        note(QString::number(elevated) + u" administrator step(s) through pkexec"_s);
    m_elevated += elevated;
    const QString took = u" ("_s + seconds(std::chrono::milliseconds(clock.elapsed())) + u')';
    if (reason.isEmpty()) {
        printLine(u"[journey] step "_s + QString::number(m_number) + u" ok"_s + took);
        return true;
    }
    printLine(u"[journey] step "_s + QString::number(m_number) + u" FAILED"_s + took + u": "_s + reason);
    for (const QString& line : errorLines(lines))
        note(u"the app said: "_s + line);
    // Later failures are printed but do not replace the first. failed() tests this text, which
    // cannot be empty once a step has failed.
    if (m_firstFailure.isEmpty())
        m_firstFailure = u"step "_s + QString::number(m_number) + u" ("_s + title + u"): "_s + reason;
    return false;
}

void Steps::note(const QString& line) const {
    printLine(u"[journey]   "_s + line);
}

void Steps::printSummary() const {
    // Before the first step the clock is invalid and its elapsed time undefined, hence the fixed
    // "0 s".
    const QString total =
        m_clock.isValid() ? seconds(std::chrono::milliseconds(m_clock.elapsed())) : u"0 s"_s;
    if (failed())
        printLine(u"[journey] FAILED at "_s + m_firstFailure + u" (after "_s + total + u')');
    else
        printLine(u"[journey] the whole journey passed in "_s + total);
    printLine(u"[journey] administrator steps through pkexec in the whole run: "_s +
              QString::number(m_elevated));
}

QString fetchThroughCurl(const Fetch& fetch) {
    const QString host = QUrl(fetch.url).host();
    QStringList arguments{
        u"--silent"_s,    u"--show-error"_s,
        u"--max-time"_s,  u"15"_s,
        u"--resolve"_s,   host + u':' + QString::number(fetch.resolvePort) + u":127.0.0.1"_s,
        u"--header"_s,    u"X-Journey-Request: "_s + fetch.requestId,
        u"--write-out"_s, u"\n%{http_code}"_s};
    if (!fetch.caCertificate.isEmpty())
        arguments << u"--cacert"_s << fetch.caCertificate;
    arguments << fetch.url;
    QProcess curl;
    curl.start(u"curl"_s, arguments);
    // Longer than curl's own 15 s, so a slow request normally ends with curl's message and not
    // with this one.
    if (!waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20s)) {
        curl.kill();
        curl.waitForFinished(2000);
        return u"curl did not finish within 20 s"_s;
    }
    const QString output = QString::fromUtf8(curl.readAllStandardOutput());
    const QString error = QString::fromUtf8(curl.readAllStandardError()).trimmed();
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return u"curl "_s + arguments.join(u' ') + u" failed (exit "_s + QString::number(curl.exitCode()) +
               u"): "_s + error;
    // --write-out puts the status on a line of its own after the body: "journey site\n\n200"
    // splits into "200" and, once trimmed, "journey site".
    const QString status = output.section(u'\n', -1);
    const QString body = output.section(u'\n', 0, -2).trimmed();
    if (status != u"200"_s || body != u"journey site"_s)
        return u"HTTP status "_s + status + u", body \""_s + body.left(300) +
               u"\" (expected 200 and \"journey site\" from the site's own process)"_s;
    return {};
}

SiteLog::SiteLog(LogStreamTable& table, const QUuid& siteId)
    : m_subscription(table.subscribe(siteId)) {
    // Entries are split so that a search works on single lines: "a\n\nb" from a process "web"
    // becomes "web: a" and "web: b".
    connect(m_subscription.get(), &LogSubscription::entriesAvailable, this, [this] {
        for (const LogEntry& entry : m_subscription->takeEntries())
            for (const QString& line : entry.message.split(u'\n', Qt::SkipEmptyParts))
                m_lines << entry.processName + u": "_s + line;
    });
}

// Defined here because the header only declares LogSubscription, and unique_ptr needs the complete
// type to delete it.
SiteLog::~SiteLog() = default;

// Lines collected before the call count too, so a fragment that is not unique can match an older
// event. A request id avoids that.
QString SiteLog::waitForLine(const QString& fragment, std::chrono::milliseconds timeout) {
    const auto seen = [&] {
        return std::any_of(m_lines.cbegin(), m_lines.cend(),
                           [&](const QString& line) { return line.contains(fragment); });
    };
    if (waitUntil(seen, timeout))
        return {};
    return u"no line with \""_s + fragment + u"\" within "_s + seconds(timeout) + u"; the last lines: ["_s +
           m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 5)).join(u" | "_s) + u']';
}

namespace {

struct ProcessInfo {
    QString pid;
    QString description;
};

QList<ProcessInfo> processesOfThisUser() {
    QList<ProcessInfo> found;
    const QString self = QString::number(getpid());
    const QString uid = QString::number(getuid());
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        QFile status(u"/proc/"_s + pid + u"/status"_s);
        // A process may end between the listing and this open, so a failure means skipping it.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        // The line holds the real, effective, saved and file system ids, and the first is compared
        // with getuid(). The newline in the separator ties the key to the start of a line.
        const QString uidLine = text.section(u"\nUid:"_s, 1, 1).section(u'\n', 0, 0).simplified();
        if (uidLine.section(u' ', 0, 0) != uid)
            continue;
        QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
        QString command;
        if (cmdline.open(QIODevice::ReadOnly))
            command = QString::fromUtf8(cmdline.readAll()).replace(QChar(0), u' ').trimmed();
        // A zombie has no command line: its name, state and threads say what is left of it.
        const auto field = [&text](const QString& key) {
            return text.section(u'\n' + key + u':', 1, 1).section(u'\n', 0, 0).simplified();
        };
        // Name is the first line of the file, with no newline before it, so field() would not find
        // it.
        const QString name = text.startsWith(u"Name:"_s) ? text.section(u'\n', 0, 0).mid(5).simplified()
                                                          : QString();
        found.append({pid, pid + u' ' + command + u" ("_s + name + u", "_s + field(u"State"_s) +
                               u", threads "_s + field(u"Threads"_s) + u", parent "_s + field(u"PPid"_s) +
                               u')'});
    }
    return found;
}

} // namespace

// The match is exact, and Linux cuts comm to 15 characters: a longer `name` finds nothing.
QStringList processesNamed(const QString& name) {
    QStringList pids;
    for (const ProcessInfo& p : processesOfThisUser()) {
        QFile comm(u"/proc/"_s + p.pid + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            pids << p.pid;
    }
    return pids;
}

QString adminEndpointProblem(const QString& socketPath) {
    struct stat socketInfo {}, folderInfo {};
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path());
    // lstat does not follow links, so a symbolic link to a socket is refused, as is one in place
    // of the folder below.
    if (::lstat(QFile::encodeName(socketPath).constData(), &socketInfo) != 0 || !S_ISSOCK(socketInfo.st_mode))
        return socketPath + u" is not a socket"_s;
    if (::lstat(folder.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return u"the socket's folder is not a folder"_s;
    // The mask includes the set-id and sticky bits, so 01700 fails as well as 0755.
    if (folderInfo.st_uid != ::getuid() || (folderInfo.st_mode & 07777) != 0700)
        return u"the socket's folder has owner "_s + QString::number(folderInfo.st_uid) + u" and mode "_s +
               QString::number(folderInfo.st_mode & 07777, 8) + u" (expected this user's, 0700)"_s;
    QProcess curl;
    curl.start(u"curl"_s, {u"--silent"_s, u"--max-time"_s, u"5"_s, u"http://127.0.0.1:2019/config/"_s});
    curl.waitForFinished(10000);
    if (curl.exitCode() != 7) // 7: nothing listens
        return u"something answers on 127.0.0.1:2019 (curl exit "_s + QString::number(curl.exitCode()) + u')';
    return {};
}

QString caddyfileServedProblem(const QString& fileName, int httpPort) {
    QStringList served;
    // %43 is "C", so the second spelling decodes to "Caddyfile". The third needs --path-as-is, or
    // curl would remove the "./" before sending.
    for (const QString& path : QStringList{fileName, u"%43addyfile"_s, u"./"_s + fileName}) {
        QProcess curl;
        curl.start(u"curl"_s, {u"--silent"_s, u"--path-as-is"_s, u"--max-time"_s, u"10"_s, u"--resolve"_s,
                               u"nosite.test:"_s + QString::number(httpPort) + u":127.0.0.1"_s, u"--write-out"_s,
                               u"\n%{http_code}"_s,
                               u"http://nosite.test:"_s + QString::number(httpPort) + u'/' + path});
        if (!waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20s))
            curl.kill();
        const QString output = QString::fromUtf8(curl.readAllStandardOutput());
        // Anything but 404 is reported, including curl's "000" when no response came.
        if (output.section(u'\n', -1) != u"404"_s)
            served << u'/' + path + u": "_s + output.simplified().left(120);
    }
    return served.isEmpty() ? QString() : u"the fallback answered "_s + served.join(u" | "_s);
}

// Counts whatever else this user runs, so it suits an account with nothing but the app under test;
// in a desktop session it would list the whole session. The second listing decides, so a process
// that ends just after the grace is not reported.
QString leftOverProcesses(std::chrono::milliseconds grace) {
    waitUntil([] { return processesOfThisUser().isEmpty(); }, grace);
    QStringList described;
    for (const ProcessInfo& p : processesOfThisUser())
        described << p.description;
    return described.isEmpty() ? QString() : u"still running: "_s + described.join(u"; "_s);
}

} // namespace velmora::journey
