#pragma once

#include "ui/ScreenFactories.h"

#include <QString>

#include <functional>

namespace velmora {
class AppState;
class CommandExecutor;
class EnvironmentActivation;
class ModelContext;
class NotificationCenter;
class Workspace;
} // namespace velmora

namespace velmora::runtimes {

class RuntimeInstallation;

// What the runtimes area's screens need from the application.
struct RuntimesAreaServices {
    ModelContext& context;
    AppState& appState;
    NotificationCenter& notifications;
    Workspace& workspace;
    CommandExecutor& executor;
    RuntimeInstallation& runtimes;
    EnvironmentActivation& activation;
    std::function<QString()> installRoot; // the folder runtimes are installed under, read each time
    std::function<void()> markOnboardingCompleted;
};

// Registers the "Environments" screen with its add-environment sheet, and the onboarding screen.
void wireRuntimesArea(ui::ScreenFactories& screens, const RuntimesAreaServices& services);

} // namespace velmora::runtimes
