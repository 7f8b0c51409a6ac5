/*
 * Adapts the wizard's EnvironmentInstaller interface to RuntimeInstallation, so that the wizard
 * depends on the interface alone. Each override hands its work on, and no result is cached between
 * calls.
 */
#pragma once

#include "runtimes/views/AddEnvironmentViewModel.h"

namespace velmora::runtimes {
// A forward declaration is enough for a reference member; the .cpp includes the full type.
class RuntimeInstallation;
}

namespace velmora::runtimes::views {

// The wizard's installer on the application's runtime installation: its catalogues, its
// prerequisite checker and its installation manager.
class StandardEnvironmentInstaller : public EnvironmentInstaller {
public:
    explicit StandardEnvironmentInstaller(RuntimeInstallation& runtimes)
        : m_runtimes(runtimes) {}

    void fetchVersions(RuntimeType type, QObject* receiver, std::function<void(QStringList)> done) override;
    bool isVersionInstalled(RuntimeType type, const QString& version) override;
    void checkPrerequisites(QObject* receiver, std::function<void(QStringList)> done) override;
    Result<void, QString> startInstallation(RuntimeEnvironment& environment, ModelContext& context) override;
    void markInstalled(RuntimeEnvironment& environment, ModelContext& context) override;
    InstallationTask* activeTask(const RuntimeEnvironment& environment) override;

private:
    // Not owned: it must outlive this object.
    RuntimeInstallation& m_runtimes;
};

} // namespace velmora::runtimes::views
