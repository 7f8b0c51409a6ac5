// Loading and saving of the context: the SQL is generated from the tables' column descriptions,
// and the statements are prepared once and kept for the life of the context.
#include "models/ModelContext.h"
#include "models/StoreSchema.h"
#include "platform/SecureStore.h"
#include "platform/SystemLog.h"

#include <QTimer>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace velmora {

struct ModelContext::Statements {
    // Keyed by the table and the set of columns written (all bits: the upsert).
    std::map<std::pair<const void*, quint64>, SqliteStatement> cache;

    Result<SqliteStatement*, SqliteError> get(SqliteDatabase& db, const void* key, quint64 mask,
                                              const std::function<QString()>& sql) {
        auto it = cache.find({key, mask});
        if (it == cache.end()) {
            auto prepared = db.prepare(sql());
            if (!prepared)
                return Result<SqliteStatement*, SqliteError>::failure(prepared.error());
            it = cache.emplace(std::pair{key, mask}, std::move(prepared).value()).first;
        }
        it->second.reset();
        return &it->second;
    }

    Result<void, SqliteError> run(SqliteDatabase& db, const void* key, const char* sql) {
        auto stmt = get(db, key, 0, [sql] { return QString::fromLatin1(sql); });
        if (!stmt)
            return Result<void, SqliteError>::failure(stmt.error());
        return stmt.value()->run();
    }
};

namespace {
constexpr quint64 kAllColumns = ~quint64(0);

// Statements of the link table and of the transaction, under keys of their own.
const char kBegin = 0, kCommit = 0, kRollback = 0, kDeleteLinks = 0, kInsertLink = 0, kBlankToken = 0;

// The index in `records` of the record whose id a link row's column holds, -1 when there is none.
// Link rows name the same records over and over, so rather than decode each id and look it up, the
// context makes a table of the records' ids in the text they are stored as and compares the row's
// text with the one in its slot. A text the table lacks (in another form, or naming no record) is
// decoded and looked up as before, in a map of the ids made on the first such text.
template <typename T> class IdTextTable {
public:
    explicit IdTextTable(const QList<T*>& records)
        : m_records(records) {
        int bits = 4;
        while ((qsizetype(1) << bits) < 2 * records.size())
            ++bits;
        m_shift = 64 - bits;
        m_mask = (std::size_t(1) << bits) - 1;
        m_slots = std::make_unique<Slot[]>(m_mask + 1);
        for (qsizetype i = 0; i < records.size(); ++i) {
            const std::array<char, kTextSize> text = SqliteStatement::idText(records[i]->id());
            Slot* slot = slotOf(text.data());
            slot->index = i; // a later record with the same id takes its place, as in a map
            std::memcpy(slot->text, text.data(), kTextSize);
        }
    }

    qsizetype find(QByteArrayView text) {
        if (text.size() == kTextSize)
            if (const Slot* slot = slotOf(text.data()); slot->index >= 0)
                return slot->index;
        if (!m_decoded) {
            m_decoded.emplace();
            m_decoded->reserve(m_records.size());
            for (qsizetype i = 0; i < m_records.size(); ++i)
                m_decoded->insert(m_records[i]->id(), i);
        }
        const auto found = m_decoded->constFind(SqliteStatement::uuidOf(text));
        return found == m_decoded->cend() ? -1 : *found;
    }

private:
    static constexpr qsizetype kTextSize = 36; // 8-4-4-4-12 hex digits
    struct Slot {
        char text[kTextSize];
        qsizetype index = -1; // -1: empty
    };
    // The slot that holds the text, or the empty one where it would go (linear probing from a
    // hash of its first digits; the table is never more than half full).
    Slot* slotOf(const char* text) const {
        quint64 first;
        std::memcpy(&first, text, sizeof first);
        for (std::size_t at = std::size_t((first * 0x9e3779b97f4a7c15) >> m_shift);; at = (at + 1) & m_mask) {
            Slot* slot = &m_slots[at];
            if (slot->index < 0 || std::memcmp(slot->text, text, kTextSize) == 0)
                return slot;
        }
    }
    const QList<T*>& m_records;
    int m_shift = 0;
    std::size_t m_mask = 0;
    std::unique_ptr<Slot[]> m_slots;
    std::optional<QHash<QUuid, qsizetype>> m_decoded;
};

template <typename T> const Table<T>& tableOf();
template <> const Table<Organization>& tableOf() {
    return StoreSchema::organizations();
}
template <> const Table<RuntimeEnvironment>& tableOf() {
    return StoreSchema::environments();
}
template <> const Table<InstallationTask>& tableOf() {
    return StoreSchema::tasks();
}
template <> const Table<ProjectSite>& tableOf() {
    return StoreSchema::sites();
}

} // namespace

