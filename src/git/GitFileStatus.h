#pragma once

#include "sites/git/GitOutputParsing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::git {

// One changed file of the working tree, as the status list shows it. `path` is the real path git
// reported (spaces, non-ASCII characters and all, never quoted); a rename or copy also keeps the
// path it came from, so git commands can name both.
struct GitFileStatus {
    enum class Status { Added, Modified, Deleted, Renamed, Copied, Untracked, Ignored, Conflicted };

    QString path;
    Status status = Status::Modified;
    std::optional<QString> originalPath;
    // git's bytes of a path that is not UTF-8 (the text shows U+FFFD in their place); else empty.
    QByteArray rawPath;
    QByteArray rawOriginalPath;

    // The last path component.
    QString fileName() const;
    // "old → new" for a rename or copy, else the path.
    QString displayPath() const;
    // The paths a git command about this entry names: the original path (when there is one) and
    // the path. A path that is not UTF-8 cannot be an argument; it is named by a pattern that
    // keeps each of its UTF-8 parts literally and matches any one byte for each bad byte.
    QStringList gitPaths() const;
    // A path that is not UTF-8 is part of the entry.
    bool hasRawPath() const { return !rawPath.isEmpty() || !rawOriginalPath.isEmpty(); }
    // The same paths as git's own bytes, each a literal pathspec ending in NUL, for
    // "--pathspec-from-file=- --pathspec-file-nul".
    QByteArray pathspecInput() const;
    bool operator==(const GitFileStatus&) const = default;
};

const QList<GitFileStatus::Status>& allFileStatuses();
// "A", "M", "D", "R", "C", "?", "!", "U".
QString rawValue(GitFileStatus::Status status);
std::optional<GitFileStatus::Status> fileStatusFromRaw(const QString& raw);
// "Added", "Modified", ...
QString title(GitFileStatus::Status status);
// The symbol name of the row.
QString symbol(GitFileStatus::Status status);

// The working tree sorted into the three lists of the status screen, each in git's order.
struct WorkingTreeStatus {
    QList<GitFileStatus> staged;
    QList<GitFileStatus> unstaged;
    QList<GitFileStatus> untracked;

    bool isEmpty() const { return staged.isEmpty() && unstaged.isEmpty() && untracked.isEmpty(); }
};

// X (the index letter) other than a blank or "?" gives a staged entry, Y (the working tree letter)
// other than a blank or "?" an unstaged one, "??" an untracked one. An unmerged path ("DD", "AU",
// "UD", "UA", "DU", "AA", "UU") is one unstaged entry, a conflict, until it is resolved.
WorkingTreeStatus sortStatus(const QList<sites::GitStatusEntry>& entries);

// The pathspec naming a path from git's bytes: the path itself, literally, when it is UTF-8, else a glob
// pattern with the UTF-8 parts escaped and "?" for each byte that is not UTF-8.
QString pathspecOf(const QString& path, const QByteArray& raw);

} // namespace velmora::git
