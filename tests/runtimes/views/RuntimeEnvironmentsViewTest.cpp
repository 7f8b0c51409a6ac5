/*
 * Exercises the environments screen against a store opened in a temporary home, with its outside
 * services replaced by lambdas that note each call in a list. A test puts records in with add(),
 * builds the screen with makeView() and acts on it through clicks, menus, dialogs or accessible
 * actions. It then compares the screen, the records and the noted calls with what it expects. When
 * records change while a view is open, settle() brings the view up to date before it is checked.
 * Two tests also write images when VELMORA_SCREENSHOTS names a folder.
 */
#include "ui/Dialogs.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/views/EmptyEnvironmentsView.h"
#include "runtimes/views/EnvironmentDetailPane.h"
#include "runtimes/views/EnvironmentDialogs.h"
#include "runtimes/views/EnvironmentListModel.h"
#include "runtimes/views/RuntimeEnvironmentsView.h"
#include "runtimes/views/RuntimeEnvironmentsViewModel.h"
#include "ui/ErrorDetails.h"
#include "ui/Theme.h"
#include "support/AccessibleActions.h"
#include "support/FindChild.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes::views;

namespace {

// Turns a menu into a list that one comparison can check for order, grouping and state: a
// separator becomes "-" and a disabled item gets a star, so a disabled Activate reads "Activate*".
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral("*")));
    return texts;
}

// Matches the plain text, without the star menuTexts() adds, and finds disabled items too. Null
// when no item has that text.
QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Finds a dialog that a menu item left open, without owning it. The visibility test passes over a
// dialog that was closed but not yet deleted, which matters when a test opens the same kind twice.
template <typename T> T* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Searches by accessible name and not by the text drawn, so a button found here is also one that
// assistive technology can name. Null when there is none.
QPushButton* button(QWidget* in, const QString& name) {
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

// Holds the store, the model tester and the lists the service lambdas write to. Views are local to
// the tests and capture this object in their services, so they have to be gone before it is, which
// leaving the test body ensures.
class RuntimeEnvironmentsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // store without checking it.
        ASSERT_TRUE(opened.ok());
        store = std::move(opened.value());
    }
    ModelContext& context() { return store->mainContext(); }
    QString root() const { return home.file(QStringLiteral(".velmora")); }
    // Inserts a new record and saves at once, so it starts without unsaved changes and a view
    // built later can list it. The context takes the object; the tests keep the pointer just to
    // change or compare it. A failed save is reported but the pointer is still returned.
    RuntimeEnvironment* add(const QString& name, RuntimeType type, const QString& version,
                            std::optional<QString> path = std::nullopt) {
        auto* environment = new RuntimeEnvironment(name, type, version, path);
        context().insert(environment);
        EXPECT_TRUE(context().save().ok());
        return environment;
    }
    std::unique_ptr<RuntimeEnvironmentsView> makeView() {
        // The services are filled in by position, so their order must match the struct. The task
        // lookup answers null for every id: no installation is running, not even for a record
        // whose status says Installing.
        EnvironmentScreenServices services{context(),
                                           [this] { return root(); },
                                           [](const QUuid&) -> InstallationTask* { return nullptr; },
                                           [this](RuntimeEnvironment& e, QObject*,
                                                  std::function<void(const QString&)> failed) {
                                               // Noted before the error is reported, so an
                                               // activation that fails is in the list as well.
                                               activated.append(e.name());
                                               // An empty error stands for success, in which case
                                               // the failure callback is not called.
                                               if (!activationError.isEmpty())
                                                   failed(activationError);
                                           },
                                           [this](RuntimeEnvironment& e) { retried.append(e.name()); },
                                           [this](const QString& f) { shown.append(f); },
                                           [this](const QString& f) { terminals.append(f); },
                                           [this](const QString& line) { logLines.append(line); },
                                           [this](RuntimeEnvironment& e) { cancelled.append(e.name()); }};
        auto view = std::make_unique<RuntimeEnvironmentsView>(services, [this](QWidget*) { ++addRequests; });
        // Checks the list model's signals and indexes for as long as the view is used, and ends
        // the run at the first breach because of the fatal mode. Building another view replaces
        // the tester.
        tester = std::make_unique<QAbstractItemModelTester>(&view->listModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->resize(960, 600);
        return view;
    }
    void settle(RuntimeEnvironmentsView& view) {
        // Events come first so that notices already posted by the store or a dialog are delivered;
        // the explicit refresh then spares the test from waiting for one the view may have
        // scheduled.
        QCoreApplication::processEvents();
        view.refresh();
    }

    test::TempHome home;
    // Declared after the home that holds its database file, so the store is closed before the home
    // is destroyed.
    std::unique_ptr<ModelStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Tests compare these lists whole, so a call made twice or for the wrong environment fails as
    // surely as one left out.
    QStringList activated, retried, shown, terminals, logLines, cancelled;
    QString activationError; // what the activation service reports, none when it succeeds
    int addRequests = 0;
};