ModelContext::ModelContext(SqliteDatabase* db, SecureStore& secureStore, SitePortAllocator& ports)
    : m_teardown{*this, db}
    , m_db(db)
    , m_secureStore(secureStore)
    , m_ports(ports)
    , m_statements(std::make_unique<Statements>()) {}

ModelContext::~ModelContext() = default;

ModelContext::Teardown::~Teardown() {
    db->close();
    // Only the records of this context (one inserted into another context since is that one's), in
    // the order a load makes them, so their memory goes back in the order it was taken.
    const auto free = [this](const auto& records) {
        for (PersistentModel* record : records)
            if (record->m_context == &context)
                delete record;
    };
    free(context.m_organizations);
    free(context.m_environments);
    free(context.m_tasks);
    free(context.m_sites);
}

template <typename T>
Result<void, SqliteError> ModelContext::loadTable(QList<T*>& into, QHash<QUuid, qsizetype>* indexById) {
    const Table<T>& table = tableOf<T>();
    auto stmt = m_db->prepare(table.selectSql());
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    SqliteStatement& s = stmt.value();
    const qsizetype first = into.size();
    for (;;) {
        auto step = s.step();
        if (!step)
            return Result<void, SqliteError>::failure(step.error());
        if (step.value() == SqliteStatement::Step::Done)
            break;
        T* record = new T;
        for (int i = 0; i < int(table.columns.size()); ++i)
            table.columns[i].read(*record, s, i);
        record->m_context = this;
        record->m_stored = true;
        into.append(record);
    }
    // The map is made once the count is known, so it never grows on the way.
    if (indexById) {
        indexById->reserve(into.size() - first);
        for (qsizetype i = first; i < into.size(); ++i)
            indexById->insert(into[i]->m_id, i);
    }
    return {};
}

Result<void, SqliteError> ModelContext::load() {
    QHash<QUuid, qsizetype> environmentAt;
    auto r = loadTable<Organization>(m_organizations, nullptr);
    if (r)
        r = loadTable<RuntimeEnvironment>(m_environments, &environmentAt);
    if (r)
        r = loadTable<InstallationTask>(m_tasks, nullptr);
    if (r)
        r = loadTable<ProjectSite>(m_sites, nullptr);
    if (r)
        r = loadLinks();
    if (!r)
        return r;
    // The task's owner is the environment its stored reference names, when that still exists.
    for (InstallationTask* t : std::as_const(m_tasks))
        if (const auto at = environmentAt.constFind(t->m_environmentId); at != environmentAt.cend())
            if (RuntimeEnvironment* e = m_environments[*at]; !t->m_environment) {
                t->m_environment = e;
                e->m_installationTasks.append(t);
            }
    // No process survives a restart of the application, so a site that was starting, running or
    // stopping when it quit is stopped now (in memory; the row follows with the next save).
    for (ProjectSite* p : std::as_const(m_sites))
        if (p->m_statusRawValue >= 1 && p->m_statusRawValue <= 3)
            p->m_statusRawValue = 0;
    moveOldColumnTokens();
    return {};
}

