#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

struct SSLCertificate {
    QString domain;
    QString certPath;
    QString keyPath;
    QDateTime expiryDate;
    bool isValid = false;
};

struct SSLManagerError {
    enum class Code { CommandFailed, CertificateGenerationFailed, RootCANotFound, OpensslNotFound };
    Code code = Code::CommandFailed;
    QString detail; // the command, or the domain
    QString output; // CommandFailed only
    QString message() const;
};

template <typename T> using SSLManagerResult = Result<T, SSLManagerError>;

// A local certificate authority: a root valid ten years that may sign names under .test only (a
// name constraint), and certificates for a domain and its subdomains signed by it (CA:FALSE).
// Private keys are 0600 in a 0700 folder. Every call blocks on openssl: run them off the main
// thread.
class SSLManager {
public:
    SSLManager(QString certificatesPath, CommandExecutor& executor, PrivilegedRunner& runner,
               QString userNssDb = {});

    const QString& certificatesPath() const { return m_dir; }
    QString rootCAPath() const { return m_dir + QStringLiteral("/Velmora-CA.crt"); }
    QString rootCAKeyPath() const { return m_dir + QStringLiteral("/Velmora-CA.key"); }

    SSLManagerResult<bool> generateRootCA();
    SSLManagerResult<std::pair<QString, QString>> generateCertificate(const QString& domain);
    SSLManagerResult<bool> installRootCA();
    QList<SSLCertificate> listCertificates();
    std::optional<QDateTime> certificateExpiryDate(const QString& certPath);
    bool isCertificateValid(const QString& certPath);

    static QString rootConfig();
    static QString domainConfig(const QString& domain);
    // "notAfter=Dec  5 10:00:00 2027 GMT" as a date-time, or nothing.
    static std::optional<QDateTime> parseEndDate(const QString& opensslOutput);

private:
    SSLManagerResult<bool> runCommand(const QStringList& command);

    QString m_dir;
    CommandExecutor& m_executor;
    PrivilegedRunner& m_runner;
    QString m_userNssDb;
};

} // namespace velmora::serving
