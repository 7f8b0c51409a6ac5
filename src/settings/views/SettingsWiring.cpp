#include "settings/views/SettingsWiring.h"

#include "settings/AppSettings.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/views/AppearanceModifiers.h"
#include "settings/views/SettingsSheet.h"

namespace velmora {

void wireSettingsArea(ui::ScreenFactories& screens, const SettingsAreaServices& services) {
    screens.settingsView = [services](QWidget* parent) -> QWidget* {
        return new SettingsPage(
            SettingsServices{services.settings, services.notifications, &services.updater, {}}, parent);
    };
    // The sidebar's Settings entry shows the same settings as the sheet.
    screens.screens.insert(AppState::AppTab::Settings, screens.settingsView);
    AppSettings& appSettings = services.appSettings;
    // The accent chosen in the sheet is the one the windows show: the window modifier reads the
    // application settings' accent, so the choice is written there too.
    SimplifiedAppSettings& settings = services.settings;
    QObject::connect(&settings, &SimplifiedAppSettings::accentColorChanged, &appSettings,
                     [&settings, &appSettings] { appSettings.setAccentColor(settings.accentColor()); });
    screens.decorateMainWindow = [previous = screens.decorateMainWindow, &appSettings](QWidget* window) {
        if (previous)
            previous(window);
        new UISettingsModifier(appSettings, window);
        new CompactModeModifier(appSettings, window);
    };
}

} // namespace velmora
