/*
 * Holds the live records in four lists and tracks what a save has to write. Inserting follows the
 * links, so related sites, environments and tasks join together; removing unlinks both sides
 * before the record is let go. New records gather in m_changed, removed stored rows in m_deleted,
 * and removed sites' ids in a list of their own for token clean-up.
 */
#include "models/ModelContext.h"

#include "platform/SecureStore.h"
#include "platform/SystemLog.h"
#include "models/SitePortAllocator.h"

namespace velmora {

namespace {
// With no port to hand out, the reason is logged and the fallback returned, so insert goes on.
int allocatePort(SitePortAllocator& ports, const QString& siteName) {
    const auto port = ports.allocateSitePort();
    if (port)
        return port.value();
    SystemLog::log(QStringLiteral("Failed to allocate port for site ") + siteName + QStringLiteral(": ") +
                   port.error());
    return SitePortAllocator::kFallbackPort;
}
} // namespace

// A stored record starts clean; a new one starts dirty, with every column due for writing, and is
// queued for the next save.
template <typename T> void ModelContext::adopt(T* object, bool stored) {
    if (object->parent()) // the context's lists own it now
        object->setParent(nullptr);
    object->m_context = this;
    object->m_stored = stored;
    object->m_dirty = !stored;
    object->m_allColumnsChanged = !stored;
    object->m_deleted = false;
    if (!stored)
        m_changed.append(object);
}

void ModelContext::noteChanged(PersistentModel* object) {
    m_changed.append(object);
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
    if (site->m_httpPort == 0)
        site->m_httpPort = allocatePort(m_ports, site->m_name);
    // Setting m_context before following the links ends the recursion: site A inserts environment
    // E, E inserts A again, and that call returns at the context check.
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

// Expects the caller to have taken the record out of its list and links. A stored record stays
// alive in m_deleted for the save that deletes its row; one without a row is freed through the
// event loop.
void ModelContext::forget(PersistentModel* object) {
    object->setParent(this); // out of the lists: the context's child until it is deleted
    object->m_deleted = true;
    m_changed.removeOne(object);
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
        // The lost link is recorded on the site, the side writeLinks takes, so the site has to
        // count as changed too.
        s->m_linksChanged = true;
        s->touch(&s->m_environments);
    }
    environment->m_sites.clear();
    // A copy, because remove(t) takes each task out of the environment's own list during the loop.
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

Result<void, StoreError> ModelContext::removeAndSave(ProjectSite* site) {
    // Both values are read before remove(), which clears the links and schedules an unstored site
    // for deletion.
    const bool stored = site->m_stored;
    const QList<RuntimeEnvironment*> environments = site->m_environments;
    remove(site);
    auto saved = save();
    // A failed secret clean-up comes after the row is gone; only a refused write is taken back.
    if (saved || saved.error().kind == StoreError::Kind::SecretsFailed || !stored || !site->m_deleted)
        return saved;
    // From here the steps of remove() and forget() are undone; the site still exists because
    // stored records are kept rather than freed.
    m_deleted.removeOne(site);
    m_sitesWithSecretsToRemove.removeOne(site->id());
    site->m_deleted = false;
    site->setParent(nullptr); // back in the lists, which own it
    m_sites.append(site);
    site->m_environments = environments;
    for (RuntimeEnvironment* e : environments)
        e->m_sites.append(site);
    // forget() took the site out of m_changed but left m_dirty set, so earlier unsaved edits are
    // queued again.
    if (site->m_dirty)
        m_changed.append(site);
    emit objectsChanged();
    return saved;
}

// Pending token removals count as well: they stay listed when the secure store refuses them, even
// if the rows are already deleted.
bool ModelContext::hasChanges() const {
    return !m_deleted.isEmpty() || !m_changed.isEmpty() || !m_sitesWithSecretsToRemove.isEmpty();
}

Result<void, QString> ModelContext::loadSecrets(ProjectSite& site) {
    // Both tokens are tried even if the first read fails; with two failures the later error is the
    // one reported.
    QString failure;
    const auto read = [&](ProjectSite::Secret& secret, const QString& account) {
        if (secret.state == SecretState::Known)
            return;
        auto value = m_secureStore.read(ProjectSite::secretService(), account);
        if (!value) {
            secret.state = SecretState::Unknown;
            failure = value.error();
            return;
        }
        secret.state = SecretState::Known;
        // No entry in the secure store counts as a successful read of an empty token, unlike an
        // error, which leaves the state Unknown.
        secret.value = value.value().value_or(QString());
    };
    read(site.m_deployToken, site.deployTokenAccount());
    read(site.m_bearerToken, site.bearerTokenAccount());
    if (!failure.isEmpty()) {
        SystemLog::log(QStringLiteral("Could not read a Hatchbox token from the secure store: ") + failure);
        return Result<void, QString>::failure(failure);
    }
    return {};
}

} // namespace velmora
