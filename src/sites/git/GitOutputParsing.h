#pragma once

#include "sites/git/GitRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::sites {

// The log format the runner asks git for: fields separated by the unit separator (0x1f), which
// cannot occur in a subject or an author name, so a "|" in a subject comes through intact.
inline constexpr char kGitLogFormat[] = "--pretty=format:%H%x1f%s%x1f%an%x1f%at";
inline constexpr QChar kGitFieldSeparator{0x1f};

// One entry of `git status --porcelain -z`: the two status letters, the path, and for a rename
// or copy the path it came from. A path that is not UTF-8 reads with U+FFFD in place of its bad
// bytes and keeps git's own bytes beside it (empty for a UTF-8 path).
struct GitStatusEntry {
    QChar index;
    QChar worktree;
    QString path;
    std::optional<QString> originalPath;
    QByteArray rawPath;
    QByteArray rawOriginalPath;

    bool isUntracked() const { return index == QLatin1Char('?'); }
    bool isStaged() const { return index != QLatin1Char(' ') && index != QLatin1Char('?'); }
    bool operator==(const GitStatusEntry&) const = default;
};

// One log line: hash, subject, author and author time (seconds since 1970); fewer than four
// fields give no commit, a time that is not a number gives the current time.
std::optional<GitCommit> parseCommitLine(const QString& line);
// Log output of several commits, one per line; lines that give no commit are skipped.
QList<GitCommit> parseCommitLog(const QString& output);
// The lines of `git branch -a`; the symbolic HEAD lines are left out.
QList<GitBranch> parseBranchList(const QString& output);
// NUL-separated `git status --porcelain -z` output, as git wrote it or as text.
QList<GitStatusEntry> parseStatus(const QByteArray& output);
QList<GitStatusEntry> parseStatus(const QString& output);

} // namespace velmora::sites
