/*
 * Keeps a site's record consistent while it is edited and turns it into the values other code
 * works with: deployment targets, a snapshot and a filled-in Caddy fragment. Edits end in touch(),
 * which marks the record changed and emits its signals. Links to runtime environments are held on
 * both sides, so they are changed through setEnvironments(); the linked runtimes and marker files
 * in the project folder together decide the project type. Rendering the Caddy fragment does not
 * validate it, so a caller that wants only valid text asks hasValidCustomCaddyConfig() first.
 */
#include "models/ProjectSite.h"

#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "platform/TokenText.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace velmora {

namespace {
// The relative path must end in a zero character, since fromUtf16() gets no length. Folders count
// as well as files, which the "node_modules" marker relies on.
bool exists(const QString& base, const char16_t* relative) {
    return QFileInfo::exists(base + QLatin1Char('/') + QString::fromUtf16(relative));
}

const std::array<const char16_t*, 4> kRailsMarkers{
    u"Gemfile", u"config/application.rb", u"app/controllers/application_controller.rb", u"config/routes.rb"};
const std::array<const char16_t*, 4> kNodeMarkers{u"package.json", u"node_modules", u"yarn.lock",
                                                  u"pnpm-lock.yaml"};
// Whether the braces close only what they opened, in order: "} {" balances but would end the block
// the fragment is placed in and open another.
bool bracesInOrder(const QString& text) {
    int depth = 0;
    for (const QChar c : text) {
        // "{ { } }" runs 1, 2, 1, 0 and passes, while "} {" reaches -1 at its first character and
        // fails there.
        depth += c == u'{' ? 1 : (c == u'}' ? -1 : 0);
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// Fills the placeholders word by word. A Caddyfile word is a quoted string or a run of anything but
// white space and quotes; a value that would split a bare word (a folder with a space) turns the
// whole word into one quoted string, and inside a quoted string a quote is escaped.
QString fillPlaceholders(const QString& text, const QList<std::pair<QString, QString>>& values) {
    // The closing quote is optional, so a string left open is still taken as one quoted word,
    // spaces included.
    static const QRegularExpression word(QStringLiteral(R"("(?:[^"\\]|\\.)*"?|[^\s"]+)"));
    static const QRegularExpression needsQuotes(QStringLiteral(R"([\s"])"));
    // Takes the piece by value: a bare word is filled once to see whether it needs quotes and, if
    // so, filled again from its untouched original with the quotes escaped.
    const auto fill = [&](QString piece, bool quoted) {
        for (const auto& [placeholder, value] : values)
            piece.replace(placeholder, quoted ? QString(value).replace(u'"', QStringLiteral("\\\"")) : value);
        return piece;
    };
    QString result;
    qsizetype done = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        QString piece = match.captured();
        // Copies what lies between two words, line breaks and indentation included, so the layout
        // of the fragment survives.
        result += text.mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        if (piece.startsWith(u'"')) {
            result += fill(piece, true);
            continue;
        }
        const QString bare = fill(piece, false);
        // With the project path "/srv/my app", the word {{project_path}}/public becomes "/srv/my
        // app/public" in quotes; with "/srv/app" it stays bare.
        result += bare.contains(needsQuotes) ? QLatin1Char('"') + fill(piece, true) + QLatin1Char('"') : bare;
    }
    return result + text.mid(done);
}

} // namespace

// Sets the fields directly instead of through the setters, so a new site has no unsaved changes
// and emits nothing until its first edit.
ProjectSite::ProjectSite(const QString& name, const QString& projectPath,
                         const std::optional<QString>& domain, const std::optional<QString>& organizationId,
                         QObject* parent)
    : PersistentModel(parent)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_projectPath(projectPath)
    , m_organizationId(organizationId) {
    // A name with nothing to make a domain from leaves it empty, which no start accepts.
    m_domain = domain ? *domain : domainFromName(name).valueOr(QString());
    m_createdAt = now();
    m_updatedAt = m_createdAt;
    // A new id has nothing in the secure store yet.
    m_deployToken.state = SecretState::Known;
    m_bearerToken.state = SecretState::Known;
}

// Unlinks the site from all old environments before linking the new ones. Going from A, B to B, C,
// it leaves A and B, then joins B and C, so B ends with one entry. The comparison is by order too,
// so the same environments in another order count as a change. No entry may be null.
void ProjectSite::setEnvironments(const QList<RuntimeEnvironment*>& environments) {
    if (environments == m_environments)
        return;
    for (RuntimeEnvironment* e : m_environments)
        e->m_sites.removeAll(this);
    m_environments = environments;
    // The check keeps the site listed once even when the list names the same environment twice.
    for (RuntimeEnvironment* e : m_environments)
        if (!e->m_sites.contains(this))
            e->m_sites.append(this);
    m_linksChanged = true;
    touch(&m_environments);
}

// A stored number that names no status reads as Stopped; the raw value itself is left as it is.
SiteStatus ProjectSite::status() const {
    return siteStatusFromRaw(m_statusRawValue).value_or(SiteStatus::Stopped);
}

ProjectType ProjectSite::projectType() const {
    return projectTypeFromRaw(m_projectTypeRawValue).value_or(ProjectType::Generic);
}

// Unlike setProjectTypeRawValue(), this stamps the update time and emits the signals even when the
// type stays the same. Two fields change, hence touch() without a field.
void ProjectSite::setProjectType(ProjectType type) {
    m_projectTypeRawValue = rawValue(type);
    m_updatedAt = now();
    touch();
}

// Gives the first Ruby environment in list order, or null. addEnvironment() keeps one per type,
// but setEnvironments() accepts a list with several.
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

// Replaces the linked environment of the same type and keeps the other. With Ruby 3.2 and Node 20
// linked, adding Ruby 3.3 leaves Node 20 and Ruby 3.3, in that order. The argument must not be
// null.
void ProjectSite::addEnvironment(RuntimeEnvironment* environment) {
    QList<RuntimeEnvironment*> list;
    for (RuntimeEnvironment* e : m_environments)
        if (e->runtimeType() != environment->runtimeType())
            list.append(e);
    list.append(environment);
    setEnvironments(list);
    // Comes after the links are set, because the detection reads m_environments.
    updateProjectType();
    m_updatedAt = now();
    touch();
}

// Only marker files can give Mixed: a Gemfile beside a package.json does, but both runtimes linked
// to a folder without markers give Rails, as that test comes first. For the same reason a
// package.json with a Ruby runtime linked also gives Rails.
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

// A detection that finds nothing does not overwrite a known type: a Rails site whose folder is
// gone and which has no runtime linked stays Rails.
void ProjectSite::updateProjectType() {
    const ProjectType detected = detect(m_projectPath, m_environments);
    if (projectType() == ProjectType::Generic || detected != ProjectType::Generic)
        setProjectType(detected);
}

bool ProjectSite::addAlias(const QString& alias) {
    // Trimming comes first so that outer spaces do not turn into hyphens: " My App.test " becomes
    // "my-app.test". This form is the one validated, compared and stored.
    const QString normalized = alias.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    const ValidationResult result = DomainAlias::validate(normalized);
    if (!result.isValid) {
        SystemLog::log(QStringLiteral("Invalid alias '") + alias + QStringLiteral("': ") +
                       result.error.value_or(QStringLiteral("Unknown error")));
        return false;
    }
    // A primary domain stored with capitals is the same host name.
    if (allDomains().contains(normalized, Qt::CaseInsensitive)) {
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

// Changes only the case of its argument, so otherwise the alias must be given as stored:
// "My-App.test" finds "my-app.test", "my app.test" does not.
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
    // A token stored with a trailing line break (pasted that way) goes out without it.
    const QString deployToken = trimmedToken(hatchboxDeployToken());
    const QString bearerToken = trimmedToken(hatchboxBearerToken());
    // A token that has not been read, or could not be, is empty here, so there is no target until
    // the secrets are loaded.
    if (!m_hatchboxEnabled || m_hatchboxAppId.isEmpty() || m_hatchboxAccountId.isEmpty() ||
        deployToken.isEmpty() || bearerToken.isEmpty())
        return std::nullopt;
    // The id is new on each call, so two targets made from the same site cannot be matched by it.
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

SiteSnapshot ProjectSite::snapshot(const QString& installRoot) const {
    const RuntimeEnvironment* ruby = rubyRuntime();
    const RuntimeEnvironment* node = nodeRuntime();
    // The values are matched to the fields of SiteSnapshot by position. Neighbours of one type,
    // such as the two ports, would compile when swapped, so a new field must go in at the same
    // place in both.
    return SiteSnapshot{m_id,
                        m_name,
                        m_projectPath,
                        m_domain,
                        m_aliases,
                        m_httpPort,
                        m_httpsPort,
                        m_hasSSL,
                        projectType(),
                        processes,
                        procfileType,
                        ruby ? std::optional<QString>(ruby->version()) : std::nullopt,
                        node ? std::optional<QString>(node->version()) : std::nullopt,
                        ruby ? std::optional(RuntimeSnapshot::of(*ruby, installRoot)) : std::nullopt,
                        node ? std::optional(RuntimeSnapshot::of(*node, installRoot)) : std::nullopt};
}

// A fragment that is switched off or empty counts as valid here, since there is nothing to check;
// hasValidCustomCaddyConfig() answers false for both.
ValidationResult ProjectSite::validateCustomCaddyConfig() const {
    if (!m_useCustomCaddyConfig || m_customCaddyConfig.isEmpty())
        return ValidationResult::valid();
    const QString text = m_customCaddyConfig.trimmed();
    // The braces of placeholders are counted too, two of each kind per placeholder, so they do not
    // upset the balance.
    if (text.count(QLatin1Char('{')) != text.count(QLatin1Char('}')))
        return ValidationResult::invalid(QStringLiteral("Unbalanced braces in configuration"));
    if (!bracesInOrder(text))
        return ValidationResult::invalid(QStringLiteral("Braces in configuration close before they open"));
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    // Must name the same placeholders as renderCustomCaddyConfig() fills in. Spaces count as part
    // of a name, so "{{ domain }}" is refused; the renderer replaces the exact text only.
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

std::optional<QString> ProjectSite::renderCustomCaddyConfig(const QString& sslDir) const {
    if (!m_useCustomCaddyConfig || m_customCaddyConfig.isEmpty())
        return std::nullopt;
    // The certificate files are named after the primary domain: "blog.test" gives "blog.test.crt"
    // and "blog.test.key" in sslDir.
    const QString ssl = sslDir + QLatin1Char('/') + m_domain;
    return fillPlaceholders(m_customCaddyConfig,
                            {{QStringLiteral("{{domain}}"), m_domain},
                             {QStringLiteral("{{port}}"), QString::number(m_httpPort)},
                             {QStringLiteral("{{project_path}}"), m_projectPath},
                             {QStringLiteral("{{ssl_cert_path}}"), ssl + QStringLiteral(".crt")},
                             {QStringLiteral("{{ssl_key_path}}"), ssl + QStringLiteral(".key")}});
}

bool ProjectSite::hasValidCustomCaddyConfig() const {
    return m_useCustomCaddyConfig && !m_customCaddyConfig.isEmpty() && validateCustomCaddyConfig().isValid;
}

// Procfile.dev wins when both files exist. The result is only returned; the procfileType field
// keeps its value.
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
// Built from the id, not the name or domain, so renaming a site does not lose its tokens. The
// suffix keeps the two tokens apart under the one service name.
QString ProjectSite::deployTokenAccount() const {
    return uuidString(m_id) + QStringLiteral(".deployToken");
}
QString ProjectSite::bearerTokenAccount() const {
    return uuidString(m_id) + QStringLiteral(".bearerToken");
}

void ProjectSite::setSecret(Secret& secret, const QString& value) {
    // Only a known value can make this a no-op. Setting an empty text on a token not yet read is a
    // real edit, although the token already reads as empty.
    if (secret.state == SecretState::Known && secret.value == value)
        return;
    // An edit replaces the token even when the stored one could not be read: the person chose it.
    secret.state = SecretState::Known;
    secret.value = value;
    secret.changed = true;
    touch();
}

} // namespace velmora
