/*
 * Reads a .env file into variables tied to offsets in its text, and writes edits back by copying
 * the untouched stretches and replacing only what changed. Parsing cuts the text at line breaks,
 * decides how far each value reaches and records a span for each variable. A save reads the disk
 * again, compares stamps, renders the working list against the document and writes the result. The
 * document it returns carries the new spans and stamp, and the next save should start from that
 * one. Entries are matched by id and not by name, so the ids handed out by the parse must survive
 * editing.
 */
#include "packages/EnvFile.h"

#include "packages/TextLines.h"
#include "platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace velmora::packages {

namespace {

// The half-open range of one line, without its line break.
struct Piece {
    qsizetype start;
    qsizetype end;
};

// Gives at least one piece for every text, even an empty one: "A=1\nB=2" gives {0, 3} and {4, 7},
// and a text ending in a line break gets an empty last piece.
QList<Piece> piecesOf(const QString& text) {
    QList<Piece> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i])) {
            pieces.append({start, i});
            start = i + 1;
        }
    pieces.append({start, text.size()});
    return pieces;
}

// Where `text` holds `quote`, or -1 (a double quote escaped by a backslash does not count).
qsizetype closingQuote(QStringView text, QChar quote) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The backslash and the character after it are passed over together: in a\"b" the quote
        // found is the one at 4, not at 2. Within single quotes a backslash is an ordinary
        // character.
        if (quote == QLatin1Char('"') && text[i] == QLatin1Char('\\'))
            ++i;
        else if (text[i] == quote)
            return i;
    }
    return -1;
}

bool holdsClosingQuote(QStringView text, QChar quote) {
    return closingQuote(text, quote) >= 0;
}

// Whether `line` closes a value that opened `quote` on an earlier line: the quote ends the line,
// but for blanks or a comment after it.
bool closesValue(QStringView line, QChar quote) {
    // With a double quote, the line end" # note closes the value, but end" more does not.
    const qsizetype at = closingQuote(line, quote);
    if (at < 0)
        return false;
    const QStringView rest = line.mid(at + 1).trimmed();
    return rest.isEmpty() || rest.front() == QLatin1Char('#');
}

// Gives the text's size when there is nothing but blanks, which callers test for. The byte-order
// mark needs its own test because isSpace does not cover it; otherwise it would become part of the
// first variable's name.
qsizetype firstNonSpace(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF))) // a byte-order mark too
        ++i;
    return i;
}

// The blanks left out here fall between a span's end and its lineEnd, so they are not part of the
// value but are still copied when the text is rendered.
qsizetype endWithoutTrailingSpace(const QString& text, const Piece& piece) {
    qsizetype end = piece.end;
    while (end > piece.start && text[end - 1].isSpace())
        --end;
    return end;
}

// Steps over CR LF as a unit, so that deleting a line does not leave its LF behind as a blank
// line. At the end of the text there is nothing to step over and `end` comes back unchanged.
qsizetype afterLineBreak(const QString& text, qsizetype end) {
    if (end >= text.size())
        return end;
    if (text[end] == QLatin1Char('\r') && end + 1 < text.size() && text[end + 1] == QLatin1Char('\n'))
        return end + 2;
    return isLineBreak(text[end]) ? end + 1 : end;
}

QString lineEndOf(const QString& text) {
    // The first line break sets the style for appended lines. In "A=1\r\nB=2" the break at 3 ends
    // at 5, two further on, so the style is CR LF; a text without any break gets LF.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i]))
            return afterLineBreak(text, i) == i + 2 ? QStringLiteral("\r\n") : QString(text[i]);
    return QStringLiteral("\n");
}

