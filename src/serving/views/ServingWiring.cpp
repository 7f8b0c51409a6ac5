#include "serving/views/ServingWiring.h"

#include "serving/SmtpCaptureService.h"
#include "serving/views/ControlCenterView.h"

namespace velmora::serving {

void wireServingArea(ui::ScreenFactories& screens, const ServingAreaServices& services) {
    ServiceStatusManager& board = services.serviceBoard;
    SmtpCaptureService& smtp = services.smtp;
    screens.screens.insert(AppState::AppTab::ControlCenter, [&board, &smtp](QWidget* parent) -> QWidget* {
        return new views::ControlCenterView(
            board, [&smtp] { return smtp.port(); }, parent);
    });
}

} // namespace velmora::serving
