#pragma once

#include "platform/HomePaths.h"
#include "runtimes/ApiEndpoint.h"
#include "runtimes/InstallationManager.h"
#include "runtimes/NodeBinaryManager.h"
#include "runtimes/PostInstallSteps.h"
#include "runtimes/RubyBinaryManager.h"
#include "runtimes/RuntimeVersionService.h"
#include "runtimes/SystemDependencyChecker.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
class ShellManager;
class SimplifiedAppSettings;
class UserDefaults;
} // namespace velmora

namespace velmora::runtimes {

// The pinned releases of the tools that runtime installation downloads and runs. Their addresses are
// settings; the digests live here, in the source, and a download that does not match is never run.
// A release is bumped by changing the address default and the digest together, after checking the
// digest against the project's signed release.
namespace pinned {
// ruby-install 0.10.2, the release archive (unpacks to ruby-install-0.10.2/).
inline const QByteArray kRubyInstallSha256 =
    QByteArrayLiteral("65836158b8026992b2e96ed344f3d888112b2b105d0166ecb08ba3b4a0d91bf6");
// NVM 0.40.3, the tag's source archive (unpacks to nvm-0.40.3/).
inline const QByteArray kNvmSha256 =
    QByteArrayLiteral("5f4d6aaa04a177dc93c985e31dbc411ab6b8c6e1e21d8015dbc1372625fcd1d0");
} // namespace pinned

// Everything of runtime installation, built once by the application in dependency order: the web
// API client, the catalogue, the prerequisite checker, the two runtime managers, the
// post-installation steps and the installation manager with its queue.
class RuntimeInstallation {
public:
    struct Dependencies {
        UserDefaults& defaults;
        SimplifiedAppSettings& settings;
        CommandExecutor& executor;
        ShellManager& shell;
        HomePaths home;
        std::function<void(const QUrl&)> openUrl;
        // Tests pin their fixture archives; the application uses the digests above.
        std::optional<QByteArray> rubyInstallSha256;
        std::optional<QByteArray> nvmSha256;
        QString temporaryDir; // empty: the system's
        // Installs missing build packages (apt-get) for the prerequisite check; none: it only
        // shows the command.
        PrivilegedRunner* runner = nullptr;
    };

    explicit RuntimeInstallation(Dependencies dependencies);
    ~RuntimeInstallation();

    ApiEndpoint& api() { return *m_api; }
    RuntimeVersionService& catalogue() { return *m_catalogue; }
    SystemDependencyChecker& checker() { return *m_checker; }
    RubyBinaryManager& ruby() { return *m_ruby; }
    NodeBinaryManager& node() { return *m_node; }
    PostInstallSteps& postInstall() { return *m_postInstall; }
    InstallationManager& installations() { return *m_installations; }

    // What an installation takes along of the environment and the settings (main thread).
    EnvironmentSnapshot snapshot(const RuntimeEnvironment& environment) const;
    QString installRoot() const;

private:
    Dependencies d;
    std::unique_ptr<ApiEndpoint> m_api;
    std::unique_ptr<RuntimeVersionService> m_catalogue;
    std::unique_ptr<SystemDependencyChecker> m_checker;
    std::unique_ptr<RubyBinaryManager> m_ruby;
    std::unique_ptr<NodeBinaryManager> m_node;
    std::unique_ptr<PostInstallSteps> m_postInstall;
    std::unique_ptr<InstallationManager> m_installations;
};

} // namespace velmora::runtimes