TEST_F(RuntimeEnvironmentsViewTest, EmptyStoreShowsTheInvitationAndItsButtonAsksForTheWizard) {
    auto view = makeView();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyView()->title(), QStringLiteral("No Runtime Environments"));
    // The view is not shown in this test, so isVisible() would be false whatever the state.
    // isVisibleTo() asks whether the button would appear if its parent did.
    EXPECT_TRUE(view->emptyView()->createButton()->isVisibleTo(view->emptyView()));
    EXPECT_EQ(view->viewModel().selectedEnvironment(), nullptr);
    EXPECT_TRUE(view->detailPane()->rows().isEmpty());
    view->emptyView()->createButton()->click();
    button(view.get(), QStringLiteral("Add Environment"))->click();
    // The invitation's button and the one named "Add Environment" end in the same callback, one
    // request each.
    EXPECT_EQ(addRequests, 2);
}

// The screen opens on its invitation with no environment; the first ones added while it shows
// come as cards, the first chosen, and a click on another card chooses that one.
TEST_F(RuntimeEnvironmentsViewTest, EnvironmentsAddedWhileTheInvitationShowsComeAsCardsThatAClickChooses) {
    auto view = makeView();
    // The view has to be on screen here, because the list's visibility and a click at a card's
    // position are both tested.
    view->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->showsEmptyState());
    // Ruby goes in first on purpose: the order of the cards comes from the names, so Node, added
    // second, still takes row 0.
    add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* node = add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    settle(*view);
    EXPECT_FALSE(view->showsEmptyState());
    QListView* list = view->listView();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Environments"));
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(view->viewModel().selectedEnvironment(), node); // "N" sorts before "R"
    EXPECT_EQ(list->currentIndex().row(), 0);
    // Item rectangles are in the coordinates of the viewport, so the click is sent there and not
    // to the list. Row 1 is Ruby.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(view->viewModel().selectedEnvironment()->name(), QStringLiteral("Ruby 3.3.0"));
    EXPECT_TRUE(view->detailPane()->rows().contains(QStringLiteral("Version: 3.3.0")));
}

// Follows the selection through a series of filters: Node at first, Ruby when Node is filtered
// out, nothing when no card matches, Ruby when the search is cleared, and still Ruby when all are
// shown again.
TEST_F(RuntimeEnvironmentsViewTest, FiltersHideAllOrRestoreAndTheSelectionFollows) {
    auto* ruby = add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* node = add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    auto view = makeView();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(view->listModel().rowCount(), 2);
    EXPECT_EQ(view->viewModel().selectedEnvironment(), node); // "N" sorts before "R"
    // The selected card no longer passes the filter, so the selection moves to the first one that
    // does.
    view->viewModel().setSelectedRuntimeType(RuntimeType::Ruby);
    EXPECT_EQ(view->viewModel().selectedEnvironment(), ruby);
    view->viewModel().setSearchText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyView()->title(), QStringLiteral("No Matching Environments"));
    // A search without results is no reason to create an environment, so the page shows another
    // title and hides its button.
    EXPECT_FALSE(view->emptyView()->createButton()->isVisibleTo(view->emptyView()));
    EXPECT_EQ(view->viewModel().selectedEnvironment(), nullptr);
    view->viewModel().setSearchText(QString());
    EXPECT_EQ(view->viewModel().selectedEnvironment(), ruby); // the first shown once more
    view->viewModel().setSelectedRuntimeType(std::nullopt);
    EXPECT_EQ(view->listModel().rowCount(), 2);
    // Node is back at row 0, yet the selection stays: it moves only when the selected environment
    // is no longer listed.
    EXPECT_EQ(view->viewModel().selectedEnvironment(), ruby); // kept
}

