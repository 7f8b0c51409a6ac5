/*
 * Tests the organization screen and its add and edit sheets against a real store from the shell
 * fixture. The tests act through the view, its list model and the sheets' own buttons, then read
 * the result back from the model, the stored objects or the context. Where a change must be
 * persisted, they also check that the context has no pending changes. Sheets are found as children
 * of the view, so a test that opens several has to tell a new one from an earlier one. Keyboard
 * tests need an active window before they send keys.
 */
#include "ShellFixture.h"
#include "support/AccessibleActions.h"

#include "ui/Dialogs.h"
#include "app/views/OrganizationSheets.h"
#include "app/views/OrganizationsView.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmora;

namespace {
// Shows the screen as the active window, so keys reach it.
bool showActive(QWidget& view) {
    view.resize(600, 400);
    view.show();
    view.activateWindow();
    // Returns false if the window does not become active before the timeout, so callers assert on
    // it before sending keys.
    return QTest::qWaitForWindowActive(&view);
}
} // namespace

TEST(Organizations, AnEmptyStoreGetsPersonalAndWorkEachTimeTheScreenAppears) {
    test::ShellFixture f;
    OrganizationManagementView view(f.context());
    // In Fatal mode a model that breaks the item model rules, for example with wrong row signals,
    // aborts the run at the faulty change instead of failing a later check.
    QAbstractItemModelTester tester(&view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    ASSERT_EQ(view.listModel().rowCount(), 2);
    Organization* personal = view.listModel().organizationAt(0);
    EXPECT_EQ(personal->name(), QStringLiteral("Personal"));
    EXPECT_EQ(personal->color(), QStringLiteral("#007AFF"));
    EXPECT_EQ(view.listModel().organizationAt(1)->color(), QStringLiteral("#FF9500"));

    // Emptying the list while the screen is visible leaves it empty. The two defaults return only
    // with the next show event, hence the hide and show below.
    view.deleteOrganizations({0, 1});
    EXPECT_EQ(view.listModel().rowCount(), 0);
    view.hide();
    view.show();
    EXPECT_EQ(view.listModel().rowCount(), 2);
}

TEST(Organizations, SiteCountsAndDeletingKeepsTheSites) {
    test::ShellFixture f;
    Organization* a = f.addOrganization(QStringLiteral("A"));
    Organization* b = f.addOrganization(QStringLiteral("B"));
    ProjectSite* one = f.addSite(QStringLiteral("one"), a->uuidString());
    // The id is stored in lower case here, yet the site must still count for A: "one" and "two"
    // together give "2 sites". A case-sensitive comparison would give "1 site".
    ProjectSite* two = f.addSite(QStringLiteral("two"), a->uuidString().toLower());
    ProjectSite* three = f.addSite(QStringLiteral("three"), b->uuidString());
    OrganizationManagementView view(f.context());
    EXPECT_EQ(view.listModel().index(0).data(OrganizationListModel::CountTextRole).toString(),
              QStringLiteral("2 sites"));
    EXPECT_EQ(view.listModel().index(1).data(OrganizationListModel::CountTextRole).toString(),
              QStringLiteral("1 site"));
    // Only a count of one takes the singular; zero is written like the larger numbers.
    EXPECT_EQ(OrganizationListModel::countText(0), QStringLiteral("0 sites"));

    // Row 0 is A. Its two sites lose their organization id but stay in the store, so three sites
    // remain and "three" still points to B.
    view.deleteOrganizations({0});
    EXPECT_EQ(f.context().fetch<ProjectSite>().size(), 3);
    EXPECT_FALSE(one->organizationId().has_value());
    EXPECT_FALSE(two->organizationId().has_value());
    EXPECT_EQ(three->organizationId(), b->uuidString());
    // No pending changes means the deletion and the cleared ids were saved together with the call,
    // without a separate save by the test.
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(Organizations, TheAddSheetNeedsANameAndKeepsWhatWasTypedAcrossCancel) {
    test::ShellFixture f;
    f.addOrganization(QStringLiteral("Existing"));
    OrganizationManagementView view(f.context());
    view.show();
    view.showAddSheet();
    auto* sheet = view.findChild<AddOrganizationSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(400, 300));
    EXPECT_EQ(sheet->swatches().size(), 12);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Spaces and a tab alone do not make a name, so the button stays disabled.
    QTest::keyClicks(sheet->nameField(), QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // The surrounding spaces are deliberate: they are ignored when deciding whether a name was
    // given, but the stored name keeps them, as the check after the add shows.
    sheet->nameField()->setText(QStringLiteral("  Clients  "));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    sheet->swatches().at(2)->click();
    EXPECT_EQ(sheet->color(), QStringLiteral("#34C759"));
    // A checked swatch adds one to the sum, so exactly 1 proves that choosing the third swatch
    // also released the colour chosen before it.
    int outlined = 0;
    for (QToolButton* swatch : sheet->swatches())
        outlined += swatch->isChecked();
    EXPECT_EQ(outlined, 1);
    // Rejecting discards the sheet but not the draft: the next sheet must open with the same name
    // and colour.
    sheet->reject();

    view.showAddSheet();
    // The rejected sheet may still be among the view's children, so the last one found is taken as
    // the newest.
    sheet = view.findChildren<AddOrganizationSheet*>().last();
    EXPECT_EQ(sheet->name(), QStringLiteral("  Clients  "));
    EXPECT_EQ(sheet->color(), QStringLiteral("#34C759"));
    sheet->confirmButton()->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    const auto names = [&] {
        QStringList out;
        for (Organization* o : f.context().fetch<Organization>())
            out << o->name();
        return out;
    }();
    EXPECT_TRUE(names.contains(QStringLiteral("  Clients  ")));

    view.showAddSheet(); // a successful add resets the next sheet
    sheet = view.findChildren<AddOrganizationSheet*>().last();
    EXPECT_EQ(sheet->name(), QString());
    EXPECT_EQ(sheet->color(), QStringLiteral("#007AFF"));
}

TEST(Organizations, TheEditSheetSavesOrDeletesAfterConfirmation) {
    test::ShellFixture f;
    Organization* org = f.addOrganization(QStringLiteral("Team"), QStringLiteral("#123456"));
    ProjectSite* site = f.addSite(QStringLiteral("app"), org->uuidString());
    QWidget parent;
    const QDateTime before = org->updatedAt();
    // Without this wait the save could fall in the same clock tick as the creation, and the strict
    // "greater than" below would fail although the time had been marked.
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentDateTime() > before; })); // a later time to mark

    auto* edit = new EditOrganizationSheet(*org, f.context(), &parent);
    int outlined = 0;
    for (QToolButton* swatch : edit->swatches())
        outlined += swatch->isChecked();
    EXPECT_EQ(outlined, 0); // not a palette colour: nothing outlined
    edit->saveChanges();    // without an edit, still marks the time
    EXPECT_GT(org->updatedAt(), before);
    EXPECT_EQ(org->color(), QStringLiteral("#123456"));

    edit = new EditOrganizationSheet(*org, f.context(), &parent);
    edit->nameField()->setText(QStringLiteral("Renamed"));
    // The answer has to be set before the click, because the message box takes it instead of
    // waiting for a user. Cancel must leave the one organization in the store.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    edit->deleteButton()->click();
    ASSERT_TRUE(test::deliverPostedEvents()) << "the answer reaches the sheet";
    EXPECT_EQ(
        ui::MessageBox::lastText(),
        QStringLiteral("Are you sure you want to delete 'Team'? Sites in this organization will be moved to "
                       "uncategorized."));
    EXPECT_EQ(f.context().fetch<Organization>().size(), 1);
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    edit->deleteButton()->click();
    // The confirmed deletion also arrives after the click has returned, so the store is polled
    // until it is empty.
    ASSERT_TRUE(test::waitUntil([&] { return f.context().fetch<Organization>().isEmpty(); }));
    EXPECT_FALSE(site->organizationId().has_value());
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(Organizations, ReturnOnARowOpensItsEditSheet) {
    test::ShellFixture f;
    f.addOrganization(QStringLiteral("A"));
    OrganizationManagementView view(f.context());
    ASSERT_TRUE(showActive(view));
    view.list()->setFocus();
    // Return acts on the current row, so focus alone is not enough: the row must be made current
    // first.
    view.list()->setCurrentIndex(view.listModel().index(0));
    QTest::keyClick(view.list(), Qt::Key_Return);
    auto* sheet = view.findChild<EditOrganizationSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
}

