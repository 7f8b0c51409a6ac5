/*
 * Makes a self-signed certificate for one site with openssl, has it trusted and asks for a Caddy
 * reload. generateCertificate runs the steps in order: check the name, create the files, add the
 * trust, request the reload, then verify the alternative name; the first failure ends the chain.
 * The asynchronous form runs this chain as a task and takes a new certificate back if the chain
 * fails or its receiver is gone. Creating and removing must use the same paths and store names, or
 * trust entries are left behind.
 */
#include "serving/SSLCertificateGenerator.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/MainThread.h"
#include "platform/PlatformWords.h"
#include "platform/SystemLog.h"
#include "serving/TrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace velmora::serving {

namespace {
template <typename T>
SSLResult<T> fail(SSLGeneratorError::Code code, const QString& detail, const QString& output = {}) {
    return SSLResult<T>::failure(SSLGeneratorError{code, detail, output});
}
// Only the owner can read or write the files. The directory also needs the execute bit, without
// which the owner could not open anything in it.
const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kPrivateDir = kPrivate | QFileDevice::ExeOwner;
} // namespace

QString SSLGeneratorError::message() const {
    switch (code) {
    case Code::InvalidDomain:
        return QStringLiteral("Invalid domain: ") + detail;
    case Code::CertificateGenerationFailed:
        return QStringLiteral("Certificate generation failed: ") + detail;
    case Code::CertificateVerificationFailed:
        return QStringLiteral("Certificate verification failed: ") + detail;
    case Code::KeychainOperationFailed:
        return QStringLiteral("Keychain operation failed: ") + detail;
    case Code::CaddyNotFound:
        return QStringLiteral("Caddy not found: ") + detail;
    case Code::CaddyReloadFailed:
        return QStringLiteral("Caddy reload failed: ") + detail;
    // This is the only code whose message shows the command's output.
    case Code::CommandFailed:
        return QStringLiteral("Command failed: ") + detail + QStringLiteral("\nOutput: ") + output;
    }
    return {};
}

SSLCertificateGenerator::SSLCertificateGenerator(ServingPaths paths, CommandExecutor& executor,
                                                 PrivilegedRunner& runner)
    : m_paths(std::move(paths))
    , m_executor(executor)
    , m_runner(runner) {
    // mkpath leaves a directory that already exists as it is, so the permissions are set
    // separately and also tighten one with wider access.
    QDir().mkpath(m_paths.sslDir);
    QFile::setPermissions(m_paths.sslDir, kPrivateDir);
}

// The domain goes into the text unescaped, and a line break in it would add settings of its own,
// so it must have passed domainProblem first. distinguished_name points back at its own section
// because openssl req wants the key, while the subject comes from the command line. CA:FALSE keeps
// the certificate from vouching for others.
QString SSLCertificateGenerator::opensslConfig(const QString& domain) {
    return QStringLiteral("[req]\ndistinguished_name=req\n[v3_req]\nsubjectAltName=DNS:") + domain +
           QStringLiteral(
               "\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n");
}

SSLResult<bool> SSLCertificateGenerator::run(const QStringList& command, const QString& workingDirectory) {
    ExecutionConfig config;
    config.timeout = 120;
    config.logOutput = false;
    if (!workingDirectory.isEmpty())
        config.workingDirectory = workingDirectory;
    auto ran = m_executor.execute(command, config);
    // The detail is the command line and the output is what the command wrote to standard error;
    // if that is empty, the executor's own message stands in.
    if (!ran)
        return fail<bool>(SSLGeneratorError::Code::CommandFailed, command.join(u' '),
                          ran.error().standardError.isEmpty() ? ran.error().message()
                                                              : ran.error().standardError);
    return true;
}

SSLResult<SSLCertificatePaths> SSLCertificateGenerator::createCertificate(const QString& domain) {
    const SSLCertificatePaths paths{m_paths.certificatePath(domain), m_paths.keyPath(domain)};
    // The domain is part of the name, so configurations for two sites do not overwrite each other.
    const QString config = m_paths.sslDir + QStringLiteral("/.") + domain + QStringLiteral(".cnf");
    if (auto written = writeFileAtomically(config, opensslConfig(domain).toUtf8(), kPrivate); !written)
        return fail<SSLCertificatePaths>(SSLGeneratorError::Code::CertificateGenerationFailed,
                                         written.error());
    // -x509 makes a self-signed certificate instead of a signing request, and -nodes leaves the
    // key without a passphrase, so a server can load it unattended. -extensions must name the
    // v3_req section of the configuration, or the alternative name is left out.
    auto made =
        run({QStringLiteral("openssl"), QStringLiteral("req"), QStringLiteral("-x509"),
             QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-keyout"), paths.keyPath,
             QStringLiteral("-out"), paths.certPath, QStringLiteral("-days"), QStringLiteral("365"),
             QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + domain,
             QStringLiteral("-extensions"), QStringLiteral("v3_req"), QStringLiteral("-config"), config});
    // Removed before the outcome is looked at, so a failed run leaves no configuration behind
    // either.
    QFile::remove(config);
    if (!made)
        return SSLResult<SSLCertificatePaths>::failure(made.error());
    QFile::setPermissions(paths.keyPath, kPrivate);
    // A successful exit is not taken as enough: both files must exist before their paths are
    // handed on.
    if (!QFileInfo::exists(paths.certPath) || !QFileInfo::exists(paths.keyPath))
        return fail<SSLCertificatePaths>(SSLGeneratorError::Code::CertificateGenerationFailed,
                                         QStringLiteral("Certificate or key file not created"));
    return paths;
}

