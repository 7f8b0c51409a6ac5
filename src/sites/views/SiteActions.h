#pragma once

#include "ui/Theme.h"
#include "sites/views/SiteScreenServices.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace velmora::sites::views {

// How a project type is shown in the page's type badge.
struct ProjectTypeLook {
    QString symbol;
    QString title;
    ui::NamedColor color;
};
// A raw value that names no type gets the generic look.
ProjectTypeLook projectTypeLook(const QString& projectTypeRawValue);

// When a start failed because the process manager cannot pick a Node.js process by itself: the
// project's package.json scripts (name to command) to choose from; else none.
std::optional<QMap<QString, QString>> scriptChoiceFor(const QString& startError, const QString& projectPath);

// Deletes the site's record and saves the store. A save the store refuses keeps the record as it
// was; tokens left behind in the secure store after the row is gone are only logged.
Result<void, QString> deleteSiteRecord(ModelContext& context, ProjectSite* site);

// "http://" or "https://" and the domain, when that forms a valid address.
std::optional<QUrl> siteAddress(const QString& domain, bool secure);

// Asks "Remove Site", then removes the site through the services' removal; a failure is logged and
// shown on `parent`, a removal runs `removed`.
void confirmSiteRemoval(QWidget* parent, ProjectSite& site, const SiteScreenServices& services,
                        std::function<void()> removed = {});

// The site page's actions beyond the run-state buttons: the actions menu (browser, editor,
// terminal, edit, remove), rehashing the shims, and a start that asks for a Node.js script. Each
// outcome goes to the system log; only the removal asks first and reports a failure.
class SiteActions : public QObject {
    Q_OBJECT
public:
    SiteActions(ProjectSite& site, const SiteScreenServices& services, QWidget* page);

    // The actions menu, its items brought up to date each time it opens.
    QMenu* menu() const { return m_menu; }
    void refreshMenu();

    void startSite();
    void startSiteWithProcess(const ProjectProcess& process);
    void startForDebugging();
    void rehashShims();
    void openSiteInBrowser(bool secure);
    void openInEditor();
    void openTerminalHere();
    void editSite();
    // Asks, then removes the site; a removal that fails keeps the site and says why.
    void removeSite();

signals:
    // The site is gone: the page leaves the screen.
    void removed();

private:
    QAction* addItem(const QString& text, void (SiteActions::*slot)());

    ProjectSite& m_site;
    const SiteScreenServices& m_services;
    QPointer<QWidget> m_page;
    QMenu* m_menu;
    QAction* m_browser = nullptr;
    QAction* m_https = nullptr;
    QAction* m_editor = nullptr;
    QAction* m_terminal = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_remove = nullptr;
    QAction* m_debug = nullptr;
};

} // namespace velmora::sites::views
