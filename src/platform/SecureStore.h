#pragma once

#include "platform/Result.h"

#include <QString>

#include <optional>

namespace velmora {

// The platform's secure credential store. Secrets are addressed by a service and an account name.
// The calls are synchronous: callers on the main thread wait for a short answer from the store.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The secret, std::nullopt when none is stored, or the store's error.
    virtual Result<std::optional<QString>, QString> read(const QString& service, const QString& account) = 0;
    virtual Result<void, QString> write(const QString& service, const QString& account,
                                        const QString& secret) = 0;
    // Removing a secret that is not there succeeds.
    virtual Result<void, QString> remove(const QString& service, const QString& account) = 0;
};

} // namespace velmora
