#include "models/ModelContext.h"

#include "platform/SecureStore.h"
#include "platform/SystemLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

namespace {

QVariant timeValue(const QDateTime& t) {
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
QVariant timeValue(const std::optional<QDateTime>& t) {
    return t ? timeValue(*t) : QVariant();
}
QVariant textValue(const std::optional<QString>& s) {
    return s ? QVariant(*s) : QVariant();
}

QDateTime timeAt(const SqliteStatement& s, int column) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(s.real(column) * 1000.0)), Qt::UTC);
}
std::optional<QDateTime> optionalTimeAt(const SqliteStatement& s, int column) {
    if (s.isNull(column))
        return std::nullopt;
    return timeAt(s, column);
}
std::optional<QString> optionalTextAt(const SqliteStatement& s, int column) {
    if (s.isNull(column))
        return std::nullopt;
    return s.text(column);
}

QString encodeList(const QStringList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}
QStringList decodeList(const QString& json) {
    QStringList list;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
        list.append(v.toString());
    return list;
}

// Runs an upsert: INSERT ... ON CONFLICT(id) DO UPDATE, which unlike REPLACE never deletes the row
// and so never sets off the delete rules of the rows that refer to it.
Result<void, SqliteError> upsert(SqliteDatabase& db, const QString& table, const QStringList& columns,
                                 const QVariantList& values) {
    QStringList placeholders;
    QStringList updates;
    for (const QString& c : columns) {
        placeholders << QStringLiteral("?");
        if (c != QStringLiteral("id"))
            updates << c + QStringLiteral(" = excluded.") + c;
    }
    auto stmt = db.prepare(
        QStringLiteral("INSERT INTO ") + table + QStringLiteral("(") + columns.join(QLatin1Char(',')) +
        QStringLiteral(") VALUES(") + placeholders.join(QLatin1Char(',')) +
        QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + updates.join(QLatin1Char(',')));
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    for (int i = 0; i < values.size(); ++i)
        stmt.value().bind(i + 1, values[i]);
    return stmt.value().run();
}

Result<void, SqliteError> deleteRow(SqliteDatabase& db, const QString& table, const QUuid& id) {
    auto stmt = db.prepare(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"));
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    stmt.value().bind(1, uuidString(id));
    return stmt.value().run();
}

// Runs a query and hands every row to the reader.
template <typename F> Result<void, SqliteError> eachRow(SqliteDatabase& db, const QString& sql, F reader) {
    auto stmt = db.prepare(sql);
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    for (;;) {
        auto step = stmt.value().step();
        if (!step)
            return Result<void, SqliteError>::failure(step.error());
        if (step.value() == SqliteStatement::Step::Done)
            return {};
        reader(stmt.value());
    }
}

} // namespace

ModelContext::ModelContext(SqliteDatabase* db)
    : m_db(db) {}

template <typename T> void ModelContext::adopt(T* object, bool stored) {
    object->setParent(this);
    object->m_context = this;
    object->m_stored = stored;
    object->m_dirty = !stored;
    object->m_deleted = false;
}

