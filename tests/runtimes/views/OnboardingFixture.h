/*
 * Gathers what the onboarding model needs into one object: a store in a temporary home, app state,
 * notifications, a prerequisite checker and the fake installer. A test passes services() to the
 * model, drives it, and then reads the effects from the opened URLs, the notification count, the
 * defaults and the stored records.
 */
#pragma once

#include "FakeEnvironmentInstaller.h"
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/RuntimeEnvironment.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "runtimes/views/OnboardingViewModel.h"
#include "settings/SimplifiedAppSettings.h"
#include "support/TempHome.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A temporary home with its own store and settings, the real prerequisite checker pointed at this
// machine's tool chain (or at nothing, when `missing`), and short pauses.
struct OnboardingFixture {
    explicit OnboardingFixture(bool missing = false)
        : store(std::move(ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports()))
                    .value()) {
        runtimes::DependencyProbes probes;
        if (missing) {
            // These paths lie in the new temporary home, where the fixture creates no such files,
            // so the probes find nothing.
            probes.compilers = {home.file(QStringLiteral("cc"))};
            probes.packageManagers = {home.file(QStringLiteral("brew"))};
        }
        // Links are recorded in a list rather than opened in a browser.
        checker = std::make_unique<runtimes::SystemDependencyChecker>(
            home.executor(), probes, [this](const QUrl& url) { opened.append(url); });
        notifications.addObserver(QStringLiteral("onboardingCompleted"), &receiver,
                                  [this](const Notification&) { ++completedNotifications; });
    }

    ModelContext& context() { return store->mainContext(); }
    QList<RuntimeEnvironment*> environments() { return context().fetch<RuntimeEnvironment>(); }
    // The callback captures this fixture, so the fixture must outlive the model that receives the
    // services.
    runtimes::views::OnboardingServices services() {
        return {context(),     appState,
                notifications, *checker,
                installer,     [this] { home.defaults().set(simplifiedkeys::onboardingCompleted, true); }};
    }

    static constexpr runtimes::views::OnboardingDelays delays{60, 200, 300};

    TempHome home;
    std::unique_ptr<ModelStore> store;
    AppState appState;
    NotificationCenter notifications;
    QObject receiver;
    FakeInstaller installer;
    std::unique_ptr<runtimes::SystemDependencyChecker> checker;
    QList<QUrl> opened;
    int completedNotifications = 0;
};

} // namespace velmora::test
