#pragma once

#include "platform/SecureStore.h"

#include <chrono>

namespace velmora {

// The secure store over the system keychain (QtKeychain: the Secret Service on Linux, the
// Keychain on macOS). QtKeychain's jobs are asynchronous and need an event loop; they run on one
// process-wide keychain thread, and each call waits for its job's answer there instead of spinning
// a nested event loop on the caller's thread. A keychain that does not answer within the time-out
// is an error. Needs a QCoreApplication; the keychain thread ends with it.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    Result<std::optional<QString>, QString> read(const QString& service, const QString& account) override;
    Result<void, QString> write(const QString& service, const QString& account,
                                const QString& secret) override;
    Result<void, QString> remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace velmora
