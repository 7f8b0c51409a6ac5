#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"
#include "serving/ServingPaths.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

struct SSLCertificatePaths {
    QString certPath;
    QString keyPath;
};

struct SSLGeneratorError {
    enum class Code {
        InvalidDomain,
        CertificateGenerationFailed,
        CertificateVerificationFailed,
        KeychainOperationFailed,
        CaddyNotFound,
        CaddyReloadFailed,
        CommandFailed,
    };
    Code code = Code::CommandFailed;
    QString detail; // the message; the command for CommandFailed
    QString output; // CommandFailed only

    QString message() const;
};

template <typename T> using SSLResult = Result<T, SSLGeneratorError>;

// Gives one site its own certificate: a key and a self-signed certificate for the domain made by
// openssl (an argument list, never a shell line), trusted in the system store or else in the
// user's NSS database, an HTTPS block for the domain appended to the Caddyfile, and a Caddy
// reload. Keys are 0600 in a 0700 folder. The calls block: run them off the main thread, or
// through generateCertificateAsync().
class SSLCertificateGenerator {
public:
    SSLCertificateGenerator(ServingPaths paths, CommandExecutor& executor, PrivilegedRunner& runner);

    // `port` is the site's own web process; the HTTPS block proxies there.
    SSLResult<SSLCertificatePaths> generateCertificate(const QString& domain, int port = 3000);
    void generateCertificateAsync(const QString& domain, int port, QObject* receiver,
                                  std::function<void(const SSLResult<SSLCertificatePaths>&)> completion);
    SSLResult<bool> removeCertificate(const QString& domain);

    SSLResult<SSLCertificatePaths> createCertificate(const QString& domain);
    SSLResult<bool> addHTTPSConfiguration(const QString& domain, const SSLCertificatePaths& paths, int port);
    SSLResult<bool> reloadCaddy();
    SSLResult<bool> addToKeychain(const QString& certPath, const QString& domain);
    bool verifyCertificate(const QString& certPath, const QString& domain);

    // The openssl configuration of one domain's certificate.
    static QString opensslConfig(const QString& domain);
    static QString httpsBlock(const QString& domain, const SSLCertificatePaths& paths, int httpsPort,
                              int port, const QStringList& bindAddresses);

private:
    SSLResult<bool> run(const QStringList& command, const QString& workingDirectory = {});

    ServingPaths m_paths;
    CommandExecutor& m_executor;
    PrivilegedRunner& m_runner;
    QMutex m_caddyfileMutex; // appends read, change and write the whole file
    // Declared last, so it goes first: a generation still running is awaited before the rest goes.
    TaskOwner m_tasks{QStringLiteral("com.velmora.ssl-certificates"), TaskOwner::Kind::Concurrent,
                      std::chrono::seconds(150)};
};

} // namespace velmora::serving
