#pragma once

#include "mail/EmailRecords.h"
#include "mail/EmailStorageManager.h"
#include "mail/SmtpCaptureServer.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmora::mail::test {

// A temporary home with the mail database and a notification centre of its own.
struct MailFixture {
    velmora::test::TempHome home;
    NotificationCenter notifications;
    EmailStorageManager storage{HomePaths(home.path())};
};

// Runs `work` on the storage's own queue and waits, with the event loop running, for its result.
template <typename T>
T onStorageQueue(EmailStorageManager& storage, std::function<T(EmailStorageManager&)> work) {
    QObject receiver;
    std::optional<T> result;
    storage.run<T>(std::move(work), &receiver, [&result](T value) { result = std::move(value); });
    velmora::test::waitUntil([&result] { return result.has_value(); }, std::chrono::seconds(60));
    return result ? std::move(*result) : T{};
}

// A capture server on a free loopback port over the fixture's store, with the messages it announces.
struct CaptureFixture : MailFixture {
    std::unique_ptr<SmtpCaptureServer> server;
    QList<Email> received;
    QObject context;

    void startWith(SmtpLimits limits);
    QList<Email> stored();
};

// A message with the given subject, site and attachment files (already written by the caller).
Email makeEmail(const QString& subject, const QString& siteId = QStringLiteral("shop.test"),
                qint64 secs = 1'700'000'000);

// A blocking SMTP client on a real socket, for reading the server's exact reply lines.
class LineClient {
public:
    explicit LineClient(int port);
    ~LineClient();
    bool connected() const;
    void send(const QByteArray& bytes);
    // The next reply line (without CR LF), waiting up to `ms` while the event loop runs.
    QString readLine(int ms = 5000);
    bool waitForClose(int ms = 5000);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs a program to completion while the event loop serves the server; returns its exit code and
// fills `output` with its standard output and error.
int runClient(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
              const QByteArray& input = {});

// Sends each command and reads one reply line for it.
QStringList converse(LineClient& c, const QList<QByteArray>& commands);

} // namespace velmora::mail::test
