/*
 * Exercises the SQLite mail storage on real files below a temporary home folder, from permissions
 * and field round trips to recovery, locking, batching and the write-ahead log. Most tests take
 * the storage from a shared fixture and call its direct methods, while a few go through its worker
 * queue. Several open a second connection to the same database file, to plant a trigger, hold a
 * lock or count rows without relying on the storage's own reading code.
 */
#include "SmtpTestSupport.h"

#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using velmora::test::waitUntil;
using namespace Qt::StringLiterals;

namespace {
// Puts the file inside the storage's own attachments folder. That place matters to the deletion
// test, because files recorded elsewhere are left on disk.
QString writeAttachment(const EmailStorageManager& s, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(s.attachmentsDirectory()).filePath(name);
    velmora::test::writeFile(path, bytes);
    return path;
}
// Counts through a connection of its own, so it sees committed rows only. The table name is pasted
// into the statement, since SQL cannot bind an identifier, and must therefore be a literal from
// these tests.
qint64 rowCount(const QString& dbPath, const QString& table) {
    auto db = SqliteDatabase::open(dbPath);
    return db.value().scalar(u"SELECT count(*) FROM "_s + table).value().toLongLong();
}
// Every permission bit for group and others. A path is private when it shares none of them, so the
// checks below mask with this and expect zero.
const auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

TEST(EmailStorage, LivesInDocumentsWithPrivatePermissions) {
    MailFixture f;
    EXPECT_EQ(f.storage.dbPath(), f.home.file(u"Documents/Velmora/emails.db"_s));
    EXPECT_EQ(f.storage.attachmentsDirectory(), f.home.file(u"Documents/Velmora/attachments"_s));
    for (const auto& path :
         {f.storage.dbPath(), f.storage.attachmentsDirectory(), f.home.file(u"Documents/Velmora"_s)})
        EXPECT_FALSE(QFileInfo(path).permissions() & kOthers) << path.toStdString();
}

TEST(EmailStorage, SavesAndReadsBackEveryField) {
    MailFixture f;
    Email e = makeEmail(u"Welcome"_s);
    // The empty cc set here and the bcc left unset must come back as two different things, which
    // the last two checks of this test tell apart.
    e.cc = QList<EmailAddress>{};
    e.htmlBody = u"<p>hi</p>"_s;
    e.attachments = {{QUuid::createUuid(), u"a.txt"_s, u"text/plain"_s, 3,
                      writeAttachment(f.storage, u"A_a.txt"_s, "abc"), u"cid1"_s}};
    ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    const auto list = f.storage.getEmailsNow(std::nullopt, 10);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], e);
    EXPECT_TRUE(list[0].cc.has_value());
    EXPECT_FALSE(list[0].bcc.has_value());
}

TEST(EmailStorage, EveryDeliveryIsKeptAndListedNewestFirst) {
    MailFixture f;
    Email a = makeEmail(u"first"_s, u"a.test"_s, 100);
    Email b = makeEmail(u"second"_s, u"b.test"_s, 200);
    // Both messages carry the same message id. It must not act as a unique key, or the second save
    // would fail or replace the first message.
    b.messageId = a.messageId;
    ASSERT_TRUE(f.storage.saveEmailNow(a).ok());
    ASSERT_TRUE(f.storage.saveEmailNow(b).ok());
    auto all = f.storage.getEmailsNow(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].subject, u"second"_s);
    EXPECT_EQ(f.storage.getEmailsNow(u"a.test"_s, 10).size(), 1);
    EXPECT_EQ(f.storage.getEmailsNow(std::nullopt, 1).size(), 1);
}