TEST(Organizations, EachRowsEditButtonIsReachedByTabAndByItsAccessibleAction) {
    test::ShellFixture f;
    f.addOrganization(QStringLiteral("Alpha"));
    f.addOrganization(QStringLiteral("Beta"));
    OrganizationManagementView view(f.context());
    ASSERT_TRUE(showActive(view));
    QPushButton* alpha = view.editButton(0);
    QPushButton* beta = view.editButton(1);
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(alpha->accessibleName(), QStringLiteral("Edit Alpha"));
    EXPECT_EQ(beta->accessibleName(), QStringLiteral("Edit Beta"));
    // At the row's trailing end, inside the row.
    const QRect row = view.list()->visualRect(view.listModel().index(1));
    // The two rectangles can be compared directly only while the button's geometry is in the
    // list's viewport coordinates, which is what visualRect returns.
    EXPECT_TRUE(row.contains(beta->geometry())) << beta->geometry().x();
    EXPECT_GT(beta->geometry().left(), row.center().x());

    view.list()->setFocus();
    QWidget* focused = view.list();
    // Tab is sent to whichever widget holds the focus now, so the walk follows the real focus
    // order. At most six presses are made; if Alpha's button is not reached by then, the assertion
    // below fails instead of the loop running on.
    for (int i = 0; i < 6 && focused != alpha; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focused = QApplication::focusWidget();
    }
    ASSERT_EQ(focused, alpha);
    QTest::keyClick(alpha, Qt::Key_Space);
    auto* sheet = view.findChild<EditOrganizationSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name(), QStringLiteral("Alpha"));
    sheet->close();
    // The closed sheet must be gone first, or the next findChild could return Alpha's sheet
    // instead of Beta's.
    ASSERT_TRUE(test::waitUntil([&] { return !view.findChild<EditOrganizationSheet*>(); }));

    test::pressAccessibly(view.editButton(1));
    sheet = view.findChild<EditOrganizationSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name(), QStringLiteral("Beta"));
    sheet->close();
}

