/*
 * Turns text of any length into a bounded list of lines plus a note on what was left out.
 * loadFileDiff() runs git and passes either its output or its error through splitForDisplay(),
 * which scans line by line until the limit is reached and then has cutNote() word the result, with
 * sizes from byteSizeText().
 */
#include "git/DiffText.h"

#include "git/RepositoryOperations.h"

namespace velmora::git {

// Megabytes keep one decimal, while kilobytes are divided as integers and so round down: 1572864
// gives "1.5 MB", 1536 gives "1 KB".
QString byteSizeText(qsizetype bytes) {
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

namespace {

QString cutNote(qsizetype totalBytes, qsizetype shownBytes, bool linesShortened) {
    QString note;
    if (shownBytes < totalBytes)
        note = QStringLiteral("The text is %1; the first %2 are shown.")
                   .arg(byteSizeText(totalBytes), byteSizeText(shownBytes));
    if (linesShortened) {
        if (!note.isEmpty())
            note += QLatin1Char(' ');
        note += QStringLiteral("Lines longer than %1 characters are shortened.").arg(kDisplayLineLimit);
    }
    return note;
}

} // namespace

TextLines splitForDisplay(const QString& text, qsizetype byteLimit, qsizetype lineLimit) {
    TextLines result;
    qsizetype shown = 0;
    bool shortened = false;
    qsizetype start = 0;
    // Sizes in UTF-16 units stand in for bytes while scanning; the total is exact.
    result.totalBytes = text.toUtf8().size();
    const qsizetype unitLimit = byteLimit;
    // The comparison includes the end position so that text ending in a newline yields a last
    // empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // The first line is taken whatever its length, so non-empty text never shows as nothing;
        // the line limit still shortens it. With a limit of 10, "aaaa\nbbbb\ncccc" stops before
        // the third line, as 10 + 4 exceeds 10.
        if (shown + (end - start) > unitLimit && !result.lines.isEmpty())
            break;
        QStringView line = QStringView(text).mid(start, end - start);
        // Text with CRLF line ends would otherwise keep a carriage return on each line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.size() > lineLimit) {
            result.lines.append(line.left(lineLimit).toString() + QStringLiteral(" …"));
            shortened = true;
        } else {
            result.lines.append(line.toString());
        }
        shown += end - start + 1;
        start = end + 1;
    }
    // After the last line, start is one past the text's size; anything smaller means the loop
    // stopped early.
    const bool endCut = start <= text.size();
    const qsizetype shownBytes = endCut ? text.left(start).toUtf8().size() : result.totalBytes;
    result.cut = endCut || shortened;
    if (result.cut)
        result.note = cutNote(result.totalBytes, shownBytes, shortened);
    // The loop makes one empty line out of empty text; callers get an empty list instead.
    if (text.isEmpty())
        result.lines.clear();
    return result;
}

TextLines loadFileDiff(const sites::GitCommandRunner& git, const QString& repository, const GitFileStatus& file,
                       bool staged) {
    const auto result = git.runGitCommand(diffArguments(file, staged), repository, {}, false);
    // The failure message is split and cut by the same rules, so a long error cannot flood the
    // list either.
    if (!result.success)
        return splitForDisplay(QStringLiteral("Error loading diff: ") + result.error);
    return splitForDisplay(result.output);
}

} // namespace velmora::git
