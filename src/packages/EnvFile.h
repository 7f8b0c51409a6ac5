#pragma once

#include "platform/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace velmora::packages {

// One variable of a .env file. `value` is the text after the first "=" as it stands (quotes
// kept); `lineNumber` is the 1-based piece it starts on, or for an added entry the count before
// the add plus one.
struct EnvironmentVariable {
    QUuid id;
    QString name;
    QString value;
    qint64 lineNumber = 0;
    bool operator==(const EnvironmentVariable&) const = default;
};
using EnvironmentVariables = QList<EnvironmentVariable>;

// What the file on disk was when it was read or written: a save first checks that the file is
// still so, so that a change made on disk in between is never overwritten unasked.
struct EnvFileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QByteArray digest; // SHA-256 of the contents
    bool operator==(const EnvFileStamp&) const = default;
};

// A .env file as read: its whole text and where each variable stands in it. Saving rewrites only
// the variables that changed, in place, drops the deleted ones with their line, and appends the
// new ones, so comments, blank lines, unparsed lines, order, line ends and multi-line quoted
// values stay byte for byte.
class EnvDocument {
public:
    // The variables of `text`, each with a new id: a line with a name before its first "=" (not a
    // comment); a value that opens a quote and closes it on a later line spans those lines.
    static EnvDocument parse(const QString& text);

    const QString& text() const { return m_text; }
    const EnvironmentVariables& variables() const { return m_variables; }
    // The 1-based numbers of the lines that are neither a variable, a comment nor blank; they are
    // kept as they stand.
    const QList<qint64>& unplacedLines() const { return m_unplaced; }
    const EnvFileStamp& stamp() const { return m_stamp; }
    void setStamp(const EnvFileStamp& stamp) { m_stamp = stamp; }

    struct Rendered;
    // The file's new text for the working list, and the document it makes once written: the
    // working list's ids, with its names and values as the known ones, so that later edits are
    // measured against what was saved. Fails, changing nothing, when a changed or new name is not
    // a variable name, or a value with a line break cannot be quoted.
    Result<Rendered, QString> render(const EnvironmentVariables& working) const;

private:
    // Where a variable stands in the text; its known name and value are those of the entry of
    // m_variables at the same position.
    struct Span {
        qsizetype lineStart = 0; // where its line begins (after a byte-order mark), indentation and all
        qsizetype start = 0;
        qsizetype end = 0;     // end of the variable's text, before its line break
        qsizetype lineEnd = 0; // after its line break (a CR LF counts as one)
    };
    void place(const EnvironmentVariable& variable, const Span& span);
    struct Changes;
    Rendered applyChanges(const Changes& changes, qsizetype count) const;

    QString m_text;
    EnvironmentVariables m_variables; // in the order of the text
    QList<Span> m_spans;
    QHash<QUuid, qsizetype> m_index;
    QString m_lineEnd = QStringLiteral("\n");
    QList<qint64> m_unplaced;
    EnvFileStamp m_stamp;
};

struct EnvDocument::Rendered {
    QString text;
    EnvDocument document;
};

// A fresh random identifier (version 4) without a system call per identifier.
QUuid newVariableId();

// A name that may be written: letters, digits, "_", "." and "-", not starting with a digit, "."
// or "-"; an "export " prefix is allowed.
bool isWritableVariableName(const QString& name);

// "NAME=VALUE"; a value with a line break is put in double quotes (single quotes when it holds a
// double quote) unless it is quoted already. Fails when it holds both kinds of quotes.
Result<QString, QString> formatVariableLine(const QString& name, const QString& value);

// Reads `<projectPath>/.env`: a missing file is an empty document; an unreadable one is an error.
// The document carries the file's stamp.
Result<EnvDocument, QString> readEnvFile(const QString& projectPath);

struct EnvSaveFailure {
    enum class Kind {
        Unreadable,    // the file on disk cannot be read as text: it is never written
        ChangedOnDisk, // the file is not as it was read: reload it, or overwrite it on purpose
        Failed,        // the list cannot be written (a bad name, a write error)
    };
    Kind kind = Kind::Failed;
    QString message;
};
// Saves the working list over the document it was read from and gives the document now on disk.
// Refuses when the file on disk cannot be read as text, and, unless `overwrite`, when it is no
// longer as `document` was read (its size, time or contents differ).
Result<EnvDocument, EnvSaveFailure> saveEnvFile(const QString& projectPath, const EnvDocument& document,
                                                const EnvironmentVariables& working, bool overwrite);
// Writes the text atomically (the project folder created when missing). An existing file keeps its
// mode and a symlink stays, its target rewritten; a new file is readable by its owner only.
Result<void, QString> writeEnvFile(const QString& projectPath, const QString& text);

// The list edits of the Environment tab.
void addVariable(EnvironmentVariables& list, const QString& name, const QString& value);
void updateVariable(EnvironmentVariables& list, const EnvironmentVariable& variable);
void deleteVariable(EnvironmentVariables& list, const QUuid& id);
bool hasUnsavedChanges(const EnvironmentVariables& working, const EnvironmentVariables& original);
// Added, removed and modified (name or value) entries, compared by id.
int changeCount(const EnvironmentVariables& working, const EnvironmentVariables& original);

} // namespace velmora::packages
