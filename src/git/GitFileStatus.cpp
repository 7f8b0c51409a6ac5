/*
 * Converts git's status entries into the lists of the status screen, and turns the resulting files
 * back into pathspecs for git commands. sortStatus() reads the two status letters of each entry,
 * maps them to a Status through fileStatusFromRaw(), and carries along the raw bytes of paths that
 * are not UTF-8. gitPaths() and pathspecInput() later rely on those bytes: empty raw bytes mean
 * the text is exact. The enum's letters, titles and symbols sit in separate switches that must be
 * kept in step.
 */
#include "git/GitFileStatus.h"

namespace velmora::git {

using Status = GitFileStatus::Status;

QString GitFileStatus::fileName() const {
    // A directory path ends in a slash, which the search has to skip: "src/new/" gives "new/"
    // instead of an empty name.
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
        return {pathspecOf(*originalPath, rawOriginalPath), pathspecOf(path, rawPath)};
    return {pathspecOf(path, rawPath)};
}

// Raw bytes go out unchanged when there are any, so even a name that is not UTF-8 is given
// exactly, without the wildcards of pathspecOf(). A rename from a to b gives ":(literal)a", NUL,
// ":(literal)b", NUL. The NUL ends each path because a file name may contain a newline.
QByteArray GitFileStatus::pathspecInput() const {
    QByteArray input;
    auto add = [&input](const QString& text, const QByteArray& raw) {
        input += QByteArrayLiteral(":(literal)") + (raw.isEmpty() ? text.toUtf8() : raw) + '\0';
    };
    if (originalPath)
        add(*originalPath, rawOriginalPath);
    add(path, rawPath);
    return input;
}

namespace {
// The length of the valid UTF-8 sequence at `at`, or 0.
qsizetype utf8SequenceAt(const QByteArray& bytes, qsizetype at) {
    const auto lead = uchar(bytes.at(at));
    // The lead byte fixes the length. 0x80 to 0xc1 are continuation bytes or leads of overlong
    // forms, and 0xf5 upwards would exceed U+10FFFF, so neither can start a character.
    const qsizetype length = lead < 0x80 ? 1 : lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    // The lead byte alone proves little; this also rejects wrong continuation bytes, overlong
    // longer forms and surrogates.
    return QByteArrayView(bytes).sliced(at, length).isValidUtf8() ? length : 0;
}
} // namespace

// With raw bytes, the result is a glob built character by character. The bytes "a", 0xff, "*"
// become ":(glob)a?\*": the bad byte turns into a wildcard, and the real asterisk is escaped to
// stand for itself.
QString pathspecOf(const QString& path, const QByteArray& raw) {
    if (raw.isEmpty())
        return QStringLiteral(":(literal)") + path; // "a*.txt" names that file, not every match
    QString pattern = QStringLiteral(":(glob)");
    for (qsizetype at = 0; at < raw.size();) {
        const qsizetype length = utf8SequenceAt(raw, at);
        if (length == 0) {
            pattern += QLatin1Char('?'); // git matches a pattern byte by byte
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // recognised.
            ++at;
            continue;
        }
        const QString character = QString::fromUtf8(raw.constData() + at, length);
        // Characters outside the basic plane take two UTF-16 units and cannot be glob characters,
        // hence the size test.
        if (character.size() == 1 && QStringLiteral("*?[]\\").contains(character.front()))
            pattern += QLatin1Char('\\');
        pattern += character;
        at += length;
    }
    return pattern;
}

// fileStatusFromRaw() searches this list, so a status missing here could not be found by its
// letter. A new enum value belongs here and in the switches below.
const QList<Status>& allFileStatuses() {
    static const QList<Status> all{Status::Added,  Status::Modified,  Status::Deleted, Status::Renamed,
                                   Status::Copied, Status::Untracked, Status::Ignored, Status::Conflicted};
    return all;
}

QString rawValue(Status status) {
    // Without a default case, the compiler can warn when a new enum value is not handled.
    switch (status) {
    case Status::Added: return QStringLiteral("A");
    case Status::Modified: return QStringLiteral("M");
    case Status::Deleted: return QStringLiteral("D");
    case Status::Renamed: return QStringLiteral("R");
    case Status::Copied: return QStringLiteral("C");
    case Status::Untracked: return QStringLiteral("?");
    case Status::Ignored: return QStringLiteral("!");
    case Status::Conflicted: return QStringLiteral("U");
    }
    return {};
}

// The match is exact and case-sensitive; an empty or unknown letter gives nullopt, and the caller
// picks the fallback.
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
    case Status::Conflicted: return QStringLiteral("Conflicted");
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
    case Status::Conflicted: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

namespace {

bool isChange(QChar letter) {
    return letter != QLatin1Char(' ') && letter != QLatin1Char('?');
}

// Letters without a Status of their own, such as git's "T" for a type change, are shown as
// modified.
Status statusOf(QChar letter) {
    return fileStatusFromRaw(QString(letter)).value_or(Status::Modified);
}

bool isMove(QChar letter) {
    return letter == QLatin1Char('R') || letter == QLatin1Char('C');
}

// Both sides of a merge left the path unresolved.
bool isUnmerged(QChar index, QChar worktree) {
    // The pairs are listed whole because "DD" and "AA" contain no "U"; letter by letter they would
    // pass for ordinary deletions or additions. The index letter comes first.
    static const QStringList pairs{QStringLiteral("DD"), QStringLiteral("AU"), QStringLiteral("UD"),
                                   QStringLiteral("UA"), QStringLiteral("DU"), QStringLiteral("AA"),
                                   QStringLiteral("UU")};
    return pairs.contains(QString(index) + worktree);
}

} // namespace

WorkingTreeStatus sortStatus(const QList<sites::GitStatusEntry>& entries) {
    WorkingTreeStatus sorted;
    for (const sites::GitStatusEntry& entry : entries) {
        // One entry can yield two files, and the original path goes only with the letter that is a
        // move: "RM" gives a staged rename that keeps its old path and an unstaged modification
        // without one.
        auto file = [&entry](QChar letter) {
            const bool move = isMove(letter);
            return GitFileStatus{entry.path, statusOf(letter), move ? entry.originalPath : std::nullopt,
                                 entry.rawPath, move ? entry.rawOriginalPath : QByteArray()};
        };
        if (isUnmerged(entry.index, entry.worktree)) {
            sorted.unstaged.append(file(QLatin1Char('U')));
            // Skips the tests below, which would list the conflict again under its separate
            // letters.
            continue;
        }
        // The two columns are tested independently, so "MM" appears in both the staged and the
        // unstaged list, and " M" only in the unstaged one.
        if (isChange(entry.index))
            sorted.staged.append(file(entry.index));
        if (isChange(entry.worktree))
            sorted.unstaged.append(file(entry.worktree));
        if (entry.index == QLatin1Char('?') && entry.worktree == QLatin1Char('?'))
            sorted.untracked.append(file(QLatin1Char('?')));
    }
    return sorted;
}

} // namespace velmora::git
