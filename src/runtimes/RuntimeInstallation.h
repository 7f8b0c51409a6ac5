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
// Empty until a verified digest is recorded: until then every download of the tool is refused, and
// only a copy already on the machine (ruby-install) or under the install root (NVM) is used.
inline const QByteArray kRubyInstallSha256 = QByteArray();
inline const QByteArray kNvmSha256 = QByteArray();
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
