#pragma once

#include "models/SiteDetailTab.h"
#include "sites/views/SiteScreenServices.h"
#include "sites/views/SiteTabHost.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velmora {
class ProjectSite;
class SiteRunner;
class StatusIndicator;
} // namespace velmora

namespace velmora::sites::views {

// One site's page: its name, domain, run state and badges, the run-state buttons and the browser
// action over the site's tabs.
class SiteDetailPage : public QWidget {
    Q_OBJECT
public:
    SiteDetailPage(ProjectSite& site, SiteDetailTab initialTab, const SiteTabRegistry& tabs,
                   SiteScreenServices services, QWidget* parent = nullptr);

    SiteTabHost* tabHost() const { return m_tabs; }
    void startSite();
    void stopSite();
    void restartSite();

private:
    QWidget* buildHeader();
    void refresh();
    QLabel* badge(const QString& objectName);

    ProjectSite& m_site;
    SiteScreenServices m_services;
    QLabel* m_name = nullptr;
    QLabel* m_domain = nullptr;
    StatusIndicator* m_status = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_ssl = nullptr;
    QLabel* m_runtime = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_restart = nullptr;
    QPushButton* m_open = nullptr;
    SiteTabHost* m_tabs = nullptr;
};

// "Ruby <name>", "Node <name>" or "No Environment".
QString runtimeText(const ProjectSite& site);
// Starts, stops or restarts the site and logs the outcome when it arrives.
void runSiteAction(const SiteScreenServices& services, ProjectSite& site, SiteRunAction action);
// Logs the outcome of a start, stop or restart as "Successfully started site: shop" and the like.
void logSiteOutcome(const QString& verb, const QString& pastTense, const QString& name, const QString& error,
                    bool ok);

} // namespace velmora::sites::views
