/*
 * Derives display summaries and folder paths from the record of one Ruby or Node.js version. The
 * paths are composed from an install root, which runtimeInstallRoot() takes from the settings,
 * together with the record's type, version and configuration. The configuration is held only in
 * encoded form, so the getters that need it decode it on the spot. RuntimeSnapshot::of() gathers
 * the results into plain values. Names have two separate orderings: naturalLess() ignores the
 * locale, while activeEnvironmentsDescriptor() follows it.
 */
#include "models/RuntimeEnvironment.h"

#include "platform/HomePaths.h"
#include "platform/SystemLog.h"
#include "models/StoredKeys.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <memory>

namespace velmora {

RuntimeSnapshot RuntimeSnapshot::of(const RuntimeEnvironment& environment, const QString& installRoot) {
    RuntimeSnapshot r;
    r.name = environment.name();
    r.version = environment.version();
    r.runtimeType = environment.runtimeType();
    r.binPath = environment.binPath(installRoot);
    r.gemHome = environment.gemHome(installRoot);
    r.nodeBinPath = environment.nodeBinPath(installRoot);
    r.nodeModulesPath = environment.nodeModulesPath(installRoot);
    // This depends on the configuration alone, not on the runtime type, so it can be set while
    // packageManagerPath stays empty.
    if (const auto node = environment.configuration().nodejs)
        r.packageManager = node->packageManager;
    r.packageManagerPath = environment.packageManagerPath(installRoot);
    return r;
}

namespace {
const QString kSeparator = QStringLiteral(" \u2013 ");
}

QString runtimeInstallRoot(const UserDefaults& defaults, const HomePaths& home) {
    // The default applies only when no value is stored; a stored value, even an empty one, is used
    // as it is.
    const auto stored = defaults.string(modelkeys::runtimeInstallPath);
    const QString path = stored.value_or(modelkeys::runtimeInstallPathDefault);
    return home.expandTilde(path);
}

namespace {
// The last part of a project path; a trailing "/" does not make it empty.
QString projectName(const QString& path) {
    return QFileInfo(QDir::cleanPath(path)).fileName();
}
} // namespace

bool naturalLess(const QString& a, const QString& b) {
    // Walks both names in runs: digit runs compare by value, everything else case-insensitively.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare by value without overflow: strip leading zeros, then length, then digits.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // At least one digit is kept, so "000" becomes "0" and "007" becomes "7".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            // With leading zeros gone, the longer run is the larger number: "v10" against "v9"
            // compares two digits with one, so "v9" comes first.
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            // Runs equal in value may differ in length, as in "a01" and "a1", so each index moves
            // past its own run.
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up, and the one with less left comes first: "ruby" precedes "ruby
    // 3". When both end together the answer is false either way round, as a strict ordering for
    // sorting needs.
    return (a.size() - i) < (b.size() - j);
}

// The installation status keeps its in-class default, Installed, so a caller that still has to
// install the version must set it. The configuration starts as an encoded default rather than as
// empty bytes.
RuntimeEnvironment::RuntimeEnvironment(const QString& name, RuntimeType runtimeType, const QString& version,
                                       const std::optional<QString>& projectPath, QObject* parent)
    : PersistentModel(parent)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_runtimeType(runtimeType)
    , m_version(version)
    , m_projectPath(projectPath)
    , m_createdAt(now())
    , m_updatedAt(now())
    , m_configurationData(EnvironmentConfiguration{}.encode()) {}

EnvironmentConfiguration RuntimeEnvironment::configuration() const {
    return EnvironmentConfiguration::decode(m_configurationData);
}

void RuntimeEnvironment::setConfiguration(const EnvironmentConfiguration& configuration) {
    // Both members are written directly, not through assign(), with a single touch() once the two
    // are in place.
    m_configurationData = configuration.encode();
    m_updatedAt = now();
    touch();
}

bool RuntimeEnvironment::isInstalling() const {
    return m_installationStatus == InstallationStatus::Installing ||
           m_installationStatus == InstallationStatus::Verifying;
}

QString RuntimeEnvironment::rubySummary() const {
    QStringList parts{QStringLiteral("Ruby ") + m_version};
    const auto config = configuration();
    if (config.ruby && config.ruby->gemsetName)
        parts << QStringLiteral("Gemset: ") + *config.ruby->gemsetName;
    if (m_projectPath)
        parts << QStringLiteral("Project: ") + projectName(*m_projectPath);
    return parts.join(kSeparator);
}

QString RuntimeEnvironment::nodeSummary() const {
    QStringList parts{QStringLiteral("Node.js ") + m_version};
    const auto config = configuration();
    if (config.nodejs)
        parts << QStringLiteral("Package Manager: ") + displayName(config.nodejs->packageManager);
    if (m_projectPath)
        parts << QStringLiteral("Project: ") + projectName(*m_projectPath);
    return parts.join(kSeparator);
}

std::optional<QString> RuntimeEnvironment::binPath(const QString& installRoot) const {
    if (m_runtimeType != RuntimeType::Ruby)
        return std::nullopt;
    return installRoot + QStringLiteral("/versions/ruby/") + m_version + QStringLiteral("/bin");
}

std::optional<QString> RuntimeEnvironment::gemHome(const QString& installRoot) const {
    if (m_runtimeType != RuntimeType::Ruby)
        return std::nullopt;
    const QString gems =
        installRoot + QStringLiteral("/versions/ruby/") + m_version + QStringLiteral("/gems");
    // With root "/r" and version "3.3.0", a gemset "shop" gives
    // "/r/versions/ruby/3.3.0/gems/shop"; without a gemset the last part is "default".
    const auto config = configuration();
    if (config.ruby && config.ruby->gemsetName)
        return gems + QLatin1Char('/') + *config.ruby->gemsetName;
    return gems + QStringLiteral("/default");
}

std::optional<QString> RuntimeEnvironment::nodePath(const QString& installRoot,
                                                    const QString& component) const {
    if (m_runtimeType != RuntimeType::NodeJs)
        return std::nullopt;
    return installRoot + QStringLiteral("/versions/node/") + m_version + QLatin1Char('/') + component;
}

std::optional<QString> RuntimeEnvironment::packageManagerPath(const QString& installRoot) const {
    if (m_runtimeType != RuntimeType::NodeJs)
        return std::nullopt;
    const auto config = configuration();
    if (!config.nodejs)
        return std::nullopt;
    // The type check above guarantees that nodeBinPath() and nodeModulesPath() hold a value, so
    // the cases may dereference them. npm is taken from the version's own bin folder, yarn and
    // pnpm from the global modules' ".bin".
    switch (config.nodejs->packageManager) {
    case PackageManager::Npm:
        return *nodeBinPath(installRoot) + QStringLiteral("/npm");
    case PackageManager::Yarn:
        return *nodeModulesPath(installRoot) + QStringLiteral("/.bin/yarn");
    case PackageManager::Pnpm:
        break;
    }
    return *nodeModulesPath(installRoot) + QStringLiteral("/.bin/pnpm");
}

RuntimeEnvironment::FetchRequest RuntimeEnvironment::activeEnvironmentsDescriptor() {
    // The user's localized order: accents sort with their letter, case is ignored and runs of
    // digits compare by value. The C locale collates by code point and ignores the numeric mode,
    // so it is read as the common (English) order.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The comparator shares ownership of the collator, which therefore lives as long as the last
    // copy of the returned request.
    auto collator = std::make_shared<QCollator>(locale);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(true);
    return {[](const RuntimeEnvironment& e) { return e.isActive(); },
            [collator](const RuntimeEnvironment& a, const RuntimeEnvironment& b) {
                return collator->compare(a.name(), b.name()) < 0;
            }};
}

} // namespace velmora
