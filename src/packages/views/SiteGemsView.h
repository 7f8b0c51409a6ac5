#pragma once

#include "packages/Bundler.h"
#include "packages/GemList.h"
#include "packages/views/GemRows.h"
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
}

namespace velmora::packages::views {

class GemListModel;
class TabContent;

// The Gems tab: the gems Gemfile.lock resolves, direct or transitive, with their summaries and
// links from the gem metadata cache, a filter, and Bundler's install, outdated check and updates.
// Reads run off the main thread; Bundler commands run one at a time, so two never race on
// Gemfile.lock.
class SiteGemsView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, NoGems, EmptyFilter, List };

    SiteGemsView(ProjectSite& site, const PackagesScreenServices& services, QWidget* parent = nullptr);

    void loadGems();
    void installGems();
    void checkOutdatedGems();
    // The name is copied first: a caller's may live in the list the update's first refresh replaces.
    void updateGem(QString name);
    void updateAllDirectGems();
    void setFilter(GemFilter filter);

    State state() const;
    const QList<GemInfo>& gems() const { return m_gems; }
    QList<GemInfo> filteredGems() const;
    const OutdatedGems& outdatedGems() const { return m_outdated; }
    std::optional<QString> errorMessage() const { return m_error; }
    QString lockProblem() const { return m_lockProblem; }
    const QSet<QString>& metadataLoadingGems() const { return m_metadataLoading; }
    QListView* list() const { return m_list; }
    GemListModel* model() const { return m_model; }

signals:
    void gemsLoaded();
    void commandFinished();
    void metadataLoopFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBanner();
    QWidget* buildListPage();
    RubyProject rubyProject() const;
    void remark();
    void applyMetadata(const QString& name, const GemLinks& links);
    void runMetadataLoop(QStringList names, int pauseMs);
    void metadataStep(std::shared_ptr<QStringList> names, qsizetype next, int pauseMs);
    void rowAction(const GemInfo& gem, GemRowAction action);
    void refresh();
    void refreshButtons();

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    PackagesScreenServices m_services;
    QList<GemInfo> m_gems;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_lockProblem; // why Gemfile.lock could not be read whole, or empty
    bool m_installing = false;
    bool m_checking = false;
    OutdatedGems m_outdated;
    GemFilter m_filter = GemFilter::All;
    QSet<QString> m_updating;
    QSet<QString> m_metadataLoading;
    JobTracker m_readJobs; // a newer read drops the result of an older one

    GemListModel* m_model;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_outdatedCheck = nullptr;
    QWidget* m_metadataNote = nullptr;
    QLabel* m_lockNote = nullptr;
    QComboBox* m_filterBox = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerCount = nullptr;
    QLabel* m_bannerSplit = nullptr;
    QPushButton* m_updateAll = nullptr;
    TabContent* m_content = nullptr;
    QList<int> m_pages;
    QListView* m_list = nullptr;
    QList<QPushButton*> m_rowButtons;
    TaskOwner m_reads{QStringLiteral("com.velmora.packages.gems.read"), TaskOwner::Kind::Concurrent};
    TaskOwner m_bundler{QStringLiteral("com.velmora.packages.gems.bundler")};
};

} // namespace velmora::packages::views
