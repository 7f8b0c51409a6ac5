#pragma once

#include "models/EnvironmentConfiguration.h"
#include "models/RuntimeEnums.h"
#include "platform/HomePaths.h"
#include "runtimes/InstallSupport.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {
class CommandExecutor;
class ShellManager;
} // namespace velmora

namespace velmora::runtimes {

class NodeBinaryManager;
class RubyBinaryManager;

// What an installation needs to know of its environment, taken on the main thread so that only
// values travel to the installation's thread.
struct EnvironmentSnapshot {
    QUuid id;
    QString name;
    QString version;
    RuntimeType runtimeType = RuntimeType::Ruby;
    bool isActive = false;
    EnvironmentConfiguration configuration;
    QString installRoot;
    QStringList defaultPackages; // defaultRubyGems or defaultNodePackages, read from the settings

    std::optional<QString> binPath() const;
    std::optional<QString> gemHome() const;
    std::optional<QString> nodeBinPath() const;
    std::optional<QString> nodeModulesPath() const;
};

// After a version is installed: the default gems or global packages with the version's own gem or
// npm, the rehash script, and for the active Node.js environment its active-environment file.
// Blocks while the commands run; reports progress as (message, fraction) for phase installing.
class PostInstallSteps {
public:
    PostInstallSteps(CommandExecutor& executor, ShellManager& shell, HomePaths home, RubyBinaryManager& ruby,
                     NodeBinaryManager& node);

    Result<void, InstallError> installDefaultGems(const EnvironmentSnapshot& env,
                                                  const ProgressCallback& report);
    Result<void, InstallError> installDefaultNodePackages(const EnvironmentSnapshot& env,
                                                          const ProgressCallback& report);
    Result<void, InstallError> runRubyRehash();
    Result<void, InstallError> runNodeRehash();
    Result<void, InstallError> updateNodeActiveEnvironment(const EnvironmentSnapshot& env);

    static QMap<QString, QString> rubyCommandEnvironment(const EnvironmentSnapshot& env,
                                                         const std::optional<QString>& path);
    static QMap<QString, QString> nodeCommandEnvironment(const EnvironmentSnapshot& env,
                                                         const std::optional<QString>& path);
    static QString nodeActiveEnvironmentText(const EnvironmentSnapshot& env);

private:
    struct Plan;
    Result<void, InstallError> installDefaults(const EnvironmentSnapshot& env, const Plan& plan,
                                               const ProgressCallback& report);
    FollowedOutcome runCombined(const QStringList& command, const QMap<QString, QString>& environment);
    Result<void, InstallError> runScript(const QString& path, const QString& warning);

    CommandExecutor& m_executor;
    ShellManager& m_shell;
    HomePaths m_home;
    RubyBinaryManager& m_ruby;
    NodeBinaryManager& m_node;
};

} // namespace velmora::runtimes