// The last piece a value starting at `valueStart` on piece `first` reaches: a value that opens a
// quote it does not close goes on to the first piece holding that quote, when that piece closes
// the value; else the value is its own line only, and the lines after it stay lines of their own.
qsizetype lastPieceOfValue(const QString& text, const QList<Piece>& pieces, qsizetype first, qsizetype valueStart) {
    // Only the rest of the value's own line is looked at first; blanks before an opening quote are
    // allowed.
    const QStringView rest = QStringView(text).mid(valueStart, pieces[first].end - valueStart);
    const qsizetype lead = firstNonSpace(rest);
    if (lead >= rest.size() || (rest[lead] != QLatin1Char('"') && rest[lead] != QLatin1Char('\'')))
        return first;
    const QChar quote = rest[lead];
    if (holdsClosingQuote(rest.mid(lead + 1), quote))
        return first;
    for (qsizetype j = first + 1; j < pieces.size(); ++j) {
        const QStringView piece = QStringView(text).mid(pieces[j].start, pieces[j].end - pieces[j].start);
        // The search ends at the first piece that holds the quote, whether or not it closes the
        // value. With A="x followed by B="y", the quote in the second line has y" after it, so A
        // stays on its own line and B remains a variable.
        if (holdsClosingQuote(piece, quote))
            return closesValue(piece, quote) ? j : first;
    }
    return first;
}

bool hasLineBreak(const QString& text) {
    for (QChar c : text)
        if (isLineBreak(c))
            return true;
    return false;
}

bool isQuotedWhole(const QString& value) {
    // A lone quote character would otherwise count as both the opening and the closing quote.
    if (value.size() < 2)
        return false;
    const QChar quote = value.front();
    // The inside must hold no unescaped quote of the same kind: "a\"b" is quoted whole, "a"b" is
    // not.
    return (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) && value.back() == quote &&
           !holdsClosingQuote(QStringView(value).mid(1, value.size() - 2), quote);
}

} // namespace

EnvDocument EnvDocument::parse(const QString& text) {
    EnvDocument document;
    document.m_text = text;
    document.m_lineEnd = lineEndOf(text);
    const QList<Piece> pieces = piecesOf(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        const QStringView line = QStringView(text).mid(piece.start, piece.end - piece.start);
        const qsizetype lead = firstNonSpace(line);
        if (lead == line.size() || line[lead] == QLatin1Char('#'))
            continue;
        // Everything before the first "=" is the name, trimmed, so "export A=1" is named "export
        // A". Without an "=" the name stays empty and the line is recorded as unplaced.
        const qsizetype equals = line.indexOf(QLatin1Char('='), lead);
        const QString name = equals < 0 ? QString() : line.mid(lead, equals - lead).trimmed().toString();
        if (name.isEmpty()) {
            document.m_unplaced.append(qint64(i + 1));
            continue;
        }
        const qsizetype valueStart = piece.start + equals + 1;
        const qsizetype last = lastPieceOfValue(text, pieces, i, valueStart);
        // Blanks at the end are dropped and those after "=" are kept: "A= x " has the value " x",
        // and "A=  " has an empty one.
        const qsizetype valueEnd = std::max(valueStart, endWithoutTrailingSpace(text, pieces[last]));
        // A byte-order mark stays outside the first line's span, so deleting the first variable
        // leaves the mark in the file.
        document.place({newVariableId(), name, text.mid(valueStart, valueEnd - valueStart), qint64(i + 1)},
                       {piece.start == 0 && text.startsWith(QChar(0xFEFF)) ? 1 : piece.start,
                        piece.start + lead, valueEnd, afterLineBreak(text, pieces[last].end)});
        // Continues after the value's last line, so the inner lines of a quoted value are not read
        // as variables.
        i = last;
    }
    return document;
}

// Keeps m_variables and m_spans in step. The index entry has to be made before the append, while
// the size is still the position the new entry will take.
void EnvDocument::place(const EnvironmentVariable& variable, const Span& span) {
    m_index.insert(variable.id, m_variables.size());
    m_variables.append(variable);
    m_spans.append(span);
}

