/*
 * Supplies the building blocks of an installation: text checks and quoting, tree copying, status
 * messages drawn from tool output, temporary folders, and a verified download.
 * fetchPinnedArchive() runs curl through runFollowed(), compares the file's SHA-256 with the
 * pinned one and only then unpacks it. runFollowed() blocks its caller while a LogFollower thread
 * reads the program's log, passes on whole lines and carries out a stop request. The log and the
 * process id file beside it connect the program to that thread.
 */
#include "runtimes/InstallSupport.h"

#include "platform/CommandExecutor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <csignal>
#include <unistd.h>
#include <sys/types.h>

namespace velmora::runtimes {

// The first character may not be a dot or a dash, and up to 63 more may follow. "3.2.2" passes,
// while "-v" would look like an option and "1..2" contains the parent folder sign, so both are
// refused.
bool isValidVersionText(const QString& version) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_+][A-Za-z0-9._+-]{0,63}$"));
    return pattern.match(version).hasMatch() && !version.contains(QStringLiteral(".."));
}

QString shellQuote(const QString& text) {
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Names a and b give ["a", "b"], and an empty list gives []. Quotes inside a name are not escaped,
// so the result is for display.
QString quotedNames(const QStringList& names) {
    QStringList parts;
    for (const QString& n : names)
        parts.append(u'"' + n + u'"');
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Stops at the first failure and leaves what was copied so far, so cleaning up is the caller's
// task. QFile::copy() does not overwrite, which makes an existing target file a failure too.
bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + entry.fileName();
        // Tested before isDir(), which follows links: a link to a parent folder would otherwise
        // make the recursion run in circles.
        if (entry.isSymLink())
            continue;
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The earliest matching line wins, and within a line the earliest rule, so specific rules belong
// before general ones.
std::optional<QString> firstStatusMessage(const QString& output, const QList<StatusRule>& rules) {
    const auto meets = [](const QString& line, const StatusRule& rule) {
        for (const QString& part : rule.all)
            if (!line.contains(part))
                return false;
        // An empty "any" list asks for nothing more than the "all" parts. A rule with both lists
        // empty would match the first line that is not blank.
        return rule.any.isEmpty() || std::any_of(rule.any.begin(), rule.any.end(),
                                                 [&](const QString& p) { return line.contains(p); });
    };
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        for (const StatusRule& rule : rules)
            if (meets(line, rule))
                return QString::fromLatin1(rule.message);
    }
    return std::nullopt;
}

// Blank lines do not count: the last 2 lines of "a\n\nb\n\nc" are "b\nc".
QString lastLines(const QString& text, int count) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(u'\n');
}

void StatusFollower::follow(const QString& output, const std::function<void(const QString&)>& report) {
    for (const QString& line : output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const auto message = firstStatusMessage(line, m_rules);
        // m_last survives between calls, so a status repeated across pieces of output is reported
        // once. The sequence A, A, B, A is reported as A, B, A.
        if (message && *message != m_last) {
            m_last = *message;
            report(*message);
        }
    }
}

QString utf8OrFallback(const QByteArray& bytes, const QString& fallback) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // One malformed sequence discards the whole text in favour of the fallback, so no replacement
    // characters reach the user.
    return decoder.hasError() ? fallback : text;
}

InstallError fetchError(const QString& domain, int code, const QString& what, const PinnedArchive& archive,
                        const FetchError& failure) {
    // A user name or password in the address is removed before it can appear in a message.
    const QString from = archive.url.toString(QUrl::RemoveUserInfo);
    switch (failure.kind) {
    case FetchFailure::Cancelled:
        return {domain, code, QStringLiteral("Installation cancelled"),
                QStringLiteral("The download of ") + what + QStringLiteral(" was cancelled.")};
    case FetchFailure::Checksum:
        return {domain, code, QStringLiteral("The downloaded ") + what + QStringLiteral(" is not the pinned release"),
                failure.message + QStringLiteral(". Nothing from it was run. The download address (") + from +
                    QStringLiteral(") may point at another release, or the download was changed on its way.")};
    case FetchFailure::Extract:
        return {domain, code, QStringLiteral("Failed to extract ") + what + QStringLiteral(" archive"),
                QStringLiteral("tar error: ") + failure.message};
    case FetchFailure::Download:
        // Leaves the switch for the shared return below, which also covers a kind outside the
        // enumerators.
        break;
    }
    return {domain, code, QStringLiteral("Failed to download ") + what,
            QStringLiteral("Network error: ") + failure.message + QStringLiteral(" (") + from +
                QStringLiteral("). Check the internet connection and try again.")};
}