Result<void, SqliteError> ModelContext::load() {
    QHash<QString, RuntimeEnvironment*> environmentsById;
    QHash<QString, ProjectSite*> sitesById;

    auto r = eachRow(
        *m_db,
        QStringLiteral("SELECT id, name, color, is_expanded, created_at, updated_at FROM organizations"),
        [&](const SqliteStatement& s) {
            auto* o = new Organization;
            o->m_id = QUuid(s.text(0));
            o->m_name = s.text(1);
            o->m_color = s.text(2);
            o->m_isExpanded = s.int64(3) != 0;
            o->m_createdAt = timeAt(s, 4);
            o->m_updatedAt = timeAt(s, 5);
            adopt(o, true);
            m_organizations.append(o);
        });
    if (r)
        r = eachRow(*m_db,
                    QStringLiteral(
                        "SELECT id, name, runtime_type, version, version_manager, project_path, is_active, "
                        "created_at, updated_at, installation_status, installation_started_at, "
                        "installation_completed_at, installation_error, configuration_data "
                        "FROM runtime_environments"),
                    [&](const SqliteStatement& s) {
                        auto* e = new RuntimeEnvironment;
                        e->m_id = QUuid(s.text(0));
                        e->m_name = s.text(1);
                        e->m_runtimeType = runtimeTypeFromRaw(s.text(2)).value_or(RuntimeType::Ruby);
                        e->m_version = s.text(3);
                        e->m_versionManager =
                            versionManagerFromRaw(s.text(4)).value_or(VersionManager::Velmora);
                        e->m_projectPath = optionalTextAt(s, 5);
                        e->m_isActive = s.int64(6) != 0;
                        e->m_createdAt = timeAt(s, 7);
                        e->m_updatedAt = timeAt(s, 8);
                        e->m_installationStatus =
                            installationStatusFromRaw(s.text(9)).value_or(InstallationStatus::Installed);
                        e->m_installationStartedAt = optionalTimeAt(s, 10);
                        e->m_installationCompletedAt = optionalTimeAt(s, 11);
                        e->m_installationError = optionalTextAt(s, 12);
                        e->m_configurationData = s.blob(13);
                        adopt(e, true);
                        m_environments.append(e);
                        environmentsById.insert(s.text(0), e);
                    });
    if (r)
        r = eachRow(*m_db,
                    QStringLiteral(
                        "SELECT id, environment_id, current_phase, progress, current_message, started_at, "
                        "completed_at, error_message, steps_data, environment_ref FROM installation_tasks"),
                    [&](const SqliteStatement& s) {
                        auto* t = new InstallationTask;
                        t->m_id = QUuid(s.text(0));
                        t->m_environmentId = QUuid(s.text(1));
                        t->m_currentPhase =
                            installationPhaseFromRaw(s.text(2)).value_or(InstallationPhase::Downloading);
                        t->m_progress = s.real(3);
                        t->m_currentMessage = s.text(4);
                        t->m_startedAt = timeAt(s, 5);
                        t->m_completedAt = optionalTimeAt(s, 6);
                        t->m_errorMessage = optionalTextAt(s, 7);
                        t->m_stepsData = s.blob(8);
                        if (RuntimeEnvironment* e = environmentsById.value(s.text(9))) {
                            t->m_environment = e;
                            e->m_installationTasks.append(t);
                        }
                        adopt(t, true);
                        m_tasks.append(t);
                    });
    if (r)
        r = eachRow(
            *m_db,
            QStringLiteral("SELECT id, name, project_path, domain, aliases, http_port, https_port, has_ssl, "
                           "auto_start, created_at, updated_at, status_raw_value, organization_id, "
                           "project_type_raw_value, deployment_type, hatchbox_app_id, hatchbox_account_id, "
                           "hatchbox_enabled, kamal_enabled, custom_caddy_config, use_custom_caddy_config "
                           "FROM project_sites"),
            [&](const SqliteStatement& s) {
                auto* p = new ProjectSite;
                p->m_id = QUuid(s.text(0));
                p->m_name = s.text(1);
                p->m_projectPath = s.text(2);
                p->m_domain = s.text(3);
                p->m_aliases = decodeList(s.text(4));
                p->m_httpPort = int(s.int64(5));
                p->m_httpsPort = int(s.int64(6));
                p->m_hasSSL = s.int64(7) != 0;
                p->m_autoStart = s.int64(8) != 0;
                p->m_createdAt = timeAt(s, 9);
                p->m_updatedAt = timeAt(s, 10);
                p->m_statusRawValue = int(s.int64(11));
                p->m_organizationId = optionalTextAt(s, 12);
                p->m_projectTypeRawValue = s.text(13);
                p->m_deploymentType = s.text(14);
                p->m_hatchboxAppId = s.text(15);
                p->m_hatchboxAccountId = s.text(16);
                p->m_hatchboxEnabled = s.int64(17) != 0;
                p->m_kamalEnabled = s.int64(18) != 0;
                p->m_customCaddyConfig = s.text(19);
                p->m_useCustomCaddyConfig = s.int64(20) != 0;
                adopt(p, true);
                m_sites.append(p);
                sitesById.insert(s.text(0), p);
            });
    if (r)
        r = eachRow(*m_db,
                    QStringLiteral(
                        "SELECT site_id, environment_id FROM site_environments ORDER BY site_id, position"),
                    [&](const SqliteStatement& s) {
                        ProjectSite* site = sitesById.value(s.text(0));
                        RuntimeEnvironment* env = environmentsById.value(s.text(1));
                        if (site && env) {
                            site->m_environments.append(env);
                            env->m_sites.append(site);
                        }
                    });
    return r;
}