// The lines of the entries that are new or changed against the document's known entries.
struct EnvDocument::Changes {
    // Points into the working list, which must outlive this struct. A known entry whose id is not
    // in here was deleted.
    QHash<QUuid, const EnvironmentVariable*> kept;
    // The new "NAME=VALUE" text of entries that already stand in the file, by id.
    QHash<QUuid, QString> rewritten;
    // New entries in the order of the working list, which is the order they get at the end of the
    // file.
    QList<std::pair<const EnvironmentVariable*, QString>> appended;
};

Result<EnvDocument::Rendered, QString> EnvDocument::render(const EnvironmentVariables& working) const {
    Changes changes;
    changes.kept.reserve(working.size());
    for (const EnvironmentVariable& variable : working) {
        changes.kept.insert(variable.id, &variable);
        const qsizetype at = m_index.value(variable.id, -1);
        // An unchanged entry is not formatted, so a name the file already holds but that could not
        // be written anew, such as "MY VAR", does not block saving the others.
        if (at >= 0 && m_variables[at].name == variable.name && m_variables[at].value == variable.value)
            continue;
        auto line = formatVariableLine(variable.name, variable.value);
        if (!line)
            return Result<Rendered, QString>::failure(line.error());
        if (at >= 0)
            changes.rewritten.insert(variable.id, line.value());
        else
            changes.appended.append({&variable, line.value()});
    }
    return applyChanges(changes, working.size());
}

// Walks the known entries in the order of the text. `position` is the first character of m_text
// that is neither copied nor dropped yet, so comments and other text between two spans are carried
// over by the next copy. Reordering the working list therefore does not move existing lines.
EnvDocument::Rendered EnvDocument::applyChanges(const Changes& changes, qsizetype count) const {
    const auto& [kept, rewritten, appended] = changes;
    Rendered result;
    QString& out = result.text;
    EnvDocument& next = result.document;
    // The 64 characters per new entry are only an estimate for the reservation; longer lines still
    // fit.
    out.reserve(m_text.size() + 64 * appended.size());
    next.m_variables.reserve(count);
    next.m_spans.reserve(count);
    next.m_index.reserve(count);
    qsizetype position = 0;
    for (qsizetype i = 0; i < m_variables.size(); ++i) {
        const Span& span = m_spans[i];
        const EnvironmentVariable* variable = kept.value(m_variables[i].id);
        if (!variable) { // the whole line goes, its indentation and line end too
            // Deleting B from "A=1\nB=2\nC=3" copies up to 4 and goes on from 8, which leaves
            // "A=1\nC=3".
            out.append(QStringView(m_text).mid(position, span.lineStart - position));
            position = span.lineEnd;
            continue;
        }
        out.append(QStringView(m_text).mid(position, span.start - position));
        const auto line = rewritten.constFind(variable->id);
        const qsizetype start = out.size();
        out.append(line != rewritten.constEnd() ? QStringView(*line)
                                                : QStringView(m_text).mid(span.start, span.end - span.start));
        // The offsets are moved to the new text with the old distances kept. Indentation is
        // already in `out`, but the trailing blanks and the line break are not: they follow with
        // the next copy, since `position` is set to the span's end.
        next.place(*variable, {start - (span.start - span.lineStart), start, out.size(),
                               out.size() + (span.lineEnd - span.end)});
        position = span.end;
    }
    out.append(QStringView(m_text).mid(position));
    // A last line without a break must get one first, or the new entry would run into it: "A=1"
    // plus B=2 becomes "A=1\nB=2\n".
    if (!appended.isEmpty() && !out.isEmpty() && !isLineBreak(out.back()))
        out.append(m_lineEnd);
    for (const auto& [variable, line] : appended) {
        const qsizetype start = out.size();
        out.append(line + m_lineEnd);
        next.place(*variable, {start, start, start + line.size(), out.size()});
    }
    next.m_text = out;
    next.m_lineEnd = m_lineEnd;
    // Deleted and multi-line entries shift the numbers of unplaced lines, so they are taken from a
    // fresh parse. The ids that parse makes are thrown away; `next` keeps those of the working
    // list.
    next.m_unplaced = EnvDocument::parse(out).m_unplaced;
    return result;
}

