/*
 * Runs a command as a child process in a project folder and returns both of its output streams as
 * text. runRailsCommand builds the environment first, because the program is then looked up in
 * that environment's PATH and not in the application's own. The spawned child goes to RunWatch,
 * which owns the reading loop, the limits and the reaping; the collected bytes are decoded only
 * once it is done. The remaining functions are text helpers that the listing parsers share.
 */
#include "rails/RailsCommand.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::rails {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

RailsSiteValues RailsSiteValues::of(const ProjectSite& site, const QString& installRoot) {
    RailsSiteValues values{site.projectPath(), std::nullopt, std::nullopt, false};
    // Without a Ruby runtime both values stay unset, and commandEnvironment then leaves the
    // inherited search path and gem variables alone.
    if (const RuntimeEnvironment* ruby = site.rubyRuntime()) {
        values.binPath = ruby->binPath(installRoot);
        values.gemHome = ruby->gemHome(installRoot);
    }
    return values;
}

QMap<QString, QString> commandEnvironment(const RailsSiteValues& site,
                                          const QMap<QString, QString>& inherited) {
    QMap<QString, QString> environment = inherited;
    if (site.binPath && !site.binPath->isEmpty()) {
        // A bin folder "/r/bin" and an inherited "/usr/bin" give "/r/bin:/usr/bin". When PATH was
        // not inherited at all, the bin folder stands alone, since a trailing colon would add an
        // empty entry.
        const auto path = environment.constFind(QStringLiteral("PATH"));
        environment.insert(QStringLiteral("PATH"), path == environment.constEnd()
                                                       ? *site.binPath
                                                       : *site.binPath + QLatin1Char(':') + *path);
    }
    if (site.gemHome && !site.gemHome->isEmpty()) {
        environment.insert(QStringLiteral("GEM_HOME"), *site.gemHome);
        environment.insert(QStringLiteral("GEM_PATH"), *site.gemHome);
    }
    environment.insert(QStringLiteral("RAILS_ENV"), QStringLiteral("development"));
    if (site.frozenBundle)
        environment.insert(QStringLiteral("BUNDLE_FROZEN"), QStringLiteral("true"));
    return environment;
}

