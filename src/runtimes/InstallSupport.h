#pragma once

#include "platform/JobTracker.h"
#include "platform/MainThread.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace velmora {
class CommandExecutor;
}

namespace velmora::runtimes {

// An installer's failure: the component it comes from, a code, a readable description and what the
// user can do about it. The task and the environment record keep both: the description as the
// first line, the recovery text under it.
struct InstallError {
    QString domain;
    int code = 0;
    QString description;
    QString recoverySuggestion;

    QString localizedDescription() const {
        return recoverySuggestion.isEmpty() ? description : description + u'\n' + recoverySuggestion;
    }
};

using ProgressCallback = std::function<void(const QString& message, double fraction)>;

// True for a version text that may become one path component and an argument: letters, digits,
// ".", "_", "+" and "-", not starting with "-" or ".", so "..", "a/b" and option-like texts fail.
bool isValidVersionText(const QString& version);

// The text quoted for a POSIX shell: in single quotes, each single quote written as '\''.
QString shellQuote(const QString& text);

// The entry names of a folder, each in double quotes, ", "-separated, in square brackets.
QString quotedNames(const QStringList& names);

// A downloadable archive and the SHA-256 (lower-case hex) its bytes must have before anything in it
// runs. The digest lives in the source, never beside the download.
struct PinnedArchive {
    QUrl url;
    QByteArray sha256;
};

enum class FetchFailure { Download, Checksum, Extract, Cancelled };
struct FetchError {
    FetchFailure kind = FetchFailure::Download;
    QString message;
};

// How long curl waits for a server and how much it takes: by default it gives up on a server that
// does not connect within 30 s or sends less than 1 KiB/s for a minute, and on an archive over
// 64 MiB (the pinned tools are well under 1 MiB).
struct FetchLimits {
    int connectTimeoutSeconds = 30;
    int lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 60;
    qint64 maxBytes = 64 * 1024 * 1024;
};

// Downloads the archive into `archivePath` (curl, through the executor, within `limits`), checks
// its digest and unpacks it into `extractDir` with the first path component stripped (tar). When
// `stop` turns true the download is ended (Cancelled).
Result<void, FetchError> fetchPinnedArchive(CommandExecutor& executor, const PinnedArchive& archive,
                                            const QString& archivePath, const QString& extractDir,
                                            const std::atomic<bool>* stop = nullptr, FetchLimits limits = {});

// The installer's error for a failed fetch of a pinned tool (`what`: "ruby-install", "NVM"): why,
// and what the user can do about it.
InstallError fetchError(const QString& domain, int code, const QString& what, const PinnedArchive& archive,
                        const FetchError& failure);

// A temporary folder of one installation step, removed with everything in it when the step ends,
// however it ends.
class WorkFolder {
public:
    WorkFolder(const QString& parent, const QString& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return m_path; }
    bool created() const { return m_created; }

private:
    QString m_path;
    bool m_created = false;
};

// Runs a program to its end with its standard output and error appended to a log file, and hands
// what it writes to `onOutput` as it arrives, in whole lines (polled every `pollInterval` on a
// thread of its own, so a program that writes fast is never held up by the reader): each call gets
// the lines completed since the last look, and the last call, after the program's end, the rest.
// Only the last `keepBytes` bytes are kept as the collected output, so memory stays flat under any
// amount of output.
struct FollowedRun {
    QStringList command;
    QMap<QString, QString> environment;
    QString logPath;
    std::chrono::milliseconds pollInterval{500};
    qsizetype keepBytes = 256 * 1024;
    std::function<void(const QByteArray& chunk)> onOutput;
    // Called every `tickInterval` while the program runs, with the number of ticks so far.
    std::chrono::milliseconds tickInterval{60000};
    std::function<void(int ticks)> onTick;
    // When it turns true (the application is quitting, or the user cancelled) the program's
    // process group is terminated.
    const std::atomic<bool>* stop = nullptr;
    std::optional<double> timeout; // seconds; absent: no limit
    bool keepLog = false;          // leave the log file in place after the run
};

struct FollowedOutcome {
    std::optional<int> exitStatus; // absent: the program could not be started
    QString launchError;
    QByteArray output; // the tail of the output
};

FollowedOutcome runFollowed(CommandExecutor& executor, const FollowedRun& run);

// Copies a folder tree (symbolic links are left out: an archive's links could point anywhere).
bool copyTree(const QString& from, const QString& to);

// One row of a table that turns a tool's output into a short status message: the line holds every
// text of `all` and, when `any` is not empty, at least one of `any`.
struct StatusRule {
    QStringList all;
    QStringList any;
    const char* message;
};

// Lines trimmed, empty ones skipped; the first line that meets any rule (tried in order) decides.
std::optional<QString> firstStatusMessage(const QString& output, const QList<StatusRule>& rules);

// Follows a tool's steps through its output: each call hands `report` the message of every line
// that meets a rule, unless it is the step already reported, so a chunk of many lines shows each
// step it went through in order.
class StatusFollower {
public:
    explicit StatusFollower(const QList<StatusRule>& rules)
        : m_rules(rules) {}
    void follow(const QString& output, const std::function<void(const QString&)>& report);

private:
    const QList<StatusRule>& m_rules;
    QString m_last;
};

// Runs `work` on the owner's workers and hands its result to `done` on the main thread, unless the
// receiver is gone by then.
template <typename T>
void deliverFromWorker(TaskOwner& owner, const QPointer<QObject>& receiver, std::function<T()> work,
                       std::function<void(T)> done) {
    runTracked(owner, receiver.data(), JobTracker::Ticket(), std::move(work),
               [done = std::move(done)](QObject&, T result) { done(std::move(result)); });
}

// The last `count` non-empty lines of a text.
QString lastLines(const QString& text, int count);

// Output bytes as text: UTF-8, or `fallback` when they are not valid UTF-8.
QString utf8OrFallback(const QByteArray& bytes, const QString& fallback);

} // namespace velmora::runtimes
