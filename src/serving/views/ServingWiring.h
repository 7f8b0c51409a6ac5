#pragma once

#include "ui/ScreenFactories.h"

#include <functional>

namespace velmora::serving {

class CaddyManager;
class ServiceStatusManager;
class SmtpCaptureService;

// What the serving area's screens need from the application.
struct ServingAreaServices {
    std::function<ServiceStatusManager&()> serviceBoard; // made on first use, by the first control centre
    SmtpCaptureService& smtp;                            // the capture server, for its port
    CaddyManager& caddy; // asks, over the main window, before its administrator steps
};

// Registers the control centre as the "Control Center" screen, and lets Caddy explain its
// administrator steps over the main window.
void wireServingArea(ui::ScreenFactories& screens, const ServingAreaServices& services);

} // namespace velmora::serving