TEST_F(RuntimeEnvironmentsViewTest, TheRuntimeFilterIsChosenThroughItsAccessibleAction) {
    add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    auto view = makeView();
    // Looks the button up by accessible name, the way a screen reader would present it.
    const auto filter = [&](const QString& name) {
        return test::findChildWhere<QToolButton>(view.get(),
                                                 [&](QToolButton* b) { return b->accessibleName() == name; });
    };
    QToolButton* node = filter(QStringLiteral("Node.js"));
    ASSERT_TRUE(node);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(node)->role(), QAccessible::RadioButton);
    // Must have the full effect of a click: the model's filter changes, one of the two rows
    // remains and the checked state leaves "All Runtimes".
    test::pressAccessibly(node);
    EXPECT_EQ(view->viewModel().selectedRuntimeType(), RuntimeType::NodeJs);
    EXPECT_EQ(view->listModel().rowCount(), 1);
    EXPECT_TRUE(node->isChecked());
    EXPECT_FALSE(filter(QStringLiteral("All Runtimes"))->isChecked());
    test::pressAccessibly(filter(QStringLiteral("All Runtimes")));
    EXPECT_EQ(view->listModel().rowCount(), 2);
}

TEST_F(RuntimeEnvironmentsViewTest, DetailPaneShowsBasicAndRuntimeRows) {
    auto* node = add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"), QStringLiteral("/p/app"));
    EnvironmentConfiguration configuration;
    // The Node part is optional and must be given a value before its package manager can be set
    // through the arrow.
    configuration.nodejs = NodeConfiguration{};
    configuration.nodejs->packageManager = PackageManager::Yarn;
    node->setConfiguration(configuration);
    // Active and failed are set together to show that they are independent: the status row reports
    // the failure while the badge is still present.
    node->setIsActive(true);
    node->setInstallationStatus(InstallationStatus::Failed);
    auto view = makeView();
    // The folder follows from root, runtime and version: Node 20.11.0 gives versions/node/20.11.0,
    // with bin for the binary and lib/node_modules for global packages.
    const QString bin = root() + QStringLiteral("/versions/node/20.11.0/bin");
    EXPECT_EQ(view->detailPane()->rows(),
              (QStringList{QStringLiteral("Version: 20.11.0"), QStringLiteral("Version Manager: Velmora.app"),
                           QStringLiteral("Status: Installation Failed"), QStringLiteral("Project Path: /p/app"),
                           QStringLiteral("Package Manager: Yarn"), QStringLiteral("Node Binary: ") + bin,
                           QStringLiteral("Global Packages: ") + root() +
                               QStringLiteral("/versions/node/20.11.0/lib/node_modules")}));
    EXPECT_NE(view->detailPane()->findChild<QLabel*>(QStringLiteral("activeBadge")), nullptr);
}

TEST_F(RuntimeEnvironmentsViewTest, ContextMenuItemsFollowTheEnvironment) {
    // The apostrophe in the path must reach the services unchanged, as the lists for the folder
    // and the terminal show further down.
    auto* installed = add(QStringLiteral("A"), RuntimeType::Ruby, QStringLiteral("3.3.0"), QStringLiteral("/p/it's"));
    auto* failed = add(QStringLiteral("B"), RuntimeType::Ruby, QStringLiteral("3.4.4"));
    failed->setInstallationStatus(InstallationStatus::Failed);
    auto view = makeView();
    // The caller owns the menu. It reflects the environment at the time it is built, which is why
    // a new one is requested after the record changes.
    std::unique_ptr<QMenu> menu(view->contextMenuFor(*installed));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{QStringLiteral("Rename"), QStringLiteral("-"), QStringLiteral("Activate"),
                           QStringLiteral("Duplicate"), QStringLiteral("-"), QStringLiteral("Show in Folder"),
                           QStringLiteral("Open in Terminal"), QStringLiteral("-"), QStringLiteral("Remove")}));
    menuAction(menu.get(), QStringLiteral("Activate"))->trigger();
    menuAction(menu.get(), QStringLiteral("Show in Folder"))->trigger();
    menuAction(menu.get(), QStringLiteral("Open in Terminal"))->trigger();
    // Compared before the failing activation below, which adds a second "A" to the list.
    EXPECT_EQ(activated, QStringList{QStringLiteral("A")});
    // A failed activation is shown, not only logged.
    activationError = QStringLiteral("Failed to write the shims");
    // The answer is given ahead, so the message box needs nobody to close it.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    menuAction(menu.get(), QStringLiteral("Activate"))->trigger();
    // Gives a box that is opened from the event loop the chance to appear before its title and
    // text are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Activate Environment"));
    EXPECT_EQ(ui::MessageBox::lastText(), QStringLiteral("Failed to write the shims"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("/p/it's")});
    EXPECT_EQ(terminals, QStringList{QStringLiteral("/p/it's")});
    std::unique_ptr<QMenu> failedMenu(view->contextMenuFor(*failed));
    // B has no project path, so the group with the folder and terminal items is missing. Its
    // failed status disables Activate and adds the retry.
    EXPECT_EQ(menuTexts(failedMenu.get()),
              (QStringList{QStringLiteral("Rename"), QStringLiteral("-"), QStringLiteral("Activate*"),
                           QStringLiteral("Duplicate"), QStringLiteral("Retry Installation"), QStringLiteral("-"),
                           QStringLiteral("Remove")}));
    menuAction(failedMenu.get(), QStringLiteral("Retry Installation"))->trigger();
    EXPECT_EQ(retried, QStringList{QStringLiteral("B")});
    installed->setIsActive(true);
    std::unique_ptr<QMenu> activeMenu(view->contextMenuFor(*installed));
    // An environment that is already active cannot be activated again, although it is installed.
    EXPECT_FALSE(menuAction(activeMenu.get(), QStringLiteral("Activate"))->isEnabled());
}

