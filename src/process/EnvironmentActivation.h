#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QObject>
#include <QString>

#include <functional>

namespace velmora {

class ModelContext;
class RuntimeEnvironment;
class ShellManager;

// What a retried installation needs of the runtime installer.
class InstallationStarter {
public:
    virtual ~InstallationStarter() = default;
    virtual void startInstallation(RuntimeEnvironment& environment, ModelContext& context) = 0;
};

// The store side of choosing a runtime: marks one environment active per runtime type, saves, and
// then publishes the choice to the shells through the shell manager on its own background worker
// (the scripts take a while). Activations publish one at a time, in the order they were asked for,
// so the last choice is the one the shells keep; each outcome is delivered on the main thread.
class EnvironmentActivation {
public:
    using Completion = std::function<void(const Result<void, QString>&)>;

    // `installRoot` gives the folder the runtimes are installed under (runtimeInstallRoot()).
    EnvironmentActivation(ShellManager& shell, std::function<QString()> installRoot);

    // The store changes are saved before the shell step; they stay saved when that step fails.
    // `done` gets the failed save or the shell step's outcome on the main thread, and is not called
    // when the receiver is gone by then.
    void activateEnvironment(ModelContext& context, RuntimeEnvironment& environment, QObject* receiver,
                             Completion done);
    // A failed save leaves the change in the context, unsaved, without a report.
    static void markEnvironmentInstalled(ModelContext& context, RuntimeEnvironment& environment);
    static void retryEnvironmentInstallation(ModelContext& context, RuntimeEnvironment& environment,
                                             InstallationStarter& installer);

private:
    ShellManager& m_shell;
    std::function<QString()> m_installRoot;
    TaskOwner m_work{QStringLiteral("environment-activation")}; // last: waited for first
};

} // namespace velmora
