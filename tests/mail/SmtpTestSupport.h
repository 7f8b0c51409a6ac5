#pragma once

#include "mail/EmailRecords.h"
#include "mail/EmailStorageManager.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace velmora::mail::test {

// A temporary home with the mail database and a notification centre of its own.
struct MailFixture {
    velmora::test::TempHome home;
    NotificationCenter notifications;
    EmailStorageManager storage{HomePaths(home.path())};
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

} // namespace velmora::mail::test
