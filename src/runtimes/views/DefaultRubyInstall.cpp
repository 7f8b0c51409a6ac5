/*
 * Picks the default Ruby version, finds or creates the environment record for it, and passes that
 * record on for installation unless it is installed or already has an active task.
 */
#include "runtimes/views/DefaultRubyInstall.h"

#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeInstallation.h"
#include "runtimes/views/EnvironmentScreenServices.h"

namespace velmora::runtimes::views {

QString defaultRubyVersion(RuntimeInstallation& runtimes) {
    // A cached reply without a default counts as no reply. The first listed version comes next,
    // and the fixed one only when the list is empty.
    if (const auto reply = runtimes.catalogue().cachedResponse(QStringLiteral("ruby")); reply && !reply->defaultVersion.isEmpty())
        return reply->defaultVersion;
    const QStringList versions = runtimes.catalogue().getRubyVersions();
    return versions.isEmpty() ? QStringLiteral("3.4.4") : versions.first();
}

QString installDefaultRuby(ModelContext& context, RuntimeInstallation& runtimes) {
    const QString version = defaultRubyVersion(runtimes);
    RuntimeEnvironment* environment = nullptr;
    // When several records match, the last one fetched is used.
    for (RuntimeEnvironment* candidate : context.fetch<RuntimeEnvironment>())
        if (candidate->runtimeType() == RuntimeType::Ruby && candidate->version() == version)
            environment = candidate;
    if (environment && (environment->isInstalled() || runtimes.installations().activeTask(environment->id())))
        return version;
    // A matching record whose installation is neither done nor running is used again, so another
    // attempt adds no second environment of the same version.
    if (!environment) {
        environment = new RuntimeEnvironment(QStringLiteral("Ruby ") + version, RuntimeType::Ruby, version);
        EnvironmentConfiguration configuration;
        configuration.ruby = RubyConfiguration{};
        environment->setConfiguration(configuration);
        context.insert(environment);
    }
    ManagerStarter starter(runtimes.installations());
    EnvironmentActivation::retryEnvironmentInstallation(context, *environment, starter);
    return version;
}

} // namespace velmora::runtimes::views
