#pragma once

#include "packages/NodePackages.h"
#include "packages/views/PackagesScreenServices.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;

namespace velmora {
class ProjectSite;
namespace ui {
class SearchBar;
}
} // namespace velmora

namespace velmora::packages::views {

class PackageListModel;
class TabContent;

// The Node.js Packages tab: the dependencies package.json declares, searchable and filtered, and
// the site's package manager's install, outdated check and updates. Reading runs off the main
// thread; the package manager's commands run one at a time, so two never race on the lock file.
class SitePackagesView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, NoPackages, NoMatch, List };

    SitePackagesView(ProjectSite& site, const PackagesScreenServices& services, QWidget* parent = nullptr);

    void loadPackages();
    void installPackages();
    void checkOutdated();
    // The name is copied first: a caller's may live in the list the update's first refresh replaces.
    void updatePackage(QString name);
    void updateAllOutdated();
    void setSearchText(const QString& text);
    void setFilter(PackageFilter filter);

    State state() const;
    NodeProject nodeProject() const;
    const QList<PackageInfo>& packages() const { return m_packages; }
    QList<PackageInfo> filteredPackages() const;
    const OutdatedPackages& outdatedPackages() const { return m_outdated; }
    std::optional<QString> errorMessage() const { return m_error; }
    QListView* list() const { return m_list; }

signals:
    void packagesLoaded();
    void commandFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBanner();
    QWidget* buildListPage();
    void remark();
    void refresh();

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    PackagesScreenServices m_services;
    QList<PackageInfo> m_packages;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_search;
    PackageFilter m_filter = PackageFilter::All;
    OutdatedPackages m_outdated;
    bool m_installing = false;
    bool m_checking = false;
    QSet<QString> m_updating;
    JobTracker m_readJobs; // a newer read drops the result of an older one

    PackageListModel* m_model;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_outdatedCheck = nullptr;
    QComboBox* m_filterBox = nullptr;
    ui::SearchBar* m_searchBar = nullptr;
    QLabel* m_manager = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerCount = nullptr;
    QPushButton* m_updateAll = nullptr;
    TabContent* m_content = nullptr;
    int m_noPackagesPage = 0;
    int m_noMatchPage = 0;
    int m_listPage = 0;
    QListView* m_list = nullptr;
    QPushButton* m_rowUpdate = nullptr;
    TaskOwner m_reads{QStringLiteral("com.velmora.packages.node.read"), TaskOwner::Kind::Concurrent};
    TaskOwner m_commands{QStringLiteral("com.velmora.packages.node.commands")};
};

} // namespace velmora::packages::views
