#pragma once

#include "ui/ScreenFactories.h"

namespace velmora::serving {

class ServiceStatusManager;
class SmtpCaptureService;

// What the serving area's screens need from the application.
struct ServingAreaServices {
    ServiceStatusManager& serviceBoard;
    SmtpCaptureService& smtp; // the capture server, for its port
};

// Registers the control centre as the "Control Center" screen.
void wireServingArea(ui::ScreenFactories& screens, const ServingAreaServices& services);

} // namespace velmora::serving
