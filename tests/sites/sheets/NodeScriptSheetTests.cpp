/*
 * Works the script sheet through its own widgets: clicking rows, typing a command, toggling the
 * web box and pressing the buttons. Every test calls open() first, which builds the sheet for a
 * script map and collects each process handed back in a list. That list and the dialog's result
 * code together tell an accepted choice from a cancelled or refused one.
 */
#include "SheetTestSupport.h"
#include "models/ProjectSite.h"
#include "sites/sheets/NodeScriptSheet.h"
#include "sites/sheets/SheetWidgets.h"
#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

struct NodeScriptSheetTest : ::testing::Test {
    QObject owner;
    ProjectSite* site =
        new ProjectSite(u"Storefront"_s, u"/tmp/storefront"_s, std::nullopt, std::nullopt, &owner);
    QList<ProjectProcess> chosen;
    // Null until open() has run, so command() and web() must not be called before it.
    QPointer<NodeScriptSheet> sheet;

    void open(const QMap<QString, QString>& scripts) {
        test::useLightLook();
        sheet = new NodeScriptSheet(*site, scripts, [this](const ProjectProcess& p) { chosen.append(p); });
        sheet->show();
    }
    // Deletes a sheet that is still there; if it was never opened or is already gone, the pointer
    // is null and the delete does nothing.
    ~NodeScriptSheetTest() override { delete sheet.data(); }
    // Finds the first line edit in the sheet. A second one added there could be picked up instead,
    // and the same holds for the check box below.
    QLineEdit* command() { return sheet->findChild<QLineEdit*>(); }
    QCheckBox* web() { return sheet->findChild<QCheckBox*>(); }
};

} // namespace

TEST_F(NodeScriptSheetTest, OpensOnAWebScriptAndHandsBackTheAdjustedProcess) {
    open({{u"build"_s, u"vite build"_s}, {u"dev"_s, u"vite --host"_s}, {u"Lint"_s, u"eslint ."_s}});
    EXPECT_EQ(sheet->windowTitle(), u"Select Node.js Script"_s);
    EXPECT_EQ(sheet->size(), QSize(500, 400));
    const QStringList texts = test::shownTexts(*sheet);
    for (const QString& text :
         {u"Project: Storefront"_s, u"Found 3 script(s) in package.json"_s, u"WEB"_s, u"vite --host"_s,
          u"This process will serve web traffic and receive a port assignment"_s})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    // One badge for three scripts: "dev" is marked, while "build" and "Lint" are not.
    EXPECT_EQ(texts.count(u"WEB"_s), 1);
    EXPECT_EQ(command()->text(), u"npm run dev"_s);
    EXPECT_TRUE(web()->isChecked());
    test::saveScreenshot(*sheet, u"node-script-sheet.png"_s);

    // Choosing a row updates three things together: the command, the web box and the text that
    // explains it.
    QTest::mouseClick(sheet->scriptRow(u"build"_s), Qt::LeftButton);
    EXPECT_EQ(command()->text(), u"npm run build"_s);
    EXPECT_FALSE(web()->isChecked());
    EXPECT_TRUE(test::shownTexts(*sheet).contains(u"This process will run as a background task"_s));
    // Selecting the old text first makes the typed keys replace it and not extend it.
    command()->selectAll();
    QTest::keyClicks(command(), u"  npm run build -- --watch "_s);
    // The box was cleared by picking "build", so this click turns it on, and the process is
    // expected to carry true although the script itself is no web script.
    web()->click();
    QTest::mouseClick(test::buttonNamed(*sheet, u"Create Process"_s), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    // The spaces typed around the command are gone, while the script name stays that of the picked
    // row.
    EXPECT_EQ(chosen[0],
              (ProjectProcess{u"build"_s, u"npm run build -- --watch"_s, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(NodeScriptSheetTest, WithoutScriptsNothingCanBeCreatedAndCancelHandsNothingBack) {
    open({});
    EXPECT_TRUE(test::shownTexts(*sheet).contains(u"Found 0 script(s) in package.json"_s));
    EXPECT_TRUE(command()->text().isEmpty());
    // The box starts checked even when there is no script to judge.
    EXPECT_TRUE(web()->isChecked());
    QPushButton* create = test::buttonNamed(*sheet, u"Create Process"_s);
    EXPECT_FALSE(create->isEnabled());
    QTest::mouseClick(test::buttonNamed(*sheet, u"Cancel"_s), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(NodeScriptSheetTest, ABlankCommandDisablesCreate) {
    open({{u"start"_s, u"node server.js"_s}});
    command()->selectAll();
    QTest::keyClicks(command(), u"   "_s);
    EXPECT_FALSE(test::buttonNamed(*sheet, u"Create Process"_s)->isEnabled());
    // Return in the field must not get round the disabled button: nothing is handed back and the
    // sheet stays open.
    QTest::keyClick(command(), Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
}