WorkFolder::WorkFolder(const QString& parent, const QString& prefix)
    : m_path(parent + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
    m_created = QDir().mkpath(m_path);
}

// Deletes the folder with everything in it, so results worth keeping must be moved out before this
// object goes out of scope.
WorkFolder::~WorkFolder() {
    QDir(m_path).removeRecursively();
}

// Blocks through download, digest and unpacking. The extract folder must already exist, because
// tar changes into it and does not create it.
Result<void, FetchError> fetchPinnedArchive(CommandExecutor& executor, const PinnedArchive& archive,
                                            const QString& archivePath, const QString& extractDir,
                                            const std::atomic<bool>* stop, FetchLimits limits) {
    using R = Result<void, FetchError>;
    FollowedRun run;
    // --fail turns an HTTP error into a nonzero exit instead of saving the error page as the
    // archive. The speed options end a stalled transfer, --proto admits only the two named
    // schemes, and "--" keeps the address from being read as an option.
    run.command = {QStringLiteral("/usr/bin/curl"), QStringLiteral("--fail"), QStringLiteral("--silent"),
                   QStringLiteral("--show-error"), QStringLiteral("--location"), QStringLiteral("--proto"),
                   QStringLiteral("=https,http"), QStringLiteral("--connect-timeout"),
                   QString::number(limits.connectTimeoutSeconds), QStringLiteral("--speed-limit"),
                   QString::number(limits.lowSpeedBytesPerSecond), QStringLiteral("--speed-time"),
                   QString::number(limits.lowSpeedSeconds), QStringLiteral("--max-filesize"),
                   QString::number(limits.maxBytes),
                   QStringLiteral("--output"), archivePath, QStringLiteral("--"),
                   archive.url.toString(QUrl::FullyEncoded)};
    run.logPath = archivePath + QStringLiteral(".log");
    run.pollInterval = std::chrono::milliseconds(100);
    run.stop = stop;
    run.timeout = 900;
    const FollowedOutcome download = runFollowed(executor, run);
    // Looked at before the exit status, because a curl ended by the stop signal would otherwise be
    // reported as a network failure.
    if (stop && stop->load())
        return R::failure({FetchFailure::Cancelled, QStringLiteral("The download was cancelled")});
    if (!download.exitStatus)
        return R::failure({FetchFailure::Download, download.launchError});
    if (*download.exitStatus != 0) {
        // With --silent and --show-error the log normally holds just curl's own error text, which
        // says more than the status number.
        const QString said = utf8OrFallback(download.output, QString()).trimmed();
        return R::failure({FetchFailure::Download,
                           said.isEmpty() ? QStringLiteral("curl exited with status ") +
                                                QString::number(*download.exitStatus)
                                          : said});
    }
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 900;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure({FetchFailure::Download, file.errorString()});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through the device in pieces, so a large archive is never held in memory as a
    // whole.
    hash.addData(&file);
    const QByteArray digest = hash.result().toHex();
    // An empty pin is refused and does not mean "unchecked". toHex() writes lower case, so the pin
    // is lowered before the comparison. tar starts only after this test, so an archive that does
    // not match is not unpacked.
    if (archive.sha256.isEmpty() || digest != archive.sha256.toLower())
        return R::failure({FetchFailure::Checksum,
                           QStringLiteral("The archive's SHA-256 ") + QString::fromLatin1(digest) +
                               QStringLiteral(" is not the pinned ") + QString::fromLatin1(archive.sha256)});
    const auto unpack =
        executor.execute({QStringLiteral("/usr/bin/tar"), QStringLiteral("-xzf"), archivePath,
                          QStringLiteral("-C"), extractDir, QStringLiteral("--strip-components=1")},
                         config);
    if (!unpack.ok()) {
        const ExecutionError& e = unpack.error();
        // For a tar that ran and failed, its own error text is the useful part; other kinds, such
        // as a failed start, have only the general message.
        return R::failure({FetchFailure::Extract,
                           e.kind == ExecutionError::Kind::CommandFailed ? e.standardError : e.message()});
    }
    return {};
}

