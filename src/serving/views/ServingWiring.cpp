/*
 * Stores two closures in the screen factories: one builds the control centre for a given parent,
 * the other ties Caddy's prompt to a main window.
 */
#include "serving/views/ServingWiring.h"

#include "serving/SmtpCaptureService.h"
#include "serving/views/ControlCenterView.h"
#include "serving/views/PrivilegePrompt.h"

namespace velmora::serving {

void wireServingArea(ui::ScreenFactories& screens, const ServingAreaServices& services) {
    // This reference and the Caddy one below end up in stored closures, so both services must
    // outlive the factories.
    SmtpCaptureService& smtp = services.smtp;
    screens.screens.insert(AppState::AppTab::ControlCenter,
                           [board = services.serviceBoard, &smtp](QWidget* parent) -> QWidget* {
                               return new views::ControlCenterView(
                                   board(), [&smtp] { return smtp.port(); }, parent);
                           });
    CaddyManager& caddy = services.caddy;
    // Wraps any decorator already set and runs it first; plain assignment would drop it.
    screens.decorateMainWindow = [previous = screens.decorateMainWindow, &caddy](QWidget* window) {
        if (previous)
            previous(window);
        views::connectPrivilegePrompt(caddy, window);
    };
}

} // namespace velmora::serving
