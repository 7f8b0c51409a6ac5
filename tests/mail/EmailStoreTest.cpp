/*
 * Drives the store behind the mail list against a real storage and a real notification centre.
 * Loads, read marks and deletions run on the storage's queue and show up in the store later, so a
 * test acts, waits with waitUntil for the visible state, and then checks the rest. New mail takes
 * another path: it is announced as a notification whose payload is the message itself.
 */
#include "SmtpTestSupport.h"

#include "mail/EmailStore.h"

#include <QSignalSpy>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {
// The store refers to the storage and the notifications in the base class. As a member of the
// derived class it is destroyed before them, and that order has to be kept.
struct StoreFixture : MailFixture {
    std::unique_ptr<EmailStore> store;
    void open(int limit = 100) {
        store = std::make_unique<EmailStore>(storage, notifications, limit);
        // The spy is attached after construction, which is early enough because the first result
        // is delivered later, while waitUntil runs.
        QSignalSpy loaded(store.get(), &EmailStore::emailsChanged);
        EXPECT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    }
};
} // namespace

TEST(EmailStore, StartsWithDefaultsAndLoadsTheNewest) {
    StoreFixture f;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(f.storage.saveEmailNow(makeEmail(u"m%1"_s.arg(i), u"shop.test"_s, 1000 + i)).ok());
    // Built here without open(), because the defaults below have to be seen before the first load
    // arrives. With a limit of 3 and times 1000 to 1004, the load brings m4, m3 and m2.
    f.store = std::make_unique<EmailStore>(f.storage, f.notifications, 3);
    EXPECT_EQ(f.store->selectedSiteFilter(), u"All Sites"_s);
    EXPECT_TRUE(f.store->searchText().isEmpty());
    EXPECT_EQ(f.store->unreadCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return f.store->emails().size() == 3; }));
    EXPECT_EQ(f.store->emails()[0].subject, u"m4"_s);
    // Counts the three loaded messages, not the five in the database.
    EXPECT_EQ(f.store->unreadCount(), 3);
}

// As the application has it: the database is opened and checked on the storage queue, and the
// store's first load follows it there.
TEST(EmailStore, LoadsFromAStorageThatOpensOnItsQueue) {
    TempHome home;
    {
        // Lives in its own block so that it is gone before the second storage opens the same file.
        EmailStorageManager earlier{HomePaths(home.path())};
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(earlier.saveEmailNow(makeEmail(u"kept %1"_s.arg(i), u"shop.test"_s, 1000 + i)).ok());
    }
    NotificationCenter notifications;
    EmailStorageManager storage{HomePaths(home.path()), EmailStorageManager::Opening::OnQueue};
    EmailStore store(storage, notifications);
    ASSERT_TRUE(waitUntil([&] { return store.emails().size() == 2; }));
    EXPECT_EQ(store.emails()[0].subject, u"kept 1"_s);
    EXPECT_EQ(store.unreadCount(), 2);
}

TEST(EmailStore, NewMailGoesInFrontAndOtherObjectsAreIgnored) {
    StoreFixture f;
    f.open();
    f.notifications.post(u"emailReceived"_s, QVariant::fromValue(makeEmail(u"new"_s)));
    // The same notification with a payload of another type must be ignored, not turned into an
    // empty message; the list therefore holds one entry.
    f.notifications.post(u"emailReceived"_s, QVariant(u"not an email"_s));
    ASSERT_EQ(f.store->emails().size(), 1);
    EXPECT_EQ(f.store->emails()[0].subject, u"new"_s);
    EXPECT_EQ(f.store->unreadCount(), 1);
}

