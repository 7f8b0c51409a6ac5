/*
 * Builds the objects that install Ruby and Node and wires them together from the settings. The two
 * managers do the installing, the post-install steps use both of them, and the installation
 * manager reaches all three only through callbacks. Those callbacks capture this object, so it has
 * to stay in place and the managers have to outlive the queue that calls them. An environment
 * enters the queue as a snapshot filled from its current values and the settings.
 */
#include "runtimes/RuntimeInstallation.h"

#include "models/RuntimeEnvironment.h"
#include "runtimes/RuntimeSettings.h"
#include "settings/SimplifiedAppSettings.h"

namespace velmora::runtimes {

RuntimeInstallation::RuntimeInstallation(Dependencies dependencies)
    : d(std::move(dependencies)) {
    using settings::readSetting;
    // Built first because the catalogue takes a reference to it; each later object likewise refers
    // to earlier ones, so these steps cannot be reordered freely.
    m_api = std::make_unique<ApiEndpoint>(d.defaults);
    m_catalogue = std::make_unique<RuntimeVersionService>(*m_api, d.defaults);
    m_checker = std::make_unique<SystemDependencyChecker>(d.executor, DependencyProbes(), d.openUrl,
                                                          QUrl(readSetting(d.defaults, keys::homebrewPage)),
                                                          d.runner);
    // The managers get a function rather than a path, so each call reads the install path setting
    // anew.
    const auto root = [this] { return installRoot(); };

    RubyBinaryManager::Config ruby;
    ruby.installRoot = root;
    ruby.home = d.home;
    ruby.rubyBuildsUrl = readSetting(d.defaults, keys::rubyBuildsUrl);
    // The address comes from a setting but the digest does not: it is the pinned one unless the
    // dependencies supply another.
    ruby.rubyInstallArchive = {QUrl(readSetting(d.defaults, keys::rubyInstallArchiveUrl)),
                               d.rubyInstallSha256.value_or(pinned::kRubyInstallSha256)};
    ruby.extraRubyInstallLocations = RubyBinaryManager::defaultRubyInstallLocations(d.home);
    ruby.temporaryDir = d.temporaryDir;
#ifdef Q_OS_MACOS
    ruby.passNoInstallDeps = false;
#endif
    m_ruby = std::make_unique<RubyBinaryManager>(d.executor, *m_checker, m_catalogue.get(), ruby);

    NodeBinaryManager::Config node;
    node.installRoot = root;
    node.nodeMirror = readSetting(d.defaults, keys::nodeMirror);
    node.iojsMirror = readSetting(d.defaults, keys::iojsMirror);
    node.nvmArchive = {QUrl(readSetting(d.defaults, keys::nvmArchiveUrl)),
                       d.nvmSha256.value_or(pinned::kNvmSha256)};
    node.temporaryDir = d.temporaryDir;
    m_node = std::make_unique<NodeBinaryManager>(d.executor, m_catalogue.get(), node);

    m_postInstall = std::make_unique<PostInstallSteps>(d.executor, d.shell, d.home, *m_ruby, *m_node);
    // The steps look up the managers when they run, not when they are stored here.
    InstallationQueue::Steps steps;
    steps.installRuby = [this](const QString& v, const ProgressCallback& p) { return m_ruby->install(v, p); };
    steps.installNode = [this](const QString& v, const ProgressCallback& p) { return m_node->install(v, p); };
    steps.defaultGems = [this](const EnvironmentSnapshot& e, const ProgressCallback& p) {
        return m_postInstall->installDefaultGems(e, p);
    };
    steps.defaultNodePackages = [this](const EnvironmentSnapshot& e, const ProgressCallback& p) {
        return m_postInstall->installDefaultNodePackages(e, p);
    };
    // Both managers are told to cancel, since the callback is not told which runtime is being
    // installed.
    steps.cancelRunning = [this] {
        m_ruby->cancelRunningInstallation();
        m_node->cancelRunningInstallation();
    };
    m_installations = std::make_unique<InstallationManager>(
        steps, [this](const RuntimeEnvironment& environment) { return snapshot(environment); });
}

RuntimeInstallation::~RuntimeInstallation() {
    // A running tool is ended rather than waited for (a Ruby build can take half an hour); the
    // queue's thread then finishes before the managers it uses go.
    m_ruby->stopRunningTools();
    m_node->stopRunningTools();
    // Declared last, this member would go first anyway. The others then go in reverse order of
    // declaration, so keep users declared after what they use.
    m_installations.reset();
}

QString RuntimeInstallation::installRoot() const {
    return d.home.expandTilde(d.settings.velmoraInstallPath());
}

EnvironmentSnapshot RuntimeInstallation::snapshot(const RuntimeEnvironment& environment) const {
    EnvironmentSnapshot s;
    s.id = environment.id();
    s.name = environment.name();
    s.version = environment.version();
    s.runtimeType = environment.runtimeType();
    s.isActive = environment.isActive();
    s.configuration = environment.configuration();
    s.installRoot = installRoot();
    // Any type other than Ruby gets the default Node packages.
    s.defaultPackages = environment.runtimeType() == RuntimeType::Ruby ? d.settings.defaultRubyGems()
                                                                       : d.settings.defaultNodePackages();
    return s;
}

} // namespace velmora::runtimes