template <typename T> T* ModelContext::byId(const QUuid& id) const {
    for (T* object : all<T>())
        if (object->id() == id)
            return object;
    return nullptr;
}

ProjectSite* ModelContext::site(const QUuid& id) const {
    return byId<ProjectSite>(id);
}
RuntimeEnvironment* ModelContext::environment(const QUuid& id) const {
    return byId<RuntimeEnvironment>(id);
}
Organization* ModelContext::organization(const QUuid& id) const {
    return byId<Organization>(id);
}
InstallationTask* ModelContext::installationTask(const QUuid& id) const {
    return byId<InstallationTask>(id);
}

Organization* ModelContext::organizationOf(const ProjectSite& site) const {
    if (!site.organizationId())
        return nullptr;
    for (Organization* o : m_organizations)
        if (o->uuidString() == *site.organizationId())
            return o;
    return nullptr;
}

void ModelContext::insert(ProjectSite* site) {
    if (site->m_context == this)
        return;
    adopt(site, false);
    m_sites.append(site);
    for (RuntimeEnvironment* e : site->environments())
        insert(e);
    emit objectsChanged();
}

void ModelContext::insert(RuntimeEnvironment* environment) {
    if (environment->m_context == this)
        return;
    adopt(environment, false);
    m_environments.append(environment);
    for (ProjectSite* s : environment->sites())
        insert(s);
    for (InstallationTask* t : environment->installationTasks())
        insert(t);
    emit objectsChanged();
}

void ModelContext::insert(InstallationTask* task) {
    if (task->m_context == this)
        return;
    adopt(task, false);
    m_tasks.append(task);
    if (task->environment())
        insert(task->environment());
    emit objectsChanged();
}

void ModelContext::insert(Organization* organization) {
    if (organization->m_context == this)
        return;
    adopt(organization, false);
    m_organizations.append(organization);
    emit objectsChanged();
}

void ModelContext::forget(PersistentModel* object) {
    object->m_deleted = true;
    if (object->m_stored)
        m_deleted.append(object);
    else
        object->deleteLater();
}

void ModelContext::remove(ProjectSite* site) {
    if (!m_sites.removeOne(site))
        return;
    for (RuntimeEnvironment* e : site->m_environments)
        e->m_sites.removeAll(site);
    site->m_environments.clear();
    m_sitesWithSecretsToRemove.append(site->id());
    forget(site);
    emit objectsChanged();
}

void ModelContext::remove(RuntimeEnvironment* environment) {
    if (!m_environments.removeOne(environment))
        return;
    for (ProjectSite* s : environment->m_sites) {
        s->m_environments.removeAll(environment);
        s->touch();
    }
    environment->m_sites.clear();
    const QList<InstallationTask*> tasks = environment->m_installationTasks;
    for (InstallationTask* t : tasks)
        remove(t);
    forget(environment);
    emit objectsChanged();
}

void ModelContext::remove(InstallationTask* task) {
    if (!m_tasks.removeOne(task))
        return;
    if (task->m_environment)
        task->m_environment->m_installationTasks.removeAll(task);
    task->m_environment = nullptr;
    forget(task);
    emit objectsChanged();
}

void ModelContext::remove(Organization* organization) {
    if (!m_organizations.removeOne(organization))
        return;
    forget(organization);
    emit objectsChanged();
}

bool ModelContext::hasChanges() const {
    auto dirty = [](const auto& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const PersistentModel* m) { return m->hasChanges(); });
    };
    return !m_deleted.isEmpty() || dirty(m_sites) || dirty(m_environments) || dirty(m_tasks) ||
           dirty(m_organizations) ||
           std::any_of(m_sites.begin(), m_sites.end(), [](auto* s) { return s->m_secretsDirty; });
}

