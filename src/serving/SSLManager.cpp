/*
 * Keeps a local certificate authority as files in one folder and does the cryptographic work by
 * running openssl through the command executor. Asking for a domain certificate first makes sure
 * the root pair is there, then writes a key, a signing request and a signed certificate named
 * after the domain. Putting the root into a trust store is a separate step that needs the root
 * file to exist already. Nothing about the certificates is cached: listing reads the folder again
 * and asks openssl about each one.
 */
#include "serving/SSLManager.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/ServingPaths.h"
#include "serving/TrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace velmora::serving {

namespace {
// Mode 0600. The folder adds the owner's execute bit to it for 0700, since a directory without
// that bit cannot be entered.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// T occurs only in the return type, so it cannot be deduced and each caller names it, as in
// fail<bool>(...).
template <typename T>
SSLManagerResult<T> fail(SSLManagerError::Code code, const QString& detail = {}, const QString& output = {}) {
    return SSLManagerResult<T>::failure(SSLManagerError{code, detail, output});
}

QString openssl() {
    return QStringLiteral("openssl");
}
} // namespace

QString SSLManagerError::message() const {
    switch (code) {
    case Code::CommandFailed:
        return QStringLiteral("Command failed: ") + detail + QStringLiteral("\nOutput: ") + output;
    case Code::CertificateGenerationFailed:
        return QStringLiteral("Failed to generate certificate for domain: ") + detail;
    case Code::RootCANotFound:
        return QStringLiteral("Root CA certificate not found");
    case Code::OpensslNotFound:
        return QStringLiteral("OpenSSL not found. Please install OpenSSL to use SSL features.");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new code is left without a message.
    return {};
}

SSLManager::SSLManager(QString certificatesPath, CommandExecutor& executor, PrivilegedRunner& runner,
                       QString userNssDb)
    : m_dir(std::move(certificatesPath))
    , m_executor(executor)
    , m_runner(runner)
    , m_userNssDb(std::move(userNssDb)) {}

// pathlen:0 lets the root sign end certificates but no further authority below it. The critical
// name constraint covers test and the names under it, so a client that honours it accepts
// shop.test and refuses shop.dev under this root. The distinguished-name section stays empty
// because the subject is given with -subj.
QString SSLManager::rootConfig() {
    return QStringLiteral("[req]\ndistinguished_name = req_distinguished_name\n\n[req_distinguished_name]\n\n"
                          "[v3_ca]\nbasicConstraints = critical, CA:TRUE, pathlen:0\n"
                          "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n"
                          "nameConstraints = critical, permitted;DNS:test\n");
}

QString SSLManager::domainConfig(const QString& domain) {
    return QStringList{QStringLiteral("[req]"),
                       QStringLiteral("distinguished_name = req_distinguished_name"),
                       QStringLiteral("req_extensions = v3_req"),
                       QStringLiteral("prompt = no"),
                       QString(),
                       QStringLiteral("[req_distinguished_name]"),
                       QStringLiteral("C = US"),
                       QStringLiteral("ST = Local"),
                       QStringLiteral("L = Local"),
                       QStringLiteral("O = Velmora.app"),
                       QStringLiteral("CN = ") + domain,
                       QString(),
                       QStringLiteral("[v3_req]"),
                       QStringLiteral("basicConstraints = critical, CA:FALSE"),
                       QStringLiteral("keyUsage = digitalSignature, keyEncipherment, dataEncipherment"),
                       QStringLiteral("extendedKeyUsage = serverAuth"),
                       QStringLiteral("subjectAltName = @alt_names"),
                       QString(),
                       QStringLiteral("[alt_names]"),
                       QStringLiteral("DNS.1 = ") + domain,
                       QStringLiteral("DNS.2 = *.") + domain}
        .join(u'\n');
}

SSLManagerResult<bool> SSLManager::runCommand(const QStringList& command) {
    ExecutionConfig config;
    config.timeout = 120;
    config.logOutput = false;
    auto ran = m_executor.execute(command, config);
    // The joined command is for the error message only; the executor is given the list. Standard
    // output is not passed on, so a caller that needs it has to use the executor directly.
    if (!ran)
        return fail<bool>(SSLManagerError::Code::CommandFailed, command.join(u' '),
                          ran.error().standardError.isEmpty() ? QStringLiteral("Unknown error")
                                                              : ran.error().standardError);
    return true;
}

SSLManagerResult<bool> SSLManager::generateRootCA() {
    // Both files have to be there. If either is missing the pair is made anew, and then
    // certificates signed by the former root no longer chain to this one and the new root has to
    // be installed again.
    if (QFileInfo::exists(rootCAPath()) && QFileInfo::exists(rootCAKeyPath())) {
        SystemLog::log(QStringLiteral("Root CA already exists"));
        return true;
    }
    QDir().mkpath(m_dir);
    // Closed before the key is made, so that the file openssl writes is already out of other
    // users' reach before its own mode is set below.
    QFile::setPermissions(m_dir, kOwnerOnly | QFileDevice::ExeOwner);
    const QString config = m_dir + QStringLiteral("/Velmora-CA.cnf");
    if (auto written = writeFileAtomically(config, rootConfig().toUtf8(), kOwnerOnly); !written)
        return fail<bool>(SSLManagerError::Code::CommandFailed, config, written.error());
    auto made = runCommand({openssl(), QStringLiteral("genrsa"), QStringLiteral("-out"), rootCAKeyPath(),
                            QStringLiteral("2048")});
    // Done whether or not genrsa succeeded, so a partly written key is closed too.
    QFile::setPermissions(rootCAKeyPath(), kOwnerOnly);
    if (made)
        made = runCommand({openssl(), QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                           QStringLiteral("-key"), rootCAKeyPath(), QStringLiteral("-out"), rootCAPath(),
                           QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                           QStringLiteral("/C=US/ST=Local/L=Local/O=Velmora.app/CN=Velmora.app Root CA"),
                           QStringLiteral("-config"), config, QStringLiteral("-extensions"),
                           QStringLiteral("v3_ca")});
    // Only the req call needs the configuration, so it goes on success and on failure alike.
    QFile::remove(config);
    if (made)
        SystemLog::log(QStringLiteral("Generated root CA certificate"));
    return made;
}

// Returns the certificate path first, then the key path. Each call makes a new key and certificate
// over the earlier ones of the same domain; there is no check for an existing pair as there is for
// the root.
SSLManagerResult<std::pair<QString, QString>> SSLManager::generateCertificate(const QString& domain) {
    using Pair = std::pair<QString, QString>;
    // A wildcard is refused because domainConfig() adds one itself: *.shop.test would end up with
    // the entry *.*.shop.test.
    if (!isServableDomain(domain) || domain.startsWith(QStringLiteral("*.")))
        return fail<Pair>(SSLManagerError::Code::CertificateGenerationFailed, domain);
    if (auto root = generateRootCA(); !root)
        return SSLManagerResult<Pair>::failure(root.error());
    const QString base = m_dir + QLatin1Char('/') + domain;
    const QString key = base + QStringLiteral(".key"), crt = base + QStringLiteral(".crt");
    const QString csr = base + QStringLiteral(".csr"), conf = base + QStringLiteral(".conf");
    if (auto written = writeFileAtomically(conf, domainConfig(domain).toUtf8(), kOwnerOnly); !written)
        return fail<Pair>(SSLManagerError::Code::CommandFailed, conf, written.error());
    // The order is fixed: the key is input to the request, and the request to the signing. By
    // default x509 -req does not take over the extensions in the request, so the configuration is
    // passed again with -extfile; without it the certificate would lack its subjectAltName.
    for (const QStringList& command :
         {QStringList{openssl(), QStringLiteral("genrsa"), QStringLiteral("-out"), key,
                      QStringLiteral("2048")},
          QStringList{openssl(), QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key,
                      QStringLiteral("-out"), csr, QStringLiteral("-config"), conf},
          QStringList{openssl(), QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                      QStringLiteral("-CA"), rootCAPath(), QStringLiteral("-CAkey"), rootCAKeyPath(),
                      QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), crt, QStringLiteral("-days"),
                      QStringLiteral("365"), QStringLiteral("-extensions"), QStringLiteral("v3_req"),
                      QStringLiteral("-extfile"), conf}}) {
        auto ran = runCommand(command);
        // Repeated after each command, before the result is looked at, so the key is closed right
        // after genrsa even when that failed.
        QFile::setPermissions(key, kOwnerOnly);
        if (!ran)
            return SSLManagerResult<Pair>::failure(ran.error());
    }
    QFile::remove(csr);
    QFile::remove(conf);
    SystemLog::log(QStringLiteral("Generated SSL certificate for domain: ") + domain);
    return Pair{crt, key};
}

