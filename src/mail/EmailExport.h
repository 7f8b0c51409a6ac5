#pragma once

#include "mail/EmailRecords.h"

#include <QString>

namespace velmora::mail {

// Texts the mail screens build from a message; pure functions so their exact form is tested.
namespace email_text {

// "2024-01-15 10:30:00 +0000": the timestamp in UTC.
QString fixedDate(const QDateTime& timestamp);
// The message view's export: header lines with the Message-ID, the bodies, the attachments and
// the raw message.
QString detailExport(const Email& email);
// The inbox context menu's export: header lines, the bodies and the attachments.
QString menuExport(const Email& email);
// The headers, one "Name: value" line each.
QString headerLines(const Email& email);
// The symbol for an attachment's content type.
QString attachmentIconName(const QString& contentType);
// "1 attachment", "3 attachments".
QString attachmentCount(int count);
// "12 KB", "1.4 MB": a file size in kilobytes and up (1000 bytes a kilobyte).
QString byteCount(qint64 bytes);
// "5 min. ago", "3 days ago": the age of a message at `now`.
QString relativeAge(const QDateTime& timestamp, const QDateTime& now);
// The suggested file name of an export.
QString exportFileName(const Email& email);
// A name from a message made fit to offer in a save panel: its base name only, separators and
// control characters replaced, no leading dot, bounded length; `fallback` when nothing is left.
QString offeredFileName(const QString& name, const QString& fallback);

} // namespace email_text
} // namespace velmora::mail
