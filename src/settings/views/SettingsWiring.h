#pragma once

#include "ui/ScreenFactories.h"

namespace velmora {

class AppSettings;
class NotificationCenter;
class SimplifiedAppSettings;
class UpdaterServiceInterface;

// What the settings area's screens need from the application.
struct SettingsAreaServices {
    SimplifiedAppSettings& settings;
    AppSettings& appSettings;
    NotificationCenter& notifications;
    UpdaterServiceInterface& updater;
};

// Registers the settings sheet's page and the appearance of each main window (accent colour and
// compact mode).
void wireSettingsArea(ui::ScreenFactories& screens, const SettingsAreaServices& services);

} // namespace velmora
