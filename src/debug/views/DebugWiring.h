#pragma once

#include "ui/ScreenFactories.h"

namespace velmora {
class NotificationCenter;
}

namespace velmora::debug {

class DebugManager;

// What the debugging screens need from the application.
struct DebugAreaServices {
    DebugManager& debugManager;
    NotificationCenter& notifications;
};

// Registers the Debug screen ("Debug Sessions") with its session screens and help sheet.
void wireDebugArea(ui::ScreenFactories& screens, const DebugAreaServices& services);

} // namespace velmora::debug
