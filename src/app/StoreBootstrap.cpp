#include "app/StoreBootstrap.h"

#include "platform/SystemLog.h"
#include "process/PortManager.h"

namespace velmora {

Result<std::unique_ptr<ModelStore>, QString> openApplicationStore(const HomePaths& paths) {
    using R = Result<std::unique_ptr<ModelStore>, QString>;
    auto primary = ModelStore::open(paths.storePath());
    std::unique_ptr<ModelStore> store;
    if (primary) {
        store = std::move(primary).value();
    } else {
        SystemLog::log(QStringLiteral("❌ ") + primary.error().message);
        const QString fallbackPath = paths.appDataFallback() + QStringLiteral("/velmora.store");
        auto fallback = ModelStore::open(fallbackPath);
        if (!fallback)
            return R::failure(primary.error().message + QLatin1Char('\n') + fallback.error().message);
        SystemLog::log(QStringLiteral("⚠️ Using the store at ") + fallbackPath);
        store = std::move(fallback).value();
    }
    PortManager::shared().reserve(store->storedSitePorts());
    return R(std::move(store));
}

} // namespace velmora
