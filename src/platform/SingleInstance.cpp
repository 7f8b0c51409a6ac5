/*
 * Lets one process at a time hold a root directory, and has a later launch signal the one already
 * there. An flock on a file in the root decides who is first; a local socket named after the same
 * root carries the request and its short answer. claim() must come before listen(), which does
 * nothing without the lock.
 */
#include "platform/SingleInstance.h"

#include "platform/SystemLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kShown = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString velmoraRoot, QObject* parent)
    : QObject(parent)
    , m_root(std::move(velmoraRoot)) {}

SingleInstance::~SingleInstance() {
    // Closing the server removes its socket, so it comes before the lock is released; the other
    // way round could remove a successor's socket.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::serverName() const {
    // Resolves symbolic links, so two spellings of one directory give the same name. The result is
    // empty for a path that does not exist, hence the fallback to m_root.
    const QString canonical = QFileInfo(m_root).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash((canonical.isEmpty() ? m_root : canonical).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("velmora-") + QString::fromLatin1(digest.toHex().left(24));
}

bool SingleInstance::claim(Listening when) {
    QDir().mkpath(m_root);
    const QByteArray lockPath = QFile::encodeName(m_root + QStringLiteral("/velmora.lock"));
    // Close-on-exec keeps programs started later from inheriting the descriptor and holding the
    // lock after this process ends.
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        // Without the lock file nothing can be told apart; starting is better than refusing to.
        SystemLog::log(QStringLiteral("Could not open the instance lock in ") + m_root +
                       QStringLiteral(": ") + QString::fromLocal8Bit(::strerror(errno)));
        return true;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        // Otherwise the lock is held, but later launches get no answer until listen() is called.
        if (when == Listening::Now)
            listen();
        return true;
    }
    ::close(m_lockFd);
    // Marks the lock as not held, so listen() returns at once and the destructor does not close
    // the descriptor again.
    m_lockFd = -1;
    if (!askRunningInstance())
        SystemLog::log(QStringLiteral("Velmora is already running for ") + m_root +
                       QStringLiteral(" but did not answer"));
    return false;
}

void SingleInstance::listen() {
    if (m_lockFd < 0 || m_server)
        return;
    const QString name = serverName();
    // The lock is ours, so a socket of that name was left by an instance that is gone.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        SystemLog::log(QStringLiteral("Could not listen for later launches: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains(kActivate.trimmed()))
                    return;
                socket->write(kShown);
                socket->disconnectFromServer();
                emit activationRequested();
            });
        }
    });
}

bool SingleInstance::askRunningInstance() const {
    // The instance holding the lock may still be on its way to listening.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(1000)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            // Once connected there is no further attempt: 3 seconds of silence count as no answer.
            return socket.waitForReadyRead(3000) && socket.readAll().startsWith(kShown.trimmed());
        }
        // When connections are refused at once, 50 attempts with this pause give up after about 5
        // seconds.
        QThread::msleep(100);
    }
    return false;
}

} // namespace velmora