namespace {

// Reads what the program appended to its log since the last look. The reader hands on whole lines
// only: a line the program is still writing waits for its end (or for the program's), so what a
// caller sees does not depend on where a poll happened to cut the log.
class LogFollower {
public:
    static constexpr int kReaderNiceness = 10;

    LogFollower(const FollowedRun& run)
        : m_run(run) {}

    // From here until stop() the callbacks onOutput and onTick run on this thread, so they must
    // not touch window objects directly.
    void start() {
        m_thread = std::thread([this] {
            // Copying a build's log is never urgent: under load the window's thread goes first.
            (void)::nice(kReaderNiceness);
            loop();
        });
    }
    // Must follow start(), since it joins the thread. After the join the last drain() runs on the
    // calling thread, so the file and buffers are never used by two threads at once.
    void stop() {
        {
            // Setting the flag under the lock closes the gap between the reader's check of m_done
            // and its wait, where a wake-up could be lost.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
        drain(); // the rest, after the program has ended, including a last line without its end
        if (!m_partial.isEmpty() && m_run.onOutput)
            m_run.onOutput(std::exchange(m_partial, {}));
    }
    QByteArray output() const { return m_tail; }

private:
    void loop() {
        const auto started = std::chrono::steady_clock::now();
        int ticks = 0;
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            // Released while reading and calling back, so stop() can set the flag without waiting
            // for a slow callback.
            lock.unlock();
            drain();
            stopIfAsked();
            const auto elapsed = std::chrono::steady_clock::now() - started;
            // Measured from the start, so delays do not add up: an interval of 5 seconds is due at
            // 5, 10 and 15. A late reader catches up by one tick per poll.
            if (m_run.onTick && elapsed >= m_run.tickInterval * (ticks + 1))
                m_run.onTick(++ticks);
            lock.lock();
            // Sleeps for one poll interval but wakes at once when stop() sets the flag.
            m_wake.wait_for(lock, m_run.pollInterval, [this] { return m_done; });
        }
    }
    void stopIfAsked() {
        if (!m_run.stop || !m_run.stop->load() || m_stopSent)
            return;
        QFile pidFile(m_run.logPath + QStringLiteral(".pid"));
        bool ok = false;
        // The shell may not have written the number yet. An absent or empty file gives no usable
        // id, and the next poll tries again.
        const pid_t pid =
            pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toInt(&ok)) : 0;
        // Negated, 0 would signal this process's own group and 1 would signal every process it may
        // reach, so both are ruled out.
        if (ok && pid > 1) {
            ::kill(-pid, SIGTERM); // the run leads its own process group: the tool and its children
            // Set only after a signal was sent, so one request yields one SIGTERM however many
            // polls follow.
            m_stopSent = true;
        }
    }
    // Reads all that is there now and hands on the whole lines among it, in one piece.
    void drain() {
        if (!m_file.isOpen()) {
            m_file.setFileName(m_run.logPath);
            // A failed open is no error here; the next drain() tries again.
            if (!m_file.open(QIODevice::ReadOnly))
                return;
        }
        QByteArray lines;
        m_buffer.resize(kReadSize); // kept from read to read: no fresh megabyte per read
        while (true) {
            const qint64 got = m_file.read(m_buffer.data(), kReadSize);
            if (got <= 0)
                break;
            const QByteArrayView chunk(m_buffer.constData(), got);
            m_tail.append(chunk);
            // Only the newest keepBytes bytes stay, so a long build cannot grow the result without
            // limit.
            if (m_tail.size() > m_run.keepBytes)
                m_tail.remove(0, m_tail.size() - m_run.keepBytes);
            // The old part was already searched, so the scan for a line end covers only the new
            // chunk.
            const qsizetype known = m_partial.size(); // holds no line end
            m_partial.append(chunk);
            // A carriage return ends a line too (progress bars); a line longer than the kept
            // output goes on as it is.
            qsizetype end = lastLineEnd(m_partial, known);
            // Pretends that the last byte ends a line, which hands on the whole piece and keeps
            // m_partial bounded.
            if (end < 0 && m_partial.size() > m_run.keepBytes)
                end = m_partial.size() - 1;
            if (end < 0)
                continue;
            // With "abc" waiting and "de\nfg" arriving, the end is at index 5: "abcde\n" is handed
            // on and "fg" waits.
            lines.append(QByteArrayView(m_partial).first(end + 1));
            m_partial.remove(0, end + 1);
        }
        if (!lines.isEmpty() && m_run.onOutput)
            m_run.onOutput(lines);
    }

