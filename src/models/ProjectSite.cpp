#include "models/ProjectSite.h"

#include "models/RuntimeEnvironment.h"
#include "models/SiteProcessController.h"
#include "platform/DispatchQueue.h"
#include "platform/HomePaths.h"
#include "platform/SecureStore.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"

#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>

#include <array>

namespace velmora {

namespace {
QMutex g_controllerMutex;
std::shared_ptr<SiteProcessController> g_controller;

bool exists(const QString& base, const char16_t* relative) {
    return QFileInfo::exists(base + QLatin1Char('/') + QString::fromUtf16(relative));
}

const std::array<const char16_t*, 4> kRailsMarkers{
    u"Gemfile", u"config/application.rb", u"app/controllers/application_controller.rb", u"config/routes.rb"};
const std::array<const char16_t*, 4> kNodeMarkers{u"package.json", u"node_modules", u"yarn.lock",
                                                  u"pnpm-lock.yaml"};
} // namespace

std::shared_ptr<SiteProcessController> SiteProcessController::shared() {
    QMutexLocker lock(&g_controllerMutex);
    return g_controller;
}

void SiteProcessController::setShared(std::shared_ptr<SiteProcessController> controller) {
    QMutexLocker lock(&g_controllerMutex);
    g_controller = std::move(controller);
}

ProjectSite::ProjectSite(const QString& name, const QString& projectPath,
                         const std::optional<QString>& domain, const std::optional<QString>& organizationId,
                         QObject* parent)
    : PersistentModel(parent)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_projectPath(projectPath)
    , m_organizationId(organizationId) {
    m_domain = domain ? *domain
                      : name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".test");
    m_createdAt = now();
    m_updatedAt = m_createdAt;
    const auto port = PortManager::shared().allocate();
    if (port) {
        m_httpPort = port.value();
    } else {
        SystemLog::log(QStringLiteral("Failed to allocate port for site ") + name + QStringLiteral(": ") +
                       port.error().message());
        m_httpPort = PortManager::kFirstPort;
    }
    m_httpsPort = 0;
    // A new id has nothing in the secure store yet.
    m_deployToken = QString();
    m_bearerToken = QString();
}

void ProjectSite::setEnvironments(const QList<RuntimeEnvironment*>& environments) {
    if (environments == m_environments)
        return;
    for (RuntimeEnvironment* e : m_environments)
        e->m_sites.removeAll(this);
    m_environments = environments;
    for (RuntimeEnvironment* e : m_environments)
        if (!e->m_sites.contains(this))
            e->m_sites.append(this);
    touch();
}

SiteStatus ProjectSite::status() const {
    return siteStatusFromRaw(m_statusRawValue).value_or(SiteStatus::Stopped);
}

ProjectType ProjectSite::projectType() const {
    return projectTypeFromRaw(m_projectTypeRawValue).value_or(ProjectType::Generic);
}

void ProjectSite::setProjectType(ProjectType type) {
    m_projectTypeRawValue = rawValue(type);
    m_updatedAt = now();
    touch();
}

RuntimeEnvironment* ProjectSite::rubyRuntime() const {
    for (RuntimeEnvironment* e : m_environments)
        if (e->runtimeType() == RuntimeType::Ruby)
            return e;
    return nullptr;
}

RuntimeEnvironment* ProjectSite::nodeRuntime() const {
    for (RuntimeEnvironment* e : m_environments)
        if (e->runtimeType() == RuntimeType::NodeJs)
            return e;
    return nullptr;
}

QStringList ProjectSite::allDomains() const {
    return QStringList{m_domain} + m_aliases;
}

QStringList ProjectSite::validDomains() const {
    QStringList valid;
    for (const QString& d : allDomains())
        if (DomainAlias::validate(d).isValid)
            valid.append(d);
    return valid;
}

void ProjectSite::addEnvironment(RuntimeEnvironment* environment) {
    QList<RuntimeEnvironment*> list;
    for (RuntimeEnvironment* e : m_environments)
        if (e->runtimeType() != environment->runtimeType())
            list.append(e);
    list.append(environment);
    setEnvironments(list);
    updateProjectType();
    m_updatedAt = now();
    touch();
}

ProjectType ProjectSite::detect(const QString& projectPath, const QList<RuntimeEnvironment*>& environments) {
    bool hasRuby = false;
    bool hasNode = false;
    for (const RuntimeEnvironment* e : environments) {
        hasRuby = hasRuby || e->runtimeType() == RuntimeType::Ruby;
        hasNode = hasNode || e->runtimeType() == RuntimeType::NodeJs;
    }
    const bool railsMarker = std::any_of(kRailsMarkers.begin(), kRailsMarkers.end(),
                                         [&](auto m) { return exists(projectPath, m); });
    const bool nodeMarker =
        std::any_of(kNodeMarkers.begin(), kNodeMarkers.end(), [&](auto m) { return exists(projectPath, m); });
    if (railsMarker && nodeMarker)
        return ProjectType::Mixed;
    if (railsMarker || hasRuby)
        return ProjectType::Rails;
    if (nodeMarker || hasNode)
        return ProjectType::NodeJs;
    return ProjectType::Generic;
}

