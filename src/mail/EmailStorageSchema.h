/*
 * Gives the column list of the emails table, the JSON form of the headers, and a shorthand for a
 * failed StorageResult.
 */
#pragma once

// Pieces of the captured-mail database shared by the manager's save and query code.

#include "mail/EmailStorageManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::mail::storage_detail {

using namespace Qt::StringLiterals;

// emailFromRow() reads these by position, from id at 0 to raw_content at 14, so a change of order
// here needs the same change there.
inline const QString kEmailColumns =
    u"id, message_id, site_id, timestamp, from_email, from_name, to_addresses, "
    "cc_addresses, bcc_addresses, subject, html_body, text_body, headers, is_read, "
    "raw_content"_s;

inline QString headersJson(const HeaderMap& headers) {
    QJsonObject o;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

inline StorageResult failure(EmailStorageErrorKind kind, const QString& detail) {
    return StorageResult::failure(EmailStorageError{kind, detail});
}

} // namespace velmora::mail::storage_detail