// A failed installation says why where the person looks, with the tool's output behind Show
// Details; an environment left pending (an import names a version that is not installed) is offered
// for installation in the detail pane and the menu.
TEST_F(RuntimeEnvironmentsViewTest, FailedAndPendingEnvironmentsSayWhyAndOfferTheInstallation) {
    auto* failed = add(QStringLiteral("Ruby 3.4.4"), RuntimeType::Ruby, QStringLiteral("3.4.4"));
    failed->setInstallationStatus(InstallationStatus::Failed);
    // The first line of the error becomes the summary and the remaining lines are the details.
    // Here the summary ends at "status 2" and the make output waits behind the button.
    failed->setInstallationError(QStringLiteral("Ruby 3.4.4 failed to build: ruby-install exited with status 2\n"
                                                "The last lines of ruby-install's output:\nmake: *** Error 2"));
    auto* pending = add(QStringLiteral("Ruby 3.1.2"), RuntimeType::Ruby, QStringLiteral("3.1.2"));
    pending->setInstallationStatus(InstallationStatus::Pending);
    auto view = makeView();
    view->show();
    // Chosen explicitly, since Ruby 3.1.2 sorts before Ruby 3.4.4 and would otherwise be the
    // likely first choice.
    view->viewModel().setSelectedEnvironment(failed);
    QCoreApplication::processEvents();
    auto* error = view->detailPane()->findChild<ui::ErrorDetails*>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->summary(), QStringLiteral("Ruby 3.4.4 failed to build: ruby-install exited with status 2"));
    QTest::mouseClick(button(view->detailPane(), QStringLiteral("Show Details")), Qt::LeftButton);
    EXPECT_TRUE(error->detailsShown());
    if (const QString out = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !out.isEmpty())
        view->grab().save(out + QStringLiteral("/environments-failed.png"));
    QTest::mouseClick(button(view->detailPane(), QStringLiteral("Retry Installation")), Qt::LeftButton);
    EXPECT_EQ(retried, QStringList{QStringLiteral("Ruby 3.4.4")});

    view->viewModel().setSelectedEnvironment(pending);
    QCoreApplication::processEvents();
    // The button's name is put together from the runtime and the version, so it also proves that
    // the pane has moved on to the pending environment.
    QPushButton* install = button(view->detailPane(), QStringLiteral("Install Ruby 3.1.2"));
    ASSERT_NE(install, nullptr);
    QTest::mouseClick(install, Qt::LeftButton);
    std::unique_ptr<QMenu> menu(view->contextMenuFor(*pending));
    ASSERT_NE(menuAction(menu.get(), QStringLiteral("Install")), nullptr);
    menuAction(menu.get(), QStringLiteral("Install"))->trigger();
    // One retry and two installations: the button in the pane and the item in the menu use the
    // same service as a retry does, so Ruby 3.1.2 is there twice.
    EXPECT_EQ(retried, (QStringList{QStringLiteral("Ruby 3.4.4"), QStringLiteral("Ruby 3.1.2"), QStringLiteral("Ruby 3.1.2")}));
    EXPECT_TRUE(cancelled.isEmpty());
}