struct ModelContext::StoredLink {
    qsizetype site; // indexes into m_sites and m_environments
    qsizetype environment;
    qint64 position;
};

Result<void, SqliteError> ModelContext::loadLinks() {
    // Read in stored order, with no sort in SQL: links are written site by site in position order,
    // so they nearly always arrive that way, and the rare file where they do not is sorted here.
    auto stmt =
        m_db->prepare(QStringLiteral("SELECT site_id, environment_id, position FROM site_environments"));
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    SqliteStatement& s = stmt.value();
    std::vector<StoredLink> links;
    links.reserve(std::size_t(m_sites.size()) * 2);
    std::vector<std::optional<qint64>> lastPosition(std::size_t(m_sites.size()));
    bool inOrder = true;
    IdTextTable siteOf(m_sites);
    IdTextTable environmentOf(m_environments);
    for (;;) {
        auto step = s.step();
        if (!step)
            return Result<void, SqliteError>::failure(step.error());
        if (step.value() == SqliteStatement::Step::Done)
            break;
        const qsizetype site = siteOf.find(s.textView(0));
        const qsizetype environment = environmentOf.find(s.textView(1));
        if (site < 0 || environment < 0)
            continue;
        const StoredLink link{site, environment, s.int64(2)};
        std::optional<qint64>& last = lastPosition[std::size_t(link.site)];
        inOrder = inOrder && (!last || *last < link.position);
        last = link.position;
        links.push_back(link);
    }
    attachLinks(links, inOrder);
    return {};
}

void ModelContext::attachLinks(std::vector<StoredLink>& links, bool inOrder) {
    if (!inOrder)
        std::stable_sort(links.begin(), links.end(), [this](const StoredLink& a, const StoredLink& b) {
            ProjectSite* x = m_sites[a.site];
            ProjectSite* y = m_sites[b.site];
            return x != y ? std::less<>()(x, y) : a.position < b.position;
        });
    // Every list is given its final size once rather than growing link by link.
    std::vector<int> perSite(std::size_t(m_sites.size()));
    std::vector<int> perEnvironment(std::size_t(m_environments.size()));
    for (const StoredLink& link : links) {
        ++perSite[std::size_t(link.site)];
        ++perEnvironment[std::size_t(link.environment)];
    }
    for (qsizetype i = 0; i < m_sites.size(); ++i)
        if (const int n = perSite[std::size_t(i)])
            m_sites[i]->m_environments.reserve(m_sites[i]->m_environments.size() + n);
    for (qsizetype i = 0; i < m_environments.size(); ++i)
        if (const int n = perEnvironment[std::size_t(i)])
            m_environments[i]->m_sites.reserve(m_environments[i]->m_sites.size() + n);
    for (const StoredLink& link : links) {
        m_sites[link.site]->m_environments.append(m_environments[link.environment]);
        m_environments[link.environment]->m_sites.append(m_sites[link.site]);
    }
}

template <typename T> Result<void, SqliteError> ModelContext::writeRecord(T* record) {
    const Table<T>& table = tableOf<T>();
    quint64 mask = kAllColumns;
    if (record->m_stored && !record->m_allColumnsChanged) {
        mask = 0;
        for (const void* field : std::as_const(record->m_changedFields))
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                if (table.columns[i].written && table.columns[i].field(*record) == field)
                    mask |= quint64(1) << i;
        if (mask == 0)
            return {}; // only links or tokens changed
    }
    auto stmt = m_statements->get(
        *m_db, &table, mask, [&] { return mask == kAllColumns ? table.upsertSql() : table.updateSql(mask); });
    if (!stmt)
        return Result<void, SqliteError>::failure(stmt.error());
    SqliteStatement& s = *stmt.value();
    int parameter = 1;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].written && (mask & (quint64(1) << i)))
            table.columns[i].bind(*record, s, parameter++);
    if (mask != kAllColumns)
        table.columns[0].bind(*record, s, parameter); // WHERE id = ?
    return s.run();
}

