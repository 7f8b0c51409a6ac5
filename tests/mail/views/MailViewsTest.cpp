/*
 * Drives the mail widgets as a user would, by mouse, keyboard, menu and button, and checks the
 * texts shown, the state of the store and the files written. Inbox tests save messages to a
 * temporary database, let an EmailStore load them and put the inbox view on top; the other tests
 * build a single view or model directly. Links, copied text and save dialogs are answered by a
 * fake desktop, so no dialog blocks a test. Loading, marking as read and exporting finish later
 * through the event loop, so those results are polled.
 */
#include "SmtpTestSupport.h"

#include "mail/EmailExport.h"
#include "mail/EmailStore.h"
#include "mail/views/AttachmentsView.h"
#include "mail/views/EmailDetailView.h"
#include "mail/views/EmailInboxView.h"
#include "mail/views/EmailListModel.h"
#include "mail/views/EmailWebView.h"
#include "support/AccessibleActions.h"
#include "support/PictureReady.h"
#include "support/QtPrinters.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {
// Desktop services answered in advance.
struct FakeDesktop {
    QList<QUrl> opened;
    QStringList copied;
    QString saveAnswer; // the path the next save panel answers with
    // The callbacks hold a pointer to this object, so it has to stay in place and outlive the
    // views that use them. They record what was asked for and pass nothing on to the real desktop.
    MailViewServices services() {
        MailViewServices s;
        s.openUrl = [this](const QUrl& u) { opened << u; };
        s.copyText = [this](const QString& t) { copied << t; };
        return s;
    }
    // Has to be called before the action that opens the dialog. The path is kept as well, so the
    // test can wait for that file to appear.
    void answerSave(const QString& path) {
        saveAnswer = path;
        ui::FileDialog::setNextFileName(path);
    }
};

// isVisibleTo asks whether a label would show if the root were shown, so this works for views that
// are never put on screen. Labels inside hidden panels are left out.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

// Matches the exact text and returns the first hit, hidden buttons included, or null. Callers that
// use the result at once depend on the button being there.
QPushButton* button(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Members are destroyed in reverse order: the view first, then the store it shows, then the fake
// desktop its callbacks point to, and last the storage in the base.
struct InboxFixture : MailFixture {
    FakeDesktop desktop;
    std::unique_ptr<EmailStore> store;
    std::unique_ptr<EmailInboxView> view;
    // The order matters: messages are saved before the store exists so that its first load finds
    // them, and the view is built on a store that is already filled. Tests can then check its
    // texts without waiting.
    void open(const QList<Email>& emails) {
        for (const auto& e : emails)
            EXPECT_TRUE(storage.saveEmailNow(e).ok());
        store = std::make_unique<EmailStore>(storage, notifications);
        QSignalSpy loaded(store.get(), &EmailStore::emailsChanged); // the first load lands
        // For an empty inbox the sizes match from the start, so the signal count is what proves
        // that the load has finished.
        EXPECT_TRUE(waitUntil([&] { return loaded.count() > 0 && store->emails().size() == emails.size(); }));
        view = std::make_unique<EmailInboxView>(*store, desktop.services());
        view->resize(1200, 800);
        view->show();
    }
};

// Has both a text and an HTML body, and is five minutes old at the time of the run, which puts it
// ahead of the other messages in the keyboard test.
Email richEmail() {
    Email e = makeEmail(u"Welcome to the shop"_s, u"shop.test"_s, QDateTime::currentSecsSinceEpoch() - 300);
    e.htmlBody =
        u"<html><head></head><body><h1>Welcome!</h1><p>Thanks for signing up. <a href=\"https://shop.test/confirm\">Confirm</a></p></body></html>"_s;
    e.cc = QList<EmailAddress>{{u"boss@shop.test"_s, u"Boss"_s}};
    return e;
}
} // namespace

