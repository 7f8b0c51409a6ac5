#include "FuzzInput.h"
#include "mail/EmailStorageManager.h"
#include "mail/SmtpCaptureServer.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

// A whole SMTP conversation from a client on a real loopback socket: the input is what the client
// sends, followed by an end of data and QUIT so that any message it began is finished. The server
// runs in this process's event loop, storing into a mail database of the run's own.
namespace {
using namespace velmora;

struct Server {
    QTemporaryDir home;
    NotificationCenter notifications;
    mail::EmailStorageManager storage{home.path()};
    std::unique_ptr<mail::SmtpCaptureServer> smtp;
};

Server* server = nullptr;

template <typename Done>
void spin(Done done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    server = new Server;
    server->smtp = std::make_unique<mail::SmtpCaptureServer>(
        mail::SmtpCaptureServer::Services{server->storage, server->notifications, nullptr}, QList<int>{0});
    if (!server->smtp->start().ok())
        qFatal("the SMTP server did not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(server->smtp->port()));
    spin([&] { return client.state() == QAbstractSocket::ConnectedState; }, 2000);
    client.write(fuzz::bytesOf(data, size));
    client.write("\r\n.\r\nQUIT\r\n");
    client.flush();
    spin([&] {
        client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }, 2000);
    client.abort();
    spin([] { return false; }, 2); // let the server drop its side of the connection
    return 0;
}