TEST(EmailStore, FiltersBySiteAndSearch) {
    StoreFixture f;
    Email a = makeEmail(u"Password reset"_s, u"b.test"_s);
    Email b = makeEmail(u"Invoice"_s, u"a.test"_s);
    Email c = makeEmail(u"Other"_s, u"a.test"_s);
    // Puts the search word in a sender's name only, so the search further down would find two
    // messages if it looked there.
    c.from.name = u"Reset Team"_s;
    for (const auto& e : {a, b, c})
        ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    f.open();
    // The entry for all sites comes first and the rest are sorted: b.test was saved first but is
    // listed last.
    EXPECT_EQ(f.store->availableSites(), (QStringList{u"All Sites"_s, u"a.test"_s, u"b.test"_s}));
    f.store->setSelectedSiteFilter(u"a.test"_s);
    EXPECT_EQ(f.store->filteredEmails().size(), 2);
    f.store->setSelectedSiteFilter(u"All Sites"_s);
    // Upper case on purpose, since the subject found has the word in lower case.
    f.store->setSearchText(u"RESET"_s);
    ASSERT_EQ(f.store->filteredEmails().size(), 1); // the sender's name is not searched
    EXPECT_EQ(f.store->filteredEmails()[0].subject, u"Password reset"_s);
}

TEST(EmailStore, ReadMarksDeletesAndClear) {
    StoreFixture f;
    const Email a = makeEmail(u"a"_s, u"s.test"_s, 10);
    const Email b = makeEmail(u"b"_s, u"s.test"_s, 20);
    for (const auto& e : {a, b})
        ASSERT_TRUE(f.storage.saveEmailNow(e).ok());
    f.open();
    f.store->setSelectedEmail(a);
    f.store->markAsRead(a);
    ASSERT_TRUE(waitUntil([&] { return f.store->unreadCount() == 1; }));
    EXPECT_FALSE(f.store->selectedEmail()->isRead); // the selection is a copy the store leaves alone
    // The selection is on the other message, so this deletion must leave it in place; only
    // deleting the selected message clears it.
    f.store->deleteEmail(b);
    ASSERT_TRUE(waitUntil([&] { return f.store->emails().size() == 1; }));
    EXPECT_TRUE(f.store->selectedEmail().has_value());
    f.store->deleteEmail(a);
    ASSERT_TRUE(waitUntil([&] { return f.store->emails().isEmpty(); }));
    EXPECT_FALSE(f.store->selectedEmail().has_value());
}

TEST(EmailStore, MarkAllReadReloadsAndClearEmpties) {
    StoreFixture f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.storage.saveEmailNow(makeEmail(u"m%1"_s.arg(i))).ok());
    f.open();
    QSignalSpy refreshing(f.store.get(), &EmailStore::isRefreshingChanged);
    f.store->markAllAsRead();
    ASSERT_TRUE(waitUntil([&] { return f.store->unreadCount() == 0; }));
    // Marking everything read must not raise the refreshing state, which is kept for an explicit
    // refresh.
    EXPECT_EQ(refreshing.count(), 0);
    f.store->refreshEmails();
    // The flag is already set when the call returns, before any result can arrive.
    EXPECT_TRUE(f.store->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !f.store->isRefreshing(); }));
    f.store->setSelectedEmail(f.store->emails()[0]);
    f.store->clearAllEmails();
    ASSERT_TRUE(waitUntil([&] { return f.store->emails().isEmpty(); }));
    EXPECT_FALSE(f.store->selectedEmail().has_value());
    // Asks the storage itself, because an emptied list alone would not prove that the rows are
    // gone.
    EXPECT_TRUE(f.storage.getEmailsNow(std::nullopt, 10).isEmpty());
}

TEST(EmailStore, MailArrivingDuringAReloadIsNotLost) {
    StoreFixture f;
    f.open();
    const Email late = makeEmail(u"late"_s);
    // The reload reads the database before the message is stored, then the message is announced:
    // the read has run (the storage's worker is idle again) and its result still waits on the main
    // thread when the announcement comes.
    f.store->refreshEmails();
    ASSERT_TRUE(f.storage.queue().waitIdle(std::chrono::seconds(30)));
    // The message is announced but never saved, so the reload's result cannot contain it.
    f.notifications.post(u"emailReceived"_s, QVariant::fromValue(late));
    ASSERT_TRUE(waitUntil([&] { return !f.store->isRefreshing(); }));
    // A reload that simply replaced the list with its older result would leave it empty here.
    ASSERT_EQ(f.store->emails().size(), 1);
    EXPECT_EQ(f.store->emails()[0].id, late.id);
}
