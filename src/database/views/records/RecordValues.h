#pragma once

#include "database/DataRecords.h"
#include "platform/Result.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// What the record sheet edits: the plain text of a stored value, the conversion of a typed text
// back to a value of the column's kind, and the set of columns an edit has really changed.
namespace velmora::database::records {

// The plain text of a value: integers in decimal, doubles in their shortest exact form with ".0"
// on whole numbers, text as is, a blob as "N bytes", a Boolean as "true"/"false", NULL as "".
QString valueText(const QVariant& value);

struct ConversionError {
    enum class Kind { InvalidInteger, InvalidFloat, InvalidBoolean };
    Kind kind = Kind::InvalidInteger;
    QString text; // as typed
    QString message() const;
};

// The typed value of an edited text for the column; an invalid QVariant stands for NULL: asked
// for, or an empty text in a nullable column that holds no text (a number, a date). A text column
// keeps an empty text as the empty string. The text is never trimmed.
Result<QVariant, ConversionError> convertValue(const QString& text, const ColumnInfo& column, bool isNull = false);

// Binary data is shown, never edited, and a key column addresses the row: neither is editable.
bool isEditable(const ColumnInfo& column, const DatabaseRecord& record);

// What the sheet's edits hold: the typed texts, and the columns the user set to NULL (true) or
// took out of NULL (false) with the NULL switch.
struct RecordEdits {
    QHash<QString, QString> texts;
    QHash<QString, bool> nulls;
};

// The edited text of a column: the typed one when there is one, else the stored value's text.
QString editedText(const QHash<QString, QString>& edited, const ColumnInfo& column,
                   const DatabaseRecord& record);
// Whether the column is NULL after the edits: as switched, else not once a text was typed, else as
// stored.
bool editedIsNull(const RecordEdits& edits, const ColumnInfo& column, const DatabaseRecord& record);
// True when an editable column's text or NULL state differs from its stored value's.
bool hasChanges(const DatabaseRecord& record, const std::vector<ColumnInfo>& columns, const RecordEdits& edits);
// The columns to send: only those that changed, converted (NULL where set). The first column (in
// table order) that does not convert decides the error.
Result<QVariantMap, ConversionError> changedValues(const DatabaseRecord& record,
                                                   const std::vector<ColumnInfo>& columns,
                                                   const RecordEdits& edits);

} // namespace velmora::database::records
