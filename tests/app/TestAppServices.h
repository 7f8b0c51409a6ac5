#pragma once

#include "app/AppServices.h"
#include "platform/MemorySecureStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace velmora::test {

// The application's services over a temporary home: the keyring in memory, the system files under
// the home, a desktop opener that does nothing.
inline std::unique_ptr<AppServices> openTestServices(TempHome& home) {
    struct QuitOnStorePrompt : StoreFailurePrompt {
        StoreChoice storeUnavailable(const QString&, const QString&) override { return StoreChoice::Quit; }
    };
    AppServices::Options options(home.paths());
    options.secureStore = std::make_unique<MemorySecureStore>();
    options.runner = home.runnerOptions();
    options.workspace.opener = QStringLiteral("true");
    QuitOnStorePrompt prompt;
    auto created = AppServices::create(std::move(options), prompt);
    EXPECT_TRUE(created.ok());
    return created.ok() ? std::move(created).value() : nullptr;
}

} // namespace velmora::test
