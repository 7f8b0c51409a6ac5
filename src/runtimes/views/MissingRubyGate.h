#pragma once

#include "models/SiteDetailTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace velmora {
class ModelContext;
class ProjectSite;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::runtimes {
class InstallationManager;
struct RuntimesAreaServices;
} // namespace velmora::runtimes

namespace velmora::runtimes::views {

// The site tabs that run the site's own Ruby and its gems: the Rails tools, Gems, Database and
// Deployment.
bool tabNeedsSiteRuby(SiteDetailTab tab);

// The site's Ruby version when the site has a Ruby environment whose ruby is not installed under
// the install root (an import names a version nobody installed yet, or its folder was removed).
std::optional<QString> missingRubyVersion(const ProjectSite& site, const QString& installRoot);

// Shown in place of such a tab: "Ruby <version> is not installed" and the installation of the
// site's environment through the installation queue, its progress, or why it failed. Once the
// version is installed the tab is built again.
class MissingRubyPanel : public QWidget {
    Q_OBJECT
public:
    MissingRubyPanel(RuntimeEnvironment& environment, InstallationManager& installations, ModelContext& context,
                     std::function<QString()> installRoot, std::function<void()> reopen, QWidget* parent = nullptr);

private:
    void refresh();
    void install();

    QPointer<RuntimeEnvironment> m_environment;
    InstallationManager& m_installations;
    ModelContext& m_context;
    std::function<QString()> m_installRoot;
    std::function<void()> m_reopen;
    QWidget* m_state = nullptr; // progress or failure, rebuilt on each change
    QVBoxLayout* m_column;
};

// The site tab gate that puts the panel in front of the tabs needing the site's Ruby while it is
// missing.
std::function<QWidget*(ProjectSite&, SiteDetailTab, QWidget*, std::function<void()>)>
missingRubyGate(InstallationManager& installations, ModelContext& context, std::function<QString()> installRoot);
void wireMissingRubyGate(sites::views::SiteTabRegistry& tabs, const RuntimesAreaServices& services);

} // namespace velmora::runtimes::views