// Tries the system store through the privileged runner and turns to the user's NSS database only
// when that fails. Both ways return true, so only the log tells which store took the root. It does
// not create a missing root but reports RootCANotFound.
SSLManagerResult<bool> SSLManager::installRootCA() {
    if (!QFileInfo::exists(rootCAPath()))
        return fail<bool>(SSLManagerError::Code::RootCANotFound);
    if (trust::addToSystemStore(m_runner, QStringLiteral("velmora-root-ca"), rootCAPath())) {
        SystemLog::log(QStringLiteral("Installed root CA in system keychain"));
        return true;
    }
    auto login =
        trust::addToNssDatabase(m_executor, m_userNssDb, QStringLiteral("Velmora.app Root CA"), rootCAPath());
    if (!login)
        return fail<bool>(SSLManagerError::Code::CommandFailed, QStringLiteral("certutil -A"), login.error());
    SystemLog::log(QStringLiteral("Installed root CA in user keychain"));
    return true;
}

std::optional<QDateTime> SSLManager::parseEndDate(const QString& output) {
    const qsizetype eq = output.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    // For "notAfter=Dec  5 10:00:00 2027 GMT" this leaves "Dec 5 10:00:00 2027 GMT": simplified()
    // drops the trailing newline and folds the two spaces openssl puts before a one-digit day,
    // which the format below does not expect.
    const QString text = output.mid(eq + 1).simplified();
    // The C locale keeps the month names English whatever the user's language is.
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    // GMT is matched as plain text, so the parsed value counts as local time. This relabels it as
    // UTC without moving the clock: 10:00 stays 10:00.
    date.setTimeSpec(Qt::UTC);
    return date;
}

