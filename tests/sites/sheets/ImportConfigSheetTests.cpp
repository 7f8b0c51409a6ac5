/*
 * Drives the import sheet through mouse clicks, with canned answers queued for the file panel and
 * the alert, so no real dialog blocks the run. Each click starts an import that ends on a later
 * turn of the event loop, so a test queues its answers first, clicks, and then waits for
 * isImporting() to fall or for the sheet to go. Results are read from three places: the sheet's
 * widgets, the last alert text, and the ProjectSite rows in a store under a temporary home.
 */
#include "SheetTestSupport.h"
#include "ui/Dialogs.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SiteRegistry.h"
#include "sites/sheets/ImportConfigModel.h"
#include "sites/sheets/ImportConfigSheet.h"
#include "support/QtPrinters.h"

#include <QTest>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

// Opens a fresh store inside the temporary home. The ASSERT macros need a function that returns
// void, so a failed open is recorded with EXPECT and the caller gets null.
std::unique_ptr<ModelStore> openStore(test::TempHome& home) {
    auto opened = ModelStore::open(home.file(u"velmora.store"_s), home.secureStore(), home.ports());
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

// Members are built from top to bottom and each uses those above it: the store needs the home, the
// registry the store's context, the manager the registry, and the sheet the manager. Keep this
// order when adding a field.
struct ImportConfigSheetTest : ::testing::Test {
    test::SettingsFixture f;
    std::unique_ptr<ModelStore> store = openStore(f.home);
    StoreSiteRegistry registry{store->mainContext()};
    VelmoraConfigManager manager{registry, *f.settings, *f.defaults};
    // The comma expression runs useLightLook() for its effect and stores true. As an initializer
    // placed above the sheet, it sets the look before any of the sheet's widgets exist.
    bool lightLook = (test::useLightLook(), true);
    QPointer<ImportConfigSheet> sheet = new ImportConfigSheet(manager);

    // Queued answers are static and outlive a test, so leftovers are dropped before the sheet can
    // use them.
    ImportConfigSheetTest() {
        ui::MessageBox::clearNextAnswers();
        ui::FileDialog::clearNextFileNames();
        sheet->show();
    }
    // The QPointer turns null once the sheet has deleted itself, and deleting null does nothing,
    // so both endings are covered.
    ~ImportConfigSheetTest() override { delete sheet.data(); }
    bool cardsEnabled() const { return sheet->fileCard()->isEnabled() && sheet->folderCard()->isEnabled(); }
    QString writeConfig(const QString& folder) {
        test::writeFile(f.home.file(folder + u"/velmora.yml"_s),
                        "name: Blog\ndomain: blog.test\nruby: 3.2.0\n");
        return f.home.file(folder + u"/velmora.yml"_s);
    }
};

} // namespace

TEST_F(ImportConfigSheetTest, TheCardsWaitForThePanelAndACancelLeavesTheSheetAsItWas) {
    EXPECT_EQ(sheet->size(), QSize(500, 600));
    const QStringList texts = test::shownTexts(*sheet);
    for (const QString& text :
         {u"Import Velmora Configuration"_s, u"Import from File"_s,
          u"Select a project folder containing velmora.yml"_s, u"Example velmora.yml"_s, importExampleText()})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    // split() yields one piece more than there are newlines, so 8 pieces mean 7 newline
    // characters.
    EXPECT_EQ(importExampleText().split(u'\n').size(), 8);
    test::saveScreenshot(*sheet, u"import-config-sheet.png"_s);

    // The panel's answer (here: cancelled) arrives on the next turn of the event loop; until then the
    // sheet waits for it.
    ui::FileDialog::setNextFileName({});
    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    EXPECT_EQ(ui::FileDialog::lastCaption(), u"Import Velmora Configuration"_s);
    EXPECT_TRUE(sheet->isImporting());
    EXPECT_FALSE(sheet->fileCard()->isEnabled());
    EXPECT_TRUE(test::shownTexts(*sheet).contains(u"Importing configuration..."_s));
    test::saveScreenshot(*sheet, u"import-config-sheet-importing.png"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isImporting(); }));
    EXPECT_TRUE(cardsEnabled());
    EXPECT_FALSE(test::shownTexts(*sheet).contains(u"Importing configuration..."_s));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ImportConfigSheetTest, AFailureIsToldInTheAlertAndTheSheetStays) {
    QDir().mkpath(f.home.file(u"empty"_s));
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    // The folder exists but holds no velmora.yml, so the import fails at the search for the file
    // and not at the folder itself.
    ui::FileDialog::setNextFileName(f.home.file(u"empty"_s));
    QTest::mouseClick(sheet->folderCard(), Qt::LeftButton);
    EXPECT_EQ(ui::FileDialog::lastCaption(), u"Import Project with Velmora Configuration"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isImporting(); }));
    EXPECT_EQ(ui::MessageBox::lastTitle(), u"Import Result"_s);
    EXPECT_EQ(ui::MessageBox::lastText(),
              u"Failed to import configuration: No velmora.yml file found in the selected directory"_s);
    ASSERT_TRUE(test::deliverPostedEvents()); // the answer arrives
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(cardsEnabled());
}

TEST_F(ImportConfigSheetTest, ASuccessIsToldAndOkClosesTheSheet) {
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    ui::FileDialog::setNextFileName(writeConfig(u"blog"_s));
    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    // A closing sheet may be seen hidden or already deleted, depending on when the loop is polled.
    // isNull() is tested first so that a deleted sheet is not dereferenced.
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(ui::MessageBox::lastText(), u"Successfully imported site 'Blog' from configuration file."_s);
    ASSERT_EQ(store->mainContext().fetch<ProjectSite>().size(), 1);
    // The site's path is the folder that holds the chosen file, not the file itself.
    EXPECT_EQ(store->mainContext().fetch<ProjectSite>().first()->projectPath(), f.home.file(u"blog"_s));
}

TEST_F(ImportConfigSheetTest, ASheetClosedDuringTheImportIsLeftAloneWhileTheSiteIsStillMade) {
    // The last alert text survives from earlier tests, so silence is proved by comparing with this
    // copy and not with an empty string.
    const QString alertBefore = ui::MessageBox::lastText();
    // The panel's answer comes on the next turn of the event loop, after the sheet was closed and
    // before it is deleted.
    ui::FileDialog::setNextFileName(writeConfig(u"shop"_s));
    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    QTest::mouseClick(test::buttonNamed(*sheet, u"Cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); })); // closed and deleted
    ASSERT_TRUE(test::waitUntil([&] { return store->mainContext().fetch<ProjectSite>().size() == 1; }));
    EXPECT_EQ(ui::MessageBox::lastText(), alertBefore); // no alert over a sheet that is gone
}
