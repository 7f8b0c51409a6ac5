#pragma once

#include "git/GitFileStatus.h"

#include <QAbstractListModel>

#include <optional>

namespace velmora::git::views {

// The status screen's list: a section row ("Staged Changes", "Unstaged Changes", "Untracked
// Files", each only when it has entries), then its files in git's order.
class FileStatusModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Section { Staged, Unstaged, Untracked };
    enum Role {
        IsSectionRole = Qt::UserRole + 1,
        PathRole,     // the path (or "old → new") shown under the name
        StatusRole,   // int of GitFileStatus::Status
        IsStagedRole, // bool: a row of "Staged Changes"
    };

    explicit FileStatusModel(QObject* parent = nullptr);

    void setStatus(WorkingTreeStatus status);
    const WorkingTreeStatus& status() const { return m_status; }

    // The file of a row; none for a section row.
    std::optional<GitFileStatus> fileAt(const QModelIndex& index) const;
    bool isStaged(const QModelIndex& index) const;
    // The row of the file with this path in this section, if it is listed.
    QModelIndex indexOf(Section section, const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString title(Section section);

private:
    struct Row {
        Section section;
        qsizetype file; // -1 for the section row
    };
    const QList<GitFileStatus>& listOf(Section section) const;

    WorkingTreeStatus m_status;
    QList<Row> m_rows;
};

} // namespace velmora::git::views
