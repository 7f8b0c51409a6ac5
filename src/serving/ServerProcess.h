#pragma once

#include "platform/Result.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {
class SiteProcess;
}

namespace velmora::serving {

// A long-running server of local serving (Caddy, dnsmasq), started through the application's own
// process launcher (the one the command executor and the site processes use): nothing waits on
// the main thread for it to start or end. Its output and its end come back on this object's
// (main) thread; a stop is SIGTERM, then SIGKILL after the grace given.
class ServerProcess : public QObject {
    Q_OBJECT
public:
    explicit ServerProcess(QObject* parent = nullptr);
    // A server still running is asked to end and, when it has not within three seconds, killed.
    ~ServerProcess() override;

    // `environment` is laid over the application's. The process id, or why it could not start.
    Result<qint64, QString> start(const QString& program, const QStringList& arguments,
                                  const QMap<QString, QString>& environment = {});
    bool isRunning() const; // started and not yet ended
    std::optional<qint64> processId() const;
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // What it wrote last, both streams as they came (at most 16 KiB).
    const QString& recentOutput() const { return m_output; }

signals:
    void output(const QString& text, bool isError);
    void ended();

private:
    std::shared_ptr<SiteProcess> m_process;
    QString m_output;
    bool m_running = false;
};

} // namespace velmora::serving