TEST_F(RuntimeEnvironmentsViewTest, DuplicateAndRenameThroughTheDialog) {
    auto* node = add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    // The original is marked as failed to show that the copy does not take over its status: the
    // copy is expected to be installed.
    node->setInstallationStatus(InstallationStatus::Failed);
    auto view = makeView();
    std::unique_ptr<QMenu> menu(view->contextMenuFor(*node));
    menuAction(menu.get(), QStringLiteral("Duplicate"))->trigger();
    settle(*view);
    ASSERT_EQ(view->listModel().rowCount(), 2);
    // "Node 20 Copy" sorts right after "Node 20", which puts the copy at row 1.
    RuntimeEnvironment* copy = view->listModel().environmentAt(1);
    EXPECT_EQ(copy->name(), QStringLiteral("Node 20 Copy"));
    EXPECT_EQ(copy->installationStatus(), InstallationStatus::Installed);
    // No pending changes means that duplicating also saved the new record.
    EXPECT_FALSE(copy->hasChanges());

    std::unique_ptr<QMenu> copyMenu(view->contextMenuFor(*copy));
    menuAction(copyMenu.get(), QStringLiteral("Rename"))->trigger();
    auto* dialog = openDialog<RenameEnvironmentDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens with the current name in its field, and renaming to the same name would do
    // nothing.
    EXPECT_FALSE(dialog->renameButton()->isEnabled()); // unchanged name
    dialog->nameField()->setText(QString());
    EXPECT_FALSE(dialog->renameButton()->isEnabled());
    // Two spaces are neither empty nor the old name, so the button is enabled: the check does not
    // trim the text.
    dialog->nameField()->setText(QStringLiteral("  "));
    EXPECT_TRUE(dialog->renameButton()->isEnabled());
    dialog->nameField()->setText(QStringLiteral("A Node"));
    dialog->renameButton()->click();
    settle(*view);
    EXPECT_EQ(copy->name(), QStringLiteral("A Node"));
    EXPECT_FALSE(copy->hasChanges());
    // "A Node" now sorts before "Node 20", so the renamed copy has moved from row 1 to row 0.
    EXPECT_EQ(view->listModel().environmentAt(0), copy); // sorted again
}