Result<void, SqliteError> ModelContext::writeLinks(ProjectSite* site) {
    auto clear = m_statements->get(*m_db, &kDeleteLinks, 0, [] {
        return QStringLiteral("DELETE FROM site_environments WHERE site_id = ?");
    });
    if (!clear)
        return Result<void, SqliteError>::failure(clear.error());
    const QUuid& id = site->m_id;
    if (auto cleared = clear.value()->bind(1, id).run(); !cleared)
        return cleared;
    for (int i = 0; i < site->m_environments.size(); ++i) {
        auto link = m_statements->get(*m_db, &kInsertLink, 0, [] {
            return QStringLiteral(
                "INSERT INTO site_environments(site_id, environment_id, position) VALUES(?, ?, ?)");
        });
        if (!link)
            return Result<void, SqliteError>::failure(link.error());
        link.value()->bind(1, id).bind(2, site->m_environments[i]->m_id).bind(3, i);
        if (auto linked = link.value()->run(); !linked)
            return linked;
    }
    return {};
}

Result<void, SqliteError> ModelContext::writeChanges() {
    for (PersistentModel* object : std::as_const(m_deleted)) {
        const char* table = nullptr;
        QUuid id;
        if (auto* s = qobject_cast<ProjectSite*>(object))
            table = StoreSchema::sites().name, id = s->id();
        else if (auto* e = qobject_cast<RuntimeEnvironment*>(object))
            table = StoreSchema::environments().name, id = e->id();
        else if (auto* t = qobject_cast<InstallationTask*>(object))
            table = StoreSchema::tasks().name, id = t->id();
        else if (auto* o = qobject_cast<Organization*>(object))
            table = StoreSchema::organizations().name, id = o->id();
        auto stmt = m_statements->get(*m_db, table, 0, [table]() -> QString {
            return QStringLiteral("DELETE FROM ") + QLatin1StringView(table) +
                   QStringLiteral(" WHERE id = ?");
        });
        if (!stmt)
            return Result<void, SqliteError>::failure(stmt.error());
        if (auto r = stmt.value()->bind(1, id).run(); !r)
            return r;
    }
    // Parents before the rows that refer to them.
    const QList<PersistentModel*> changed = m_changed;
    const auto each = [&](auto kind) -> Result<void, SqliteError> {
        using T = std::remove_pointer_t<decltype(kind)>;
        for (PersistentModel* object : changed)
            if (auto* record = qobject_cast<T*>(object))
                if (auto r = writeRecord(record); !r)
                    return r;
        return {};
    };
    auto r = each(static_cast<Organization*>(nullptr));
    if (r)
        r = each(static_cast<RuntimeEnvironment*>(nullptr));
    if (r)
        r = each(static_cast<InstallationTask*>(nullptr));
    if (r)
        r = each(static_cast<ProjectSite*>(nullptr));
    for (PersistentModel* object : changed) {
        auto* site = qobject_cast<ProjectSite*>(object);
        if (r && site && (site->m_linksChanged || !site->m_stored))
            r = writeLinks(site);
    }
    return r;
}

Result<void, StoreError> ModelContext::save() {
    return saveStoreFile(true);
}

