#include "git/GitFileStatus.h"

namespace velmora::git {

using Status = GitFileStatus::Status;

QString GitFileStatus::fileName() const {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), path.endsWith(QLatin1Char('/')) ? -2 : -1);
    return slash < 0 ? path : path.mid(slash + 1);
}

QString GitFileStatus::displayPath() const {
    if (originalPath)
        return *originalPath + QStringLiteral(" → ") + path;
    return path;
}

QStringList GitFileStatus::gitPaths() const {
    if (originalPath)
        return {*originalPath, path};
    return {path};
}

const QList<Status>& allFileStatuses() {
    static const QList<Status> all{Status::Added,   Status::Modified,  Status::Deleted, Status::Renamed,
                                   Status::Copied,  Status::Untracked, Status::Ignored};
    return all;
}

QString rawValue(Status status) {
    switch (status) {
    case Status::Added: return QStringLiteral("A");
    case Status::Modified: return QStringLiteral("M");
    case Status::Deleted: return QStringLiteral("D");
    case Status::Renamed: return QStringLiteral("R");
    case Status::Copied: return QStringLiteral("C");
    case Status::Untracked: return QStringLiteral("?");
    case Status::Ignored: return QStringLiteral("!");
    }
    return {};
}

std::optional<Status> fileStatusFromRaw(const QString& raw) {
    for (Status status : allFileStatuses())
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

QString title(Status status) {
    switch (status) {
    case Status::Added: return QStringLiteral("Added");
    case Status::Modified: return QStringLiteral("Modified");
    case Status::Deleted: return QStringLiteral("Deleted");
    case Status::Renamed: return QStringLiteral("Renamed");
    case Status::Copied: return QStringLiteral("Copied");
    case Status::Untracked: return QStringLiteral("Untracked");
    case Status::Ignored: return QStringLiteral("Ignored");
    }
    return {};
}

QString symbol(Status status) {
    switch (status) {
    case Status::Added: return QStringLiteral("plus.circle.fill");
    case Status::Modified: return QStringLiteral("pencil.circle.fill");
    case Status::Deleted: return QStringLiteral("minus.circle.fill");
    case Status::Renamed: return QStringLiteral("arrow.right.circle.fill");
    case Status::Copied: return QStringLiteral("doc.on.doc.fill");
    case Status::Untracked: return QStringLiteral("questionmark.circle.fill");
    case Status::Ignored: return QStringLiteral("eye.slash.circle.fill");
    }
    return {};
}

namespace {

bool isChange(QChar letter) {
    return letter != QLatin1Char(' ') && letter != QLatin1Char('?');
}

Status statusOf(QChar letter) {
    return fileStatusFromRaw(QString(letter)).value_or(Status::Modified);
}

bool isMove(QChar letter) {
    return letter == QLatin1Char('R') || letter == QLatin1Char('C');
}

} // namespace

WorkingTreeStatus sortStatus(const QList<sites::GitStatusEntry>& entries) {
    WorkingTreeStatus sorted;
    for (const sites::GitStatusEntry& entry : entries) {
        if (isChange(entry.index))
            sorted.staged.append({entry.path, statusOf(entry.index),
                                  isMove(entry.index) ? entry.originalPath : std::nullopt});
        if (isChange(entry.worktree))
            sorted.unstaged.append({entry.path, statusOf(entry.worktree),
                                    isMove(entry.worktree) ? entry.originalPath : std::nullopt});
        if (entry.index == QLatin1Char('?') && entry.worktree == QLatin1Char('?'))
            sorted.untracked.append({entry.path, Status::Untracked, std::nullopt});
    }
    return sorted;
}

} // namespace velmora::git
