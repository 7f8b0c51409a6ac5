/*
 * Passes the add-environment wizard's questions and commands on to the application's
 * RuntimeInstallation and reduces the answers to version strings, booleans and plain texts.
 * Version lists and the prerequisite check come back through callbacks, while the other calls
 * answer directly. The object holds nothing but its reference to RuntimeInstallation, so the
 * progress of an installation has to be asked for through the installation manager.
 */
#include "runtimes/views/StandardEnvironmentInstaller.h"

#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeInstallation.h"

namespace velmora::runtimes::views {

namespace {
// Works for both catalogues because RubyBinary and NodeBinary each have a `version` member. The
// catalogue's order is kept, and an empty catalogue gives an empty list.
template <typename Binary> QStringList versionsOf(const QList<Binary>& binaries) {
    QStringList versions;
    for (const Binary& binary : binaries)
        versions.append(binary.version);
    return versions;
}
} // namespace

void StandardEnvironmentInstaller::fetchVersions(RuntimeType type, QObject* receiver,
                                                 std::function<void(QStringList)> done) {
    // Whatever is not Ruby goes to the Node catalogue, here and in isVersionInstalled, so a
    // further RuntimeType needs its own branch in both.
    if (type == RuntimeType::Ruby)
        m_runtimes.ruby().fetchAvailableVersions(receiver, [done](const QList<RubyBinary>& b) { done(versionsOf(b)); });
    else
        m_runtimes.node().fetchAvailableVersions(receiver, [done](const QList<NodeBinary>& b) { done(versionsOf(b)); });
}

bool StandardEnvironmentInstaller::isVersionInstalled(RuntimeType type, const QString& version) {
    return type == RuntimeType::Ruby ? m_runtimes.ruby().isVersionInstalled(version).isInstalled
                                     : m_runtimes.node().isVersionInstalled(version).isInstalled;
}

void StandardEnvironmentInstaller::checkPrerequisites(QObject* receiver, std::function<void(QStringList)> done) {
    m_runtimes.checker().checkAsync(receiver, [done](const SystemDependencyChecker::DependencyCheckResult& result) {
        QStringList missing;
        // With both tools present, missingDependencies is ignored and only missing packages can
        // still add an entry.
        if (!result.isXcodeCommandLineToolsInstalled || !result.isHomebrewInstalled)
            for (auto dependency : result.missingDependencies)
                missing.append(SystemDependencyChecker::displayName(dependency));
        // All packages share one entry: "a" and "b" give the single item "a, b", so the list's
        // size is not a count of what is missing.
        if (!result.missingPackages.isEmpty()) // named, so the person can install them
            missing.append(result.missingPackages.join(QStringLiteral(", ")));
        // An empty list is the sign that nothing is missing.
        done(missing);
    });
}

Result<void, QString> StandardEnvironmentInstaller::startInstallation(RuntimeEnvironment& environment,
                                                                      ModelContext& context) {
    auto started = m_runtimes.installations().startInstallation(environment, context);
    // Only the message is kept, since the wizard's interface carries errors as text.
    if (!started)
        return Result<void, QString>::failure(started.error().message);
    return {};
}

InstallationTask* StandardEnvironmentInstaller::activeTask(const RuntimeEnvironment& environment) {
    // The lookup goes by id, so the caller need not pass the same object that started the
    // installation.
    return m_runtimes.installations().activeTask(environment.id());
}

void StandardEnvironmentInstaller::markInstalled(RuntimeEnvironment& environment, ModelContext& context) {
    EnvironmentActivation::markEnvironmentInstalled(context, environment);
}

} // namespace velmora::runtimes::views
