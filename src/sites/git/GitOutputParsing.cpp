#include "platform/TextReading.h"
#include "sites/git/GitOutputParsing.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace velmora::sites {

namespace {

// Reads the text as a decimal number of seconds and gives it in milliseconds; anything else
// (empty, blanks, letters, infinity, or a time too far out for a date to hold; git keeps such
// dates if a commit was written with one) is not a date.
std::optional<qint64> millisecondsValue(QStringView text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    constexpr double limit = double(std::numeric_limits<qint64>::max() / 1000 / 2);
    if (!std::isfinite(value) || std::abs(value) > limit)
        return std::nullopt;
    return qint64(value * 1000.0);
}

} // namespace

std::optional<GitCommit> parseCommitLine(const QString& line) {
    const QList<QStringView> parts = QStringView(line).split(kGitFieldSeparator);
    if (parts.size() < 4)
        return std::nullopt;
    const auto milliseconds = millisecondsValue(parts.at(3));
    const QDateTime date = milliseconds ? QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC)
                                        : QDateTime::currentDateTimeUtc();
    return GitCommit(parts.at(0).toString(), parts.at(1).toString(), parts.at(2).toString(), date);
}

QList<GitCommit> parseCommitLog(const QString& output) {
    QList<GitCommit> commits;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
        if (auto commit = parseCommitLine(line.toString()))
            commits.append(std::move(*commit));
    }
    return commits;
}

QList<GitBranch> parseBranchList(const QString& output) {
    static const QString remotePrefix = QStringLiteral("remotes/");
    static const QString originPrefix = QStringLiteral("remotes/origin/");
    QList<GitBranch> branches;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = text::trimmedBlanks(raw);
        if (line.isEmpty())
            continue;
        const bool current = line.startsWith(QLatin1Char('*'));
        QString name = line;
        name.remove(QStringLiteral("* ")).remove(QStringLiteral("  "));
        const bool remote = name.startsWith(remotePrefix);
        // origin's branches go by their bare names; another remote's keep "<remote>/" in front.
        if (remote)
            name = name.mid(name.startsWith(originPrefix) ? originPrefix.size() : remotePrefix.size());
        if (name.contains(QStringLiteral("HEAD")))
            continue;
        branches.append(GitBranch(name, remote, std::nullopt, current));
    }
    return branches;
}

namespace {
// A path of git's output as text; its own bytes go to `raw` when they are not UTF-8.
QString statusPath(QByteArrayView bytes, QByteArray& raw) {
    if (!bytes.isValidUtf8())
        raw = bytes.toByteArray();
    return QString::fromUtf8(bytes);
}
} // namespace

QList<GitStatusEntry> parseStatus(const QByteArray& output) {
    QList<GitStatusEntry> entries;
    QList<QByteArrayView> fields;
    for (qsizetype from = 0; from < output.size();) {
        qsizetype end = output.indexOf('\0', from);
        if (end < 0)
            end = output.size();
        fields.append(QByteArrayView(output).sliced(from, end - from));
        from = end + 1;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArrayView field = fields.at(i);
        if (field.size() < 4) // "XY " and at least one byte of path
            continue;
        GitStatusEntry entry{QChar::fromLatin1(field.at(0)), QChar::fromLatin1(field.at(1)), {}, std::nullopt, {}, {}};
        entry.path = statusPath(field.sliced(3), entry.rawPath);
        // A rename or copy is followed by a field holding the path it came from.
        const bool moved = entry.index == QLatin1Char('R') || entry.index == QLatin1Char('C') ||
                           entry.worktree == QLatin1Char('R') || entry.worktree == QLatin1Char('C');
        if (moved && i + 1 < fields.size())
            entry.originalPath = statusPath(fields.at(++i), entry.rawOriginalPath);
        entries.append(std::move(entry));
    }
    return entries;
}

QList<GitStatusEntry> parseStatus(const QString& output) {
    return parseStatus(output.toUtf8());
}

} // namespace velmora::sites
