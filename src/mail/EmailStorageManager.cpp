#include "mail/EmailStorageManager.h"

#include "mail/EmailStorageSchema.h"
#include "mail/MailLog.h"
#include "mail/WideScan.h"
#include "platform/HomePaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>


namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

const QString kCreateEmails = uR"(CREATE TABLE IF NOT EXISTS emails (
    id TEXT PRIMARY KEY, message_id TEXT, site_id TEXT, timestamp INTEGER, from_email TEXT,
    from_name TEXT, to_addresses TEXT, cc_addresses TEXT, bcc_addresses TEXT, subject TEXT,
    html_body TEXT, text_body TEXT, headers TEXT, is_read INTEGER DEFAULT 0, raw_content TEXT,
    created_at INTEGER);
CREATE INDEX IF NOT EXISTS emails_by_time ON emails (timestamp);)"_s;

const QString kCreateAttachments = uR"(CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY, email_id TEXT, filename TEXT, content_type TEXT, size INTEGER,
    file_path TEXT, content_id TEXT, FOREIGN KEY (email_id) REFERENCES emails (id));
CREATE INDEX IF NOT EXISTS attachments_by_email ON attachments (email_id);)"_s;

// WAL with NORMAL sync: a commit survives a crash of the application and costs no fsync, so every
// message is committed before it is acknowledged at full speed. The log is copied back into the
// database by a passive checkpoint on another connection (see scheduleCheckpoint()).
// Each commit writes every page it changed to the log: the row with its overflow and a leaf of
// each index. 4 KB pages keep that near 20 KB for a 2 KB message (16 KB pages wrote about 80 KB);
// listing reads a little more for it. A page size only takes effect on a new file, before the log
// mode is set, so a database made with larger pages keeps them.
const QString kPragmas = u"PRAGMA page_size=4096; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                         "PRAGMA wal_autocheckpoint=0;"_s;
constexpr int kCheckpointFrames = 4096; // about 16 MB of log in 4 KB pages
} // namespace

using namespace storage_detail;

bool isCorruptionCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString EmailStorageError::message() const {
    QString base;
    switch (kind) {
    case EmailStorageErrorKind::SaveFailed:
        base = u"Failed to save email"_s;
        break;
    case EmailStorageErrorKind::UpdateFailed:
        base = u"Failed to update email"_s;
        break;
    case EmailStorageErrorKind::DeleteFailed:
        base = u"Failed to delete email"_s;
        break;
    }
    return detail.isEmpty() ? base : base + u": "_s + detail;
}

EmailStorageManager::EmailStorageManager(const HomePaths& home, Opening opening)
    : EmailStorageManager(QDir(home.documentsDir()).filePath(u"Velmora"_s), opening) {}

EmailStorageManager::EmailStorageManager(const QString& folder, Opening opening)
    : m_folder(folder)
    , m_dbPath(QDir(folder).filePath(u"emails.db"_s))
    , m_attachmentsDirectory(QDir(folder).filePath(u"attachments"_s)) {
    ensureFolders(folder); // at once: the parser writes attachments there
    if (opening == Opening::Now)
        openDatabase();
    else
        m_queue.async([this] { openDatabase(); });
}

EmailStorageManager::~EmailStorageManager() {
    // Saves and changes already submitted are done, bounded; the owners then drop the rest.
    if (!m_queue.isCurrent())
        (void)m_queue.waitIdle(TaskOwner::kDefaultBound);
}

void EmailStorageManager::ensureFolders(const QString& folder) {
    // Captured mail may hold tokens and personal data: the folders are the user's alone.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& path : {folder, m_attachmentsDirectory}) {
        QDir().mkpath(path);
        QFile::setPermissions(path, ownerOnly);
    }
}