QUuid newVariableId() {
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    // Sets the version and variant bits that mark a random UUID and leaves the other bits random:
    // 0xFF becomes 0x4F here and 0xBF in byte 8.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

bool isWritableVariableName(const QString& name) {
    // The "export" part has to be allowed because parsing leaves it in the name; without it, the
    // value of such an entry could not be changed.
    static const QRegularExpression pattern(QStringLiteral("^(export[ \\t]+)?[A-Za-z_][A-Za-z0-9_.-]*$"));
    return pattern.match(name).hasMatch();
}

Result<QString, QString> formatVariableLine(const QString& name, const QString& value) {
    using Out = Result<QString, QString>;
    if (!isWritableVariableName(name))
        return Out::failure(QStringLiteral("\"%1\" is not a valid variable name: use letters, digits and "
                                           "underscores, not starting with a digit.")
                                .arg(name));
    // A value on one line is written as it stands, with no quotes added, even when it holds spaces
    // or "#".
    if (!hasLineBreak(value) || isQuotedWhole(value))
        return QString(name + QLatin1Char('=') + value);
    // The added quotes must be of a kind the value does not hold, since one inside could end the
    // value early when it is read back.
    if (!value.contains(QLatin1Char('"')))
        return QString(name + QStringLiteral("=\"") + value + QLatin1Char('"'));
    if (!value.contains(QLatin1Char('\'')))
        return QString(name + QStringLiteral("='") + value + QLatin1Char('\''));
    return Out::failure(QStringLiteral("The value of %1 has line breaks and both kinds of quotes, so it cannot be "
                                       "written to the file safely.")
                            .arg(name));
}

namespace {

QString envPath(const QString& projectPath) {
    return QDir(projectPath).filePath(QStringLiteral(".env"));
}

// Size and digest describe the bytes passed in, while the time is read from the file, so after a
// write this must be called once the file is in place.
EnvFileStamp stampOf(const QString& path, const QByteArray& contents) {
    const QFileInfo info(path);
    return {true, contents.size(), info.lastModified().toMSecsSinceEpoch(),
            QCryptographicHash::hash(contents, QCryptographicHash::Sha256)};
}

const QString kNotText = QStringLiteral("The file \".env\" couldn't be opened because the text encoding of its "
                                        "contents can't be determined.");

// The file's bytes and stamp; none (and an absent stamp) when there is no file.
struct OnDisk {
    std::optional<QByteArray> contents;
    EnvFileStamp stamp;
};

Result<OnDisk, QString> readOnDisk(const QString& projectPath) {
    using Out = Result<OnDisk, QString>;
    const QString path = envPath(projectPath);
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone. Such a link is not
    // treated as a missing file; it goes on to the open below.
    if (!info.exists() && !info.isSymLink())
        return OnDisk{};
    if (info.isDir())
        return Out::failure(QStringLiteral("The file \".env\" couldn't be opened because it is a folder."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Out::failure(QStringLiteral("The file \".env\" couldn't be opened: ") + file.errorString());
    OnDisk read{file.readAll(), {}};
    read.stamp = stampOf(path, *read.contents);
    return read;
}

} // namespace

Result<EnvDocument, QString> readEnvFile(const QString& projectPath) {
    using Out = Result<EnvDocument, QString>;
    auto read = readOnDisk(projectPath);
    if (!read)
        return Out::failure(read.error());
    // A missing file goes the same way with no bytes. Its stamp keeps `exists` false, so a file
    // created before the next save counts as a change.
    const auto text = decodeUtf8Exact(read.value().contents.value_or(QByteArray()));
    if (!text)
        return Out::failure(kNotText);
    EnvDocument document = EnvDocument::parse(*text);
    document.setStamp(read.value().stamp);
    return document;
}

Result<EnvDocument, EnvSaveFailure> saveEnvFile(const QString& projectPath, const EnvDocument& document,
                                                const EnvironmentVariables& working, bool overwrite) {
    using Out = Result<EnvDocument, EnvSaveFailure>;
    using Kind = EnvSaveFailure::Kind;
    auto current = readOnDisk(projectPath);
    if (!current)
        return Out::failure({Kind::Failed, current.error()});
    // Comes before the stamp check and ignores `overwrite`, so a file that is not text is refused
    // even then.
    if (current.value().contents && !decodeUtf8Exact(*current.value().contents))
        return Out::failure({Kind::Unreadable, kNotText});
    // With `overwrite` the changes made on disk are not merged: what gets written is built from
    // `document` and the working list.
    if (!overwrite && !(current.value().stamp == document.stamp()))
        return Out::failure({Kind::ChangedOnDisk, QStringLiteral("The file \".env\" was changed on disk after it "
                                                                 "was read.")});
    // Rendering comes before writing, so a bad name or value leaves the file untouched.
    auto rendered = document.render(working);
    if (!rendered)
        return Out::failure({Kind::Failed, rendered.error()});
    const QByteArray contents = rendered.value().text.toUtf8();
    if (auto written = writeEnvFile(projectPath, rendered.value().text); !written)
        return Out::failure({Kind::Failed, written.error()});
    EnvDocument next = std::move(rendered).value().document;
    // Stamped after the write to pick up the new modification time; without this the next save
    // would take its own result for a change from outside.
    next.setStamp(stampOf(envPath(projectPath), contents));
    return next;
}

Result<void, QString> writeEnvFile(const QString& projectPath, const QString& text) {
    if (!QDir().mkpath(projectPath))
        return Result<void, QString>::failure(QStringLiteral("The folder \"%1\" couldn't be created.").arg(projectPath));
    QString target = QDir(projectPath).filePath(QStringLiteral(".env"));
    const QFileInfo info(target);
    if (info.isSymLink())
        target = info.symLinkTarget();
    std::optional<QFileDevice::Permissions> permissions;
    // Tested on the link's target, so a link to a file that does not exist yet gets the owner-only
    // permissions too. For an existing file `permissions` stays empty.
    if (!QFileInfo::exists(target))
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return writeFileAtomically(target, text.toUtf8(), permissions);
}

// The fresh id is unknown to the document, which is what makes render append the entry.
void addVariable(EnvironmentVariables& list, const QString& name, const QString& value) {
    list.append({newVariableId(), name, value, qint64(list.size() + 1)});
}

// An entry with an unknown id changes nothing; it is not added.
void updateVariable(EnvironmentVariables& list, const EnvironmentVariable& variable) {
    for (EnvironmentVariable& entry : list)
        if (entry.id == variable.id) {
            entry = variable;
            return;
        }
}

void deleteVariable(EnvironmentVariables& list, const QUuid& id) {
    list.removeIf([&id](const EnvironmentVariable& entry) { return entry.id == id; });
}

// Compares whole entries in order, ids included, so deleting a variable and adding the same one
// again still counts as a change.
bool hasUnsavedChanges(const EnvironmentVariables& working, const EnvironmentVariables& original) {
    return working != original;
}

// Order and line numbers do not count here. With A and B before, and a changed A and a new C now,
// the result is 3: one modified, one added, one removed.
int changeCount(const EnvironmentVariables& working, const EnvironmentVariables& original) {
    QHash<QUuid, const EnvironmentVariable*> before;
    for (const EnvironmentVariable& entry : original)
        if (!before.contains(entry.id))
            before.insert(entry.id, &entry);
    QSet<QUuid> now;
    int count = 0;
    for (const EnvironmentVariable& entry : working) {
        const EnvironmentVariable* old = before.value(entry.id);
        // A new id that occurs twice in the working list is counted once.
        if (!old && !now.contains(entry.id))
            ++count; // added
        else if (old && (old->name != entry.name || old->value != entry.value))
            ++count; // modified
        now.insert(entry.id);
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!now.contains(it.key()))
            ++count; // removed
    return count;
}

} // namespace velmora::packages
