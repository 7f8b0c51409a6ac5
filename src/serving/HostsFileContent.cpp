#include "serving/HostsFileContent.h"

#include <QStringView>

#include <vector>

namespace velmora::serving::hosts {

namespace {

enum class Kind : char { Line, Start, End, OrphanStart };

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Splits at every line break; CR LF counts as one. The pieces view `text`.
std::vector<QStringView> splitLines(QStringView text) {
    std::vector<QStringView> lines;
    lines.reserve(static_cast<size_t>(text.size() / 24 + 1));
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        lines.push_back(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.sliced(start));
    return lines;
}

// Marks each line; a start marker counts only when the next marker after it is an end marker.
std::vector<Kind> classify(const std::vector<QStringView>& lines) {
    std::vector<Kind> kinds(lines.size(), Kind::Line);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView t = lines[i].trimmed();
        if (t == kStartMarker)
            kinds[i] = Kind::Start;
        else if (t == kEndMarker)
            kinds[i] = Kind::End;
    }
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

std::optional<HostsEntry> parseEntry(QStringView trimmed) {
    QStringView fields[2];
    int count = 0;
    qsizetype i = 0;
    while (i < trimmed.size() && count < 2) {
        while (i < trimmed.size() && trimmed[i].isSpace())
            ++i;
        const qsizetype begin = i;
        while (i < trimmed.size() && !trimmed[i].isSpace())
            ++i;
        if (i > begin)
            fields[count++] = trimmed.sliced(begin, i - begin);
    }
    if (count < 2)
        return std::nullopt;
    return HostsEntry{fields[0].toString(), fields[1].toString()};
}

} // namespace

QList<HostsEntry> parseManagedEntries(const QString& text) {
    const std::vector<QStringView> lines = splitLines(text);
    const std::vector<Kind> kinds = classify(lines);
    QList<HostsEntry> entries;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (kinds[i] == Kind::Start) {
            inside = true;
        } else if (kinds[i] == Kind::End) {
            inside = false;
        } else if (inside && kinds[i] == Kind::Line) {
            const QStringView t = lines[i].trimmed();
            if (!t.isEmpty() && !t.startsWith(u'#'))
                if (auto entry = parseEntry(t))
                    entries.append(*entry);
        }
    }
    return entries;
}

QString buildHostsContent(const QString& previous, const QList<HostsEntry>& entries) {
    const std::vector<QStringView> lines = splitLines(previous);
    const std::vector<Kind> kinds = classify(lines);
    const QString lineEnd =
        previous.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    text.reserve(previous.size() + entries.size() * 32 + 64);
    bool skipping = false;
    bool first = true;
    QStringView lastKept;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Kind kind = kinds[i];
        if (kind == Kind::Start || kind == Kind::End || kind == Kind::OrphanStart) {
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
    if (!first) {
        text += lineEnd;
        if (!lastKept.isEmpty())
            text += lineEnd;
    }
    text += kStartMarker;
    for (const HostsEntry& e : entries)
        text += lineEnd + e.ip + QLatin1Char('\t') + e.domain;
    text += lineEnd + kEndMarker;
    return text;
}

} // namespace velmora::serving::hosts