bool EmailStorageManager::openDatabase() {
    auto opened = SqliteDatabase::open(m_dbPath);
    if (!opened) {
        mailLog(u"Unable to open email database: "_s + opened.error().message);
        if (isCorruptionCode(opened.error().code))
            return recoverDatabase();
        return false;
    }
    m_db = std::move(opened.value());
    QFile::setPermissions(m_dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool damaged = isDamaged();
    if (!m_db.isOpen())
        return false; // busy: try again at the next operation
    if (damaged) {
        mailLog(u"⚠️ Database corruption detected, attempting recovery..."_s);
        return recoverDatabase();
    }
    // The check read every page of the file: they go back now, and later work reads what it needs.
    sqlite3_db_release_memory(m_db.handle());
    (void)m_db.exec(kPragmas);
    sqlite3_wal_hook(m_db.handle(), &EmailStorageManager::onWalCommit, this);
    auto created = m_db.exec(kCreateEmails + kCreateAttachments);
    if (!created)
        mailLog(u"❌ Failed to create the email tables: "_s + created.error().message);
    return created.ok();
}

void EmailStorageManager::closeDatabase() {
    m_insertEmail.reset();
    m_insertAttachment.reset();
    m_db.close();
}

// A save binds its values to statements prepared once per connection.
Result<SqliteStatement*, SqliteError> EmailStorageManager::cached(std::optional<SqliteStatement>& slot,
                                                                  const QString& sql) {
    if (!slot) {
        auto prepared = m_db.prepare(sql);
        if (!prepared)
            return Result<SqliteStatement*, SqliteError>::failure(prepared.error());
        slot.emplace(std::move(prepared.value()));
    }
    slot->reset();
    return &*slot;
}

bool EmailStorageManager::ensureOpen() {
    return m_db.isOpen() || openDatabase();
}

// True only for real damage. A busy or locked database is not damaged: the connection is closed
// and reopened later instead of moving a healthy file aside.
bool EmailStorageManager::isDamaged() {
    auto result = m_db.scalar(u"PRAGMA integrity_check"_s);
    if (result)
        return result.value().toString() != u"ok"_s;
    if (isCorruptionCode(result.error().code))
        return true;
    mailLog(u"⚠️ Email database not available: "_s + result.error().message);
    closeDatabase();
    return false;
}

int EmailStorageManager::onWalCommit(void* manager, sqlite3*, const char*, int frames) {
    if (frames >= kCheckpointFrames)
        static_cast<EmailStorageManager*>(manager)->scheduleCheckpoint();
    return SQLITE_OK;
}

void EmailStorageManager::scheduleCheckpoint() {
    if (m_checkpointScheduled.exchange(true))
        return;
    m_checkpointQueue.async([this] {
        m_checkpointScheduled = false;
        std::lock_guard lock(m_checkpointMutex);
        if (m_checkpointGeneration != m_generation || !m_checkpointDb.isOpen()) {
            m_checkpointDb.close();
            auto opened = SqliteDatabase::open(m_dbPath, SqliteDatabase::Mode::ReadWrite);
            if (!opened)
                return;
            m_checkpointDb = std::move(opened.value());
            m_checkpointGeneration = m_generation;
        }
        (void)m_checkpointDb.exec(u"PRAGMA wal_checkpoint(PASSIVE)"_s);
    });
}

bool EmailStorageManager::recoverDatabase() {
    mailLog(u"🔧 Attempting database recovery..."_s);
    ++m_generation;
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointDb.close();
    }
    closeDatabase();
    const QString backup = m_dbPath + u".corrupted."_s + QString::number(QDateTime::currentSecsSinceEpoch());
    if (QFile::exists(m_dbPath)) {
        if (!QFile::rename(m_dbPath, backup)) {
            // The file is never deleted: without a backup there is no database until it is moved.
            mailLog(u"⚠️ Failed to backup corrupted database: "_s + backup);
            return false;
        }
        for (const auto& suffix : {u"-wal"_s, u"-shm"_s})
            QFile::rename(m_dbPath + suffix, backup + suffix);
        mailLog(u"📦 Corrupted database backed up to: "_s + backup);
    }
    auto opened = SqliteDatabase::open(m_dbPath);
    if (!opened) {
        mailLog(u"❌ Failed to create new database: %1 (code: %2)"_s.arg(opened.error().message)
                    .arg(opened.error().code));
        return false;
    }
    m_db = std::move(opened.value());
    QFile::setPermissions(m_dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    (void)m_db.exec(kPragmas);
    sqlite3_wal_hook(m_db.handle(), &EmailStorageManager::onWalCommit, this);
    if (!m_db.exec(kCreateEmails + kCreateAttachments)) {
        closeDatabase();
        return false;
    }
    mailLog(u"✅ New database created successfully"_s);
    return true;
}

namespace {

// Control characters other than tab, line feed and carriage return.
bool isRemoved(char16_t c) {
    return c < 0x20 && ((0xFFFFD9FFu >> c) & 1u);
}

} // namespace

QString EmailStorageManager::sanitizeForDatabase(const QString& text, int maxLength) {
    const auto removed = [](QChar c) { return isRemoved(c.unicode()); };
    // The common case (nothing to remove, within the cap) shares the text instead of copying it.
    QString out = wide::holdsControl(text) ? QString(text).removeIf(removed) : text;
    if (out.size() > maxLength) {
        out = out.left(maxLength);
        if (out.back().isHighSurrogate())
            out.chop(1);
        mailLog(
            u"⚠️ Content truncated to prevent database issues (original length: %1)"_s.arg(text.size()));
    }
    if (out.isEmpty() && !text.isEmpty())
        return u"[Content sanitized due to encoding issues]"_s;
    return out;
}

Email EmailStorageManager::cleanedForStorage(Email e) {
    e.messageId = sanitizeForDatabase(e.messageId);
    e.siteId = sanitizeForDatabase(e.siteId);
    e.from.email = sanitizeForDatabase(e.from.email);
    if (e.from.name)
        e.from.name = sanitizeForDatabase(*e.from.name);
    e.subject = sanitizeForDatabase(e.subject);
    if (e.htmlBody)
        e.htmlBody = sanitizeForDatabase(*e.htmlBody);
    if (e.textBody)
        e.textBody = sanitizeForDatabase(*e.textBody);
    e.rawContent = sanitizeForDatabase(e.rawContent);
    return e;
}

// Each text is cleaned once, the message's own as cleanedForStorage does it and then the JSON
// ones, and converted to UTF-8 here rather than when it is bound.
EmailStorageManager::PreparedEmail EmailStorageManager::prepareForStorage(Email email) {
    Email e = cleanedForStorage(std::move(email));
    const auto some = [](const std::optional<QString>& t) {
        return t ? std::optional<QByteArray>(t->toUtf8()) : std::nullopt;
    };
    const auto addresses = [](const std::optional<QList<EmailAddress>>& list) {
        return list ? std::optional<QByteArray>(sanitizeForDatabase(addressesToJson(*list)).toUtf8())
                    : std::nullopt;
    };
    const QByteArray to = sanitizeForDatabase(addressesToJson(e.to)).toUtf8();
    auto cc = addresses(e.cc);
    auto bcc = addresses(e.bcc);
    // Like every text, the raw message is capped: the inbox holds its messages in memory, and the
    // attachments beyond the cap are kept whole as files.
    StoredTexts texts{e.messageId.toUtf8(),   e.siteId.toUtf8(),
                      e.from.email.toUtf8(),  some(e.from.name),
                      to,                     std::move(cc),
                      std::move(bcc),         e.subject.toUtf8(),
                      some(e.htmlBody),       some(e.textBody),
                      sanitizeForDatabase(headersJson(e.headers)).toUtf8(), e.rawContent.toUtf8()};
    return PreparedEmail{std::move(e), std::move(texts)};
}

Result<void, SqliteError> EmailStorageManager::insertEmail(const Email& e, const StoredTexts& texts) {
    SqliteTransaction transaction(m_db);
    if (!transaction.begun())
        return Result<void, SqliteError>::failure(transaction.beginError());
    if (auto inserted = insertRows(e, texts); !inserted)
        return inserted;
    return transaction.commit();
}

Result<void, SqliteError> EmailStorageManager::insertRows(const Email& e, const StoredTexts& t) {
    using R = Result<void, SqliteError>;
    auto insert = cached(m_insertEmail, u"INSERT INTO emails ("_s + kEmailColumns +
                                            u", created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    if (!insert)
        return R::failure(insert.error());
    auto& s = *insert.value();
    const auto bindSome = [&s](int index, const std::optional<QByteArray>& text) {
        text ? s.bindText(index, *text) : s.bindNull(index);
    };
    s.bind(1, uuidText(e.id)).bindText(2, t.messageId).bindText(3, t.siteId);
    s.bind(4, int64_t(e.timestamp.toSecsSinceEpoch())).bindText(5, t.fromEmail);
    bindSome(6, t.fromName);
    s.bindText(7, t.to);
    bindSome(8, t.cc);
    bindSome(9, t.bcc);
    s.bindText(10, t.subject);
    bindSome(11, t.html);
    bindSome(12, t.text);
    s.bindText(13, t.headers).bind(14, e.isRead).bindText(15, t.raw);
    s.bind(16, int64_t(QDateTime::currentSecsSinceEpoch()));
    auto ran = s.run();
    s.reset(); // the bound texts are the caller's: nothing keeps them past this save
    if (!ran)
        return R::failure(ran.error());
    if (e.attachments.isEmpty())
        return {};
    auto att = cached(
        m_insertAttachment,
        u"INSERT INTO attachments (id, email_id, filename, content_type, size, file_path, content_id) VALUES (?,?,?,?,?,?,?)"_s);
    if (!att)
        return R::failure(att.error());
    for (const auto& a : e.attachments) {
        auto& st = *att.value();
        st.reset();
        st.bind(1, uuidText(a.id)).bind(2, uuidText(e.id)).bind(3, a.filename).bind(4, a.contentType);
        st.bind(5, int64_t(a.size)).bind(6, a.filePath);
        a.contentId ? st.bind(7, *a.contentId) : st.bindNull(7);
        if (auto ran = st.run(); !ran)
            return R::failure(ran.error());
    }
    return {};
}

StorageResult EmailStorageManager::saveEmailNow(const Email& email) {
    return saveNow(email, prepareForStorage(email).texts);
}

StorageResult EmailStorageManager::saveNow(const Email& email, const StoredTexts& texts) {
    contentLog(u"💾 Attempting to save email: "_s + email.subject);
    if (!ensureOpen()) {
        mailLog(u"❌ Database not initialized"_s);
        return failure(EmailStorageErrorKind::SaveFailed, u"the database is not available"_s);
    }
    auto saved = insertEmail(email, texts);
    if (!saved && isCorruptionCode(saved.error().code)) {
        mailLog(u"🔧 Database corruption detected, attempting recovery and retry..."_s);
        if (recoverDatabase()) {
            mailLog(u"🔄 Retrying save after database recovery..."_s);
            saved = insertEmail(email, texts);
        }
    }
    if (!saved) {
        mailLog(u"❌ Failed to execute statement: %1 (code: %2)"_s.arg(saved.error().message)
                    .arg(saved.error().code));
        return failure(EmailStorageErrorKind::SaveFailed, saved.error().message);
    }
    mailLog(u"✅ Email saved successfully to database"_s);
    return {};
}

void EmailStorageManager::saveEmailQueued(Email email, std::function<void(StorageResult)> done) {
    // Prepared here, off the queue that every save goes through.
    saveEmailQueued(prepareForStorage(std::move(email)), std::move(done));
}

void EmailStorageManager::saveEmailQueued(PreparedEmail prepared, std::function<void(StorageResult)> done) {
    bool schedule = false;
    {
        std::lock_guard lock(m_pendingMutex);
        m_pending.push_back({std::move(prepared), std::move(done)});
        schedule = !std::exchange(m_drainScheduled, true);
    }
    if (schedule)
        m_queue.async([this] { drainPending(); });
}

// Messages that arrive while the queue is busy are committed together: one transaction, one
// savepoint each, so a message that fails rolls back alone. Every message is still committed
// before its caller hears of it.
void EmailStorageManager::drainPending() {
    std::vector<PendingSave> batch;
    {
        std::lock_guard lock(m_pendingMutex);
        batch.swap(m_pending);
        m_drainScheduled = false;
    }
    if (batch.size() == 1 || !ensureOpen() || !m_db.exec(u"BEGIN IMMEDIATE"_s)) {
        for (auto& p : batch)
            p.done(saveNow(p.prepared.email, p.prepared.texts));
        return;
    }
    std::vector<std::optional<SqliteError>> errors(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        (void)m_db.exec(u"SAVEPOINT message"_s);
        if (auto inserted = insertRows(batch[i].prepared.email, batch[i].prepared.texts); !inserted) {
            errors[i] = inserted.error();
            (void)m_db.exec(u"ROLLBACK TO message"_s);
        }
        (void)m_db.exec(u"RELEASE message"_s);
    }
    const bool corrupt = std::any_of(errors.begin(), errors.end(),
                                     [](const auto& e) { return e && isCorruptionCode(e->code); });
    auto committed = corrupt ? Result<void, SqliteError>::failure({}) : m_db.exec(u"COMMIT"_s);
    if (!committed) {
        (void)m_db.exec(u"ROLLBACK"_s);
        for (auto& p : batch) // one by one, with the recovery of a damaged file
            p.done(saveNow(p.prepared.email, p.prepared.texts));
        return;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (errors[i])
            mailLog(u"❌ Failed to execute statement: %1 (code: %2)"_s.arg(errors[i]->message)
                        .arg(errors[i]->code));
        batch[i].done(errors[i] ? failure(EmailStorageErrorKind::SaveFailed, errors[i]->message)
                                : StorageResult());
    }
}

} // namespace velmora::mail
