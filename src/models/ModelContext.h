#pragma once

#include "models/InstallationTask.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/Result.h"
#include "platform/Sqlite.h"

#include <QList>
#include <QObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace velmora {

struct StoreError {
    enum class Kind { CannotOpen, NotAStore, NewerVersion, MigrationFailed, SaveFailed, SecretsFailed };
    Kind kind = Kind::CannotOpen;
    QString message;
};

// A predicate and an order for fetching records of one type.
template <typename T> struct FetchDescriptor {
    std::function<bool(const T&)> predicate;
    std::function<bool(const T&, const T&)> sortBy;
};

// The main-thread context over the store file: holds one object per stored row, takes inserts and
// deletes, and writes every change in one transaction on save(). Relationship rules: deleting a site
// or an environment removes it from the other side's list (nullify); deleting an environment deletes
// its installation tasks (cascade).
class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override = default; // the records are children of the context

    template <typename T> QList<T*> fetch(const FetchDescriptor<T>& descriptor = {}) const {
        QList<T*> result;
        for (T* object : all<T>())
            if (!descriptor.predicate || descriptor.predicate(*object))
                result.append(object);
        if (descriptor.sortBy)
            std::stable_sort(result.begin(), result.end(),
                             [&](const T* a, const T* b) { return descriptor.sortBy(*a, *b); });
        return result;
    }
    QList<RuntimeEnvironment*> fetch(const RuntimeEnvironment::FetchRequest& request) const {
        return fetch<RuntimeEnvironment>({request.predicate, request.sortBy});
    }

    ProjectSite* site(const QUuid& id) const;
    RuntimeEnvironment* environment(const QUuid& id) const;
    Organization* organization(const QUuid& id) const;
    InstallationTask* installationTask(const QUuid& id) const;
    // The organization whose upper-case id text equals the site's organizationId, exactly.
    Organization* organizationOf(const ProjectSite& site) const;

    // The context takes ownership. Related records that are not in the context yet join it too.
    void insert(ProjectSite* site);
    void insert(RuntimeEnvironment* environment);
    void insert(InstallationTask* task);
    void insert(Organization* organization);

    void remove(ProjectSite* site);
    void remove(RuntimeEnvironment* environment);
    void remove(InstallationTask* task);
    void remove(Organization* organization);

    bool hasChanges() const;
    // Writes every change; on failure the file keeps its previous content and the objects keep their
    // unsaved changes, so a later save can try again.
    Result<void, StoreError> save();

signals:
    void objectsChanged(); // a record was inserted or deleted
    void saved();

private:
    friend class ModelStore;
    explicit ModelContext(SqliteDatabase* db);

    template <typename T> const QList<T*>& all() const;
    template <typename T> T* byId(const QUuid& id) const;
    template <typename T> void adopt(T* object, bool stored);
    void forget(PersistentModel* object);
    Result<void, SqliteError> load();
    Result<void, SqliteError> writeChanges();
    Result<void, QString> writeSecrets();

    SqliteDatabase* m_db;
    QList<ProjectSite*> m_sites;
    QList<RuntimeEnvironment*> m_environments;
    QList<InstallationTask*> m_tasks;
    QList<Organization*> m_organizations;
    QList<PersistentModel*> m_deleted;       // stored rows to delete on save
    QList<QUuid> m_sitesWithSecretsToRemove; // deleted sites whose tokens leave the secure store
};

template <> inline const QList<ProjectSite*>& ModelContext::all() const {
    return m_sites;
}
template <> inline const QList<RuntimeEnvironment*>& ModelContext::all() const {
    return m_environments;
}
template <> inline const QList<InstallationTask*>& ModelContext::all() const {
    return m_tasks;
}
template <> inline const QList<Organization*>& ModelContext::all() const {
    return m_organizations;
}

// The persistent store file with its schema, and the main context over it.
class ModelStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (creating when missing) the store at the path. A file that is not a store of this
    // application, or was written by a newer version, is reported and left untouched.
    static Result<std::unique_ptr<ModelStore>, StoreError> open(const QString& path);
    ~ModelStore();

    ModelContext& mainContext() { return *m_context; }
    const QString& path() const { return m_path; }

    // The HTTP ports of the stored sites, for seeding the port manager.
    std::set<int> storedSitePorts() const;

private:
    ModelStore() = default;
    QString m_path;
    SqliteDatabase m_db;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace velmora