TEST(MailViews, ListModelPassesTheModelTester) {
    EmailListModel model;
    // Attached while the model is still empty, so the tester follows the change to two rows and
    // back to none. Fatal mode aborts the run at the first broken model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEmails({makeEmail(u"a"_s), makeEmail(u"b"_s)});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1).data().toString(), u"b"_s);
    // Screen readers are told the unread state first, as the dot in the row is only a picture.
    EXPECT_TRUE(model.index(0).data(Qt::AccessibleTextRole).toString().startsWith(u"Unread. a"_s));
    model.setEmails({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(MailViews, EmptyInboxShowsPlaceholdersAndDisablesBulkActions) {
    InboxFixture f;
    f.open({});
    const QStringList texts = visibleTexts(f.view.get());
    EXPECT_TRUE(texts.contains(u"No Emails"_s));
    EXPECT_TRUE(texts.contains(u"Start a Rails site to begin capturing emails"_s));
    EXPECT_TRUE(texts.contains(u"No Email Selected"_s));
    EXPECT_FALSE(button(f.view.get(), u"Mark All Read"_s)->isEnabled());
    EXPECT_FALSE(button(f.view.get(), u"Clear All"_s)->isEnabled());
    // The button exists but is hidden; were it missing, this line would follow a null pointer.
    EXPECT_FALSE(button(f.view.get(), u"Refresh"_s)->isVisibleTo(f.view.get()));
}

TEST(MailViews, InboxListsCountsFiltersAndSelects) {
    InboxFixture f;
    Email read = makeEmail(u"Old news"_s, u"blog.test"_s, 100);
    read.isRead = true;
    // The times 300, 200 and 100 fix the order, newest first, so row 0 is "Receipt". One message
    // of the three is already read, which leaves 2 unread.
    f.open({makeEmail(u"Receipt"_s, u"shop.test"_s, 300), makeEmail(u"Reset"_s, u"shop.test"_s, 200), read});
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"3 emails"_s));
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"(2 unread)"_s));
    auto* sites = f.view->findChild<QComboBox*>();
    // "All Sites" plus the two distinct sites; the two shop.test messages share one entry.
    ASSERT_EQ(sites->count(), 3);
    EXPECT_EQ(sites->itemText(0), u"All Sites"_s);
    auto* list = f.view->findChild<QListView*>();
    // Tapping an unread row selects it and marks it read.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(f.view->model()->index(0)).center());
    ASSERT_TRUE(f.view->selectedEmail().has_value());
    EXPECT_EQ(f.view->selectedEmail()->subject, u"Receipt"_s);
    ASSERT_NE(f.view->detailView(), nullptr);
    // The opened message is read in the message view too, before and after its text arrives.
    EXPECT_FALSE(visibleTexts(f.view->detailView()).contains(u"UNREAD"_s));
    // The list leaves the raw text out; the message view gets it once the row is chosen.
    EXPECT_TRUE(f.store->emails()[0].rawContent.isEmpty());
    ASSERT_TRUE(waitUntil(
        [&] { return f.view->detailView()->email().rawContent == u"Subject: Receipt\n\nHello\n"_s; }));
    EXPECT_FALSE(visibleTexts(f.view->detailView()).contains(u"UNREAD"_s));
    // The message view drops its mark at once, while the store's count is waited for. It goes from
    // 2 to 1.
    ASSERT_TRUE(waitUntil([&] { return f.store->unreadCount() == 1; }));
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"(1 unread)"_s));
    // A search that matches nothing keeps the header and shows the placeholder.
    f.store->setSearchText(u"nothing like this"_s);
    // Read straight after the search text is set: filtering has to update the header without a new
    // wait.
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"0 emails"_s));
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"No Emails"_s));
    // The search is cleared first, so the site filter alone decides the next count.
    f.store->setSearchText({});
    f.store->setSelectedSiteFilter(u"blog.test"_s);
    // The header has no singular form, so a single message reads "1 emails".
    EXPECT_TRUE(visibleTexts(f.view.get()).contains(u"1 emails"_s));
}

