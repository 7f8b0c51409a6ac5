/*
 * Lists stored messages with their attachments, fetches raw text, changes the read mark and
 * deletes messages, all over the manager's one connection m_db, so these calls belong on the
 * storage queue. The operations start with ensureOpen(); when it fails, reads come back empty and
 * changes return an error. A listing runs two queries over the same selection, first the
 * attachments grouped by email id, then the message rows, and joins them in memory. A deletion
 * removes rows in one transaction and touches files only after the commit.
 */
#include "mail/EmailStorageManager.h"

#include "mail/EmailStorageSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velmora::mail {

using namespace storage_detail;

namespace {

// Text that is not a JSON object gives an empty map, and a value that is not a string becomes an
// empty one, so unreadable headers do not cost the whole message.
HeaderMap headersFromJson(const QString& text) {
    HeaderMap map;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

// Keeps a NULL column apart from an empty string: the first gives nullopt, the second a text that
// is present but empty.
std::optional<QString> optionalText(const SqliteStatement& s, int column) {
    return s.isNull(column) ? std::nullopt : std::optional<QString>(s.text(column));
}

// Reads the columns by their position in kEmailColumns. A row is rejected when its id, message_id,
// site_id, from_email, to_addresses, subject or headers is NULL, or when the id does not parse;
// getEmailsNow() skips such a row and goes on with the rest.
std::optional<Email> emailFromRow(const SqliteStatement& s) {
    for (int column : {0, 1, 2, 4, 6, 9, 12})
        if (s.isNull(column))
            return std::nullopt;
    Email e;
    e.id = QUuid::fromString(s.text(0));
    if (e.id.isNull())
        return std::nullopt;
    e.messageId = s.text(1);
    e.siteId = s.text(2);
    e.timestamp = QDateTime::fromSecsSinceEpoch(s.int64(3), Qt::UTC);
    e.from = EmailAddress{s.text(4), optionalText(s, 5)};
    e.to = addressesFromJson(s.text(6)).value_or(QList<EmailAddress>{});
    if (!s.isNull(7))
        e.cc = addressesFromJson(s.text(7));
    if (!s.isNull(8))
        e.bcc = addressesFromJson(s.text(8));
    e.subject = s.text(9);
    e.htmlBody = optionalText(s, 10);
    e.textBody = optionalText(s, 11);
    e.headers = headersFromJson(s.text(12));
    e.isRead = s.int64(13) == 1;
    // NULL is the usual case in a listing made with RawContent::Omitted.
    e.rawContent = s.isNull(14) ? QString() : s.text(14);
    return e;
}

// Binds the optional site and the limit of a listing query and hands each row to `onRow`.
template <typename F>
void forEachRow(SqliteStatement& s, const std::optional<QString>& siteId, int limit, F&& onRow) {
    // The limit's parameter number depends on the site: with a site the site is 1 and the limit 2,
    // without one the limit is 1. The SQL must therefore place the site's placeholder before the
    // limit's.
    int index = 1;
    if (siteId)
        s.bind(index++, *siteId);
    s.bind(index, limit);
    // A step that fails counts as Done, so the loop ends with the rows read so far.
    while (s.step().valueOr(SqliteStatement::Step::Done) == SqliteStatement::Step::Row)
        onRow(s);
}

} // namespace

// `emailQuery` must yield an id column and carry the placeholders that forEachRow() binds. If the
// statement cannot be prepared the map is empty, and the messages are still listed, without
// attachments.
QHash<QString, QList<EmailAttachment>>
EmailStorageManager::attachmentsFor(const QString& emailQuery, const std::optional<QString>& siteId,
                                    int limit) {
    QHash<QString, QList<EmailAttachment>> byEmail;
    auto q = m_db.prepare(
        u"SELECT a.id, a.email_id, a.filename, a.content_type, a.size, a.file_path, a.content_id "
        "FROM attachments a JOIN ("_s +
        emailQuery + u") e ON a.email_id = e.id ORDER BY a.rowid"_s);
    if (!q)
        return byEmail;
    forEachRow(q.value(), siteId, limit, [&byEmail](const SqliteStatement& s) {
        const QUuid id = QUuid::fromString(s.text(0));
        if (id.isNull() || s.isNull(2) || s.isNull(3) || s.isNull(5))
            return;
        // Upper-cased to meet the uuidText() key that getEmailsNow() looks up.
        byEmail[s.text(1).toUpper()].append(
            EmailAttachment{id, s.text(2), s.text(3), s.int64(4), s.text(5), optionalText(s, 6)});
    });
    return byEmail;
}

QList<Email> EmailStorageManager::getEmailsNow(const std::optional<QString>& siteId, int limit,
                                               RawContent raw) {
    QList<Email> list;
    if (!ensureOpen())
        return list;
    const QString where = siteId ? u" WHERE site_id = ?"_s : QString();
    // Timestamps are whole seconds, so rowid decides between messages of the same second. Both
    // queries must use the same filter, order and limit; otherwise LIMIT could pick different
    // messages for each and some would lose their attachments.
    const QString order = u" ORDER BY timestamp DESC, rowid DESC LIMIT ?"_s;
    auto attachments = attachmentsFor(u"SELECT id FROM emails"_s + where + order, siteId, limit);
    // The raw column is replaced by NULL, not dropped, so the row keeps its 15 columns and
    // emailFromRow() can still read index 14.
    QString columns = kEmailColumns;
    if (raw == RawContent::Omitted)
        columns.replace(u"raw_content"_s, u"NULL"_s);
    auto q = m_db.prepare(u"SELECT "_s + columns + u" FROM emails"_s + where + order);
    // Bounds only the memory set aside, not the result: a limit of -1 reserves nothing, one of
    // 5,000,000 reserves 100,000 entries.
    list.reserve(std::clamp(limit, 0, 100000));
    if (!q)
        return list;
    forEachRow(q.value(), siteId, limit, [&](const SqliteStatement& s) {
        if (auto e = emailFromRow(s)) {
            e->attachments = attachments.value(uuidText(e->id));
            list.append(std::move(*e));
        }
    });
    return list;
}

// An unavailable database, an unknown id and a NULL raw text all give an empty string.
QString EmailStorageManager::rawContentNow(const QUuid& id) {
    if (!ensureOpen())
        return {};
    auto q = m_db.prepare(u"SELECT raw_content FROM emails WHERE id = ?"_s);
    if (!q || q.value().bind(1, uuidText(id)).step().valueOr(SqliteStatement::Step::Done) !=
                  SqliteStatement::Step::Row)
        return {};
    return q.value().isNull(0) ? QString() : q.value().text(0);
}

StorageResult EmailStorageManager::setRead(const QUuid& id, bool read) {
    if (!ensureOpen())
        return failure(EmailStorageErrorKind::UpdateFailed, u"the database is not available"_s);
    auto q = m_db.prepare(read ? u"UPDATE emails SET is_read = 1 WHERE id = ?"_s
                               : u"UPDATE emails SET is_read = 0 WHERE id = ?"_s);
    if (!q)
        return failure(EmailStorageErrorKind::UpdateFailed, q.error().message);
    if (auto ran = q.value().bind(1, uuidText(id)).run(); !ran)
        return failure(EmailStorageErrorKind::UpdateFailed, ran.error().message);
    return {};
}

// With an id the condition becomes, for example, " WHERE email_id = ?"; without one it is empty
// and the same statements clear both tables. That is why the id is bound only when there is one.
StorageResult EmailStorageManager::deleteWhere(const std::optional<QString>& id, EmailStorageErrorKind kind) {
    const auto condition = [&id](const QString& column) {
        return id ? u" WHERE "_s + column + u" = ?"_s : QString();
    };
    if (!ensureOpen())
        return failure(kind, u"the database is not available"_s);
    QStringList files;
    {
        SqliteTransaction transaction(m_db);
        // The paths have to be read before the rows that hold them are deleted.
        auto paths = m_db.prepare(u"SELECT file_path FROM attachments"_s + condition(u"email_id"_s));
        if (!paths)
            return failure(kind, paths.error().message);
        if (id)
            paths.value().bind(1, *id);
        while (paths.value().step().valueOr(SqliteStatement::Step::Done) == SqliteStatement::Step::Row)
            files << paths.value().text(0);
        const QStringList statements{u"DELETE FROM attachments"_s + condition(u"email_id"_s),
                                     u"DELETE FROM emails"_s + condition(u"id"_s)};
        for (const QString& sql : statements) {
            auto q = m_db.prepare(sql);
            if (!q)
                return failure(kind, q.error().message);
            if (id)
                q.value().bind(1, *id);
            if (auto ran = q.value().run(); !ran)
                return failure(kind, ran.error().message);
        }
        if (auto committed = transaction.commit(); !committed)
            return failure(kind, committed.error().message);
    }
    // Runs after the commit, so a failed deletion returns earlier and leaves the files of the
    // remaining rows in place.
    removeAttachmentFiles(files);
    return {};
}

StorageResult EmailStorageManager::deleteEmailNow(const QUuid& id) {
    return deleteWhere(uuidText(id), EmailStorageErrorKind::DeleteFailed);
}

StorageResult EmailStorageManager::clearAllEmailsNow() {
    return deleteWhere(std::nullopt, EmailStorageErrorKind::DeleteFailed);
}

void EmailStorageManager::removeAttachmentFiles(const QStringList& paths) const {
    // Only files directly inside our own attachments folder: a row written by another program
    // must not make us delete anything else.
    const QString folder = QDir(m_attachmentsDirectory).canonicalPath();
    // canonicalPath() resolves links and "..": with the folder /data/attachments, the path
    // /data/attachments/../emails.db gives /data and is skipped. It is empty for something that
    // does not exist, so exists() also keeps a missing file from matching a missing folder.
    for (const auto& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && info.canonicalPath() == folder)
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace velmora::mail
