#pragma once

#include <QLoggingCategory>
#include <QString>

namespace velmora::mail {

// Message content (lines, previews, addresses of a dialogue) is logged only under this category,
// which is off unless QT_LOGGING_RULES="velmora.mail.content.debug=true" turns it on: captured mail
// may hold tokens and personal data that do not belong in the system log.
Q_DECLARE_LOGGING_CATEGORY(lcMailContent)

// An operational line for the system log (no message content).
void mailLog(const QString& line);
// A line that carries message content: debug category only.
void contentLog(const QString& line);
// The first `n` characters of a text, for previews.
QString preview(const QString& text, int n);

} // namespace velmora::mail
