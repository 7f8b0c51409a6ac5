#pragma once

#include "models/InstallationTask.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/Result.h"
#include "platform/Sqlite.h"
#include "platform/TaskOwner.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace velmora {

class SitePortAllocator;
class SecureStore;

struct StoreError {
    enum class Kind {
        CannotOpen,
        ReadOnly,
        NotAStore,
        NewerVersion,
        MigrationFailed,
        SaveFailed,
        SecretsFailed,
        Busy // another program holds the store file's write lock; the context saves once it is free
    };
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
// its installation tasks (cascade). The context does the service work of its records: a site that
// joins it gets a port, and the sites' tokens are read from and written to the secure store here.
class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override; // frees its records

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

    // The context takes ownership. Related records that are not in the context yet join it too. A
    // site without an HTTP port gets the lowest free one (3000, logged, when none is free).
    void insert(ProjectSite* site);
    void insert(RuntimeEnvironment* environment);
    void insert(InstallationTask* task);
    void insert(Organization* organization);

    void remove(ProjectSite* site);
    void remove(RuntimeEnvironment* environment);
    void remove(InstallationTask* task);
    void remove(Organization* organization);

    // Removes the site and saves at once. When the store file refuses the change the site is back
    // in the context as it was (its environment links and unsaved edits included) and the error is
    // returned, so a screen never shows a removal that did not happen.
    Result<void, StoreError> removeAndSave(ProjectSite* site);

    bool hasChanges() const;
    // Writes every change; on failure the file keeps its previous content and the objects keep their
    // unsaved changes, so a later save can try again. Only changed columns and changed links are
    // written. A token that could not be written to the secure store is a SecretsFailed error (the
    // rest is saved) and stays unsaved; a token that could not be read is never written or deleted.
    //
    // Edited tokens reach the secure store before the store file's transaction commits, so a save
    // that was reported (or is found in the file after a crash) never lacks its new token; the
    // tokens of deleted sites leave the secure store only after the deletion has committed.
    //
    // save() never waits long for the store file: when another program holds its write lock for
    // more than kLockWait, it returns a Busy error at once, keeps the changes and saves them itself
    // as soon as the lock is free (then `saved` is emitted).
    Result<void, StoreError> save();
    // save() for the main thread's busy moments: the transaction commits without waiting for the
    // disk, and the store file's log is flushed to the disk right after on a worker. The file stays
    // whole whatever happens; only a power loss in those milliseconds can undo the save.
    Result<void, StoreError> saveFlushingInBackground();
    static constexpr std::chrono::milliseconds kLockWait{200};
    static constexpr std::chrono::milliseconds kBusyRetryInterval{500};

    using SaveCompletion = std::function<void(const Result<void, StoreError>&)>;
    using SecretsCompletion = std::function<void(const Result<void, QString>&)>;
    // save() with the secure store's part on a background worker: the edited tokens are written
    // there first (the keychain can take many seconds), then the store file is saved on the main
    // thread. `done` gets the outcome on the main thread, not at all when `receiver` or the context
    // is gone by then.
    void saveInBackground(QObject* receiver, SaveCompletion done);

    // Reads the site's tokens from the secure store (those not known yet). A failed read leaves the
    // token unknown (SecretState::Unknown) and returns the store's error. It blocks while the
    // secure store answers: screens use loadSecretsInBackground.
    Result<void, QString> loadSecrets(ProjectSite& site);
    // The same on a background worker; the tokens are set on the main thread, where `done` then
    // gets the outcome (not when `receiver`, the site or the context is gone). A token edited
    // meanwhile keeps its edit. secretsLoading() is true for the site until then.
    void loadSecretsInBackground(ProjectSite& site, QObject* receiver, SecretsCompletion done);
    bool secretsLoading(const ProjectSite& site) const { return m_secretsLoading.value(site.id()) > 0; }

signals:
    void objectsChanged(); // a record was inserted or deleted
    // A record of this context changed, after its own changed(): one connection watches them all.
    void recordChanged(velmora::PersistentModel* record);
    void saved();

private:
    friend class ModelStore;
    friend class PersistentModel;
    struct Statements;
    ModelContext(SqliteDatabase* db, SecureStore& secureStore, SitePortAllocator& ports);

