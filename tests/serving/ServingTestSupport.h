#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::test {

struct ToolRun {
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
};

// Runs a real outside tool to its end for checking what the code under test produced.
inline ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return {process.exitCode(), process.readAll()};
}

} // namespace velmora::test

#include "platform/PrivilegedRunner.h"
#include "serving/DNSMasqManager.h"
#include "serving/ServingPaths.h"
#include "support/TempHome.h"

#include <QTcpServer>

namespace velmora::test {

// A port that was free a moment ago (other test processes run beside this one).
inline int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Serving paths inside a temporary home, with system paths under its stand-in root and free
// ports for Caddy and dnsmasq.
inline serving::ServingPaths servingPaths(const TempHome& home) {
    auto paths =
        serving::ServingPaths::forHome(HomePaths(home.path()), SystemPaths::inFolder(home.systemRoot()));
    paths.tempDir = home.file(QStringLiteral("tmp"));
    QDir().mkpath(paths.tempDir);
    paths.httpPort = freePort();
    paths.httpsPort = freePort();
    paths.dnsPort = freePort();
    paths.systemCaddyBinary = QStringLiteral("/usr/bin/caddy");
    return paths;
}

// A runner that writes straight into the stand-in root and runs harmless stand-ins for the
// system programs, so nothing of the machine's trust store or resolver changes.
inline PrivilegedRunner::Options sandboxedRunner(const serving::ServingPaths& paths) {
    auto options = PrivilegedRunner::Options::forPaths(paths.system);
    options.elevate = false;
    options.allowedPrograms = {{QStringLiteral("update-ca-certificates"), QStringLiteral("/bin/true")},
                               {QStringLiteral("systemctl"), QStringLiteral("/bin/true")}};
    // The low-port step uses the real setcap on the copy under the stand-in root.
    return options;
}

// What Caddy's own adapter makes of the Caddyfile at `path` (standard output only).
inline QJsonObject caddyAdapt(const QString& path) {
    QProcess caddy;
    caddy.start(QStringLiteral("caddy"), {QStringLiteral("adapt"), QStringLiteral("--config"), path,
                                          QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
    if (!caddy.waitForFinished(30000) || caddy.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(caddy.readAllStandardOutput()).object();
}

// Starts the dnsmasq process and waits for the outcome of its start.
inline Result<void, QString> startDnsmasq(serving::DnsmasqProcess& process) {
    std::optional<Result<void, QString>> outcome;
    process.start([&](const Result<void, QString>& o) { outcome = o; });
    if (!waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20)))
        return Result<void, QString>::failure(QStringLiteral("the start did not answer"));
    return *outcome;
}

// curl's answer to a request: the status code, then the body.
inline QByteArray fetch(const QStringList& arguments) {
    const ToolRun run =
        runTool(QStringLiteral("curl"),
                QStringList{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}")} +
                    arguments);
    return run.output;
}

} // namespace velmora::test