TEST(Organizations, SwatchesAreReadByColourNameAndTheirActionChoosesTheColour) {
    test::ShellFixture f;
    OrganizationManagementView view(f.context());
    view.showAddSheet();
    auto* sheet = view.findChild<AddOrganizationSheet*>();
    ASSERT_TRUE(sheet);
    QStringList names;
    for (QToolButton* swatch : sheet->swatches())
        names << swatch->accessibleName();
    EXPECT_EQ(names.join(u','), QStringLiteral("Blue,Orange,Green,Red,Purple,Pink,Light Blue,Yellow,Coral,"
                                               "Light Green,Lavender,Rose"));
    // Assistive tools should see a swatch as one choice out of a group, so its role is a radio
    // button and its checked state must follow the selection.
    QAccessibleInterface* purple = QAccessible::queryAccessibleInterface(sheet->swatches().at(4));
    EXPECT_EQ(purple->role(), QAccessible::RadioButton);
    EXPECT_FALSE(purple->state().checked);
    // Taken before the press, so the later comparison proves that the selection is visible on
    // screen and not just stored. Index 4 is Purple in the list of names above, which gives
    // #AF52DE.
    const QImage before = sheet->swatches().at(4)->grab().toImage();
    test::pressAccessibly(sheet->swatches().at(4));
    EXPECT_EQ(sheet->color(), QStringLiteral("#AF52DE"));
    EXPECT_TRUE(purple->state().checked);
    EXPECT_FALSE(sheet->swatches().at(0)->isChecked());
    EXPECT_NE(sheet->swatches().at(4)->grab().toImage(), before); // outlined now
    sheet->reject();
}
