/*
 * Turns the text printed by `rails notes` into sorted RailsNote records, and converts note kinds
 * to and from their labels. The parser goes through the lines once, remembering the latest file
 * header and giving its path to the notes that follow. rawValue is the one source of the labels:
 * both the reverse lookup and the classification of printed tags compare against it.
 */
#include "rails/RailsNotes.h"

#include "rails/RailsCommand.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::rails {

const QList<NoteType>& allNoteTypes() {
    // noteTypeFromRaw searches this list, so a kind left out of it could not be found by its
    // label.
    static const QList<NoteType> types{NoteType::All,  NoteType::Todo,   NoteType::Fixme, NoteType::Optimize,
                                       NoteType::Hack, NoteType::Review, NoteType::Note};
    return types;
}

QString rawValue(NoteType type) {
    switch (type) {
    case NoteType::All:
        return QStringLiteral("All Notes");
    case NoteType::Todo:
        return QStringLiteral("TODO");
    case NoteType::Fixme:
        return QStringLiteral("FIXME");
    case NoteType::Optimize:
        return QStringLiteral("OPTIMIZE");
    case NoteType::Hack:
        return QStringLiteral("HACK");
    case NoteType::Review:
        return QStringLiteral("REVIEW");
    case NoteType::Note:
        break;
    }
    return QStringLiteral("NOTE");
}

std::optional<NoteType> noteTypeFromRaw(const QString& raw) {
    for (NoteType type : allNoteTypes())
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

RailsNote RailsNote::make(const QString& filePath, qint64 lineNumber, const QString& annotation,
                          const QString& text) {
    const QString upper = annotation.toUpper();
    NoteType type = NoteType::Note;
    for (NoteType known :
         {NoteType::Todo, NoteType::Fixme, NoteType::Optimize, NoteType::Hack, NoteType::Review})
        if (upper == rawValue(known))
            type = known;
    // The id is new for each parse, so it cannot be used to recognise the same note in a later
    // listing.
    return {QUuid::createUuid(), filePath, lineNumber, annotation, text, type};
}

QList<RailsNote> parseRailsNotesOutput(const QString& output) {
    static const QRegularExpression noteLine(
        QStringLiteral("^\\*\\s*\\[\\s*(\\d+)\\]\\s*\\[([^\\]]+)\\]\\s*(.*)$"));
    std::optional<QString> file;
    QList<RailsNote> notes;
    for (const QString& line : splitLines(output)) {
        const QString trimmed = trimSpaces(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("(in ")))
            continue;
        if (trimmed.endsWith(QLatin1Char(':')) && !trimmed.contains(QLatin1Char('*'))) {
            file = trimmed.chopped(1);
            continue;
        }
        if (!file || !trimmed.startsWith(QLatin1Char('*')))
            continue;
        const auto match = noteLine.match(trimmed);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        notes.append(RailsNote::make(*file, ok ? number : 0, match.captured(2), match.captured(3)));
    }
    std::stable_sort(notes.begin(), notes.end(), [](const RailsNote& a, const RailsNote& b) {
        // Composed forms make an accented path compare equal whether its accents were stored as
        // one character or two. The stable sort keeps the printed order of notes on the same line.
        const QString left = a.filePath.normalized(QString::NormalizationForm_C);
        const QString right = b.filePath.normalized(QString::NormalizationForm_C);
        return left != right ? left < right : a.lineNumber < b.lineNumber;
    });
    return notes;
}

} // namespace velmora::rails
