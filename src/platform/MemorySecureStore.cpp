/*
 * Keeps secrets in one hash behind a mutex that each member holds for its whole body. Read, write
 * and remove return the message set by setFailure() before they touch the hash, so stored secrets
 * survive a simulated failure.
 */
#include "platform/MemorySecureStore.h"

namespace velmora {

namespace {
// The null character keeps the two parts distinct: without it, "ab" with "c" and "a" with "bc"
// would share a key.
QString keyOf(const QString& service, const QString& account) {
    return service + QChar(0) + account;
}
} // namespace

Result<std::optional<QString>, QString> MemorySecureStore::read(const QString& service,
                                                                const QString& account) {
    QMutexLocker lock(&m_mutex);
    if (!m_failure.isEmpty())
        return Result<std::optional<QString>, QString>::failure(m_failure);
    auto it = m_secrets.constFind(keyOf(service, account));
    // A missing entry is a success without a value, distinct from a stored empty secret.
    if (it == m_secrets.constEnd())
        return std::optional<QString>();
    return std::optional<QString>(*it);
}

Result<void, QString> MemorySecureStore::write(const QString& service, const QString& account,
                                               const QString& secret) {
    QMutexLocker lock(&m_mutex);
    if (!m_failure.isEmpty())
        return Result<void, QString>::failure(m_failure);
    m_secrets.insert(keyOf(service, account), secret);
    return {};
}

Result<void, QString> MemorySecureStore::remove(const QString& service, const QString& account) {
    QMutexLocker lock(&m_mutex);
    if (!m_failure.isEmpty())
        return Result<void, QString>::failure(m_failure);
    // Removing an absent key still succeeds.
    m_secrets.remove(keyOf(service, account));
    return {};
}

void MemorySecureStore::setFailure(const QString& message) {
    QMutexLocker lock(&m_mutex);
    m_failure = message;
}

int MemorySecureStore::count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_secrets.size());
}

} // namespace velmora
