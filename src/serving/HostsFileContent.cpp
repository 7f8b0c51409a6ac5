/*
 * Reads and rebuilds the marked block of a hosts file without touching the file itself. Both ways
 * start alike: splitLines cuts the bytes into views, and classify marks which lines are block
 * markers. parseManagedEntries then collects the address and name pairs inside the blocks, while
 * buildHostsContent copies what lies outside them and puts one new block at the end. The views
 * point into the caller's bytes, which must stay alive and unchanged until the result is built.
 */
#include "serving/HostsFileContent.h"

#include <QByteArrayView>

#include <vector>

namespace velmora::serving::hosts {

namespace {

// OrphanStart is a start marker that opens no block: reading ignores it, and rebuilding drops that
// line alone.
enum class Kind : char { Line, Start, End, OrphanStart };

const QByteArray kStartBytes = kStartMarker.toUtf8();
const QByteArray kEndBytes = kEndMarker.toUtf8();

bool isLineBreak(char c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

QByteArrayView trimmed(QByteArrayView line) {
    qsizetype b = 0, e = line.size();
    while (b < e && isBlank(line[b]))
        ++b;
    while (e > b && isBlank(line[e - 1]))
        --e;
    return line.sliced(b, e - b);
}

// Splits at every line break; CR LF counts as one. The pieces view `text`. The file is handled
// as bytes: hosts files are ASCII, and this keeps a large file from being decoded and encoded.
std::vector<QByteArrayView> splitLines(QByteArrayView text) {
    std::vector<QByteArrayView> lines;
    // The capacity is a guess of one line per 24 bytes; a wrong guess costs only a reallocation or
    // some memory.
    lines.reserve(static_cast<size_t>(text.size() / 24 + 1));
    qsizetype start = 0;
    const char* data = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(data[i]))
            continue;
        lines.push_back(text.sliced(start, i - start));
        if (data[i] == '\r' && i + 1 < text.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // The rest is added even when empty: "a\n" gives "a" and "". That empty piece is what brings
    // the final newline back when the lines are joined again.
    lines.push_back(text.sliced(start));
    return lines;
}

// Marks each line; a start marker counts only when the next marker after it is an end marker.
std::vector<Kind> classify(const std::vector<QByteArrayView>& lines) {
    std::vector<Kind> kinds(lines.size(), Kind::Line);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Skips most lines without trimming them: the end marker is the shorter of the two, so a
        // line below its length can be neither.
        if (lines[i].size() < kEndBytes.size() || !lines[i].contains('#'))
            continue;
        const QByteArrayView t = trimmed(lines[i]);
        if (t == QByteArrayView(kStartBytes))
            kinds[i] = Kind::Start;
        else if (t == QByteArrayView(kEndBytes))
            kinds[i] = Kind::End;
    }
    // Going backwards, each start marker already knows which marker follows it. For start, start,
    // end, the second start sees the end and stays, then clears the flag, so the first becomes an
    // orphan.
    bool nextIsEnd = false;
    for (size_t i = lines.size(); i-- > 0;) {
        if (kinds[i] == Kind::End)
            nextIsEnd = true;
        else if (kinds[i] == Kind::Start) {
            if (!nextIsEnd)
                kinds[i] = Kind::OrphanStart;
            nextIsEnd = false;
        }
    }
    return kinds;
}

std::optional<HostsEntry> parseEntry(QByteArrayView line) {
    QByteArrayView fields[2];
    int count = 0;
    qsizetype i = 0;
    while (i < line.size() && count < 2) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > begin)
            fields[count++] = line.sliced(begin, i - begin);
    }
    if (count < 2)
        return std::nullopt;
    return HostsEntry{QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1])};
}

} // namespace

QList<HostsEntry> parseManagedEntries(const QByteArray& text) {
    const std::vector<QByteArrayView> lines = splitLines(text);
    const std::vector<Kind> kinds = classify(lines);
    QList<HostsEntry> entries;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (kinds[i] == Kind::Start) {
            inside = true;
        } else if (kinds[i] == Kind::End) {
            inside = false;
        } else if (inside && kinds[i] == Kind::Line) {
            const QByteArrayView t = trimmed(lines[i]);
            if (!t.isEmpty() && !t.startsWith('#'))
                if (auto entry = parseEntry(t))
                    entries.append(*entry);
        }
    }
    return entries;
}

QByteArray buildHostsContent(const QByteArray& previous, const QList<HostsEntry>& entries) {
    const std::vector<QByteArrayView> lines = splitLines(previous);
    const std::vector<Kind> kinds = classify(lines);
    // A single CR LF anywhere sets the line end for the whole result, so a file with mixed line
    // ends comes out uniform.
    const QByteArray lineEnd =
        previous.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray text;
    text.reserve(previous.size() + entries.size() * 32 + 64);
    bool skipping = false;
    bool first = true;
    QByteArrayView lastKept;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Kind kind = kinds[i];
        if (kind != Kind::Line) {
            // Only a real start marker turns skipping on; an end or orphan marker turns it off. No
            // marker line is copied.
            skipping = kind == Kind::Start;
            continue;
        }
        if (skipping)
            continue;
        if (!first)
            text += lineEnd;
        text += lines[i];
        lastKept = lines[i];
        first = false;
    }
    if (entries.isEmpty())
        return text;
    // Leaves one blank line before the block. "a" and "a\n" both become "a\n\n" here, as the
    // second already ends with an empty kept line.
    if (!first) {
        text += lineEnd;
        if (!lastKept.isEmpty())
            text += lineEnd;
    }
    text += kStartBytes;
    for (const HostsEntry& e : entries)
        text += lineEnd + e.ip.toUtf8() + '\t' + e.domain.toUtf8();
    // No line end follows the end marker. It would be read back as one more empty kept line, and
    // the gap above the block would grow with every rewrite.
    text += lineEnd + kEndBytes;
    return text;
}

QList<HostsEntry> parseManagedEntries(const QString& text) {
    return parseManagedEntries(text.toUtf8());
}

QString buildHostsContent(const QString& previous, const QList<HostsEntry>& entries) {
    return QString::fromUtf8(buildHostsContent(previous.toUtf8(), entries));
}

} // namespace velmora::serving::hosts
