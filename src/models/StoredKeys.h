#pragma once

#include <QString>

// The user-defaults keys that the data model reads, with their defaults. The settings' typed
// tables (settings/SimplifiedAppSettings.h) name the same keys through these, so that a key is
// spelt once.
namespace velmora::modelkeys {

// First-launch flags of the app state.
inline const QString alreadyLaunched = QStringLiteral("alreadyLaunched");
inline const QString onboardingCompleted = QStringLiteral("onboardingCompleted");
// The folder the runtimes are installed under (the settings sheet's install path).
inline const QString runtimeInstallPath = QStringLiteral("simplified_velmoraInstallPath");
inline const QString runtimeInstallPathDefault = QStringLiteral("~/.velmora");

} // namespace velmora::modelkeys
