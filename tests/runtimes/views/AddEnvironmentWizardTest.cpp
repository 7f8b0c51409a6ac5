/*
 * Drives the add-environment wizard through its widgets, looked up by accessible name, and then
 * reads the created record back from a store in a temporary home. FakeInstaller replaces the real
 * installation: its lists are filled before the wizard asks, and it notes which calls were made. A
 * test picks a runtime, waits for the versions, fills in the form and presses the primary button
 * on the last step, which leads to markInstalled or startInstallation. Versions and prerequisites
 * arrive through the event loop, so a check that depends on them has to let the loop run first.
 */
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/views/AddEnvironmentViewModel.h"
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/WizardStepIndicator.h"
#include "support/QtPrinters.h"
#include "ui/Theme.h"
#include "support/AccessibleActions.h"
#include "support/FindChild.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes::views;

namespace {

// Answers like the runtime installation would, on the next turn of the event loop.
class FakeInstaller : public EnvironmentInstaller {
public:
    void fetchVersions(RuntimeType type, QObject* receiver, std::function<void(QStringList)> done) override {
        const QStringList list = type == RuntimeType::Ruby ? rubyVersions : nodeVersions;
        // The list is copied into the call, so changing the fields later does not alter an answer
        // already under way. The receiver is the context object: if it is destroyed first, Qt
        // drops the call.
        QMetaObject::invokeMethod(receiver, [done, list] { done(list); }, Qt::QueuedConnection);
    }
    // The runtime type is ignored, so a version listed in installed counts for Ruby and Node.js
    // alike.
    bool isVersionInstalled(RuntimeType, const QString& version) override { return installed.contains(version); }
    void checkPrerequisites(QObject* receiver, std::function<void(QStringList)> done) override {
        // Counted at the call and not at the answer, so a test can prove that no check was even
        // requested.
        ++checks;
        const QStringList list = missing;
        QMetaObject::invokeMethod(receiver, [done, list] { done(list); }, Qt::QueuedConnection);
    }
    Result<void, QString> startInstallation(RuntimeEnvironment& environment, ModelContext&) override {
        // Noted before the error is looked at, so a failed start is recorded as well. The status
        // of the environment is left alone in both cases.
        started.append(environment.name());
        if (!startError.isEmpty())
            return Result<void, QString>::failure(startError);
        return {};
    }
    // Saves at once, so the new status is in the store and not only in the object.
    void markInstalled(RuntimeEnvironment& environment, ModelContext& context) override {
        environment.setInstallationStatus(InstallationStatus::Installed);
        (void)context.save();
    }

