/*
 * Drives the edit sheet through its widgets with clicks and key presses, then checks what it shows
 * and what reaches the site. The sheet is already open on the fixture's site when a test body
 * starts, so a test that then alters the site or the context is also checking how an open sheet
 * keeps up. Choices stay in the sheet until the save button is clicked, and several tests confirm
 * that the site is untouched before that or after a cancel.
 */
#include "EditSiteFixture.h"
#include "SheetTestSupport.h"
#include "ui/Dialogs.h"
#include "sites/sheets/EditSiteSheet.h"
#include "sites/sheets/SheetWidgets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

struct EditSiteSheetTest : ::testing::Test, test::EditSiteFixture {
    QList<SslChange> certificateCalls;
    // Becomes null by itself if the sheet is deleted on closing, and the delete in the destructor
    // then does nothing.
    QPointer<EditSiteSheet> sheet;

    EditSiteSheetTest() {
        // Set before the sheet is built, so that it and its screenshots start out in this look.
        test::useLightLook();
        sheet = new EditSiteSheet(*context, *site,
                                  [this](ProjectSite&, const SslChange& c) { certificateCalls.append(c); });
        sheet->show();
    }
    // Runs before the fixture base is torn down, so the sheet goes while the site and context it
    // was given still exist.
    ~EditSiteSheetTest() override { delete sheet.data(); }
    const EditSiteForm& form() { return sheet->form(); }
    static QStringList entries(const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand. An unknown text gives index -1 and fails the ASSERT, which
    // leaves this helper but not the test.
    static void pick(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Real key presses make the line edit emit textEdited(), which setText() would not do.
    static void retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

} // namespace

TEST_F(EditSiteSheetTest, ShowsTheSiteInItsFiveSections) {
    site->setOrganizationId(zeta->uuidString());
    // The sheet loaded the site in the constructor, before the organization was set, so it has to
    // load again.
    sheet->model().loadSiteData();
    EXPECT_EQ(sheet->windowTitle(), u"Edit Site"_s);
    EXPECT_EQ(sheet->size(), QSize(500, 600));
    EXPECT_EQ(form().name->text(), u"Shop"_s);
    EXPECT_EQ(form().path->text(), shopPath);
    EXPECT_FALSE(form().path->isEnabled());
    EXPECT_EQ(form().domain->text(), u"shop.test"_s);
    EXPECT_EQ(entries(form().ruby), (QStringList{u"Ruby 3.3"_s, u"Old Ruby"_s}));
    EXPECT_EQ(entries(form().node), (QStringList{u"No Node.js Environment"_s, u"Node 20"_s}));
    EXPECT_EQ(form().ruby->itemData(1, kSubtitleRole).toString(), u"Ruby 2.7.8"_s);
    EXPECT_EQ(form().node->itemData(1, kSubtitleRole).toString(), u"Node.js 20.11.0"_s);
    form().ruby->showPopup();
    test::saveScreenshot(*form().ruby->view(), u"edit-site-ruby-picker.png"_s);
    form().ruby->hidePopup();
    EXPECT_EQ(entries(form().organization), (QStringList{u"No Organization"_s, u"Acme"_s, u"Zeta"_s}));
    EXPECT_EQ(entries(form().type),
              (QStringList{u"Rails"_s, u"Node.js"_s, u"Rails + Node.js"_s, u"Generic"_s}));
    const QStringList texts = test::shownTexts(*sheet);
    for (const QString& text : {u"Found Procfile"_s, u"Ruby 3.3.0"_s, u"Node.js 20.11.0 \u2022 Yarn"_s,
                                u"Environment Configuration"_s, u"Site will be grouped under Zeta"_s,
                                u"Available Tabs:"_s, u"Rails Config"_s})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    EXPECT_EQ(form().tabs->count(), 13);
    // isVisibleTo() tells whether a widget is hidden within the sheet; being scrolled out of view
    // does not count as hidden.
    EXPECT_FALSE(form().running->isVisibleTo(sheet));
    EXPECT_FALSE(form().errorHolder->isVisibleTo(sheet));
    test::saveScreenshot(*sheet, u"edit-site-sheet.png"_s);
    // Grabs the scroll area's inner widget, so the picture also has the parts that need scrolling.
    test::saveScreenshot(*sheet->findChild<QScrollArea*>()->widget(), u"edit-site-sheet-whole-form.png"_s);

    pick(form().type, u"Generic"_s);
    // The tab list follows the chosen type at once: 13 entries for Rails, 5 for Generic.
    EXPECT_EQ(form().tabs->count(), 5);
    pick(form().node, u"No Node.js Environment"_s);
    EXPECT_FALSE(form().nodeDetails->isVisibleTo(sheet));
    EXPECT_TRUE(test::shownTexts(*sheet).contains(
        u"This site uses only Ruby. Add a Node.js environment if you need JavaScript tooling like Yarn, esbuild, or Vite."_s));
    // Changed on the site directly, with no reload, so the sheet has to follow the site's status
    // by itself.
    site->setStatus(SiteStatus::Running);
    EXPECT_TRUE(form().running->isVisibleTo(sheet));
    EXPECT_EQ(site->environments().size(), 2); // nothing written before the save
}

TEST_F(EditSiteSheetTest, SaveWritesWhatWasTypedAndCloses) {
    // The outer spaces are typed on purpose; the saved name is expected without them.
    retype(form().name, u" Corner Shop "_s);
    retype(form().domain, u"corner.test"_s);
    pick(form().ruby, u"Old Ruby"_s);
    pick(form().node, u"No Node.js Environment"_s);
    pick(form().organization, u"Acme"_s);
    form().autoStart->click();
    // Lets updates queued by the edits above run before the click, so the button is in its final
    // state.
    ASSERT_TRUE(test::deliverPostedEvents());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(site->name(), u"Corner Shop"_s);
    EXPECT_EQ(site->domain(), u"corner.test"_s);
    EXPECT_EQ(site->environments(), QList<RuntimeEnvironment*>{otherRuby});
    EXPECT_EQ(site->organizationId(), acme->uuidString());
    EXPECT_TRUE(site->autoStart());
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(EditSiteSheetTest, ErrorsShowInTheSheetAndCancelChangesNothing) {
    auto* other = new ProjectSite(u"Blog"_s, shopPath, u"blog.test"_s);
    context->insert(other);
    ASSERT_TRUE(context->save().ok());
    // A name in use leaves the button enabled and is reported on the click, whereas the blank
    // domain further down disables the button straight away.
    retype(form().name, u"Blog"_s);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(form().error->message(), u"A site with this name already exists"_s);
    EXPECT_TRUE(form().errorHolder->isVisibleTo(sheet));
    QCoreApplication::processEvents(); // the form scrolls the new error into view
    test::saveScreenshot(*sheet, u"edit-site-sheet-error.png"_s);

    retype(form().domain, u"  "_s);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Leaves an SSL choice pending as well, so that Escape is seen to drop it without setting the
    // flag or asking for certificate work.
    form().ssl->click();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_EQ(site->name(), u"Shop"_s);
    EXPECT_EQ(site->domain(), u"shop.test"_s);
    EXPECT_FALSE(site->hasSSL());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(certificateCalls.isEmpty());
}

TEST_F(EditSiteSheetTest, ChoosingAFolderDetectsItsProcfile) {
    test::writeFile(home.file(u"next/Procfile.dev"_s), "web: bin/dev\n");
    // The dialog's answer has to be set before the click that opens it. The path is then waited
    // for, since it may not have arrived when the click returns.
    ui::FileDialog::setNextFileName(home.file(u"next"_s));
    QTest::mouseClick(form().choose, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form().path->text() == home.file(u"next"_s); }));
    EXPECT_EQ(form().procfile->text(), u"Found Procfile.dev"_s);

    // An existing folder without a Procfile. The fixture's site is a Rails one, hence the Rails
    // wording in the notice, and the save is refused with a message of its own.
    QDir().mkpath(home.file(u"bare"_s));
    ui::FileDialog::setNextFileName(home.file(u"bare"_s));
    QTest::mouseClick(form().choose, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form().path->text() == home.file(u"bare"_s); }));
    EXPECT_EQ(form().procfile->text(),
              u"No Procfile found - Rails projects require a Procfile or Procfile.dev"_s);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(form().error->message(),
              u"No Procfile found in project. Rails projects require a Procfile or Procfile.dev."_s);
    EXPECT_EQ(site->projectPath(), shopPath);
}

TEST_F(EditSiteSheetTest, WithoutEnvironmentsThePickersGiveWayToNotices) {
    // Unlinks the environments from the site before they are removed.
    site->setEnvironments({});
    // The removals are not saved, so the open sheet must react to the context itself.
    for (RuntimeEnvironment* environment : {ruby, otherRuby, node})
        context->remove(environment);
    EXPECT_TRUE(form().rubyEmpty->isVisibleTo(sheet));
    EXPECT_FALSE(form().ruby->isVisibleTo(sheet));
    EXPECT_TRUE(form().nodeEmpty->isVisibleTo(sheet));
    EXPECT_FALSE(form().node->isVisibleTo(sheet));
    // A Ruby environment is required, so with none left to pick there is nothing that could be
    // saved.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    test::saveScreenshot(*sheet, u"edit-site-sheet-no-environments.png"_s);
}
