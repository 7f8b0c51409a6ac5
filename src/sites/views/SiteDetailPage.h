#pragma once

#include "models/SiteDetailTab.h"
#include "sites/views/SiteScreenServices.h"
#include "sites/views/SiteTabHost.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {
class ProjectSite;
class SiteRunner;
class StatusIndicator;
} // namespace velmora

namespace velmora::sites::views {

class PopupMenuButton;
class SiteActions;

// One site's page: its name, domain, run state and badges, the run-state buttons, the rehash
// button, the project type and the actions menu, over the site's tabs.
class SiteDetailPage : public QWidget {
    Q_OBJECT
public:
    SiteDetailPage(ProjectSite& site, SiteDetailTab initialTab, const SiteTabRegistry& tabs,
                   SiteScreenServices services, QWidget* parent = nullptr);

    SiteTabHost* tabHost() const { return m_tabs; }
    SiteActions* actions() const { return m_actions; }
    void startSite();
    void stopSite();
    void restartSite();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    // The tool symbols in the text colour of the look in force.
    void tintTools();
    QLayout* buildTools(QWidget* header);
    // The page leaves the screen once its site is removed.
    void dismiss();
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
    QPushButton* m_rehash = nullptr;
    QToolButton* m_type = nullptr; // a badge: symbol and title, not a control
    PopupMenuButton* m_menuButton = nullptr;
    SiteActions* m_actions = nullptr;
    SiteTabHost* m_tabs = nullptr;
};

// "Ruby <name>", "Node <name>" or "No Environment"; a name that already names its kind
// ("System Ruby 3.1.2", "Node.js 22") is shown alone.
QString runtimeText(const ProjectSite& site);
// The sites list's runtime chip: "Ruby " and the Ruby version, else "Node " and the Node.js
// environment's name (alone when it already says "Node"), else "No Environment".
QString rowRuntimeText(const ProjectSite& site);
// Starts, stops or restarts the site and logs the outcome when it arrives; a failure is also shown
// in an alert over `shownOver` (the screen where the person pressed), when given.
// `finished` runs once the outcome is logged, on the thread that reports it.
void runSiteAction(const SiteScreenServices& services, ProjectSite& site, SiteRunAction action,
                   std::function<void()> finished = {}, QWidget* shownOver = nullptr);
// Shows why the site could not be started, stopped or restarted, over `where` (any thread).
void showSiteFailure(QWidget* where, const QString& verb, const QString& name, const QString& error);
// Logs the outcome of a start, stop or restart as "Successfully started site: shop" and the like.
void logSiteOutcome(const QString& verb, const QString& pastTense, const QString& name, const QString& error,
                    bool ok);

} // namespace velmora::sites::views