TEST(MailViews, ContextMenuTogglesDeletesAndExports) {
    InboxFixture f;
    const Email e = makeEmail(u"Invoice"_s);
    f.open({e});
    QMenu menu;
    // Filling a menu of the test's own lets its actions be triggered without opening a popup,
    // which would wait for a user.
    f.view->fillContextMenu(&menu, f.store->emails()[0]);
    QStringList items;
    for (QAction* a : menu.actions())
        items << (a->isSeparator() ? u"-"_s : a->text());
    // The separator takes up an index too, so the actions used below are 0 for read, 2 for delete
    // and 3 for export.
    EXPECT_EQ(items, (QStringList{u"Mark as Read"_s, u"-"_s, u"Delete Email"_s, u"Export Email"_s}));
    f.desktop.answerSave(f.home.file(u"export.txt"_s));
    menu.actions()[3]->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(f.desktop.saveAnswer); }));
    EXPECT_EQ(ui::FileDialog::lastDirectory(), u"Invoice.txt"_s);
    EXPECT_TRUE(readFile(f.desktop.saveAnswer).startsWith("Subject: Invoice\nFrom: App <app@shop.test>\n"));
    menu.actions()[0]->trigger();
    ASSERT_TRUE(waitUntil([&] { return f.store->unreadCount() == 0; }));
    // Deleting comes last, because the other two actions need the message to exist.
    menu.actions()[2]->trigger();
    ASSERT_TRUE(waitUntil([&] { return f.store->emails().isEmpty(); }));
}

TEST(MailViews, DetailViewModesAndActions) {
    FakeDesktop desktop;
    Email e = richEmail();
    // Without a text body the view has to open in HTML mode, and switching to text has to show the
    // named placeholder.
    e.textBody.reset();
    EmailDetailView view(e, desktop.services());
    EXPECT_EQ(view.viewMode(), EmailDetailView::ViewMode::Html);
    EXPECT_NE(qobject_cast<EmailWebView*>(view.currentBody()), nullptr);
    EXPECT_TRUE(visibleTexts(&view).contains(u"CC: Boss <boss@shop.test>"_s));
    EXPECT_TRUE(visibleTexts(&view).contains(u"UNREAD"_s));
    view.setViewMode(EmailDetailView::ViewMode::Text);
    EXPECT_TRUE(view.currentBody()->findChildren<QLabel*>().size() > 0);
    EXPECT_EQ(view.currentBody()->accessibleName(), u"No Text Content"_s);
    view.setViewMode(EmailDetailView::ViewMode::Raw);
    // Raw mode shows the source unchanged, with no decoding or trimming.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(view.currentBody())->toPlainText(), e.rawContent);
    EXPECT_EQ(EmailDetailView::modeFromRawValue(u"Decoded"_s), EmailDetailView::ViewMode::Decoded);
    // Mode names are matched with their case, and an unknown name gives no value, not a default
    // mode.
    EXPECT_FALSE(EmailDetailView::modeFromRawValue(u"decoded"_s).has_value());
    view.copySubject();
    view.copyFromAddress();
    // Copying the sender takes the bare address, without the display name "App".
    EXPECT_EQ(desktop.copied, (QStringList{u"Welcome to the shop"_s, u"app@shop.test"_s}));
    ui::MessageBox::setNextAnswer(QMessageBox::Apply); // the headers prompt's "Copy"
    view.showHeaders();
    // Two texts were copied above, so the third is the one from the headers prompt.
    ASSERT_TRUE(waitUntil([&] { return desktop.copied.size() == 3; }));
    EXPECT_EQ(ui::MessageBox::lastTitle(), u"Email Headers"_s);
    EXPECT_EQ(desktop.copied.last(), email_text::headerLines(e));
    QTemporaryDir dir;
    desktop.answerSave(dir.filePath(u"out.txt"_s));
    view.exportEmail();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(desktop.saveAnswer); }));
    EXPECT_TRUE(readFile(desktop.saveAnswer).contains("\nMessage ID: "));
}

