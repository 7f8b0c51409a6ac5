#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace velmora {

// One running application per home folder. The first launch for a `~/.velmora` holds an exclusive
// lock on a file there for as long as it runs and listens on a local socket named after that
// folder; a later launch for the same folder finds the lock taken, asks the first through the
// socket to show its window, and is told to exit. Launches for other home folders (tests, parallel
// checks) use other locks and sockets and never meet. The lock goes with the process, however it
// ends, so a socket left behind by a crash is taken over by the next launch.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString velmoraRoot, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Listening {
        Now,
        // The caller calls listen() once its window is on screen. A later launch meanwhile finds
        // the lock taken and waits for the socket (several seconds at most).
        Later,
    };

    // True when this is the one instance for the folder (it then listens for later launches, at
    // once or when told to); false when another one runs, which has been asked to show its window.
    bool claim(Listening when = Listening::Now);
    // Listens for later launches; nothing when this is not the one instance or already listens.
    void listen();

    QString serverName() const;

signals:
    // A later launch for the same folder asked this instance to show its window.
    void activationRequested();

private:
    bool askRunningInstance() const;

    QString m_root;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace velmora
