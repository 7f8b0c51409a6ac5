#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"
#include "serving/ServingPaths.h"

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
// user's NSS database. Keys are 0600 in a 0700 folder. The Caddyfile has one writer, the Caddy
// manager, which serves a secure site with its certificate from ~/.velmora/ssl: the generator
// never writes the file itself but asks the manager, through the request it was given, to write
// it anew and reload Caddy. The calls block: run them off the main thread, or through
// generateCertificateAsync().
class SSLCertificateGenerator {
public:
    SSLCertificateGenerator(ServingPaths paths, CommandExecutor& executor, PrivilegedRunner& runner);

    // `port` is the site's own web process, which the Caddy manager's HTTPS block proxies to.
    SSLResult<SSLCertificatePaths> generateCertificate(const QString& domain, int port = 3000);
    void generateCertificateAsync(const QString& domain, int port, QObject* receiver,
                                  std::function<void(const SSLResult<SSLCertificatePaths>&)> completion);
    SSLResult<bool> removeCertificate(const QString& domain);

    SSLResult<SSLCertificatePaths> createCertificate(const QString& domain);
    // Asks the Caddyfile's writer for a new file and a reload; called from the generator's thread,
    // it must hand the work to the writer's own thread and not wait for it.
    void setCaddyReloadRequest(std::function<void()> request) { m_requestCaddyReload = std::move(request); }
    SSLResult<bool> addToKeychain(const QString& certPath, const QString& domain);
    bool verifyCertificate(const QString& certPath, const QString& domain);

    // The openssl configuration of one domain's certificate.
    static QString opensslConfig(const QString& domain);

private:
    SSLResult<bool> run(const QStringList& command, const QString& workingDirectory = {});

    ServingPaths m_paths;
    CommandExecutor& m_executor;
    PrivilegedRunner& m_runner;
    std::function<void()> m_requestCaddyReload;
    // Declared last, so it goes first: a generation still running is awaited before the rest goes.
    TaskOwner m_tasks{QStringLiteral("com.velmora.ssl-certificates"), TaskOwner::Kind::Concurrent,
                      std::chrono::seconds(150)};
};

} // namespace velmora::serving