Result<void, StoreError> ModelContext::saveStoreFile(bool writeTokens) {
    // Records that joined through a relationship after they were inserted join the context now.
    for (PersistentModel* object : QList<PersistentModel*>(m_changed)) {
        if (auto* s = qobject_cast<ProjectSite*>(object))
            for (RuntimeEnvironment* e : s->environments())
                insert(e);
        else if (auto* t = qobject_cast<InstallationTask*>(object); t && t->environment())
            insert(t->environment());
    }
    // The edited tokens first: once the transaction below commits, the secure store has them.
    auto secrets = writeTokens ? writeChangedSecrets() : Result<void, QString>();
    const auto failed = [this](const SqliteError& e) {
        if ((e.code & 0xff) == SQLITE_BUSY) {
            retryWhenFree();
            return Result<void, StoreError>::failure(
                StoreError{StoreError::Kind::Busy,
                           QStringLiteral("The store is in use by another program; the changes are kept and "
                                          "saved as soon as it is free")});
        }
        return Result<void, StoreError>::failure(
            StoreError{StoreError::Kind::SaveFailed, QStringLiteral("Cannot save: ") + e.message});
    };
    if (auto begun = m_statements->run(*m_db, &kBegin, "BEGIN IMMEDIATE"); !begun)
        return failed(begun.error());
    auto stored = writeChanges();
    if (stored)
        stored = m_statements->run(*m_db, &kCommit, "COMMIT");
    if (!stored) {
        (void)m_statements->run(*m_db, &kRollback, "ROLLBACK");
        return failed(stored.error());
    }
    if (m_busyRetry)
        m_busyRetry->stop();

    // A deleted site's tokens go only now that its deletion is in the file.
    if (auto removed = removeDeletedSecrets(); !removed && secrets)
        secrets = removed;
    const QList<PersistentModel*> written = std::exchange(m_changed, {});
    for (PersistentModel* m : written) {
        m->m_stored = true;
        m->m_allColumnsChanged = false;
        m->m_changedFields.clear();
        auto* site = qobject_cast<ProjectSite*>(m);
        if (site)
            site->m_linksChanged = false;
        // A token the secure store did not take keeps the site unsaved, for a later try.
        m->m_dirty = site && (site->m_deployToken.changed || site->m_bearerToken.changed);
        if (m->m_dirty)
            m_changed.append(m);
    }
    for (PersistentModel* m : std::as_const(m_deleted))
        m->deleteLater();
    m_deleted.clear();

    emit saved();
    if (!secrets) {
        const QString message =
            QStringLiteral("Could not store Hatchbox tokens in the secure store: ") + secrets.error();
        SystemLog::log(message);
        return Result<void, StoreError>::failure(StoreError{StoreError::Kind::SecretsFailed, message});
    }
    return {};
}

Result<void, StoreError> ModelContext::saveFlushingInBackground() {
    const auto level = m_db->scalar(QStringLiteral("PRAGMA synchronous"));
    const bool relaxed = level.ok() && m_db->exec(QStringLiteral("PRAGMA synchronous = NORMAL")).ok();
    auto result = save();
    if (!relaxed)
        return result;
    (void)m_db->exec(QStringLiteral("PRAGMA synchronous = ") + QString::number(level.value().toInt()));
    const char* file = sqlite3_db_filename(m_db->handle(), "main");
    if (!result.ok() || !file || !*file)
        return result;
    m_flushWork.async([log = QByteArray(QByteArray(file) + "-wal")] {
        const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fdatasync(fd);
        ::close(fd);
    });
    return result;
}

// Tries again every kBusyRetryInterval, without waiting on the main thread, until a save goes
// through or nothing is left to save.
void ModelContext::retryWhenFree() {
    if (!m_busyRetry) {
        m_busyRetry = new QTimer(this);
        m_busyRetry->setInterval(kBusyRetryInterval);
        connect(m_busyRetry, &QTimer::timeout, this, [this] {
            if (!hasChanges()) {
                m_busyRetry->stop();
                return;
            }
            auto saved = saveStoreFile(false); // tokens are not retried on the main thread
            if (saved)
                return;
            if (saved.error().kind != StoreError::Kind::Busy) {
                m_busyRetry->stop();
                SystemLog::log(QStringLiteral("Saving after the store was busy failed: ") + saved.error().message);
            }
        });
    }
    if (!m_busyRetry->isActive())
        m_busyRetry->start();
}

} // namespace velmora
