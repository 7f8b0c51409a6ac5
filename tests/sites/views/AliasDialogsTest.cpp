/*
 * Checks the sheets that add and edit a site's domain aliases, first through their static
 * validators and then by driving real widgets. The validator tests run tables of typed text
 * against a plain site value and compare the verdicts as strings, so they need no window. The
 * widget tests build a sheet on the fixture's site, type, click or press keys, and then look at
 * the validation line, the confirm button and the sheet's size. Whatever a sheet hands back lands
 * in the fixture's lists, so a list that is still empty shows that no callback ran.
 */
#include "sites/views/AliasDialogs.h"
#include "ui/Theme.h"
#include "models/ProjectSite.h"
#include "sites/views/AliasWidgets.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using namespace velmora::sites::views;

namespace {

// Expected from both validators, for the primary domain as well as for an alias.
const QString kConfigured = u"This domain is already configured for this site"_s;

// The domain can be replaced to try a primary domain stored in mixed case, while the two aliases
// stay lower-case.
AliasSiteInfo shop(const QString& domain = u"shop.test"_s) {
    return {u"Shop"_s, domain, {u"api.shop.test"_s, u"*.dev.test"_s}};
}

// The result of the save is dropped, so a picture that cannot be written does not fail a test.
void screenshot(QWidget& widget, const QString& name) {
    if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(dir) + u"/"_s + name);
}

// Folds the three outcomes of a validator into one string that a table can hold: no result becomes
// "(none)", which differs from both a valid result and an error.
QString verdict(const std::optional<ValidationResult>& result) {
    if (!result)
        return u"(none)"_s;
    // An error without a text reads as "Invalid domain". No case expects that, so such a result
    // would show up as a mismatch.
    return result->isValid ? u"valid"_s : result->error.value_or(u"Invalid domain"_s);
}

// Each test gets a new fixture, so aliases changed or callbacks recorded in one test do not reach
// the next.
class AliasDialogsTest : public ::testing::Test {
protected:
    AliasDialogsTest() {
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        // The same aliases as in shop(), so that the widget tests can rely on the verdicts the
        // tables establish.
        site.setAliases({u"api.shop.test"_s, u"*.dev.test"_s});
    }
    test::TempHome home;
    ProjectSite site{u"Shop"_s, u"/srv/shop"_s, u"shop.test"_s};
    // Filled by the add sheet's callback, one text for each confirmed alias.
    QStringList added;
    // Filled by the edit sheet's callback, each entry holding the old text and then the new one.
    QList<QStringList> updated;
};

} // namespace

// The no-break space U+00A0 counts as a space here, but a line break at either end stays. Text
// made only of spaces becomes empty.
TEST(AliasTrimming, RemovesSpacesAndTabsButKeepsLineBreaks) {
    EXPECT_EQ(trimSpacesAndTabs(u" \t app.test \u00a0"_s), u"app.test"_s);
    EXPECT_EQ(trimSpacesAndTabs(u"\napp.test\n"_s), u"\napp.test\n"_s);
    EXPECT_EQ(trimSpacesAndTabs(u"   "_s), QString());
}