TEST(EmailStorage, CleansTextsBeforeStoring) {
    // The literal's length is known at compile time, so the U+0000 after the first letter does not
    // end the string. Three control characters go, while tab, line feed and carriage return stay.
    EXPECT_EQ(EmailStorageManager::sanitizeForDatabase(u"a\u0000b\u000Bc\u000Cd\te\nf\rg"_s),
              u"abcd\te\nf\rg"_s);
    // Text that consists only of removed characters becomes a fixed notice, so the reader can tell
    // it from a message that was empty to begin with.
    EXPECT_EQ(EmailStorageManager::sanitizeForDatabase(u"\u0001"_s),
              u"[Content sanitized due to encoding issues]"_s);
    EXPECT_EQ(EmailStorageManager::sanitizeForDatabase(QString()), QString());
    // The second argument caps the length: eleven characters with a cap of ten come back as ten.
    EXPECT_EQ(EmailStorageManager::sanitizeForDatabase(QString(11, u'x'), 10).size(), 10);

    // Each character at every place in a longer text: only control characters other than tab,
    // line feed and carriage return go, wherever they stand.
    for (const char16_t c : {0x00, 0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1F, 0x20, 0x7F, 0x85, 0x8000,
                             0x8009, 0x801F, 0xFFFF}) {
        // Values from 0x8000 up are in the list because a signed 16-bit comparison would take
        // 0x8000 for a negative number and drop it, and a test of the low byte alone would mistake
        // 0x801F for the control character 0x1F. Both must stay.
        const bool removed = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        // Twenty-one is two groups of eight and five over, or one of sixteen and five over. Code
        // that handles characters in blocks thus gets tried in its blocks as well as in its
        // remainder.
        for (qsizetype at = 0; at < 21; ++at) {
            QString text(21, u'x');
            text[at] = QChar(c);
            QString expected = text;
            if (removed)
                expected.remove(at, 1);
            EXPECT_EQ(EmailStorageManager::sanitizeForDatabase(text), expected) << int(c) << " at " << at;
        }
    }
}

TEST(EmailStorage, MessageAndAttachmentRowsCommitTogether) {
    MailFixture f;
    {
        // The connection lives only in this block. The trigger is stored in the database file, so
        // the storage's own connection meets it on the next save.
        auto db = SqliteDatabase::open(f.storage.dbPath());
        ASSERT_TRUE(
            db.value()
                .exec(
                    u"CREATE TRIGGER boom BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'boom'); END;"_s)
                .ok());
    }
    Email e = makeEmail(u"with attachment"_s);
    e.attachments = {{QUuid::createUuid(), u"a.txt"_s, u"text/plain"_s, 1, u"/nowhere"_s, std::nullopt}};
    const auto saved = f.storage.saveEmailNow(e);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, EmailStorageErrorKind::SaveFailed);
    // The attachment insert is the one that aborts, so a message row left here would mean the two
    // were not in one transaction.
    EXPECT_EQ(rowCount(f.storage.dbPath(), u"emails"_s), 0);
    // A message without attachments never fires the trigger. Its success also shows that the
    // failed save left no transaction open behind it.
    EXPECT_TRUE(f.storage.saveEmailNow(makeEmail(u"plain"_s)).ok());
}

TEST(EmailStorage, DeletingRemovesRowsAndAttachmentFiles) {
    MailFixture f;
    Email a = makeEmail(u"a"_s);
    a.attachments = {{QUuid::createUuid(), u"a.bin"_s, u"x/y"_s, 1,
                      writeAttachment(f.storage, u"A_a.bin"_s, "a"), std::nullopt}};
    Email b = makeEmail(u"b"_s);
    b.attachments = {{QUuid::createUuid(), u"b.bin"_s, u"x/y"_s, 1,
                      writeAttachment(f.storage, u"B_b.bin"_s, "b"), std::nullopt}};
    // This file is recorded as an attachment but lies outside the attachments folder. Its row has
    // to go on clearing, its contents must not.
    const QString outside = f.home.file(u"keep.txt"_s);
    velmora::test::writeFile(outside, "keep");
    Email c = makeEmail(u"c"_s);
    c.attachments = {{QUuid::createUuid(), u"keep.txt"_s, u"text/plain"_s, 4, outside, std::nullopt}};
    for (const auto& e : {a, b, c})
        ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    const auto deleted = f.storage.deleteEmailNow(a.id);
    ASSERT_TRUE(deleted.ok()) << deleted.error().message().toStdString();
    EXPECT_FALSE(QFile::exists(a.attachments[0].filePath));
    EXPECT_TRUE(QFile::exists(b.attachments[0].filePath));
    // Marking an id that matches no row counts as success, so a caller need not check first
    // whether the message still exists.
    EXPECT_TRUE(f.storage.markAsReadNow(QUuid::createUuid()).ok());
    ASSERT_TRUE(f.storage.clearAllEmailsNow().ok());
    EXPECT_FALSE(QFile::exists(b.attachments[0].filePath));
    EXPECT_TRUE(QFile::exists(outside)); // never anything outside the attachments folder
    // Clearing must take the attachment rows along with the messages, including the row whose file
    // was kept.
    EXPECT_EQ(rowCount(f.storage.dbPath(), u"attachments"_s), 0);
}

