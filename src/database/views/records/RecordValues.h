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

// The typed value of an edited text for the column; an invalid QVariant stands for NULL (an empty
// text in a nullable column). The text is never trimmed.
Result<QVariant, ConversionError> convertValue(const QString& text, const ColumnInfo& column);

// Binary data is shown, never edited, and a key column addresses the row: neither is editable.
bool isEditable(const ColumnInfo& column, const DatabaseRecord& record);

// The edited text of a column: the typed one when there is one, else the stored value's text.
QString editedText(const QHash<QString, QString>& edited, const ColumnInfo& column,
                   const DatabaseRecord& record);
// True when an editable column's text differs from its stored value's text.
bool hasChanges(const DatabaseRecord& record, const std::vector<ColumnInfo>& columns,
                const QHash<QString, QString>& edited);
// The columns to send: only those whose text changed, converted; a cleared nullable column maps
// to NULL. The first column (in table order) that does not convert decides the error.
Result<QVariantMap, ConversionError> changedValues(const DatabaseRecord& record,
                                                   const std::vector<ColumnInfo>& columns,
                                                   const QHash<QString, QString>& edited);

} // namespace velmora::database::records
