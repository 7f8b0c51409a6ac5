/*
 * Registers a factory that makes a new debug overview for its parent when called.
 */
#include "debug/views/DebugWiring.h"

#include "debug/DebugManager.h"
#include "debug/views/DebugOverviewView.h"

namespace velmora::debug {

void wireDebugArea(ui::ScreenFactories& screens, const DebugAreaServices& services) {
    DebugManager& manager = services.debugManager;
    NotificationCenter& notifications = services.notifications;
    // Holds references to the two services, so both must outlive the factory.
    screens.screens.insert(AppState::AppTab::Debug, [&manager, &notifications](QWidget* parent) -> QWidget* {
        return new views::DebugOverviewView(manager, notifications, parent);
    });
}

} // namespace velmora::debug
