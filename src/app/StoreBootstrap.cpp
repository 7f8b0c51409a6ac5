/*
 * Opens the application's store, with a second location to turn to when the first cannot be
 * opened. A failure is logged and put to the person, and the second attempt follows only if they
 * do not choose to quit. Whichever store opens, the ports of its sites are reserved before the
 * caller receives it.
 */
#include "app/StoreBootstrap.h"

#include "platform/SystemLog.h"
#include "process/PortManager.h"

namespace velmora {

Result<std::unique_ptr<ModelStore>, StoreOpenError> openApplicationStore(const HomePaths& paths,
                                                                         SecureStore& secureStore,
                                                                         PortManager& ports,
                                                                         StoreFailurePrompt& prompt) {
    using R = Result<std::unique_ptr<ModelStore>, StoreOpenError>;
    auto primary = ModelStore::open(paths.storePath(), secureStore, ports);
    std::unique_ptr<ModelStore> store;
    if (primary) {
        store = std::move(primary).value();
    } else {
        SystemLog::log(QStringLiteral("❌ ") + primary.error().message);
        // Quitting has its own error kind, so the caller can tell the person's choice from two
        // failed attempts.
        if (prompt.storeUnavailable(paths.storePath(), primary.error().message) == StoreChoice::Quit)
            return R::failure(StoreOpenError{StoreOpenError::Kind::Quit, primary.error().message});
        const QString fallbackPath = paths.appDataFallback() + QStringLiteral("/velmora.store");
        auto fallback = ModelStore::open(fallbackPath, secureStore, ports);
        if (!fallback)
            return R::failure(
                StoreOpenError{StoreOpenError::Kind::Failed,
                               primary.error().message + QLatin1Char('\n') + fallback.error().message});
        SystemLog::log(QStringLiteral("⚠️ Using the store at ") + fallbackPath);
        store = std::move(fallback).value();
    }
    // Placed after both branches, so the ports of a fallback store are reserved just like those of
    // the usual one.
    ports.reserve(store->storedSitePorts());
    return R(std::move(store));
}

} // namespace velmora