// Succeeds as soon as one store has taken the certificate. The user's NSS database is tried only
// when the system store failed, so the certificate can end up in either. removeCertificate builds
// the same two names, velmora- and Velmora before the domain; change them together.
SSLResult<bool> SSLCertificateGenerator::addToKeychain(const QString& certPath, const QString& domain) {
    auto system = trust::addToSystemStore(m_runner, QStringLiteral("velmora-") + domain, certPath);
    if (system) {
        SystemLog::log(QStringLiteral("✅ Added certificate to the ") + words::systemCertificateStore());
        return true;
    }
    SystemLog::log(QStringLiteral("⚠️  The ") + words::systemCertificateStore() +
                   QStringLiteral(" failed, trying the ") + words::userCertificateStore() +
                   QStringLiteral("..."));
    // The trust flags stand for TLS, mail and code signing in that order. P in the first place
    // trusts this one certificate as a TLS peer, not as an authority, and the other two uses get
    // no trust.
    auto login = trust::addToNssDatabase(m_executor, m_paths.userNssDb, QStringLiteral("Velmora ") + domain,
                                         certPath, QStringLiteral("P,,"));
    if (!login)
        return fail<bool>(SSLGeneratorError::Code::CommandFailed, QStringLiteral("certutil -A"),
                          login.error());
    SystemLog::log(QStringLiteral("✅ Added certificate to the ") + words::userCertificateStore());
    return true;
}

