#pragma once

#include "debug/DebugRecords.h"

#include <QList>
#include <QString>

namespace velmora::debug {

// Ruby's debug gem answers `info locals` with one "name = value" line per variable and `bt` with
// one "#N  method at file:line" line per frame (the current one marked "=>"), colours aside.
// These read such an answer; lines of another form (the prompt, the application's own log lines
// that came meanwhile) are passed over. Nothing read is an empty list.
bool asksForLocals(const QString& command);
bool asksForBacktrace(const QString& command);
QList<DebugVariable> readLocals(const QString& answer);
QList<DebugStackFrame> readBacktrace(const QString& answer);

// The class a value's inspected form shows ("3" Integer, "\"a\"" String, "#<User id: 1>" User);
// "Object" when the form does not tell.
QString inspectedType(const QString& value);

} // namespace velmora::debug
