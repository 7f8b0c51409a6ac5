#pragma once

#include "app/ShellSettings.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/SimplifiedAppSettings.h"

namespace velmora::test {

// The shell's settings over the application's settings objects, all over one user defaults.
// Editors and terminals are looked for in the home's own `applications-bin` folder only, so the
// pickers offer what a test puts there, whatever this machine has installed.
struct ShellSettingsObjects {
    ShellSettingsObjects(UserDefaults& defaults, const HomePaths& home)
        : app(defaults)
        , simplified(defaults, notifications, home, ApplicationLocator({applicationsFolder(home)}))
        , settings(defaults, app, simplified) {}

    static QString applicationsFolder(const HomePaths& home) { return home.home() + u"/applications-bin"; }

    NotificationCenter notifications;
    AppSettings app;
    SimplifiedAppSettings simplified;
    AppShellSettings settings;
};

} // namespace velmora::test
