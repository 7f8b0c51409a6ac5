#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {
class LogStreamTable;
class LogSubscription;
} // namespace velmora

// The small machinery of the journey driver: numbered steps printed with their outcome, waiting on
// the event loop, a request through curl, the site's log and the process table.
namespace velmora::journey {

QString seconds(std::chrono::milliseconds duration);

// Runs the Qt event loop until `done` holds or the time-out passes; whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Prints "[journey] step N: title", runs the step, then "ok (1.2 s)" or "FAILED: reason".
class Steps {
public:
    // A step's body returns the reason it failed, or an empty text.
    bool run(const QString& title, const std::function<QString()>& body);
    void note(const QString& line) const; // a detail under the current step
    void printSummary() const;
    bool failed() const { return !m_firstFailure.isEmpty(); }
    qsizetype elevated() const { return m_elevated; } // pkexec runs so far

private:
    int m_number = 0;
    qsizetype m_elevated = 0; // pkexec runs, each a password prompt for a person
    QString m_firstFailure;
    QElapsedTimer m_clock;
};

struct Fetch {
    QString url;
    int resolvePort = 80;  // the name is resolved to 127.0.0.1 on this port, as a hosts entry would
    QString requestId;     // sent as X-Journey-Request; the site logs it
    QString caCertificate; // https: the certificate to trust
};
// One request; the reason it failed (curl's own message, the HTTP status, an unexpected body), or empty.
QString fetchThroughCurl(const Fetch& fetch);

// The site's log stream, as its Logs tab subscribes to it.
class SiteLog : public QObject {
public:
    SiteLog(LogStreamTable& table, const QUuid& siteId);
    ~SiteLog() override;
    // Waits for a line containing `fragment`; the reason it did not come (with the last lines), or empty.
    QString waitForLine(const QString& fragment, std::chrono::milliseconds timeout);

private:
    std::unique_ptr<LogSubscription> m_subscription;
    QStringList m_lines;
};

// Processes of this user other than this one, after waiting up to `grace` for them to end: a
// description of each, or empty.
QString leftOverProcesses(std::chrono::milliseconds grace);
// The ids of this user's processes whose name (/proc/<pid>/comm) is `name`.
QStringList processesNamed(const QString& name);

// Why Caddy's admin endpoint is not private to this user, or empty: it must be a socket in a folder
// of this user's with mode 0700, and no TCP port may answer for it (2019, Caddy's default, checked).
QString adminEndpointProblem(const QString& socketPath);
// Why the fallback for a .test host that is no site hands out the Caddyfile (any spelling of its
// name), or empty.
QString caddyfileServedProblem(const QString& fileName, int httpPort);

} // namespace velmora::journey