// Uses the executor directly because runCommand() drops the standard output. A failed command and
// an unreadable date both give nothing.
std::optional<QDateTime> SSLManager::certificateExpiryDate(const QString& certPath) {
    ExecutionConfig config;
    config.timeout = 30;
    config.logOutput = false;
    auto ran = m_executor.execute({openssl(), QStringLiteral("x509"), QStringLiteral("-in"), certPath,
                                   QStringLiteral("-noout"), QStringLiteral("-enddate")},
                                  config);
    if (!ran)
        return std::nullopt;
    return parseEndDate(ran.value().standardOutput);
}

// With -checkend 0 openssl tests whether the certificate has expired by now. Neither the chain to
// the root nor the names in it are looked at.
bool SSLManager::isCertificateValid(const QString& certPath) {
    return runCommand({openssl(), QStringLiteral("x509"), QStringLiteral("-in"), certPath,
                       QStringLiteral("-noout"), QStringLiteral("-checkend"), QStringLiteral("0")})
        .ok();
}

// Runs openssl twice for each certificate listed, so the time it blocks grows with the folder. A
// folder not yet made gives an empty list.
QList<SSLCertificate> SSLManager::listCertificates() {
    QList<SSLCertificate> certificates;
    const QDir dir(m_dir);
    if (!dir.exists())
        return certificates;
    for (const QString& name : dir.entryList({QStringLiteral("*.crt")}, QDir::Files, QDir::Name)) {
        if (name == QStringLiteral("Velmora-CA.crt"))
            continue;
        // Cuts the four characters of ".crt": shop.test.crt becomes shop.test, the reverse of the
        // naming in generateCertificate().
        const QString domain = name.chopped(4);
        const QString certPath = dir.filePath(name);
        const QString keyPath = dir.filePath(domain + QStringLiteral(".key"));
        // A certificate without its key cannot be served, so it is left out.
        if (!QFileInfo::exists(keyPath))
            continue;
        const auto expiry = certificateExpiryDate(certPath);
        // An unreadable expiry date becomes the start of the Unix epoch, so the entry stays in the
        // list and shows as long past.
        certificates.append({domain, certPath, keyPath,
                             expiry.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
                             isCertificateValid(certPath)});
    }
    return certificates;
}

} // namespace velmora::serving
