#pragma once

#include "mail/EmailRecords.h"
#include "platform/MainThread.h"
#include "platform/Result.h"
#include "platform/Sqlite.h"
#include "platform/TaskOwner.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace velmora {
class HomePaths;
}

namespace velmora::mail {

enum class EmailStorageErrorKind { SaveFailed, UpdateFailed, DeleteFailed };

struct EmailStorageError {
    EmailStorageErrorKind kind = EmailStorageErrorKind::SaveFailed;
    QString detail; // the database's own words, when there are any
    QString message() const;
};

using StorageResult = Result<void, EmailStorageError>;

// The captured-mail database ~/Documents/Velmora/emails.db with its attachments folder. The
// connection belongs to one serial owner of background work ("com.velmora.emailstorage"): the *Now
// operations run there (or in a test that owns the manager), and the asynchronous forms submit
// them to it and hand the result back on the receiver's thread, dropping it when the receiver is
// gone. Destroying the manager waits, within the owner's bound, for the work already submitted.
class EmailStorageManager {
public:
    static constexpr int kMaxTextLength = 1'000'000;

    // When the database is opened and checked: in the constructor, or as the queue's first block.
    // The check reads the whole file, which for a large mailbox takes a noticeable time; the
    // application opens it on the queue so that its start does not wait for it. Either way the
    // folders exist when the constructor returns.
    enum class Opening { Now, OnQueue };
    explicit EmailStorageManager(const HomePaths& home, Opening opening = Opening::Now);
    // The folder holding emails.db and attachments/ (tests and tools).
    explicit EmailStorageManager(const QString& folder, Opening opening = Opening::Now);
    ~EmailStorageManager();
    EmailStorageManager(const EmailStorageManager&) = delete;
    EmailStorageManager& operator=(const EmailStorageManager&) = delete;

    const QString& dbPath() const { return m_dbPath; }
    const QString& attachmentsDirectory() const { return m_attachmentsDirectory; }
    TaskOwner& queue() { return m_queue; }
    // Whether the connection is open; on the queue, or once an opening on the queue is done.
    bool isOpen() const { return m_db.isOpen(); }

    // The texts of a message as the emails table keeps them, in UTF-8: cleaned, the addresses and
    // headers as JSON.
    struct StoredTexts {
        QByteArray messageId, siteId, fromEmail;
        std::optional<QByteArray> fromName;
        QByteArray to;
        std::optional<QByteArray> cc, bcc;
        QByteArray subject;
        std::optional<QByteArray> html, text;
        QByteArray headers, raw;
    };
    // A message cleaned for storage (as cleanedForStorage gives it) and its texts as stored. Built
    // off the storage queue, where a save of it then only binds the texts.
    struct PreparedEmail {
        Email email;
        StoredTexts texts;
    };
    static PreparedEmail prepareForStorage(Email email);

    // The message row and its attachment rows in one transaction: all of them or none.
    StorageResult saveEmailNow(const Email& email);
    // Saves on the queue and calls `done` there with the outcome. Saves that queue up while the
    // database is busy share one commit; each message keeps its own all-or-nothing savepoint.
    void saveEmailQueued(Email email, std::function<void(StorageResult)> done);
    void saveEmailQueued(PreparedEmail prepared, std::function<void(StorageResult)> done);
    // Lists leave the raw message out when asked to: it is the largest text of a message and only
    // the message view's Raw mode and export need it, which fetch it with rawContentNow().
    enum class RawContent { Included, Omitted };
    QList<Email> getEmailsNow(const std::optional<QString>& siteId, int limit,
                              RawContent raw = RawContent::Included);
    QString rawContentNow(const QUuid& id);
    StorageResult markAsReadNow(const QUuid& id) { return setRead(id, true); }
    StorageResult markAsUnreadNow(const QUuid& id) { return setRead(id, false); }
    // Deletes the rows and then the message's attachment files.
    StorageResult deleteEmailNow(const QUuid& id);
    StorageResult clearAllEmailsNow();

    // Runs `work` on the queue and `done` with its result on the main thread, where the receiver
    // lives; the result is dropped when the receiver is gone by then. The guard is only read on
    // the main thread, so the receiver cannot vanish between the check and the call.
    template <typename T>
    void run(std::function<T(EmailStorageManager&)> work, QObject* receiver, std::function<void(T)> done) {
        QPointer<QObject> guard(receiver);
        m_queue.async([this, work = std::move(work), guard, done = std::move(done)] {
            postToMain(guard, [done, result = work(*this)] { done(result); });
        });
    }

    // Cleans one text for the emails table: control characters but tab, LF and CR removed,
    // length capped at kMaxTextLength.
    static QString sanitizeForDatabase(const QString& text, int maxLength = kMaxTextLength);

private:
    // The message with its texts cleaned as the table stores them.
    static Email cleanedForStorage(Email email);
    void ensureFolders(const QString& folder);
    bool openDatabase();
    bool ensureOpen();
    void closeDatabase();
    Result<SqliteStatement*, SqliteError> cached(std::optional<SqliteStatement>& slot, const QString& sql);
    bool isDamaged();
    bool recoverDatabase();
    StorageResult saveNow(const Email& email, const StoredTexts& texts);
    Result<void, SqliteError> insertEmail(const Email& email, const StoredTexts& texts);
    Result<void, SqliteError> insertRows(const Email& email, const StoredTexts& texts);
    void drainPending();
    StorageResult setRead(const QUuid& id, bool read);
    StorageResult deleteWhere(const std::optional<QString>& id, EmailStorageErrorKind kind);
    QHash<QString, QList<EmailAttachment>> attachmentsFor(const QString& emailQuery,
                                                          const std::optional<QString>& siteId, int limit);
    void removeAttachmentFiles(const QStringList& paths) const;

    QString m_folder;
    QString m_dbPath;
    QString m_attachmentsDirectory;
    SqliteDatabase m_db;
    std::optional<SqliteStatement> m_insertEmail, m_insertAttachment; // of m_db
    struct PendingSave {
        PreparedEmail prepared;
        std::function<void(StorageResult)> done;
    };
    std::mutex m_pendingMutex;
    std::vector<PendingSave> m_pending;
    bool m_drainScheduled = false;
    // Checkpoints copy the write-ahead log into the database from a connection of their own, so
    // saves go on while they run (a passive checkpoint never blocks a writer).
    void scheduleCheckpoint();
    static int onWalCommit(void* manager, sqlite3* db, const char* name, int frames);
    std::mutex m_checkpointMutex; // the checkpoint connection, which a recovery closes
    SqliteDatabase m_checkpointDb;
    std::atomic<int> m_generation{0}; // a recovery replaces the file
    int m_checkpointGeneration = -1;
    std::atomic<bool> m_checkpointScheduled{false};
    TaskOwner m_checkpointQueue{QStringLiteral("com.velmora.emailstorage.checkpoint")};
    TaskOwner m_queue{QStringLiteral("com.velmora.emailstorage")};
};

bool isCorruptionCode(int sqliteCode);

} // namespace velmora::mail
