#pragma once

#include "app/ShellSettings.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/SimplifiedAppSettings.h"

namespace velmora::test {

// The shell's settings over the application's settings objects, all over one user defaults.
struct ShellSettingsObjects {
    ShellSettingsObjects(UserDefaults& defaults, const HomePaths& home)
        : app(defaults)
        , simplified(defaults, notifications, home)
        , settings(defaults, app, simplified) {}

    NotificationCenter notifications;
    AppSettings app;
    SimplifiedAppSettings simplified;
    AppShellSettings settings;
};

} // namespace velmora::test
