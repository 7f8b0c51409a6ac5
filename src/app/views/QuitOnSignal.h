#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the event loop, so the clean-up at quit
// (sites, Caddy, mail capture) also runs when the session ends or the process is asked to stop.
// The handler only writes a byte to a pipe; the quit happens on the main thread.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmora
