/*
 * Registers the factories that create the environments screen and the onboarding. Only the shared
 * installer is made at once; a factory builds its widget when called, under the parent it is
 * given, from the services it captured.
 */
#include "runtimes/views/RuntimesWiring.h"

#include "platform/SystemLog.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeInstallation.h"
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/OnboardingView.h"
#include "runtimes/views/RuntimeEnvironmentsView.h"
#include "runtimes/views/StandardEnvironmentInstaller.h"

#include <memory>

namespace velmora::runtimes {

void wireRuntimesArea(ui::ScreenFactories& screens, const RuntimesAreaServices& services) {
    // One installer for the environments screen's sheet and the onboarding, living as long as the
    // screens that use it.
    auto installer = std::make_shared<views::StandardEnvironmentInstaller>(services.runtimes);
    // Both factories copy the services, so the struct passed in may go away after this call, but
    // the objects it refers to must outlive the screens.
    screens.screens.insert(AppState::AppTab::Environments,
                           [services, installer](QWidget* parent) -> QWidget* {
                               auto environmentServices = views::standardEnvironmentServices(
                                   services.context, services.runtimes.installations(), services.activation,
                                   services.workspace, services.executor, services.installRoot);
                               // Refers to the context itself and not to the factory's copy of the
                               // services, so the wizard callback does not depend on that copy.
                               ModelContext& context = services.context;
                               return new views::RuntimeEnvironmentsView(
                                   environmentServices,
                                   [installer, &context](QWidget* over) {
                                       (new views::AddEnvironmentWizard(*installer, context, over))->open();
                                   },
                                   parent);
                           });
    screens.onboardingView = [services, installer](QWidget* parent) -> QWidget* {
        // The onboarding gets the installer by reference, without a share in its ownership: the
        // pointer captured by this factory keeps it alive, so the factory has to be kept while the
        // view exists. The empty braces further down choose the default pauses.
        return new views::OnboardingView(views::OnboardingServices{services.context, services.appState,
                                                                   services.notifications,
                                                                   services.runtimes.checker(), *installer,
                                                                   services.markOnboardingCompleted,
                                                                   [services](RuntimeEnvironment& environment) {
                                                                       services.activation.activateEnvironment(
                                                                           services.context, environment,
                                                                           &services.context,
                                                                           [](const Result<void, QString>& r) {
                                                                               // A failed activation is only logged; the onboarding
                                                                               // is not told, and success needs no further step
                                                                               // here.
                                                                               if (!r)
                                                                                   SystemLog::log(
                                                                                       QStringLiteral("Failed to activate environment: ") +
                                                                                       r.error());
                                                                           });
                                                                   }},
                                         {}, parent);
    };
}

} // namespace velmora::runtimes
