#include "SheetTestSupport.h"
#include "ui/Dialogs.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SiteRegistry.h"
#include "settings/views/FileDialogs.h"
#include "sites/sheets/ImportConfigModel.h"
#include "sites/sheets/ImportConfigSheet.h"
#include "support/QtPrinters.h"

#include <QTest>

#include <utility>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

// Keeps the open panel "up" until the test answers it.
class HeldDialogs : public FileDialogs {
public:
    PathCallback pending;
    QStringList titles;
    void chooseFile(QWidget*, const QString& title, const QString&, PathCallback done) override {
        titles.append(title);
        pending = std::move(done);
    }
    void chooseFolder(QWidget*, const QString& title, const QString&, PathCallback done) override {
        titles.append(title);
        pending = std::move(done);
    }
    void answer(const std::optional<QString>& path) { std::exchange(pending, {})(path); }
};

std::unique_ptr<ModelStore> openStore(test::TempHome& home) {
    auto opened = ModelStore::open(home.file(u"velmora.store"_s), home.secureStore(), home.ports());
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

struct ImportConfigSheetTest : ::testing::Test {
    test::SettingsFixture f;
    std::unique_ptr<ModelStore> store = openStore(f.home);
    StoreSiteRegistry registry{store->mainContext()};
    VelmoraConfigManager manager{registry, *f.settings, *f.defaults};
    HeldDialogs dialogs;
    bool lightLook = (test::useLightLook(), true);
    QPointer<ImportConfigSheet> sheet = new ImportConfigSheet(manager, dialogs);

    ImportConfigSheetTest() {
        ui::MessageBox::clearNextAnswers();
        sheet->show();
    }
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
    EXPECT_EQ(importExampleText().split(u'\n').size(), 8);
    test::saveScreenshot(*sheet, u"import-config-sheet.png"_s);

    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isImporting());
    EXPECT_FALSE(sheet->fileCard()->isEnabled());
    EXPECT_TRUE(test::shownTexts(*sheet).contains(u"Importing configuration..."_s));
    test::saveScreenshot(*sheet, u"import-config-sheet-importing.png"_s);
    dialogs.answer(std::nullopt);
    EXPECT_FALSE(sheet->isImporting());
    EXPECT_TRUE(cardsEnabled());
    EXPECT_FALSE(test::shownTexts(*sheet).contains(u"Importing configuration..."_s));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dialogs.titles, QStringList{u"Import Velmora Configuration"_s});
}

TEST_F(ImportConfigSheetTest, AFailureIsToldInTheAlertAndTheSheetStays) {
    QDir().mkpath(f.home.file(u"empty"_s));
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(sheet->folderCard(), Qt::LeftButton);
    dialogs.answer(f.home.file(u"empty"_s));
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isImporting(); }));
    EXPECT_EQ(ui::MessageBox::lastTitle(), u"Import Result"_s);
    EXPECT_EQ(ui::MessageBox::lastText(),
              u"Failed to import configuration: No velmora.yml file found in the selected directory"_s);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50)); // the answer arrives
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(cardsEnabled());
    EXPECT_EQ(dialogs.titles, QStringList{u"Import Project with Velmora Configuration"_s});
}

TEST_F(ImportConfigSheetTest, ASuccessIsToldAndOkClosesTheSheet) {
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    dialogs.answer(writeConfig(u"blog"_s));
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(ui::MessageBox::lastText(), u"Successfully imported site 'Blog' from configuration file."_s);
    ASSERT_EQ(store->mainContext().fetch<ProjectSite>().size(), 1);
    EXPECT_EQ(store->mainContext().fetch<ProjectSite>().first()->projectPath(), f.home.file(u"blog"_s));
}

TEST_F(ImportConfigSheetTest, ASheetClosedDuringTheImportIsLeftAloneWhileTheSiteIsStillMade) {
    const QString alertBefore = ui::MessageBox::lastText();
    QTest::mouseClick(sheet->fileCard(), Qt::LeftButton);
    QTest::mouseClick(test::buttonNamed(*sheet, u"Cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); })); // closed and deleted
    dialogs.answer(writeConfig(u"shop"_s));
    ASSERT_TRUE(test::waitUntil([&] { return store->mainContext().fetch<ProjectSite>().size() == 1; }));
    EXPECT_EQ(ui::MessageBox::lastText(), alertBefore); // no alert over a sheet that is gone
}
