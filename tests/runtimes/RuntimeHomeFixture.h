#pragma once

#include "RuntimeTestSupport.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/UserDefaults.h"
#include "process/ShellManager.h"
#include "runtimes/RuntimeInstallation.h"
#include "settings/SimplifiedAppSettings.h"
#include "support/LoopbackHttpServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace velmora::test {

// A fresh home with the application's runtime installation on it, as the application builds it:
// settings, bash's shell integration, a real store, and a loopback server for the internet.
struct RuntimeHomeFixture : ::testing::Test {
    TempHome home;
    NotificationCenter notifications;
    UserDefaults defaults{home.file(QStringLiteral("defaults.conf"))};
    std::unique_ptr<SimplifiedAppSettings> settings;
    ProcessCommandExecutor executor;
    std::unique_ptr<ShellManager> shell;
    LoopbackHttpServer server;
    std::unique_ptr<ModelStore> store;
    std::unique_ptr<velmora::runtimes::RuntimeInstallation> runtimes;

    void createSettings() {
        settings = std::make_unique<SimplifiedAppSettings>(defaults, notifications, HomePaths(home.path()));
        shell = std::make_unique<ShellManager>(HomePaths(home.path()), executor, QStringLiteral("/bin/bash"),
                                               shell::Platform::Linux);
    }
    // After the settings are in place: the runtime installation with these digests, and the store.
    void createRuntimes(const QByteArray& rubyInstallSha256, const QByteArray& nvmSha256) {
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        runtimes = std::make_unique<velmora::runtimes::RuntimeInstallation>(velmora::runtimes::RuntimeInstallation::Dependencies{
            defaults, *settings, executor, *shell, HomePaths(home.path()), {}, rubyInstallSha256, nvmSha256,
            home.file(QStringLiteral("tmp"))});
        auto opened = ModelStore::open(home.file(QStringLiteral(".velmora/data/velmora.store")), home.secureStore(),
                                       home.ports());
        ASSERT_TRUE(opened.ok());
        store = std::move(opened).value();
    }

    QString root() const { return home.file(QStringLiteral(".velmora")); }

    // Starts the installation through the manager, as a screen does, and waits for the queue.
    void install(RuntimeEnvironment* environment, std::chrono::seconds bound = std::chrono::seconds(60)) {
        store->mainContext().insert(environment);
        QSignalSpy idle(&runtimes->installations(), &velmora::runtimes::InstallationManager::queueIdle);
        ASSERT_TRUE(runtimes->installations().startInstallation(*environment, store->mainContext()).ok());
        ASSERT_TRUE(waitUntil([&] { return idle.count() > 0; }, bound));
    }
};

} // namespace velmora::test