TEST_F(RuntimeEnvironmentsViewTest, RemovalDialogRemovesTheRecordAndTheVersionFolder) {
    auto* ruby = add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const QString folder = root() + QStringLiteral("/versions/ruby/3.3.0");
    // Made with a folder inside it, so removing the version has to delete a tree and not just an
    // empty folder.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/bin")));
    auto view = makeView();
    std::unique_ptr<QMenu> menu(view->contextMenuFor(*ruby));
    menuAction(menu.get(), QStringLiteral("Remove"))->trigger();
    auto* dialog = openDialog<RemoveEnvironmentDialog>();
    ASSERT_NE(dialog, nullptr);
    // The second choice names the runtime, so the text differs between Ruby and Node environments.
    EXPECT_EQ(dialog->buttonTexts(),
              (QStringList{QStringLiteral("Remove Environment Only"),
                           QStringLiteral("Remove Environment & Ruby Installation"), QStringLiteral("Cancel")}));
    button(dialog, QStringLiteral("Remove Environment & Ruby Installation"))->click();
    settle(*view);
    EXPECT_TRUE(context().fetch<RuntimeEnvironment>().isEmpty());
    EXPECT_TRUE(view->showsEmptyState());
    // The record is gone as soon as the view has settled, but the folder may take longer. The log
    // line marks the end of that work, so the disk is checked after it and not before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines.isEmpty(); }, 5000));
    EXPECT_EQ(logLines, QStringList{QStringLiteral("Removed Ruby 3.3.0 installation from ") + folder});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Two environments of the same runtime and version share one folder, so deleting it for the first
// would break the second. The request is refused as a whole: neither the record nor the folder
// goes.
TEST_F(RuntimeEnvironmentsViewTest, RemovalOfAFolderAnotherEnvironmentUsesIsRefusedAndKeepsAll) {
    auto* ruby = add(QStringLiteral("Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    add(QStringLiteral("Ruby Copy"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const QString folder = root() + QStringLiteral("/versions/ruby/3.3.0");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto view = makeView();
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    std::unique_ptr<QMenu> menu(view->contextMenuFor(*ruby));
    menuAction(menu.get(), QStringLiteral("Remove"))->trigger();
    auto* dialog = openDialog<RemoveEnvironmentDialog>();
    ASSERT_NE(dialog, nullptr);
    button(dialog, QStringLiteral("Remove Environment & Ruby Installation"))->click();
    settle(*view);
    // The message names the environment that still uses the folder, so the person knows what
    // stands in the way.
    EXPECT_TRUE(ui::MessageBox::lastText().contains(QStringLiteral("Ruby Copy")));
    EXPECT_EQ(context().fetch<RuntimeEnvironment>().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(folder));

    // Drops any answer left over, so that the second attempt starts without one.
    ui::MessageBox::clearNextAnswers();
    std::unique_ptr<QMenu> again(view->contextMenuFor(*ruby));
    menuAction(again.get(), QStringLiteral("Remove"))->trigger();
    dialog = openDialog<RemoveEnvironmentDialog>();
    ASSERT_NE(dialog, nullptr);
    // Removing just the record is allowed while the folder is shared: one of the two records goes
    // and the folder stays for the other.
    button(dialog, QStringLiteral("Remove Environment Only"))->click();
    settle(*view);
    EXPECT_EQ(context().fetch<RuntimeEnvironment>().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder));
}

// To assistive technology the cards are items of the Environments list. A card's "Show Menu" pops
// its real menu up and returns at once, the menu is the card's child in the tree, and its items do
// through their accessible action what they do by mouse.
TEST_F(RuntimeEnvironmentsViewTest, ACardsShowMenuOpensItsMenuAtOnceInTheAccessibilityTree) {
    add(QStringLiteral("A"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* failed = add(QStringLiteral("B"), RuntimeType::Ruby, QStringLiteral("3.4.4"));
    failed->setInstallationStatus(InstallationStatus::Failed);
    auto view = makeView();
    view->show();
    settle(*view);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->listView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Environments"));
    ASSERT_EQ(list->childCount(), 2);
    // Finds a card by the name assistive technology reads, among the list's accessible children.
    // Null when no card has that name.
    auto row = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* child = list->child(i); child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    };
    auto item = [](QAccessibleInterface* menu, const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < menu->childCount(); ++i)
            if (QAccessibleInterface* child = menu->child(i); child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    };
    // Opens the row's menu through its action and checks that it is shown, as the row's child,
    // when the call returns.
    auto showMenu = [&](QAccessibleInterface* card) -> QAccessibleInterface* {
        EXPECT_EQ(card->role(), QAccessible::ListItem);
        // Both the actions and their order are compared: press comes first, then the menu.
        EXPECT_EQ(card->actionInterface()->actionNames(),
                  (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
        card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        // Read without running events in between, so a menu that opened later would not be found
        // here, and one that blocked would not let the call return.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The fatal assertions of the test framework cannot be used in a lambda that returns a
        // value, so null reports the failure and the caller asserts on it.
        if (!menu || !menu->isVisible() || card->childCount() != 1)
            return nullptr;
        QAccessibleInterface* node = card->child(0);
        EXPECT_EQ(node->object(), menu);
        EXPECT_EQ(node->role(), QAccessible::PopupMenu);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Environment actions"));
        EXPECT_FALSE(node->state().invisible);
        // The link has to work both ways: the card's child 0 is the menu, and the card finds that
        // same menu at index 0.
        EXPECT_EQ(card->indexOfChild(node), 0);
        return node;
    };

    QAccessibleInterface* a = row(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    // The card's description is the summary the model supplies. Row 0 is A, as the cards are
    // sorted by name.
    EXPECT_EQ(a->text(QAccessible::Description), view->listModel().index(0, 0).data(EnvironmentListModel::SummaryRole));
    // Press selects the card, as a click does: the detail pane follows.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->viewModel().selectedEnvironment()->name(), QStringLiteral("A"));
    EXPECT_TRUE(a->state().selected);

    QAccessibleInterface* menu = showMenu(a);
    ASSERT_NE(menu, nullptr);
    // Guards against a menu that deletes itself after a choice: the pointer turns null, and the
    // wait below accepts that as well as a menu that is merely hidden.
    QPointer<QObject> opened = menu->object();
    QAccessibleInterface* activate = item(menu, QStringLiteral("Activate"));
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(activate->role(), QAccessible::MenuItem);
    activate->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, QStringList{QStringLiteral("A")});
    // The choice ends the menu, which goes away and is no longer the row's child.
    ASSERT_TRUE(test::waitUntil([&] { return !opened || !qobject_cast<QWidget*>(opened)->isVisible(); }));
    // A card has its menu as a child just while the menu is open; a stale child would lead a
    // screen reader to something that is gone.
    EXPECT_EQ(a->childCount(), 0);

    // A failed installation is retried from its card's menu.
    QAccessibleInterface* b = row(QStringLiteral("B"));
    ASSERT_NE(b, nullptr);
    menu = showMenu(b);
    ASSERT_NE(menu, nullptr);
    opened = menu->object();
    // The disabled state has to reach the accessibility tree too, not just the way the item is
    // drawn.
    EXPECT_TRUE(item(menu, QStringLiteral("Activate"))->state().disabled); // not installed
    QAccessibleInterface* retry = item(menu, QStringLiteral("Retry Installation"));
    ASSERT_NE(retry, nullptr);
    retry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(retried, QStringList{QStringLiteral("B")});
    ASSERT_TRUE(test::waitUntil([&] { return !opened || !qobject_cast<QWidget*>(opened)->isVisible(); }));
    // Still one entry, so the retry on B did not activate anything along the way.
    EXPECT_EQ(activated, QStringList{QStringLiteral("A")});
}

TEST_F(RuntimeEnvironmentsViewTest, EveryControlHasAnAccessibleName) {
    add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto view = makeView();
    // Buttons that are themselves marked as hidden are left out. A failure prints the button's
    // text, which helps to find the one without a name.
    for (auto* control : view->findChildren<QAbstractButton*>())
        if (!control->isHidden())
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->text().toStdString();
    for (auto* field : view->findChildren<QLineEdit*>())
        EXPECT_FALSE(field->accessibleName().isEmpty());
}

// Renders the screen (to VELMORA_SCREENSHOTS when set) and checks what a person sees: the empty
// screen differs from the filled one, and the chosen environment's row is drawn as chosen.
TEST_F(RuntimeEnvironmentsViewTest, Screenshot) {
    const QString out = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    // Declared outside the block so the image outlives the first view, which is destroyed before
    // any environment is added.
    QImage empty;
    {
        auto view = makeView();
        view->resize(900, 600);
        view->show();
        // Lets the layout and the first paint happen before the window is grabbed.
        QCoreApplication::processEvents();
        empty = view->grab().toImage();
        if (!out.isEmpty())
            empty.save(out + QStringLiteral("/environments-empty.png"));
    }
    // The three records cover an active, an installing and a failed environment, so one image
    // shows how these states look.
    auto* ruby = add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"), QStringLiteral("/home/u/blog"));
    ruby->setIsActive(true);
    add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"))
        ->setInstallationStatus(InstallationStatus::Installing);
    add(QStringLiteral("Ruby 3.4.4"), RuntimeType::Ruby, QStringLiteral("3.4.4"))
        ->setInstallationStatus(InstallationStatus::Failed);
    auto view = makeView();
    view->resize(900, 600);
    // Node sorts first, so Ruby has to be chosen by hand to be the selected card in the image.
    view->viewModel().setSelectedEnvironment(ruby);
    view->show();
    QCoreApplication::processEvents();
    const QImage filled = view->grab().toImage();
    if (!out.isEmpty()) {
        filled.save(out + QStringLiteral("/environments.png"));
        // The look belongs to the whole application, so it is set back to light afterwards;
        // otherwise the row images below and later tests in the same run would be drawn dark. The
        // image used for the comparison was taken before the switch.
        ui::applyAppearance(*qApp, ui::Appearance::Dark);
        QCoreApplication::processEvents();
        view->grab().save(out + QStringLiteral("/environments-dark.png"));
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        QCoreApplication::processEvents();
    }
    EXPECT_NE(filled, empty);
    QListView* list = view->listView();
    const QModelIndexList chosen = list->selectionModel()->selectedIndexes();
    ASSERT_EQ(chosen.size(), 1);
    // Taken once and used for both grabs, so the two images cover the same area of the list.
    const QRect row = list->visualRect(chosen.first());
    const QImage chosenRow = list->viewport()->grab(row).toImage();
    // Removes the selection and nothing else from the list, so the second image of the row must
    // differ from the first if a chosen card is drawn in its own way.
    list->selectionModel()->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_NE(list->viewport()->grab(row).toImage(), chosenRow);
}

} // namespace