void ProjectSite::updateProjectType() {
    const ProjectType detected = detect(m_projectPath, m_environments);
    if (projectType() == ProjectType::Generic || detected != ProjectType::Generic)
        setProjectType(detected);
}

bool ProjectSite::addAlias(const QString& alias) {
    const QString normalized = alias.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    const ValidationResult result = DomainAlias::validate(normalized);
    if (!result.isValid) {
        SystemLog::log(QStringLiteral("Invalid alias '") + alias + QStringLiteral("': ") +
                       result.error.value_or(QStringLiteral("Unknown error")));
        return false;
    }
    if (allDomains().contains(normalized)) {
        SystemLog::log(QStringLiteral("Alias '") + normalized +
                       QStringLiteral("' already exists for site '") + m_name + QStringLiteral("'"));
        return false;
    }
    m_aliases.append(normalized);
    m_updatedAt = now();
    touch();
    SystemLog::log(QStringLiteral("Added alias '") + normalized + QStringLiteral("' to site '") + m_name +
                   QStringLiteral("'"));
    return true;
}

bool ProjectSite::removeAlias(const QString& alias) {
    const QString lowered = alias.toLower();
    const qsizetype index = m_aliases.indexOf(lowered);
    if (index < 0) {
        SystemLog::log(QStringLiteral("Alias '") + lowered + QStringLiteral("' not found for site '") +
                       m_name + QStringLiteral("'"));
        return false;
    }
    m_aliases.removeAt(index);
    m_updatedAt = now();
    touch();
    SystemLog::log(QStringLiteral("Removed alias '") + lowered + QStringLiteral("' from site '") + m_name +
                   QStringLiteral("'"));
    return true;
}

std::optional<DeploymentTarget> ProjectSite::hatchboxDeploymentTarget() const {
    const QString deployToken = hatchboxDeployToken();
    const QString bearerToken = hatchboxBearerToken();
    if (!m_hatchboxEnabled || m_hatchboxAppId.isEmpty() || m_hatchboxAccountId.isEmpty() ||
        deployToken.isEmpty() || bearerToken.isEmpty())
        return std::nullopt;
    return DeploymentTarget{QUuid::createUuid(),
                            QStringLiteral("Hatchbox (") + m_name + QStringLiteral(")"),
                            DeploymentType{QStringLiteral("hatchbox")},
                            {{QStringLiteral("app_id"), m_hatchboxAppId},
                             {QStringLiteral("account_id"), m_hatchboxAccountId},
                             {QStringLiteral("deploy_token"), deployToken},
                             {QStringLiteral("bearer_token"), bearerToken}}};
}

std::optional<DeploymentTarget> ProjectSite::kamalDeploymentTarget() const {
    if (!m_kamalEnabled)
        return std::nullopt;
    return DeploymentTarget{QUuid::createUuid(),
                            QStringLiteral("Kamal (") + m_name + QStringLiteral(")"),
                            DeploymentType{QStringLiteral("kamal")},
                            {{QStringLiteral("project_path"), m_projectPath}}};
}

void ProjectSite::startWith(std::function<Result<void, QString>()> work, Completion completion) {
    if (m_statusRawValue == rawValue(SiteStatus::Running) ||
        m_statusRawValue == rawValue(SiteStatus::Starting)) {
        completion({});
        return;
    }
    setStatus(SiteStatus::Starting);
    QPointer<ProjectSite> guard(this);
    DispatchQueue::global().async([guard, work = std::move(work), completion = std::move(completion)] {
        const Result<void, QString> outcome = work();
        runOnMain([guard, outcome, completion] {
            if (guard)
                guard->setStatus(outcome.ok() ? SiteStatus::Running : SiteStatus::Error);
            completion(outcome);
        });
    });
}

namespace {
Result<void, QString>
withController(const std::function<Result<void, QString>(SiteProcessController&)>& call) {
    auto controller = SiteProcessController::shared();
    if (!controller)
        return Result<void, QString>::failure(QStringLiteral("Process manager is not available"));
    return call(*controller);
}
} // namespace

void ProjectSite::start(Completion completion) {
    startWith([this] { return withController([this](auto& c) { return c.startSite(*this); }); },
              std::move(completion));
}

void ProjectSite::start(const ProjectProcess& process, Completion completion) {
    startWith(
        [this, process] { return withController([&](auto& c) { return c.startSite(*this, process); }); },
        std::move(completion));
}