TEST(EmailStorage, ReadMarksPersist) {
    MailFixture f;
    const Email e = makeEmail(u"x"_s);
    ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    ASSERT_TRUE(f.storage.markAsReadNow(e.id).ok());
    EXPECT_TRUE(f.storage.getEmailsNow(std::nullopt, 1)[0].isRead);
    ASSERT_TRUE(f.storage.markAsUnreadNow(e.id).ok());
    EXPECT_FALSE(f.storage.getEmailsNow(std::nullopt, 1)[0].isRead);
}

TEST(EmailStorage, CorruptFileIsMovedAsideNeverDeleted) {
    velmora::test::TempHome home;
    const QString folder = home.file(u"Documents/Velmora"_s);
    // A SQLite database begins with a fixed header text, so 8192 equal letters cannot pass for
    // one.
    const QByteArray garbage(8192, 'g');
    velmora::test::writeFile(folder + u"/emails.db"_s, garbage);
    EmailStorageManager storage{HomePaths(home.path())};
    // In this mode the opening and the recovery are over when the constructor returns, so the
    // state can be asked for directly.
    EXPECT_TRUE(storage.isOpen());
    // The moved file's name ends in a part that varies, hence the wildcard. Its contents must
    // match the original byte for byte, as the check below requires.
    const auto backups = QDir(folder).entryList({u"emails.db.corrupted.*"_s});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(velmora::test::readFile(folder + u"/"_s + backups[0]), garbage);
    EXPECT_TRUE(storage.saveEmailNow(makeEmail(u"after recovery"_s)).ok());
}

TEST(EmailStorage, AStoreOpenedOnItsQueueIsCheckedAndRecoveredThere) {
    velmora::test::TempHome home;
    const QString folder = home.file(u"Documents/Velmora"_s);
    const QByteArray garbage(8192, 'g');
    velmora::test::writeFile(folder + u"/emails.db"_s, garbage);
    EmailStorageManager storage{HomePaths(home.path()), EmailStorageManager::Opening::OnQueue};
    EXPECT_TRUE(QFileInfo(folder + u"/attachments"_s).isDir()); // at once, for the parser
    // The constructor may return before the database is open. Asking on the queue puts the
    // question behind the opening task, while a direct call from this thread could come too early.
    EXPECT_TRUE(onStorageQueue<bool>(storage, [](EmailStorageManager& s) { return s.isOpen(); }));
    const auto backups = QDir(folder).entryList({u"emails.db.corrupted.*"_s});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(velmora::test::readFile(folder + u"/"_s + backups[0]), garbage);
    EXPECT_TRUE(onStorageQueue<bool>(storage,
                                     [](EmailStorageManager& s) { return s.saveEmailNow(makeEmail(u"after"_s)).ok(); }));
    EXPECT_EQ(onStorageQueue<qsizetype>(storage,
                                        [](EmailStorageManager& s) { return s.getEmailsNow(std::nullopt, 5).size(); }),
              1);
}

TEST(EmailStorage, BusyDatabaseIsNotTreatedAsCorrupt) {
    velmora::test::TempHome home;
    const QString folder = home.file(u"Documents/Velmora"_s);
    { EmailStorageManager first{HomePaths(home.path())}; }
    auto locker = SqliteDatabase::open(folder + u"/emails.db"_s);
    // In write-ahead mode an exclusive transaction alone still lets other connections read. The
    // exclusive locking mode shuts those out too, so the storage opened next cannot even look at
    // the file.
    ASSERT_TRUE(locker.value().exec(u"PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"_s).ok());
    // Opening now meets a locked file. If that were taken for damage, a healthy database would be
    // moved aside and the user's mail would seem to vanish.
    EmailStorageManager blocked{folder};
    EXPECT_TRUE(QDir(folder).entryList({u"emails.db.corrupted.*"_s}).isEmpty());
    ASSERT_TRUE(locker.value().exec(u"COMMIT"_s).ok());
    // In exclusive locking mode a commit ends the transaction but keeps the file lock; closing the
    // connection is what gives it up.
    locker.value().close();
    EXPECT_TRUE(blocked.saveEmailNow(makeEmail(u"later"_s)).ok()); // reopened once the lock is gone
}