Result<void, SqliteError> ModelContext::writeChanges() {
    for (PersistentModel* object : m_deleted) {
        Result<void, SqliteError> r;
        if (auto* s = qobject_cast<ProjectSite*>(object))
            r = deleteRow(*m_db, QStringLiteral("project_sites"), s->id());
        else if (auto* e = qobject_cast<RuntimeEnvironment*>(object))
            r = deleteRow(*m_db, QStringLiteral("runtime_environments"), e->id());
        else if (auto* t = qobject_cast<InstallationTask*>(object))
            r = deleteRow(*m_db, QStringLiteral("installation_tasks"), t->id());
        else if (auto* o = qobject_cast<Organization*>(object))
            r = deleteRow(*m_db, QStringLiteral("organizations"), o->id());
        if (!r)
            return r;
    }
    for (Organization* o : m_organizations) {
        if (!o->m_dirty)
            continue;
        auto r = upsert(*m_db, QStringLiteral("organizations"),
                        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("color"),
                         QStringLiteral("is_expanded"), QStringLiteral("created_at"),
                         QStringLiteral("updated_at")},
                        {o->uuidString(), o->m_name, o->m_color, o->m_isExpanded, timeValue(o->m_createdAt),
                         timeValue(o->m_updatedAt)});
        if (!r)
            return r;
    }
    for (RuntimeEnvironment* e : m_environments) {
        if (!e->m_dirty)
            continue;
        auto r =
            upsert(*m_db, QStringLiteral("runtime_environments"),
                   {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("runtime_type"),
                    QStringLiteral("version"), QStringLiteral("version_manager"),
                    QStringLiteral("project_path"), QStringLiteral("is_active"), QStringLiteral("created_at"),
                    QStringLiteral("updated_at"), QStringLiteral("installation_status"),
                    QStringLiteral("installation_started_at"), QStringLiteral("installation_completed_at"),
                    QStringLiteral("installation_error"), QStringLiteral("configuration_data")},
                   {uuidString(e->m_id), e->m_name, rawValue(e->m_runtimeType), e->m_version,
                    rawValue(e->m_versionManager), textValue(e->m_projectPath), e->m_isActive,
                    timeValue(e->m_createdAt), timeValue(e->m_updatedAt), rawValue(e->m_installationStatus),
                    timeValue(e->m_installationStartedAt), timeValue(e->m_installationCompletedAt),
                    textValue(e->m_installationError), e->m_configurationData});
        if (!r)
            return r;
    }
    for (InstallationTask* t : m_tasks) {
        if (!t->m_dirty)
            continue;
        auto r = upsert(*m_db, QStringLiteral("installation_tasks"),
                        {QStringLiteral("id"), QStringLiteral("environment_id"),
                         QStringLiteral("current_phase"), QStringLiteral("progress"),
                         QStringLiteral("current_message"), QStringLiteral("started_at"),
                         QStringLiteral("completed_at"), QStringLiteral("error_message"),
                         QStringLiteral("steps_data"), QStringLiteral("environment_ref")},
                        {uuidString(t->m_id), uuidString(t->m_environmentId), rawValue(t->m_currentPhase),
                         t->m_progress, t->m_currentMessage, timeValue(t->m_startedAt),
                         timeValue(t->m_completedAt), textValue(t->m_errorMessage), t->m_stepsData,
                         t->m_environment ? QVariant(uuidString(t->m_environment->m_id)) : QVariant()});
        if (!r)
            return r;
    }
    for (ProjectSite* p : m_sites) {
        if (!p->m_dirty)
            continue;
        auto r = upsert(*m_db, QStringLiteral("project_sites"),
                        {QStringLiteral("id"),
                         QStringLiteral("name"),
                         QStringLiteral("project_path"),
                         QStringLiteral("domain"),
                         QStringLiteral("aliases"),
                         QStringLiteral("http_port"),
                         QStringLiteral("https_port"),
                         QStringLiteral("has_ssl"),
                         QStringLiteral("auto_start"),
                         QStringLiteral("created_at"),
                         QStringLiteral("updated_at"),
                         QStringLiteral("status_raw_value"),
                         QStringLiteral("organization_id"),
                         QStringLiteral("project_type_raw_value"),
                         QStringLiteral("deployment_type"),
                         QStringLiteral("hatchbox_app_id"),
                         QStringLiteral("hatchbox_account_id"),
                         QStringLiteral("hatchbox_enabled"),
                         QStringLiteral("kamal_enabled"),
                         QStringLiteral("custom_caddy_config"),
                         QStringLiteral("use_custom_caddy_config")},
                        {uuidString(p->m_id),
                         p->m_name,
                         p->m_projectPath,
                         p->m_domain,
                         encodeList(p->m_aliases),
                         p->m_httpPort,
                         p->m_httpsPort,
                         p->m_hasSSL,
                         p->m_autoStart,
                         timeValue(p->m_createdAt),
                         timeValue(p->m_updatedAt),
                         p->m_statusRawValue,
                         textValue(p->m_organizationId),
                         p->m_projectTypeRawValue,
                         p->m_deploymentType,
                         p->m_hatchboxAppId,
                         p->m_hatchboxAccountId,
                         p->m_hatchboxEnabled,
                         p->m_kamalEnabled,
                         p->m_customCaddyConfig,
                         p->m_useCustomCaddyConfig});
        if (!r)
            return r;
        auto clear = m_db->prepare(QStringLiteral("DELETE FROM site_environments WHERE site_id = ?"));
        if (!clear)
            return Result<void, SqliteError>::failure(clear.error());
        clear.value().bind(1, uuidString(p->m_id));
        if (auto cleared = clear.value().run(); !cleared)
            return cleared;
        auto link = m_db->prepare(QStringLiteral(
            "INSERT INTO site_environments(site_id, environment_id, position) VALUES(?, ?, ?)"));
        if (!link)
            return Result<void, SqliteError>::failure(link.error());
        for (int i = 0; i < p->m_environments.size(); ++i) {
            link.value().reset();
            link.value()
                .bind(1, uuidString(p->m_id))
                .bind(2, uuidString(p->m_environments[i]->m_id))
                .bind(3, i);
            if (auto linked = link.value().run(); !linked)
                return linked;
        }
    }
    return {};
}