// False means either that openssl could not read the certificate or that the name is not in it.
bool SSLCertificateGenerator::verifyCertificate(const QString& certPath, const QString& domain) {
    ExecutionConfig config;
    config.timeout = 30;
    config.logOutput = false;
    auto ran = m_executor.execute({QStringLiteral("openssl"), QStringLiteral("x509"), QStringLiteral("-in"),
                                   certPath, QStringLiteral("-noout"), QStringLiteral("-ext"),
                                   QStringLiteral("subjectAltName")},
                                  config);
    if (!ran)
        return false;
    // Splitting at commas and spaces leaves pieces such as DNS:shop.test, which are compared
    // whole. A search in the raw text would also accept DNS:shop.test.example for shop.test.
    for (QString name :
         ran.value().standardOutput.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        if (name == QStringLiteral("DNS:") + domain)
            return true;
    return false;
}

SSLResult<SSLCertificatePaths> SSLCertificateGenerator::generateCertificate(const QString& domain, int port) {
    using R = SSLResult<SSLCertificatePaths>;
    (void)port; // the Caddy manager proxies to the site's own port
    // The name becomes part of file paths, the openssl configuration and the store names below, so
    // nothing may come before this check.
    if (const QString problem = domainProblem(domain); !problem.isEmpty())
        return fail<SSLCertificatePaths>(SSLGeneratorError::Code::InvalidDomain, problem);
    SystemLog::log(QStringLiteral("🔐 Generating SSL certificate for ") + domain + QStringLiteral("..."));
    SystemLog::log(QStringLiteral("📜 Creating certificate with SAN extension..."));
    // Logs the failure and wraps it: the whole message of the first error becomes the detail of a
    // CertificateGenerationFailed, so callers do not see the original code.
    const auto failed = [&](const SSLGeneratorError& error) {
        SystemLog::log(QStringLiteral("❌ Failed to generate SSL certificate for ") + domain +
                       QStringLiteral(": ") + error.message());
        return fail<SSLCertificatePaths>(SSLGeneratorError::Code::CertificateGenerationFailed,
                                         error.message());
    };
    const R created = createCertificate(domain);
    if (!created)
        return failed(created.error());
    const SSLCertificatePaths paths = created.value();
    // The generator is going away: the remaining steps (trust, Caddyfile, reload) are left out.
    if (m_tasks.isCancelled())
        return failed(SSLGeneratorError{SSLGeneratorError::Code::CertificateGenerationFailed,
                                        QStringLiteral("cancelled"), {}});
    SystemLog::log(QStringLiteral("🔑 Adding certificate to the ") + words::systemCertificateStore() +
                   QStringLiteral("..."));
    // A failure here returns before the reload is requested, so Caddy is not asked to take up a
    // certificate that no store accepted.
    if (auto trusted = addToKeychain(paths.certPath, domain); !trusted)
        return failed(trusted.error());
    SystemLog::log(QStringLiteral("🔄 Asking the Caddy manager to write the Caddyfile and reload Caddy..."));
    // The callback may be unset, and it reports nothing back: success of this method covers the
    // certificate, not the reload.
    if (m_requestCaddyReload)
        m_requestCaddyReload();
    SystemLog::log(QStringLiteral("🔍 Verifying certificate..."));
    // By now the files and the trust exist, and this return leaves them in place;
    // generateCertificateAsync is what removes them when the certificate is new.
    if (!verifyCertificate(paths.certPath, domain)) {
        SystemLog::log(QStringLiteral("❌ Certificate missing SAN extension"));
        return fail<SSLCertificatePaths>(SSLGeneratorError::Code::CertificateVerificationFailed,
                                         QStringLiteral("Certificate missing SAN extension"));
    }
    for (const QString& line :
         QStringList{QStringLiteral("✅ Certificate has proper SAN extension"), QString(),
                     QStringLiteral("🎉 SSL certificate setup complete!"),
                     QStringLiteral("📍 Certificate: ") + paths.certPath,
                     QStringLiteral("🔑 Private Key: ") + paths.keyPath,
                     QStringLiteral("🌐 HTTPS URL: https://") + domain, QString(),
                     QStringLiteral("The certificate is now trusted by ") + words::certificateTruster() +
                         QStringLiteral(" and ready for use!")})
        SystemLog::log(line);
    return paths;
}

void SSLCertificateGenerator::generateCertificateAsync(
    const QString& domain, int port, QObject* receiver,
    std::function<void(const SSLResult<SSLCertificatePaths>&)> completion) {
    QPointer<QObject> target(receiver);
    // Set when the receiver goes while the certificate is made (the application quits): no one
    // would then save the site with HTTPS on.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared because the connection and the task can each outlast the other, and
    // atomic because they may run on different threads. Without a receiver it stays false, and a
    // successful certificate is kept.
    if (receiver)
        QObject::connect(receiver, &QObject::destroyed, receiver, [gone] { gone->store(true); });
    m_tasks.async([this, domain, port, target, completion, gone] {
        // Has to be asked before generating, since afterwards the file exists either way. If a
        // site that already had a certificate gets a failed renewal, its files and trust entries
        // are not removed.
        const bool existed = QFileInfo::exists(m_paths.certificatePath(domain));
        const auto outcome = generateCertificate(domain, port);
        // A new certificate stays trusted only together with the site that uses it: after a
        // failure part way, or with no one left to save the site, it is removed again.
        if (!existed && (!outcome || gone->load())) {
            SystemLog::log(QStringLiteral("Removing the certificate of ") + domain +
                           QStringLiteral(": its site was not set up for HTTPS"));
            (void)removeCertificate(domain);
        }
        // Posted after any removal, so the completion does not run while the cleanup is still
        // going on.
        postToMain(target, [completion, outcome] {
            if (completion)
                completion(outcome);
        });
    });
}

// Returns before any path is built from a name that is not servable, so such a name cannot lead to
// the deletion of a file elsewhere.
SSLResult<bool> SSLCertificateGenerator::removeCertificate(const QString& domain) {
    if (!isServableDomain(domain))
        return true;
    // The results are ignored: a file that is already gone is no failure, and the call can be
    // repeated.
    QFile::remove(m_paths.certificatePath(domain));
    QFile::remove(m_paths.keyPath(domain));
    auto removed = trust::removeFromSystemStore(m_runner, QStringLiteral("velmora-") + domain);
    // Looked up whatever the system store answered, because addToKeychain may have used this
    // database instead. Asking first avoids a removal for an entry that was never added.
    if (trust::nssDatabaseHas(m_executor, m_paths.userNssDb, QStringLiteral("Velmora ") + domain))
        (void)trust::removeFromNssDatabase(m_executor, m_paths.userNssDb,
                                           QStringLiteral("Velmora ") + domain);
    // A failed removal from the system store is only logged, and the method still answers true.
    // The outer QString gives both branches of the choice one type.
    SystemLog::log(removed ? QString(QStringLiteral("✅ Removed SSL certificate for ") + domain)
                           : QString(QStringLiteral("⚠️  Failed to remove certificate from keychain: ") +
                                     removed.error()));
    return true;
}

} // namespace velmora::serving
