#pragma once

#include "process/EnvironmentActivation.h"

#include <QString>
#include <QUuid>

class QObject;

#include <functional>

namespace velmora {
class InstallationTask;
class ModelContext;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::runtimes::views {

// What the runtime environments screen needs of the application, handed in by its composition
// root (tests give their own).
struct EnvironmentScreenServices {
    ModelContext& context;
    // The folder the runtimes are installed under, "~" expanded.
    std::function<QString()> installRoot;
    // The installation service's running task for an environment id, or null.
    std::function<InstallationTask*(const QUuid&)> activeTask;
    // Activation saves the choice and publishes it to the shells in the background; a failure
    // reaches `failed` on the main thread unless `receiver` is gone by then. Retry reports through
    // its own log lines; the screen follows the records.
    std::function<void(RuntimeEnvironment&, QObject* receiver, std::function<void(const QString& error)> failed)>
        activate;
    std::function<void(RuntimeEnvironment&)> retryInstallation;
    std::function<void(const QString& folder)> showInFileBrowser;
    std::function<void(const QString& folder)> openTerminal;
    // A line for the system log (failed saves and removals).
    std::function<void(const QString& line)> log;
    // Ends the environment's installation, waiting or running (it then fails as cancelled).
    std::function<void(RuntimeEnvironment&)> cancelInstallation;
};

} // namespace velmora::runtimes::views

namespace velmora {
class CommandExecutor;
class EnvironmentActivation;
class Workspace;
} // namespace velmora

namespace velmora::runtimes {
class InstallationManager;
}

namespace velmora::runtimes::views {

// Starts (or retries) an installation through the installation manager; a failed start is logged.
class ManagerStarter : public InstallationStarter {
public:
    explicit ManagerStarter(InstallationManager& manager);
    void startInstallation(RuntimeEnvironment& environment, ModelContext& context) override;

private:
    InstallationManager& m_manager;
};

// The screen's services on the application's own: activation through `activation`, retries and
// task look-ups through `installations`, the file browser through `workspace`, a terminal window
// (x-terminal-emulator started in the folder) through `executor`, log lines to the system log.
EnvironmentScreenServices standardEnvironmentServices(ModelContext& context, InstallationManager& installations,
                                                      EnvironmentActivation& activation, Workspace& workspace,
                                                      CommandExecutor& executor, std::function<QString()> installRoot);

} // namespace velmora::runtimes::views