// Blank text gives no verdict at all, since nothing has been entered yet. A lone line break
// survives the trimming, so it is not blank in that sense and gets the error for an empty domain.
TEST(AddAliasValidation, ChecksTheDomainThenTheSitesDomains) {
    struct Case {
        QString domain;
        QString text;
        QString expected;
    };
    // The rows with "Shop.Test" reach the primary domain's own message: the typed text is
    // lower-cased to "shop.test", which does not equal the stored "Shop.Test" in the membership
    // test and so falls through to the later one. With the primary stored as "shop.test",
    // membership already answers.
    const Case cases[] = {
        {u"shop.test"_s, u""_s, u"(none)"_s},
        {u"shop.test"_s, u"  \t "_s, u"(none)"_s},
        {u"shop.test"_s, u"  new.shop.test  "_s, u"valid"_s},
        {u"shop.test"_s, u"New.Shop.Test"_s, u"valid"_s},
        {u"shop.test"_s, u"app.local"_s, u"valid"_s},
        {u"shop.test"_s, u"*.dev2.test"_s, u"valid"_s},
        {u"shop.test"_s, u"shop.test"_s, kConfigured},     // membership before the primary test
        {u"shop.test"_s, u"API.shop.test"_s, kConfigured}, // lower-cased before the test
        {u"Shop.Test"_s, u"shop.test"_s, u"This is already the primary domain"_s},
        {u"Shop.Test"_s, u"SHOP.TEST"_s, u"This is already the primary domain"_s},
        {u"shop.test"_s, u"*.test"_s, u"Wildcard domain must have at least one subdomain level"_s},
        {u"shop.test"_s, u"localhost"_s, u"Cannot use reserved domain"_s},
        {u"shop.test"_s, u"-api.test"_s, u"Invalid domain format"_s},
        {u"shop.test"_s, u"api..test"_s, u"Invalid domain format"_s},
        {u"shop.test"_s, u"\n"_s, u"Domain cannot be empty"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(AddAliasDialog::validateAlias(shop(c.domain), c.text)), c.expected)
            << c.text.toStdString();
}

// Unlike in the add sheet, blank text is an error here, because the field starts out filled and
// emptying it is a change.
TEST(EditAliasValidation, TheUnchangedAliasIsValidAndOtherDomainsAreTakenWhateverTheirCase) {
    struct Case {
        QString text;
        QString expected;
    };
    // The site's other alias and its primary domain stay taken: "*.DEV.test" is found as
    // "*.dev.test". Only the alias passed as the one being edited is left out of the comparison.
    const Case cases[] = {
        {u"api.shop.test"_s, u"valid"_s},
        {u"  api.shop.test\t"_s, u"valid"_s},
        {u""_s, u"Domain cannot be empty"_s},
        {u"   "_s, u"Domain cannot be empty"_s},
        {u"API.shop.test"_s, u"valid"_s}, // the alias being replaced makes way
        {u"admin.shop.test"_s, u"valid"_s},
        {u"*.dev.test"_s, kConfigured},
        {u"*.DEV.test"_s, kConfigured},
        {u"shop.test"_s, kConfigured},
        {u"SHOP.test"_s, kConfigured},
        {u"localhost"_s, u"Cannot use reserved domain"_s},
        {u"bad_name.test"_s, u"Invalid domain format"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(EditAliasDialog::validateAlias(shop(), u"api.shop.test"_s, c.text)), c.expected)
            << c.text.toStdString();
}

TEST_F(AliasDialogsTest, AddSheetValidatesAsYouTypeAndHandsBackTheTrimmedText) {
    auto* dialog = new AddAliasDialog(site, [this](const QString& alias) { added.append(alias); });
    // The sheet deletes itself once closed, so it lives on the heap and is watched through a
    // QPointer; nothing may use it after the last key press below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AddAliasDialog> alive(dialog);
    // Returns at once, unlike exec(), so the test can go on to drive the sheet.
    dialog->open();
    EXPECT_EQ(dialog->windowTitle(), u"Add Domain Alias"_s);
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
    EXPECT_EQ(dialog->size(), QSize(500, 400));
    EXPECT_FALSE(dialog->validationLine()->isVisible());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->field()->placeholderText(), u"Enter domain (e.g., app.local or *.staging.test)"_s);
    ASSERT_NE(dialog->findChild<QWidget*>(u"existingAliases"_s), nullptr);
    EXPECT_NE(dialog->findChild<QLabel*>(u"asterisk.circle"_s), nullptr); // the wildcard alias

    QTest::keyClick(dialog->field(), Qt::Key_Return); // nothing to add yet
    EXPECT_TRUE(added.isEmpty());
    // Typed key by key, so the sheet validates every partial text on the way; only the verdict on
    // the full one is checked.
    QTest::keyClicks(dialog->field(), u"shop.test"_s);
    EXPECT_EQ(dialog->validationLine()->text(), kConfigured);
    EXPECT_EQ(dialog->validationLine()->color(), ui::namedColor(ui::NamedColor::Red));
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty());

    dialog->field()->clear();
    // The spaces at both ends are trimmed but the capitals stay: the lower-casing serves the
    // comparison only, and the callback receives "Admin.Shop.test".
    QTest::keyClicks(dialog->field(), u"  Admin.Shop.test "_s);
    EXPECT_EQ(dialog->validationLine()->text(), u"Valid domain"_s);
    EXPECT_EQ(dialog->validationLine()->symbol(), u"checkmark.circle"_s);
    EXPECT_EQ(dialog->validationLine()->color(), ui::namedColor(ui::NamedColor::Green));
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    screenshot(*dialog, u"add-alias-dialog.png"_s);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_EQ(added, QStringList{u"Admin.Shop.test"_s});
    // Deletion on close is deferred to the event loop, so the pointer becomes null only after
    // events have run.
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
}

