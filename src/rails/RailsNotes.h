#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::rails {

// The kind of an annotation; `All` is only the tab's filter choice.
enum class NoteType { All, Todo, Fixme, Optimize, Hack, Review, Note };
const QList<NoteType>& allNoteTypes();
QString rawValue(NoteType type); // "All Notes", "TODO", ...
std::optional<NoteType> noteTypeFromRaw(const QString& raw);

// One annotation printed by `rails notes`.
struct RailsNote {
    QUuid id;
    QString filePath; // as printed, relative to the project
    qint64 lineNumber = 0;
    QString annotation; // the tag as printed
    QString text;
    NoteType type = NoteType::Note;

    static RailsNote make(const QString& filePath, qint64 lineNumber, const QString& annotation,
                          const QString& text);
};

// File header lines ("path:") and note lines ("* [ 12] [TODO] text"), sorted by file, then line.
QList<RailsNote> parseRailsNotesOutput(const QString& output);

} // namespace velmora::rails