TEST(MailViews, WebViewLoadsOnlyInlineImagesAndOpensOnlyWebAndMailLinks) {
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(u"logo.png"_s);
    // A real picture is written, so that a null result further down means a refusal and not a file
    // that cannot be decoded.
    image.save(path);
    // The last field is the content id. The image address "cid:logo@shop" in the HTML is matched
    // against it, not against the file name.
    const EmailAttachment logo{QUuid::createUuid(), u"logo.png"_s, u"image/png"_s, 10, path, u"logo@shop"_s};
    QList<QUrl> opened;
    EmailWebView web(u"<p><img src=\"cid:logo@shop\"><img src=\"https://tracker.test/p.gif\"></p>"_s,
                     u"shop.test"_s, {logo}, [&](const QUrl& u) { opened << u; });
    EXPECT_FALSE(web.loadResource(QTextDocument::ImageResource, QUrl(u"cid:logo@shop"_s)).isNull());
    EXPECT_TRUE(
        web.loadResource(QTextDocument::ImageResource, QUrl(u"https://tracker.test/p.gif"_s)).isNull());
    // The same file that was served through its content id is refused when it is addressed by
    // path, so a message cannot show files from the disk by naming them.
    EXPECT_TRUE(web.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isNull());
    EXPECT_TRUE(
        web.loadResource(QTextDocument::StyleSheetResource, QUrl(u"https://a.test/x.css"_s)).isNull());
    for (const auto& url : {u"https://shop.test/a"_s, u"http://shop.test/b"_s, u"mailto:a@b.test"_s,
                            u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"#"_s})
        emit web.anchorClicked(QUrl(url));
    // Three of the six get through: https, http and mailto. The javascript, file and bare "#"
    // links are dropped.
    EXPECT_EQ(opened.size(), 3);
    // A QTextBrowser normally moves to a clicked link. An empty source shows that it did not.
    EXPECT_EQ(web.source(), QUrl()); // the message stays on screen
}

TEST(MailViews, AttachmentsListAndSave) {
    QTemporaryDir dir;
    const QString stored = dir.filePath(u"A_report.pdf"_s);
    writeFile(stored, "%PDF-1.4");
    FakeDesktop desktop;
    desktop.answerSave(dir.filePath(u"copy.pdf"_s));
    // Three cases: a name with path parts in it, a size for the label, and a record whose file
    // does not exist. The second record points to the same 8-byte file, so its "2.4 MB" comes from
    // the recorded 2'400'000 and not from the disk.
    const QList<EmailAttachment> list{
        {QUuid::createUuid(), u"../../report.pdf"_s, u"application/pdf"_s, 8, stored, std::nullopt},
        {QUuid::createUuid(), u"a.png"_s, u"image/png"_s, 2'400'000, stored, std::nullopt},
        {QUuid::createUuid(), u"gone.txt"_s, u"text/plain"_s, 1, dir.filePath(u"missing"_s), std::nullopt}};
    AttachmentsView view(list, desktop.services());
    EXPECT_TRUE(visibleTexts(&view).contains(u"Attachments (3)"_s));
    EXPECT_TRUE(visibleTexts(&view).contains(u"2.4 MB"_s));
    EXPECT_FALSE(visibleTexts(&view).join(u' ').contains(u"not kept"_s));
    // The last argument is the number of attachments dropped on arrival. It is shown in addition
    // to the three listed; when left out, as in the view above, no such line appears.
    AttachmentsView capped(list, desktop.services(), nullptr, 99'000);
    EXPECT_TRUE(visibleTexts(&capped).contains(u"99000 more attachments were not kept"_s));
    button(&view, u"Save"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(desktop.saveAnswer); }));
    EXPECT_EQ(readFile(desktop.saveAnswer), "%PDF-1.4");
    // The name came with the message as "../../report.pdf". The path parts are removed before it
    // is suggested, so the dialog does not start outside the chosen folder.
    EXPECT_EQ(ui::FileDialog::lastDirectory(), u"report.pdf"_s);
    // A missing source gives false and leaves no empty file at the target.
    EXPECT_FALSE(AttachmentsView::saveAttachment(list[2], dir.filePath(u"never.txt"_s)));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"never.txt"_s)));
}