std::optional<QString> findProgram(const QString& program, const QString& pathValue) {
    for (const QString& folder : pathValue.split(QLatin1Char(':'))) {
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(program));
        // A folder of that name, or a file without execute permission, does not end the search;
        // the next folder is tried.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

namespace {

// Decodes the bytes as UTF-8, each byte that is not (or a sequence cut at the end) as U+FFFD;
// `invalid` is set when there was one.
QString decodeUtf8(const QByteArray& bytes, bool& invalid) {
    // Stateless treats these bytes as the whole text: a sequence cut at the end is reported as an
    // error now instead of being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoding happens when the line above converts to QString, so the error can only be asked
    // for afterwards. The "or" lets one flag gather the errors of both streams.
    invalid = invalid || decoder.hasError();
    return text;
}

int exitStatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Follows the shell's convention for a death by signal: SIGTERM (15) gives 143, SIGKILL (9)
    // gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// One run's reading loop: both pipes to their end, the limits watched between reads.
class RunWatch {
public:
    RunWatch(SpawnedChild& child, const RunLimits& limits)
        : m_child(child)
        , m_limits(limits) {
        if (limits.timeout)
            m_deadline = Clock::now() + *limits.timeout;
    }

    void readToEnd(QByteArray& out, QByteArray& err) {
        // Non-blocking reads keep one quiet pipe from stalling the loop, which must also serve the
        // other pipe and watch the limits.
        for (int fd : {m_child.stdoutFd, m_child.stderrFd})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        while ((m_child.stdoutFd >= 0 || m_child.stderrFd >= 0) && !readersOverdue()) {
            watchLimits();
            pollOnce(out, err);
            reapIfExited();
        }
        // The read ends are closed before the blocking wait below: a child stuck writing to a full
        // pipe that nobody reads would otherwise never exit.
        m_child.closeAll();
        // Both pipes can end before the loop has seen the exit, so the status may still have to be
        // collected. A child already reaped must not be waited for again, as that would fail and
        // lose its status.
        if (!m_exited) {
            int status = 0;
            while (::waitpid(m_child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
        }
    }

    int exitStatus() const { return exitStatusOf(m_status); }
    bool timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }

private:
    void watchLimits() {
        const auto now = Clock::now();
        // A limit acts once, and only while the command has not been reaped, so a command that
        // finished in time is not marked as timed out afterwards. When both limits apply at the
        // same check, cancellation wins.
        if (m_stopAt == kNever && !m_exited) {
            if (m_limits.cancelled && m_limits.cancelled->load())
                m_cancelled = true;
            else if (now >= m_deadline)
                m_timedOut = true;
            if (m_cancelled || m_timedOut) {
                signalChild(m_child.pid, SIGTERM, true);
                m_stopAt = now;
            }
        }
        // The half second counts from SIGTERM. An exit of the command itself does not hold this
        // back, because other members of its process group may still be running with the pipes
        // open.
        if (m_stopAt != kNever && !m_killed && now - m_stopAt >= 500ms) {
            signalChild(m_child.pid, SIGKILL, true);
            m_killed = true;
        }
    }

    // After a stop, or once the command itself has exited, whatever it left running may hold the
    // pipes open: the readers get a bounded while to finish, not forever.
    bool readersOverdue() const {
        const auto now = Clock::now();
        // Counted from SIGTERM, so after a stop SIGKILL is due at about 0.5 s and the readers are
        // given up at 2 s, which leaves some 1.5 s to collect the last output.
        if (m_stopAt != kNever && now - m_stopAt >= 2s)
            return true;
        return m_exitedAt != kNever && now - m_exitedAt >= 2s;
    }

    void pollOnce(QByteArray& out, QByteArray& err) {
        pollfd fds[2];
        int count = 0;
        // A pipe that has ended has the descriptor -1 and is left out, so `count` may be 1.
        for (int fd : {m_child.stdoutFd, m_child.stderrFd})
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        // The 100 ms bound is what lets the limits be checked while the command prints nothing. An
        // interrupted poll just returns, and the loop comes round again.
        if (::poll(fds, nfds_t(count), 100) < 0)
            return;
        for (int i = 0; i < count; ++i) {
            // Any event counts, not just POLLIN: poll reports a hang-up unasked, and that may be
            // the only sign that a pipe has ended.
            if (fds[i].revents == 0)
                continue;
            const bool isOut = fds[i].fd == m_child.stdoutFd;
            // A reference, so that the -1 stored below reaches m_child, whose descriptors decide
            // whether readToEnd goes on.
            int& fd = isOut ? m_child.stdoutFd : m_child.stderrFd;
            if (drainAvailable(fd, isOut ? out : err)) {
                ::close(fd);
                fd = -1;
            }
        }
    }

    void reapIfExited() {
        if (m_exited)
            return;
        int status = 0;
        // With WNOHANG the call returns 0 while the child is still running, which leaves
        // everything unchanged until the next round.
        if (::waitpid(m_child.pid, &status, WNOHANG) == m_child.pid) {
            m_exited = true;
            m_status = status;
            m_exitedAt = Clock::now();
        }
    }

    SpawnedChild& m_child;
    const RunLimits& m_limits;
    // Means "not set" for the three times below. An unset deadline needs no test of its own, since
    // the present is never at or past the clock's maximum.
    static constexpr Clock::time_point kNever = Clock::time_point::max();
    Clock::time_point m_deadline = kNever;
    Clock::time_point m_stopAt = kNever;
    Clock::time_point m_exitedAt = kNever;
    bool m_killed = false;
    bool m_exited = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    int m_status = 0;
};

} // namespace

Result<RailsCommandResult, QString> runRailsCommand(const QStringList& arguments, const RailsSiteValues& site,
                                                    const RunLimits& limits) {
    if (arguments.isEmpty())
        return Result<RailsCommandResult, QString>::failure(QStringLiteral("No command to run"));
    const QMap<QString, QString> environment = commandEnvironment(site, currentEnvironment());
    const auto program = findProgram(arguments.first(), environment.value(QStringLiteral("PATH")));
    if (!program)
        return Result<RailsCommandResult, QString>::failure(
            QStringLiteral("%1 was not found on the search path").arg(arguments.first()));
    if (!QFileInfo(site.projectPath).isDir())
        return Result<RailsCommandResult, QString>::failure(
            QStringLiteral("The project folder %1 does not exist").arg(site.projectPath));
    SpawnOptions options;
    options.program = *program;
    // The list {"bundle", "exec", "rake", "-T"} becomes the absolute path of bundle as the program
    // and {"exec", "rake", "-T"} as its arguments.
    options.arguments = arguments.mid(1);
    options.environment = environment;
    options.workingDirectory = site.projectPath;
    auto spawned = spawnChild(options);
    if (!spawned)
        return Result<RailsCommandResult, QString>::failure(spawned.error());
    SpawnedChild child = spawned.value();
    QByteArray out;
    QByteArray err;
    RunWatch watch(child, limits);
    watch.readToEnd(out, err);
    bool notUtf8 = false;
    QString standardOutput = decodeUtf8(out, notUtf8);
    QString standardError = decodeUtf8(err, notUtf8);
    // A run stopped by a limit is also returned as a success here; callers must look at timedOut
    // and cancelled before they trust the exit status.
    return RailsCommandResult{watch.exitStatus(), std::move(standardOutput), std::move(standardError), watch.timedOut(),
                              watch.cancelled(), notUtf8};
}

QString notUtf8Note() {
    return QStringLiteral("The output was not valid UTF-8: bytes that could not be read are shown as \uFFFD.");
}

QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() >= 0)
        ++taken;
    // If the finder ran out before `count` boundaries, the text is short enough to return whole.
    // Otherwise its position is the cut: "abc" with count 2 stops at 2 and gives "ab". Cutting at
    // a boundary never splits a surrogate pair or a combining sequence.
    return taken < count || finder.position() < 0 ? text : text.left(finder.position());
}

qsizetype characterCount(const QString& text) {
    // Plain ASCII (the usual output) needs no segmentation: only CR LF joins two characters.
    bool ascii = true;
    // For "a\r\nb" the size is 4 and one pair is found, giving 3, the same as the grapheme count.
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < text.size() && ascii; ++i) {
        ascii = text[i].unicode() < 128;
        pairs += text[i] == u'\n' && i > 0 && text[i - 1] == u'\r';
    }
    if (ascii)
        return text.size() - pairs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return text.isEmpty() ? 0 : count;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Vertical tab, form feed and next line (0x85) also end a line.
        if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // Only text after the last break makes a final line: "a\nb\n" gives two lines, and an empty
    // text gives none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString trimSpaces(const QString& text) {
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    // For text of nothing but white space `begin` has already reached `end`, so this loop does not
    // run and the result is empty.
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace velmora::rails