TEST_F(AliasDialogsTest, AddSheetHelpGrowsTheSheetAndASiteWithoutAliasesListsNone) {
    // Emptied before the sheet is built, which then must have no list of existing aliases at all
    // rather than an empty one.
    site.setAliases({});
    AddAliasDialog dialog(site, [this](const QString& alias) { added.append(alias); });
    dialog.show();
    EXPECT_EQ(dialog.findChild<QWidget*>(u"existingAliases"_s), nullptr);
    auto* help = dialog.findChild<QPushButton*>(u"helpButton"_s);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->accessibleName(), u"Help"_s);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_TRUE(dialog.showingHelp());
    EXPECT_EQ(dialog.height(), 600);
    // These pointers are used again after the help is closed, so the test counts on the rows being
    // hidden, not deleted.
    const QList<ExampleRow*> examples = dialog.findChildren<ExampleRow*>();
    ASSERT_EQ(examples.size(), 4);
    EXPECT_EQ(examples.at(2)->accessibleName(), u"*.dev.test \u2014 Wildcard for all subdomains"_s);
    EXPECT_TRUE(examples.at(0)->isVisible());
    screenshot(dialog, u"add-alias-dialog-help.png"_s);
    QTest::mouseClick(help, Qt::LeftButton);
    // The second click takes back exactly what the first one added: 400 to 600 and back to 400.
    EXPECT_EQ(dialog.height(), 400);
    EXPECT_FALSE(examples.at(0)->isVisible());
}

TEST_F(AliasDialogsTest, CancelAndEscapeCloseEitherSheetWithoutACallback) {
    // New sheets are made for each way of closing, so a result left by Cancel cannot pass for one
    // set by Escape.
    for (const bool escape : {false, true}) {
        AddAliasDialog add(site, [this](const QString& alias) { added.append(alias); });
        EditAliasDialog edit(site, u"api.shop.test"_s, [this](const QString& from, const QString& to) {
            updated.append({from, to});
        });
        for (AliasDialogFrame* dialog : std::initializer_list<AliasDialogFrame*>{&add, &edit}) {
            dialog->show();
            // Valid in both sheets and different from the edited alias, so confirming was possible
            // and the missing callback is due to the way the sheet was closed.
            dialog->field()->setText(u"fresh.shop.test"_s);
            ASSERT_TRUE(dialog->confirmButton()->isEnabled());
            if (escape)
                QTest::keyClick(dialog->field(), Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_FALSE(dialog->isVisible());
        }
    }
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(updated.isEmpty());
}

// Confirming takes both a valid text and a difference from the old alias, so the sheet opens
// saying "Valid domain" with its button disabled.
TEST_F(AliasDialogsTest, EditSheetNeedsAChangeAndHandsBackTheOldAndTheNewText) {
    EditAliasDialog dialog(site, u"api.shop.test"_s, [this](const QString& from, const QString& to) {
        updated.append({from, to});
    });
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(450, 300));
    EXPECT_EQ(dialog.field()->text(), u"api.shop.test"_s);
    EXPECT_EQ(dialog.field()->placeholderText(), u"Enter domain"_s);
    EXPECT_EQ(dialog.validationLine()->text(), u"Valid domain"_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    screenshot(dialog, u"edit-alias-dialog.png"_s);

    dialog.field()->setText(u"  api.shop.test "_s); // unchanged once trimmed
    EXPECT_EQ(dialog.validationLine()->text(), u"Valid domain"_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.field()->clear();
    EXPECT_EQ(dialog.validationLine()->text(), u"Domain cannot be empty"_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    // Lower-cased, this is the site's other alias, so Return must do nothing while the button is
    // disabled.
    QTest::keyClicks(dialog.field(), u"*.Dev.test"_s);
    EXPECT_EQ(dialog.validationLine()->text(), kConfigured);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_TRUE(updated.isEmpty());

    // A change of case alone counts as a change: validation lets it through because the old alias
    // makes way, and the comparison with the old text is exact.
    dialog.field()->setText(u"API.shop.test"_s);
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated.first(), QStringList({u"api.shop.test"_s, u"API.shop.test"_s}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The symbols are found by object name, so the missing "globe" shows that the asterisk replaces
// the plain symbol instead of joining it.
TEST_F(AliasDialogsTest, EditSheetShowsAWildcardAliasWithItsAsterisk) {
    EditAliasDialog dialog(site, u"*.dev.test"_s, [](const QString&, const QString&) {});
    EXPECT_NE(dialog.findChild<QLabel*>(u"asterisk.circle"_s), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"globe"_s), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"currentAlias"_s)->text(), u"*.dev.test"_s);
}