void ProjectSite::stop(Completion completion) {
    if (!isRunning()) {
        completion({});
        return;
    }
    setStatus(SiteStatus::Stopping);
    QPointer<ProjectSite> guard(this);
    DispatchQueue::global().async([this, guard, completion = std::move(completion)] {
        if (auto controller = SiteProcessController::shared())
            controller->stopSite(*this);
        runOnMain([guard, completion] {
            if (guard)
                guard->setStatus(SiteStatus::Stopped);
            completion({});
        });
    });
}

void ProjectSite::restart(Completion completion) {
    QPointer<ProjectSite> guard(this);
    auto startLater = [guard, completion] {
        runOnMainAfter(std::chrono::milliseconds(1000), [guard, completion] {
            if (guard)
                guard->start(completion);
        });
    };
    if (isRunning())
        stop([startLater](const Result<void, QString>&) { startLater(); });
    else
        startLater();
}

ValidationResult ProjectSite::validateCustomCaddyConfig() const {
    if (!m_useCustomCaddyConfig || m_customCaddyConfig.isEmpty())
        return ValidationResult::valid();
    const QString text = m_customCaddyConfig.trimmed();
    if (text.count(QLatin1Char('{')) != text.count(QLatin1Char('}')))
        return ValidationResult::invalid(QStringLiteral("Unbalanced braces in configuration"));
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    static const QStringList allowed{QStringLiteral("domain"), QStringLiteral("port"),
                                     QStringLiteral("ssl_cert_path"), QStringLiteral("ssl_key_path"),
                                     QStringLiteral("project_path")};
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!allowed.contains(name))
            return ValidationResult::invalid(QStringLiteral("Invalid template variable: {{") + name +
                                             QStringLiteral("}}"));
    }
    return ValidationResult::valid();
}

std::optional<QString> ProjectSite::renderCustomCaddyConfig() const {
    if (!m_useCustomCaddyConfig || m_customCaddyConfig.isEmpty())
        return std::nullopt;
    const QString ssl = HomePaths::current().sslDir() + QLatin1Char('/') + m_domain;
    QString text = m_customCaddyConfig;
    text.replace(QStringLiteral("{{domain}}"), m_domain);
    text.replace(QStringLiteral("{{port}}"), QString::number(m_httpPort));
    text.replace(QStringLiteral("{{project_path}}"), m_projectPath);
    text.replace(QStringLiteral("{{ssl_cert_path}}"), ssl + QStringLiteral(".crt"));
    text.replace(QStringLiteral("{{ssl_key_path}}"), ssl + QStringLiteral(".key"));
    return text;
}

bool ProjectSite::hasValidCustomCaddyConfig() const {
    return m_useCustomCaddyConfig && !m_customCaddyConfig.isEmpty() && validateCustomCaddyConfig().isValid;
}

std::optional<ProcfileType> ProjectSite::detectProcfileType() const {
    if (QFileInfo::exists(m_projectPath + QStringLiteral("/Procfile.dev")))
        return ProcfileType::ProcfileDev;
    if (QFileInfo::exists(m_projectPath + QStringLiteral("/Procfile")))
        return ProcfileType::Procfile;
    return std::nullopt;
}

QString ProjectSite::secretService() {
    return QStringLiteral("com.velmora.hatchbox");
}
QString ProjectSite::deployTokenAccount() const {
    return uuidString(m_id) + QStringLiteral(".deployToken");
}
QString ProjectSite::bearerTokenAccount() const {
    return uuidString(m_id) + QStringLiteral(".bearerToken");
}

QString ProjectSite::readSecret(const QString& account) const {
    auto secret = SecureStore::shared().read(secretService(), account);
    if (!secret) {
        SystemLog::log(QStringLiteral("Could not read a Hatchbox token from the secure store: ") +
                       secret.error());
        return QString();
    }
    return secret.value().value_or(QString());
}

QString ProjectSite::hatchboxDeployToken() const {
    if (!m_deployToken)
        m_deployToken = readSecret(deployTokenAccount());
    return *m_deployToken;
}

QString ProjectSite::hatchboxBearerToken() const {
    if (!m_bearerToken)
        m_bearerToken = readSecret(bearerTokenAccount());
    return *m_bearerToken;
}

void ProjectSite::setHatchboxDeployToken(const QString& v) {
    if (hatchboxDeployToken() == v)
        return;
    m_deployToken = v;
    m_secretsDirty = true;
    touch();
}

void ProjectSite::setHatchboxBearerToken(const QString& v) {
    if (hatchboxBearerToken() == v)
        return;
    m_bearerToken = v;
    m_secretsDirty = true;
    touch();
}

} // namespace velmora
