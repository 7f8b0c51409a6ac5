#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Small helpers shared by the readers of a project's files, which read text and never run it.
namespace velmora::text {

// Splits at every line break (LF, VT, FF, CR, NEL, LS, PS). A CR LF pair is one break, so line
// numbers in messages match what an editor shows for files written on Windows.
QStringList splitLines(const QString& text);

// The whole file as UTF-8; the error is a readable description (missing, unreadable, not UTF-8).
Result<QString, QString> readUtf8File(const QString& path);

// base + "/" + relative with exactly one separator between them.
QString joinPath(const QString& base, const QString& relative);

// The value without any of the given characters at either end.
QString trimmedOf(const QString& value, QStringView characters);

// The value without spaces and tabs at either end (line breaks are kept).
QString trimmedBlanks(const QString& value);

// A value written between double quotes in the shell's double-quote form (", \\, $ and ` after a
// backslash), given with or without its quotes: the value itself. Text that is not one quoted
// value is given back unchanged.
QString shellDoubleQuotedValue(const QString& text);

// An optional sign and decimal digits within the signed 64-bit range; anything else is no value.
std::optional<int64_t> integerValue(QStringView text);

} // namespace velmora::text
