#pragma once

#include "platform/SecureStore.h"

#include <QHash>
#include <QMutex>

namespace velmora {

// A secure store that keeps secrets in memory only; for unit tests.
class MemorySecureStore : public SecureStore {
public:
    Result<std::optional<QString>, QString> read(const QString& service, const QString& account) override;
    Result<void, QString> write(const QString& service, const QString& account,
                                const QString& secret) override;
    Result<void, QString> remove(const QString& service, const QString& account) override;

    // Makes every call fail with this message (or work again with an empty one).
    void setFailure(const QString& message);
    int count() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_secrets;
    QString m_failure;
};

} // namespace velmora
