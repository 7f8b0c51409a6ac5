/*
 * Keeps one process-wide credential store behind a mutex, created on first use unless setShared()
 * has supplied one.
 */
#include "platform/SecureStore.h"

#include "platform/KeychainSecureStore.h"

#include <QMutex>

namespace velmora {

namespace {
QMutex g_mutex;
std::shared_ptr<SecureStore> g_shared;
} // namespace

SecureStore& SecureStore::shared() {
    QMutexLocker lock(&g_mutex);
    if (!g_shared)
        g_shared = std::make_shared<KeychainSecureStore>();
    // The lock ends here, so the reference lasts only while something still owns that store.
    return *g_shared;
}

void SecureStore::setShared(std::shared_ptr<SecureStore> store) {
    QMutexLocker lock(&g_mutex);
    g_shared = std::move(store);
}

} // namespace velmora