    template <typename T> const QList<T*>& all() const;
    template <typename T> T* byId(const QUuid& id) const;
    template <typename T> void adopt(T* object, bool stored);
    // Appends the table's records to `into`; `indexById` (when given) maps each id to its index there.
    template <typename T>
    Result<void, SqliteError> loadTable(QList<T*>& into, QHash<QUuid, qsizetype>* indexById);
    template <typename T> Result<void, SqliteError> writeRecord(T* record);
    void noteChanged(PersistentModel* object);
    void forget(PersistentModel* object);
    Result<void, SqliteError> load();
    Result<void, SqliteError> loadLinks();
    struct StoredLink;
    void attachLinks(std::vector<StoredLink>& links, bool inOrder);
    Result<void, SqliteError> writeChanges();
    Result<void, SqliteError> writeLinks(ProjectSite* site);
    Result<void, StoreError> saveStoreFile(bool writeTokens);
    Result<void, QString> writeChangedSecrets();
    Result<void, QString> removeDeletedSecrets();
    Result<void, QString> writeSecret(ProjectSite& site, ProjectSite::Secret& secret, const QString& account,
                                      const char* oldColumn);
    Result<void, QString> blankOldColumn(ProjectSite& site, ProjectSite::Secret& secret, const char* oldColumn);
    void moveOldColumnTokens();
    void retryWhenFree();

    // A token read or written on the secure-store worker, and what the store answered.
    struct SecretJob {
        QPointer<ProjectSite> site;
        bool deploy = true;
        QString account;
        QString value; // to write (empty: remove); the value read
        bool found = false;
        std::optional<QString> error;
    };
    void applyLoadedSecrets(const QUuid& siteId, const std::vector<SecretJob>& jobs, const QPointer<QObject>& receiver,
                            const SecretsCompletion& done);
    void finishBackgroundSave(const std::vector<SecretJob>& jobs, const QPointer<QObject>& receiver,
                              const SaveCompletion& done);

    // The records in the context. It owns them through these lists rather than as their QObject
    // parent, which would send it an event for each of the thousands a load makes; a record that
    // leaves the lists (deleted, or waiting for its row's deletion) becomes its child instead.
    QList<ProjectSite*> m_sites;
    QList<RuntimeEnvironment*> m_environments;
    QList<InstallationTask*> m_tasks;
    QList<Organization*> m_organizations;
    // When the context goes, after the members below (the kept statements finalized, the
    // background work done): closes the store's connection, then frees the records in the lists
    // (the children go after it, with the context). The connection's page cache is returned while
    // few small blocks are free, instead of right after the records' thousands, which the
    // allocator would first sort through and then hand the heap's top back to the system.
    struct Teardown {
        ModelContext& context;
        SqliteDatabase* db;
        ~Teardown();
    } m_teardown;
    SqliteDatabase* m_db;
    SecureStore& m_secureStore;
    SitePortAllocator& m_ports;
    std::unique_ptr<Statements> m_statements;
    QList<PersistentModel*> m_changed;       // records with unsaved changes
    QList<PersistentModel*> m_deleted;       // stored rows to delete on save
    QList<QUuid> m_sitesWithSecretsToRemove; // deleted sites whose tokens leave the secure store
    QHash<QUuid, int> m_secretsLoading;      // background reads running per site
    QTimer* m_busyRetry = nullptr;           // saves again once another program's lock is gone
    // Flushes of the store file's log after saveFlushingInBackground; it holds no reference.
    TaskOwner m_flushWork{QStringLiteral("store-flush")};
    // The secure store's reads and writes; last member, waited for first. Its bound covers the
    // keychain's own answer time, since a running block uses the secure store.
    TaskOwner m_secretWork{QStringLiteral("secure-store"), TaskOwner::Kind::Serial, std::chrono::seconds(35)};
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

} // namespace velmora