TEST(EmailStorage, QueuedSavesShareACommitAndFailAlone) {
    MailFixture f;
    {
        auto db = SqliteDatabase::open(f.storage.dbPath());
        // Only the subject bad is refused, so one save in the middle of the batch fails while its
        // neighbours are valid.
        ASSERT_TRUE(db.value()
                        .exec(u"CREATE TRIGGER boom BEFORE INSERT ON emails WHEN NEW.subject = 'bad' "
                              "BEGIN SELECT RAISE(ABORT, 'boom'); END;"_s)
                        .ok());
    }
    // Written by this thread and read by the queue's worker, hence atomic.
    std::atomic<bool> release{false};
    f.storage.queue().async([&release] { // holds the queue so that the saves below form one batch
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::mutex mutex;
    QStringList outcomes;
    for (const auto& subject : {u"good"_s, u"bad"_s, u"also good"_s})
        f.storage.saveEmailQueued(makeEmail(subject), [&, subject](StorageResult r) {
            // The outcome list is filled from the callbacks, which need not run on the test's
            // thread.
            std::lock_guard lock(mutex);
            outcomes << subject + (r.ok() ? u" ok"_s : u" failed"_s);
        });
    release = true;
    // Once the queue is idle no callback is left to run, so the list can be read below without
    // taking the lock.
    ASSERT_TRUE(f.storage.queue().waitIdle(std::chrono::seconds(60)));
    // The failed save must neither undo the good one before it nor stop the one after it, and the
    // results arrive in the order the saves were queued.
    EXPECT_EQ(outcomes, (QStringList{u"good ok"_s, u"bad failed"_s, u"also good ok"_s}));
    EXPECT_EQ(rowCount(f.storage.dbPath(), u"emails"_s), 2);
}

// What one small message costs the disk: the pages its commit writes to the log.
TEST(EmailStorage, ASmallMessageWritesAFewSmallPagesToTheLog) {
    MailFixture f;
    const QString wal = f.storage.dbPath() + u"-wal"_s;
    // The log may already hold pages from creating the tables, so only its growth from here on is
    // measured.
    const qint64 before = QFileInfo(wal).size();
    constexpr int kMessages = 100;
    for (int i = 0; i < kMessages; ++i) {
        Email e = makeEmail(u"order %1"_s.arg(i));
        e.textBody = QString(2048, u't');
        e.rawContent = u"Subject: order\n\n"_s + QString(2048, u'r');
        ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    }
    EXPECT_EQ(SqliteDatabase::open(f.storage.dbPath()).value().scalar(u"PRAGMA page_size"_s).value().toInt(), 4096);
    // Each message carries about 4 KB of text. The limit of 32 KB is eight pages of 4096 bytes, so
    // an average message may touch a handful of table and index pages but not rewrite large parts
    // of the file.
    EXPECT_LT((QFileInfo(wal).size() - before) / kMessages, 32 * 1024);
}

TEST(EmailStorage, TheLogIsCheckpointedIntoTheDatabase) {
    MailFixture f;
    for (int i = 0; i < 24; ++i) {
        Email e = makeEmail(u"big %1"_s.arg(i));
        // In total 24 times 900,000, or 21.6 million characters, far above the 5 million bytes
        // waited for below. Each message uses its own letter, from a to x.
        e.textBody = QString(900'000, QChar(u'a' + i));
        ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    }
    // A passive checkpoint on the checkpoint connection copies the log into the file itself.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(f.storage.dbPath()).size() > 5'000'000; }));
    // All 24 messages must still be readable after pages have moved from the log to the file; the
    // limit of 30 leaves room to notice extra ones.
    EXPECT_EQ(f.storage.getEmailsNow(std::nullopt, 30).size(), 24);
}
