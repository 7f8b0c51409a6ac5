#pragma once

#include "git/RepositoryOperations.h"
#include "git/views/GitScreenServices.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QWidget>

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;

namespace velmora::git::views {

class CommitDetailView;
class CommitListModel;

// The Commits tab: the history a page of 100 commits at a time ("Load More" reads the next),
// and the selected commit's details beside it. Loads when first shown and on Refresh (F5); the
// newest commit is selected when nothing is.
class CommitHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    CommitHistoryView(QString repositoryPath, const GitScreenServices& services, QWidget* parent = nullptr);

    void setRepositoryPath(const QString& path) { m_path = path; }
    void loadCommits();
    void loadMore();

    CommitListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    CommitDetailView* detail() const { return m_detail; }
    QString countText() const;

signals:
    void commitsLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(const QModelIndex& index);
    QWidget* buildListPane(QWidget* parent);
    void readPage(HistoryCursor from, bool replace);

    QString m_path;
    const GitScreenServices& m_services;
    CommitListModel* m_model;
    QLabel* m_count;
    QListView* m_list;
    QPushButton* m_more;
    QStackedWidget* m_detailPane;
    CommitDetailView* m_detail = nullptr;
    bool m_loadedOnce = false;
    JobTracker m_loads; // a newer load drops the result of an older one
    HistoryCursor m_cursor;     // where More continues (moved into the page being read)
    bool m_readingMore = false; // More pressed again before its page came does nothing
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.history"), TaskOwner::Kind::Serial, kGitWorkBound};
};

} // namespace velmora::git::views