    // The last line end at or after `from`, searched from the end: found within a line's length.
    static qsizetype lastLineEnd(const QByteArray& text, qsizetype from) {
        for (qsizetype i = text.size() - 1; i >= from; --i)
            if (text[i] == '\n' || text[i] == '\r')
                return i;
        return -1;
    }

    static constexpr qint64 kReadSize = 1 << 20;
    // A reference and not a copy, so the run must outlive the follower; runFollowed() holds both
    // for the same call.
    const FollowedRun& m_run;
    QFile m_file;
    QByteArray m_buffer;
    QByteArray m_tail;
    QByteArray m_partial; // the start of a line whose end has not been written yet
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Shared by both threads and guarded by m_mutex.
    bool m_done = false;
    bool m_stopSent = false;
};

} // namespace

// Returns after the program has ended and its log has been read to the end. exitStatus is set
// whenever the program ran to an exit, zero or not; otherwise it stays empty and launchError holds
// the reason.
FollowedOutcome runFollowed(CommandExecutor& executor, const FollowedRun& run) {
    // An older log at this path would be passed on as output of the new run.
    QFile::remove(run.logPath);
    QFile create(run.logPath);
    // Creating the file up front reports an unwritable path before anything is started, and gives
    // the follower something to open at its first poll.
    if (!create.open(QIODevice::WriteOnly))
        return {std::nullopt, create.errorString(), {}};
    create.close();

    // The shell only redirects and then replaces itself by the program: every value is an argument.
    QStringList command{QStringLiteral("/bin/bash"),
                        QStringLiteral("-c"),
                        QStringLiteral("out=\"$1\"; echo $$ >\"$2\"; shift 2; exec \"$@\" >>\"$out\" 2>&1"),
                        QStringLiteral("velmora-run"),
                        run.logPath,
                        run.logPath + QStringLiteral(".pid")};
    // After shift 2 these are the only arguments left for exec, which keeps the process id, so the
    // number the shell wrote belongs to the program itself.
    command += run.command;
    ExecutionConfig config;
    config.environment = run.environment;
    // The redirection sends both streams to the log, which leaves nothing for the executor to
    // capture.
    config.captureOutput = false;
    config.logOutput = false;
    config.timeout = run.timeout;

    LogFollower follower(run);
    follower.start();
    const auto outcome = executor.execute(command, config);
    // Comes after execute(), when the log is complete, and before the removals below, so the last
    // lines are still read.
    follower.stop();
    if (!run.keepLog)
        QFile::remove(run.logPath);
    QFile::remove(run.logPath + QStringLiteral(".pid"));

    FollowedOutcome result;
    result.output = follower.output();
    if (outcome.ok()) {
        result.exitStatus = 0;
    } else if (outcome.error().kind == ExecutionError::Kind::CommandFailed) {
        result.exitStatus = outcome.error().exitCode;
    } else {
        result.launchError = outcome.error().message();
    }
    return result;
}

} // namespace velmora::runtimes
