/*
 * Creates Node.js environment records and asks a Ruby executable for its version. A new record
 * gets its configuration and a pending status here but is put into no store, so ownership passes
 * to the caller. The version query blocks until the command ends.
 */
#include "runtimes/EnvironmentFactory.h"

#include "models/RuntimeEnvironment.h"
#include "platform/CommandExecutor.h"
#include "runtimes/InstallSupport.h"
#include "runtimes/RubyVersionParser.h"


namespace velmora::runtimes::EnvironmentFactory {

RuntimeEnvironment* createNodeEnvironment(const QString& name, const QString& version,
                                          PackageManager packageManager,
                                          const std::optional<QString>& projectPath) {
    auto* environment = new RuntimeEnvironment(name, RuntimeType::NodeJs, version, projectPath);
    EnvironmentConfiguration configuration;
    NodeConfiguration node;
    node.packageManager = packageManager;
    configuration.nodejs = node;
    environment->setConfiguration(configuration);
    environment->setInstallationStatus(InstallationStatus::Pending);
    return environment;
}

std::optional<QString> detectRubyVersion(CommandExecutor& executor, const QString& rubyPath) {
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 30;
    const auto outcome = executor.execute({rubyPath, QStringLiteral("--version")}, config);
    // Every failure of the command, whatever its kind, looks the same to the caller as output
    // without a version.
    if (!outcome.ok())
        return std::nullopt;
    // Both streams are joined because the parser then finds the version whichever one the program
    // wrote it to.
    const auto parsed =
        RubyVersionParser::parseAny(outcome.value().standardOutput + outcome.value().standardError);
    return parsed ? std::optional<QString>(parsed->normalizedVersion()) : std::nullopt;
}

} // namespace velmora::runtimes::EnvironmentFactory
