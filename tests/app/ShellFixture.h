/*
 * Gives a shell test its whole environment as one object: a store and settings in a temporary
 * home, the services built over them, and a ShellContext that ties them together for the views.
 * Members are constructed in the order they are declared and destroyed in reverse, so each must
 * stand below those its initializer uses: home first, shell last. Tests add data through the
 * helpers and pass the public members to the view or model they check.
 */
#pragma once

#include "models/ModelStore.h"
#include "app/AppLifecycle.h"
#include "app/ShellSettings.h"
#include "ShellSettingsObjects.h"
#include "app/update/UpdaterService.h"
#include "app/views/MainWindow.h"
#include "app/views/SidebarModel.h"
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/NoopStartupServices.h"
#include "support/TempHome.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace velmora::test {

// A temporary home with its own store, settings and the shell's services, no-op background
// services and an update feed nobody serves.
struct ShellFixture {
    ShellFixture()
        : store(std::move(ModelStore::open(home.file(QStringLiteral("velmora.store")), home.secureStore(), home.ports())).value())
        , defaults(home.file(QStringLiteral("settings.ini")))
        , settingsObjects(defaults, home.paths())
        , workspace(Workspace::Options{QStringLiteral("/bin/true"), {}, {}})
        , updater(settings, notifications, network,
                  {QStringLiteral("1.0.0"), QStringLiteral("1"), home.file(QStringLiteral("updates")), true})
        , lifecycle({noop, noop, noop, noop, caddy, noop, updater}, settings, store->mainContext())
        , shell{store->mainContext(),
                appState,
                settings,
                notifications,
                workspace,
                updater,
                badges,
                {}} {
        // These two are written once updater and lifecycle exist, so nothing either of them reads
        // while being constructed sees these values.
        settings.set(QStringLiteral("updateFeedURL"), QStringLiteral("http://127.0.0.1:9/appcast.xml"));
        settings.set(QStringLiteral("simplified_updateVelmoraAutomatically"), false);
    }

    ModelContext& context() { return store->mainContext(); }

    // The site's folder path lies inside the temporary home. A failed save marks the test as
    // failed but the pointer is still returned; callers use it without deleting it.
    ProjectSite* addSite(const QString& name, std::optional<QString> organizationId = std::nullopt) {
        auto* site = new ProjectSite(name, home.file(name), std::nullopt, organizationId);
        context().insert(site);
        EXPECT_TRUE(context().save().ok());
        return site;
    }
    Organization* addOrganization(const QString& name, const QString& color = QStringLiteral("#007AFF")) {
        auto* organization = new Organization(name, color);
        context().insert(organization);
        EXPECT_TRUE(context().save().ok());
        return organization;
    }

    TempHome home;
    std::unique_ptr<ModelStore> store;
    UserDefaults defaults;
    ShellSettingsObjects settingsObjects;
    // A short name for the object inside settingsObjects, not a second copy, so it lives exactly
    // as long as that member.
    AppShellSettings& settings{settingsObjects.settings};
    NotificationCenter notifications;
    Workspace workspace;
    AppState appState;
    QNetworkAccessManager network;
    UpdaterService updater;
    SidebarBadges badges;
    // This one object fills five of the seven places in the list given to lifecycle; caddy and the
    // real updater take the other two.
    NoopStartupServices noop;
    NoopCaddyService caddy;
    AppLifecycle lifecycle;
    ShellContext shell;
};

} // namespace velmora::test
