/*
 * Binds the environments screen's callbacks to the application's activation, installation,
 * workspace and command services. Most entries are thin lambdas that forward a call; activation
 * also logs a failure before passing it on. The services are captured by reference, so they must
 * outlive the returned structure and its copies.
 */
#include "runtimes/views/EnvironmentScreenServices.h"

#include "models/RuntimeEnvironment.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/InstallationManager.h"

#include <memory>

namespace velmora::runtimes::views {

ManagerStarter::ManagerStarter(InstallationManager& manager)
    : m_manager(manager) {}

void ManagerStarter::startInstallation(RuntimeEnvironment& environment, ModelContext& context) {
    // The interface returns nothing, so a refused start ends in the log and the caller does not
    // learn of it.
    auto started = m_manager.startInstallation(environment, context);
    if (!started)
        SystemLog::log(QStringLiteral("Failed to retry installation: ") + started.error().message);
}

EnvironmentScreenServices standardEnvironmentServices(ModelContext& context, InstallationManager& installations,
                                                      EnvironmentActivation& activation, Workspace& workspace,
                                                      CommandExecutor& executor, std::function<QString()> installRoot) {
    // Shared ownership keeps the starter alive as long as any copy of the retry callback, and lets
    // that callback be copied, as std::function requires.
    auto starter = std::make_shared<ManagerStarter>(installations);
    // The values are matched to the structure's fields by position, so reordering either side
    // alone can swap callbacks of the same type, such as the file browser and the terminal.
    return EnvironmentScreenServices{
        context,
        std::move(installRoot),
        [&installations](const QUuid& id) { return installations.activeTask(id); },
        [&context, &activation](RuntimeEnvironment& environment, QObject* receiver,
                                std::function<void(const QString&)> failed) {
            // The failure callback moves into the completion handler because the outcome may
            // arrive after this call has returned. It may be empty, hence the check before it is
            // called.
            activation.activateEnvironment(context, environment, receiver,
                                           [failed = std::move(failed)](const Result<void, QString>& outcome) {
                                               if (!outcome) {
                                                   SystemLog::log(QStringLiteral("Failed to activate environment: ") +
                                                                  outcome.error());
                                                   if (failed)
                                                       failed(outcome.error());
                                               }
                                           });
        },
        [&context, starter](RuntimeEnvironment& environment) {
            EnvironmentActivation::retryEnvironmentInstallation(context, environment, *starter);
        },
        [&workspace](const QString& folder) { (void)workspace.selectFile(QString(), folder); },
        [&executor, &context](const QString& folder) {
            // The folder is the working directory, never part of a command line.
            ExecutionConfig config;
            config.workingDirectory = folder;
            // The terminal is an interactive window, so its output is neither collected nor
            // logged.
            config.captureOutput = false;
            config.logOutput = false;
            executor.executeAsync({QStringLiteral("x-terminal-emulator")}, config, &context,
                                  [](const CommandExecutor::Outcome&) {});
        },
        [](const QString& line) { SystemLog::log(line); },
        [&installations](RuntimeEnvironment& environment) { installations.cancelInstallation(environment.id()); }};
}

} // namespace velmora::runtimes::views
