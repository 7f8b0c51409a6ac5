#pragma once

#include "models/ModelContext.h"
#include "platform/Result.h"
#include "platform/Sqlite.h"

#include <QString>

#include <memory>
#include <set>

namespace velmora {

class SitePortAllocator;
class SecureStore;

// The persistent store file with its schema, and the main context over it.
class ModelStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (creating when missing) the store at the path. A file that is not a store of this
    // application, was written by a newer version, or cannot be written (read-only) is reported and
    // left untouched. The context reads and writes the sites' tokens through `secureStore` and gives
    // new sites ports from `ports`; both must outlive the store.
    static Result<std::unique_ptr<ModelStore>, StoreError> open(const QString& path, SecureStore& secureStore,
                                                                SitePortAllocator& ports);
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
