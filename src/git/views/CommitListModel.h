#pragma once

#include "sites/git/GitRecords.h"
#include "ui/DisplayText.h"

#include <QAbstractListModel>

namespace velmora::git::views {

// The commits of the history, newest first, a page at a time.
class CommitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ShortHashRole = Qt::UserRole + 1, AuthorRole, DateRole, HashRole };

    explicit CommitListModel(QObject* parent = nullptr);

    void setCommits(QList<sites::GitCommit> commits);
    void appendCommits(const QList<sites::GitCommit>& commits);
    const QList<sites::GitCommit>& commits() const { return m_commits; }
    const sites::GitCommit* commitAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<sites::GitCommit> m_commits;
};

using ui::relativeDate; // the UI kit's, shared with the deployment screens

} // namespace velmora::git::views