Result<void, QString> ModelContext::writeSecrets() {
    SecureStore& store = SecureStore::shared();
    QString failure;
    for (const QUuid& id : std::as_const(m_sitesWithSecretsToRemove)) {
        for (const QString& suffix : {QStringLiteral(".deployToken"), QStringLiteral(".bearerToken")}) {
            auto removed = store.remove(ProjectSite::secretService(), uuidString(id) + suffix);
            if (!removed)
                failure = removed.error();
        }
    }
    if (failure.isEmpty())
        m_sitesWithSecretsToRemove.clear();
    for (ProjectSite* p : m_sites) {
        if (!p->m_secretsDirty)
            continue;
        auto write = [&](const QString& account, const QString& secret) {
            return secret.isEmpty() ? store.remove(ProjectSite::secretService(), account)
                                    : store.write(ProjectSite::secretService(), account, secret);
        };
        auto deploy = write(p->deployTokenAccount(), p->hatchboxDeployToken());
        auto bearer = write(p->bearerTokenAccount(), p->hatchboxBearerToken());
        if (deploy && bearer)
            p->m_secretsDirty = false;
        else
            failure = deploy ? bearer.error() : deploy.error();
    }
    if (!failure.isEmpty())
        return Result<void, QString>::failure(failure);
    return {};
}

Result<void, StoreError> ModelContext::save() {
    // Records that joined through a relationship after they were inserted join the context now.
    for (ProjectSite* s : QList<ProjectSite*>(m_sites))
        for (RuntimeEnvironment* e : s->environments())
            insert(e);
    for (InstallationTask* t : QList<InstallationTask*>(m_tasks))
        if (t->environment())
            insert(t->environment());

    {
        SqliteTransaction tx(*m_db);
        if (!tx.begun())
            return Result<void, StoreError>::failure(StoreError{
                StoreError::Kind::SaveFailed, QStringLiteral("Cannot save: ") + tx.beginError().message});
        auto written = writeChanges();
        if (written)
            written = tx.commit();
        if (!written)
            return Result<void, StoreError>::failure(StoreError{
                StoreError::Kind::SaveFailed, QStringLiteral("Cannot save: ") + written.error().message});
    }

    auto markSaved = [](auto& list) {
        for (PersistentModel* m : list) {
            m->m_dirty = false;
            m->m_stored = true;
        }
    };
    markSaved(m_sites);
    markSaved(m_environments);
    markSaved(m_tasks);
    markSaved(m_organizations);
    for (PersistentModel* m : std::as_const(m_deleted))
        m->deleteLater();
    m_deleted.clear();

    auto secrets = writeSecrets();
    emit saved();
    if (!secrets) {
        SystemLog::log(QStringLiteral("Could not store Hatchbox tokens in the secure store: ") +
                       secrets.error());
        return Result<void, StoreError>::failure(StoreError{
            StoreError::Kind::SecretsFailed,
            QStringLiteral("Could not store Hatchbox tokens in the secure store: ") + secrets.error()});
    }
    return {};
}

} // namespace velmora
