/*
 * Owns one child process and turns what the launcher reports about it into signals on this
 * object's thread, where the output tail and the running flag are updated. Stopping only sends
 * signals and returns; the end is announced later through ended().
 */
#include "serving/ServerProcess.h"

#include "platform/ChildProcess.h"
#include "platform/MainThread.h"
#include "process/SiteProcess.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <csignal>

namespace velmora::serving {

ServerProcess::ServerProcess(QObject* parent)
    : QObject(parent) {}

// Can block for up to four seconds: three after SIGTERM and one after SIGKILL. The signals go to
// the whole group, so processes the server started in it are reached too.
ServerProcess::~ServerProcess() {
    if (!m_process || m_process->hasExited())
        return;
    m_process->signalGroup(SIGTERM);
    if (!m_process->waitForGroupExit(std::chrono::seconds(3))) {
        m_process->signalGroup(SIGKILL);
        m_process->waitForGroupExit(std::chrono::seconds(1));
    }
}

Result<qint64, QString> ServerProcess::start(const QString& program, const QStringList& arguments,
                                             const QMap<QString, QString>& environment) {
    using R = Result<qint64, QString>;
    if (isRunning())
        return R::failure(QStringLiteral("already running"));
    SpawnOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = currentEnvironment();
    // insert() replaces an inherited value of the same name, so the caller's setting wins.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        options.environment.insert(it.key(), it.value());
    m_output.clear();
    const QPointer<ServerProcess> self(this);
    // The launcher's reading thread hands every piece over; this object takes it on its thread,
    // and only while it lives.
    auto started = SiteProcess::start(
        options, QFileInfo(program).fileName(),
        [self](SiteProcess::Stream stream, const char* data, qsizetype size) {
            const QString text = QString::fromUtf8(data, size);
            postTo(self, [text, stream](ServerProcess& server) {
                // Keeps the newest 16384 characters: with 16000 held and 1000 arriving, the oldest
                // 616 go.
                server.m_output = QString(server.m_output + text).right(16384);
                emit server.output(text, stream == SiteProcess::Stream::Error);
            });
        },
        [self] {
            postTo(self, [](ServerProcess& server) {
                server.m_running = false;
                emit server.ended();
            });
        });
    if (!started)
        return R::failure(started.error());
    m_process = started.value();
    m_running = true;
    return qint64(m_process->pid());
}

bool ServerProcess::isRunning() const {
    // m_running falls only when the posted end is handled; hasExited() covers the time between the
    // exit and that moment.
    return m_running && m_process && !m_process->hasExited();
}

std::optional<qint64> ServerProcess::processId() const {
    if (!isRunning())
        return std::nullopt;
    return qint64(m_process->pid());
}

void ServerProcess::stop(std::chrono::milliseconds grace) {
    if (!m_process || m_process->hasExited())
        return;
    m_process->signalGroup(SIGTERM);
    // The timer holds on to the process being stopped, not to m_process, which a restart within
    // the grace period may have replaced. Being weak, the pointer does not keep an ended process
    // alive.
    std::weak_ptr<SiteProcess> process = m_process;
    QTimer::singleShot(grace, this, [process] {
        if (auto p = process.lock(); p && !p->hasExited())
            p->signalGroup(SIGKILL);
    });
}

} // namespace velmora::serving