    QStringList rubyVersions{QStringLiteral("3.4.4"), QStringLiteral("3.3.6")};
    QStringList nodeVersions{QStringLiteral("22.1.0"), QStringLiteral("20.11.0")};
    QStringList installed;
    QStringList missing;
    QStringList started;
    // Empty means that the start succeeds; any other text becomes the error it returns.
    QString startError;
    int checks = 0;
};

// Compares the accessible name because the visible text may hold a doubled ampersand. Returns the
// first match, or null when no button has that name.
QPushButton* child(QWidget* in, const QString& name) {
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

class AddEnvironmentWizardTest : public ::testing::Test {
protected:
    // The store comes first because the wizard works on its main context. open() returns at once,
    // so the test body runs while the wizard is showing.
    void SetUp() override {
        auto opened = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
        ASSERT_TRUE(opened.ok());
        store = std::move(opened.value());
        wizard = new AddEnvironmentWizard(installer, store->mainContext());
        guard = wizard;
        wizard->open();
    }
    // The wizard may already have deleted itself, and guard is null then. Otherwise it is deleted
    // here, while the store and installer it refers to still exist.
    void TearDown() override {
        if (guard)
            delete guard.data();
    }
    QLineEdit* field(const QString& name) {
        for (auto* f : wizard->findChildren<QLineEdit*>())
            if (f->accessibleName() == name)
                return f;
        return nullptr;
    }
    QComboBox* picker(const QString& name) {
        for (auto* c : wizard->findChildren<QComboBox*>())
            if (c->accessibleName() == name)
                return c;
        return nullptr;
    }
    // Ends on the configuration step with the version list filled. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void toConfiguration(const QString& runtime) {
        child(wizard, runtime)->click();
        wizard->primaryButton()->click();
        // The versions come by a queued call, so the picker is still empty right after the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker(QStringLiteral("Version"))->count() > 0; }, 2000));
    }

    // Declared before the store, so it is destroyed after it: the folder outlives the database
    // file opened inside it.
    test::TempHome home;
    std::unique_ptr<ModelStore> store;
    FakeInstaller installer;
    AddEnvironmentWizard* wizard = nullptr;
    // Becomes null when the wizard is deleted, whereas the raw pointer above would then dangle.
    // Use this one wherever the wizard may have closed.
    QPointer<AddEnvironmentWizard> guard;
};

TEST_F(AddEnvironmentWizardTest, StepsTitlesAndButtons) {
    EXPECT_EQ(wizard->title(), QStringLiteral("Choose Runtime"));
    EXPECT_FALSE(wizard->primaryButton()->isEnabled());
    // isVisibleTo asks whether the button would show if the wizard did, so the answer does not
    // depend on the window really being on screen.
    EXPECT_FALSE(wizard->backButton()->isVisibleTo(wizard));
    child(wizard, QStringLiteral("Node.js"))->click();
    EXPECT_TRUE(wizard->primaryButton()->isEnabled());
    wizard->primaryButton()->click();
    EXPECT_EQ(wizard->title(), QStringLiteral("Configure Node.js"));
    // The answer is still queued here because no event has been processed since the click, so the
    // loading text must be showing.
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Loading available versions...")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker(QStringLiteral("Version"))->count() == 2; }, 2000));
    EXPECT_FALSE(wizard->shownTexts().contains(QStringLiteral("Loading available versions...")));
    // The first version in the list is selected without any action by the user.
    EXPECT_EQ(picker(QStringLiteral("Version"))->currentText(), QStringLiteral("22.1.0"));
    EXPECT_FALSE(wizard->primaryButton()->isEnabled()); // no name yet
    // A single space is enough to enable the button, so the name is not trimmed before this check.
    QTest::keyClicks(field(QStringLiteral("Environment Name")), QStringLiteral(" "));
    EXPECT_TRUE(wizard->primaryButton()->isEnabled());
    EXPECT_TRUE(wizard->backButton()->isVisibleTo(wizard));
    wizard->backButton()->click();
    EXPECT_EQ(wizard->title(), QStringLiteral("Choose Runtime"));
    child(wizard, QStringLiteral("Ruby"))->click();
    wizard->primaryButton()->click();
    // Waits for the text and not for a count: both runtimes offer two versions, so a count of 2
    // could still be the Node.js list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker(QStringLiteral("Version"))->itemText(0) == QStringLiteral("3.4.4"); }, 2000));
    // The earlier choice of 22.1.0 must not survive the change of runtime.
    EXPECT_EQ(wizard->viewModel().selectedVersion(), QStringLiteral("3.4.4"));
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Ruby Version")));
}

TEST_F(AddEnvironmentWizardTest, TheRuntimeCardsAreRadioButtonsWhosePressChoosesTheRuntime) {
    QWidget* node = child(wizard, QStringLiteral("Node.js"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(node);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Node.js"));
    auto* indicator = wizard->findChild<WizardStepIndicator*>();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Step 1 of 3"));
    // The mark is a label found by its object name inside the card.
    const auto checkMark = [](QWidget* card) { return card->findChild<QLabel*>(QStringLiteral("cardCheckMark")); };
    EXPECT_FALSE(checkMark(node)->isVisibleTo(node));
    // Goes through the accessibility interface instead of a mouse click, the way a screen reader
    // would press the card.
    test::pressAccessibly(node);
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_TRUE(wizard->primaryButton()->isEnabled()); // the choice reached the wizard, not only the mark
    EXPECT_TRUE(checkMark(node)->isVisibleTo(node));
    EXPECT_FALSE(checkMark(child(wizard, QStringLiteral("Ruby")))->isVisibleTo(wizard));
    wizard->primaryButton()->click();
    EXPECT_EQ(wizard->title(), QStringLiteral("Configure Node.js"));
    // The step index counts from 0 while the spoken name counts from 1, so index 1 is "Step 2 of
    // 3".
    EXPECT_EQ(indicator->currentStep(), 1);
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Step 2 of 3"));
    EXPECT_GE(wizard->findChild<QStackedWidget*>()->minimumHeight(), 500);
}

TEST_F(AddEnvironmentWizardTest, NodeEnvironmentIsCreatedAndItsInstallationHandedOver) {
    toConfiguration(QStringLiteral("Node.js"));
    QTest::keyClicks(field(QStringLiteral("Environment Name")), QStringLiteral("Node 20"));
    auto* versions = picker(QStringLiteral("Version"));
    versions->setCurrentIndex(1);
    // Setting the index in code does not emit activated, which Qt keeps for choices made by the
    // user. It is emitted by hand so that the wizard learns of the change.
    emit versions->activated(1);
    auto* packages = picker(QStringLiteral("Package Manager"));
    EXPECT_EQ(packages->itemText(1), QStringLiteral("Yarn"));
    packages->setCurrentIndex(1);
    emit packages->activated(1);
    wizard->primaryButton()->click();
    EXPECT_EQ(wizard->title(), QStringLiteral("Install Node.js"));
    EXPECT_EQ(wizard->primaryButton()->accessibleName(), QStringLiteral("Install & Create"));
    // Qt reads a single ampersand in a button text as a shortcut mark, so it is doubled to be
    // shown. The accessible name has the plain form.
    EXPECT_EQ(wizard->primaryButton()->text(), QStringLiteral("Install && Create"));
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Ready to install Node.js 20.11.0")));
    wizard->primaryButton()->click();
    QCoreApplication::processEvents();
    // Hidden or already deleted both count as closed, which is why guard is asked and not the raw
    // pointer.
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    const auto all = store->mainContext().fetch<RuntimeEnvironment>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->name(), QStringLiteral("Node 20"));
    EXPECT_EQ(all[0]->version(), QStringLiteral("20.11.0"));
    EXPECT_EQ(all[0]->configuration().nodejs->packageManager, PackageManager::Yarn);
    EXPECT_EQ(installer.started, QStringList{QStringLiteral("Node 20")});
    // The record has no unsaved changes left, so it was written to the store and not merely added.
    EXPECT_FALSE(all[0]->hasChanges());
}

TEST_F(AddEnvironmentWizardTest, InstalledRubyIsMarkedInstalledWithoutACheck) {
    // 3.4.4 is the first Ruby version and therefore the preselected one, so the wizard finds its
    // choice already installed.
    installer.installed = {QStringLiteral("3.4.4")};
    toConfiguration(QStringLiteral("Ruby"));
    QTest::keyClicks(field(QStringLiteral("Environment Name")), QStringLiteral("Ruby"));
    wizard->primaryButton()->click();
    EXPECT_EQ(wizard->primaryButton()->text(), QStringLiteral("Create Environment"));
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Ready to Create")));
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Environment Ready")));
    wizard->primaryButton()->click();
    const auto all = store->mainContext().fetch<RuntimeEnvironment>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->installationStatus(), InstallationStatus::Installed);
    // An empty gemset field is stored as no value, not as an empty string.
    EXPECT_FALSE(all[0]->configuration().ruby->gemsetName.has_value());
    // No prerequisite check and no start: an installed version goes straight to markInstalled.
    EXPECT_EQ(installer.checks, 0);
    EXPECT_TRUE(installer.started.isEmpty());
}

TEST_F(AddEnvironmentWizardTest, MissingPrerequisitesAreShownAndAFailedStartMarksTheRecord) {
    installer.missing = {QStringLiteral("Homebrew")};
    installer.startError = QStringLiteral("disk full");
    toConfiguration(QStringLiteral("Ruby"));
    QTest::keyClicks(field(QStringLiteral("Environment Name")), QStringLiteral("Ruby"));
    QTest::keyClicks(field(QStringLiteral("Gemset Name (Optional)")), QStringLiteral("shop"));
    wizard->primaryButton()->click();
    // The name given by the installer is inserted as it is, while the advice after it is fixed
    // text.
    const QString message = QStringLiteral("Missing system dependencies: Homebrew. Please install Build tools (gcc, make) first.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->shownTexts().contains(message); }, 2000));
    EXPECT_TRUE(wizard->shownTexts().contains(QStringLiteral("Installation Failed")));
    // The primary button still works after the message about missing prerequisites. The start is
    // attempted and returns "disk full".
    wizard->primaryButton()->click();
    const auto all = store->mainContext().fetch<RuntimeEnvironment>();
    ASSERT_EQ(all.size(), 1);
    // The record is kept with its error instead of being removed. The fake never sets Failed, so
    // this status comes from the wizard's handling of the failed start.
    EXPECT_EQ(all[0]->installationStatus(), InstallationStatus::Failed);
    EXPECT_EQ(all[0]->installationError(), std::optional(QStringLiteral("disk full")));
    EXPECT_EQ(all[0]->configuration().ruby->gemsetName, std::optional(QStringLiteral("shop")));
}

TEST_F(AddEnvironmentWizardTest, EachFormDescriptionSitsUnderItsField) {
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Choose Runtime"));
    toConfiguration(QStringLiteral("Ruby"));
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Configure Ruby"));
    // Lets the layout settle, since the positions are measured below.
    QCoreApplication::processEvents();
    // A widget's own y is relative to its parent, so all positions are mapped to the wizard to be
    // comparable. Larger values lie further down.
    const auto top = [&](QWidget* w) { return w->mapTo(wizard, QPoint(0, 0)).y(); };
    const auto label = [&](const QString& text) {
        return test::findChildWhere<QLabel>(wizard, [&](QLabel* l) { return l->text() == text; });
    };
    QWidget* nameHint =
        label(QStringLiteral("Choose a descriptive name like 'Rails 7.1' or 'Node.js 20 LTS'"));
    QWidget* gemsetHint =
        label(QStringLiteral("Create a separate gemset to isolate gems for specific projects"));
    ASSERT_TRUE(nameHint && gemsetHint);
    EXPECT_GT(top(nameHint), top(field(QStringLiteral("Environment Name"))));
    // The hint must be below the name field and still above the next picker, so it cannot have
    // slipped to the end of the form.
    EXPECT_LT(top(nameHint), top(picker(QStringLiteral("Version Manager"))));
    EXPECT_GT(top(gemsetHint), top(field(QStringLiteral("Gemset Name (Optional)"))));
}

TEST_F(AddEnvironmentWizardTest, CancelCreatesNothing) {
    child(wizard, QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->mainContext().fetch<RuntimeEnvironment>().isEmpty());
}

// Renders the steps (to VELMORA_SCREENSHOTS when set) and checks what a person sees: the chosen
// card is drawn as chosen, and each step looks different from the one before.
TEST_F(AddEnvironmentWizardTest, Screenshot) {
    // Empty when the variable is not set; the pictures are then still taken and compared, just not
    // saved.
    const QString out = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    const auto shot = [&](const QString& name) {
        // Pending layout and paint work is handled first, so the picture shows the current state.
        QCoreApplication::processEvents();
        const QImage image = wizard->grab().toImage();
        if (!out.isEmpty())
            image.save(out + QLatin1Char('/') + name);
        return image;
    };
    QWidget* ruby = child(wizard, QStringLiteral("Ruby"));
    // Taken before a runtime is chosen, to be compared with the same card after going to the next
    // step and back.
    const QImage unchosen = ruby->grab().toImage();
    const QImage runtime = shot(QStringLiteral("wizard-runtime.png"));
    toConfiguration(QStringLiteral("Ruby"));
    wizard->backButton()->click();
    QCoreApplication::processEvents();
    EXPECT_NE(child(wizard, QStringLiteral("Ruby"))->grab().toImage(), unchosen);
    wizard->primaryButton()->click();
    QTest::keyClicks(field(QStringLiteral("Environment Name")), QStringLiteral("Ruby 3.4"));
    const QImage configure = shot(QStringLiteral("wizard-configure.png"));
    if (!out.isEmpty()) {
        ui::applyAppearance(*qApp, ui::Appearance::Dark);
        shot(QStringLiteral("wizard-configure-dark.png"));
        // The appearance applies to the whole application, so it is set to light again before the
        // last picture and for the tests that follow.
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
    EXPECT_NE(configure, runtime);
    wizard->primaryButton()->click();
    ASSERT_TRUE(test::deliverPostedEvents()); // the install step, or the wizard closed
    // The picture is taken through the raw pointer, so this is done only while guard shows that
    // the wizard still exists.
    if (guard)
        shot(QStringLiteral("wizard-install.png"));
}

} // namespace