// Walks the inbox by keyboard as a person does and checks what they see: the arrow keys open each
// message, the unread dot of an opened row goes, and the Decoded mode shows the decoded text.
// Saves the inbox to PNG files when VELMORA_SCREENSHOT_DIR is set.
TEST(MailViews, TheInboxIsReadByKeyboardAndShowsWhatWasOpened) {
    InboxFixture f;
    Email withAttachment =
        makeEmail(u"Your invoice #1042"_s, u"shop.test"_s, QDateTime::currentSecsSinceEpoch() - 7200);
    // The file lies in the storage's own attachments folder, under a stored name that differs from
    // the one shown to the user.
    const QString pdf = QDir(f.storage.attachmentsDirectory()).filePath(u"X_invoice.pdf"_s);
    writeFile(pdf, QByteArray(48000, 'x'));
    withAttachment.attachments = {
        {QUuid::createUuid(), u"invoice.pdf"_s, u"application/pdf"_s, 48000, pdf, std::nullopt}};
    Email blog =
        makeEmail(u"New comment on your post"_s, u"blog.test"_s, QDateTime::currentSecsSinceEpoch() - 90000);
    blog.isRead = true;
    // The ages of 300, 7'200 and 90'000 seconds give rows 0, 1 and 2. The last message is stored
    // as read, so its row starts without a dot.
    f.open({richEmail(), withAttachment, blog});
    f.view->resize(1100, 700);
    f.view->show();
    auto* list = f.view->findChild<QListView*>();
    EXPECT_EQ(list->accessibleName(), u"Emails"_s);
    // The unread dot at the start of a row's first line, as drawn.
    const auto unreadDot = [&](int row) {
        const QRect r = list->visualRect(f.view->model()->index(row));
        const QImage image = list->viewport()->grab(r).toImage();
        // Samples one pixel of the drawn row: for a font height of 16 that is y = 6 + 3 + 8 = 17.
        // The offsets have to follow the row's painting; if the layout moves, this point misses
        // the dot.
        const QColor c = image.pixelColor(12, 6 + 3 + list->fontMetrics().height() / 2);
        return c.blue() > 200 && c.red() < 120;
    };
    // One row with a dot and one without prove that the sample can tell them apart. Otherwise the
    // later checks for a vanished dot could pass on a pixel that never showed one.
    ASSERT_TRUE(unreadDot(0));
    ASSERT_FALSE(unreadDot(2));

    list->setFocus();
    // No row is chosen yet, so the first Down lands on row 0 and opens it.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(f.view->selectedEmail().has_value());
    EXPECT_EQ(f.view->selectedEmail()->subject, u"Welcome to the shop"_s);
    EXPECT_TRUE(visibleTexts(f.view->detailView()).contains(u"Welcome to the shop"_s));
    // The row is repainted only after the message has been marked as read, so the picture is
    // polled. The next row must keep its dot, since opening one message leaves the others alone.
    ASSERT_TRUE(waitUntil([&] { return !unreadDot(0); }));
    EXPECT_TRUE(unreadDot(1));
    // Empty when the variable is unset; the test then runs its checks and skips the pictures and
    // the dark theme.
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        f.view->grab().save(dir + u"/mail-inbox.png"_s);

    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return f.view->selectedEmail()->subject == u"Your invoice #1042"_s; }));
    EXPECT_TRUE(visibleTexts(f.view->detailView()).contains(u"invoice.pdf"_s));
    QToolButton* decoded = nullptr;
    // The mode buttons are found by their accessible name, so this also checks that a screen
    // reader can name them.
    for (QToolButton* b : f.view->detailView()->findChildren<QToolButton*>())
        if (b->accessibleName() == u"Decoded"_s)
            decoded = b;
    ASSERT_NE(decoded, nullptr);
    pressAccessibly(decoded); // as a screen reader chooses the mode
    EXPECT_EQ(f.view->detailView()->viewMode(), EmailDetailView::ViewMode::Decoded);
    EXPECT_TRUE(decoded->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !unreadDot(1); }));
    if (!dir.isEmpty()) {
        f.view->grab().save(dir + u"/mail-decoded.png"_s);
        // The appearance belongs to the whole application, so it is set back to light at the end;
        // tests that run later in this process would otherwise be drawn dark.
        ui::applyAppearance(*qApp, ui::Appearance::Dark);
        // The view must have settled in the new colours before it is grabbed, or the picture could
        // show a half-changed state.
        ASSERT_TRUE(readyForPicture(*f.view));
        f.view->grab().save(dir + u"/mail-decoded-dark.png"_s);
        // Goes back up to the first message, the one with an HTML body, for the last picture.
        QTest::keyClick(list, Qt::Key_Up);
        ASSERT_TRUE(readyForPicture(*f.view));
        f.view->grab().save(dir + u"/mail-html-dark.png"_s);
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
}
