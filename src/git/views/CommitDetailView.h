#pragma once

#include "git/views/GitScreenServices.h"
#include "platform/TaskOwner.h"
#include "sites/git/GitRecords.h"

#include <QScrollArea>

class QLabel;
class QProgressBar;

namespace velmora::git::views {

class LinesView;

// Everything about one commit: hash, message, author and date; Copy Hash, Checkout This Commit
// and View in Finder; and under "Changes" what `git show --stat --format=fuller` prints.
class CommitDetailView : public QScrollArea {
    Q_OBJECT
public:
    CommitDetailView(sites::GitCommit commit, QString repositoryPath, const GitScreenServices& services,
                     QWidget* parent = nullptr);

    const sites::GitCommit& commit() const { return m_commit; }
    void loadCommitDiff();
    void copyHash();
    void checkout();
    bool isLoadingDiff() const { return m_loading; }
    QStringList changes() const;

signals:
    void diffLoaded();
    void checkoutFinished(bool success);

private:
    QWidget* buildSummary(QWidget* parent);
    QWidget* buildChanges(QWidget* parent);

    sites::GitCommit m_commit;
    QString m_path;
    const GitScreenServices& m_services;
    QProgressBar* m_busy = nullptr;
    LinesView* m_changes = nullptr;
    QLabel* m_noChanges = nullptr;
    bool m_loading = false;
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.commit"), TaskOwner::Kind::Concurrent, kGitWorkBound};
};

} // namespace velmora::git::views
