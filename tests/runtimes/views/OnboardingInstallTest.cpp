// A new home, through the windows: the onboarding's "Install Ruby 3.4.4" fetches the real
// ruby-install, builds the stand-in Ruby from the loopback mirror and ends with a version that the
// shims run; the Environments screen's sheet installs a Node.js version with the real NVM.
#include "runtimes/RealToolsFixture.h"

#include "models/AppState.h"
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/OnboardingView.h"
#include "runtimes/views/StandardEnvironmentInstaller.h"
#include "ui/SharedViews.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::runtimes::views;
using namespace velmora::test;

namespace {

// Gives these tests their own suite name while using the shared fixture unchanged.
struct OnboardingInstall : RealToolsFixture {};

// Clicks through the onboarding as a user would, then checks the result from a shell.
TEST_F(OnboardingInstall, InstallRubyEndsWithAVersionTheShimsRun) {
    // Must be in place before the install click, and must match the version that the button
    // offers.
    serveRubySource(QStringLiteral("3.4.4"));
    AppState appState;
    QObject receiver;
    // Stays empty until the activation reports back, which keeps "not finished" apart from
    // "failed".
    std::optional<Result<void, QString>> activated;
    EnvironmentActivation activation(*shell, [this] { return runtimes->installRoot(); });
    StandardEnvironmentInstaller installer(*runtimes);
    // The empty lambda takes the place of the action run on completing the onboarding, which this
    // test does not reach. The last one receives the environment once it is ready.
    OnboardingView view(OnboardingServices{store->mainContext(), appState, notifications, runtimes->checker(), installer,
                                           [] {},
                                           [&](RuntimeEnvironment& environment) {
                                               // The activation finishes later, through its
                                               // callback; the test waits for that result before it
                                               // looks at the shell.
                                               activation.activateEnvironment(
                                                   store->mainContext(), environment, &receiver,
                                                   [&](const Result<void, QString>& r) { activated = r; });
                                           }},
                        OnboardingDelays{60, 200, 300});
    view.resize(600, 500);
    view.show();
    // Looks the button up anew for each click, because the page changes between steps. A failed
    // ASSERT returns from the lambda only, so the message lists the page's texts to show where the
    // flow stood.
    const auto click = [&](const QString& name) {
        QPushButton* b = view.button(name);
        ASSERT_TRUE(b) << name.toStdString() << " in " << view.pageTexts().join(u'|').toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    };
    click(QStringLiteral("Get Started"));
    click(QStringLiteral("Grant Permissions"));
    // The real prerequisite check of this machine passes, and the step moves on by itself.
    ASSERT_TRUE(waitUntil([&] { return view.button(QStringLiteral("Install Ruby 3.4.4")); }, std::chrono::seconds(60)))
        << view.pageTexts().join(u'|').toStdString();
    click(QStringLiteral("Install Ruby 3.4.4"));
    // While it installs, the page follows the installation's steps.
    ASSERT_TRUE(waitUntil([&] { return view.model().installationTask() || view.model().environmentCreated(); }));
    // A quick installation may be over before this look, so the wait above accepts either state
    // and the indicator is expected only while a task exists.
    if (view.model().installationTask())
        EXPECT_NE(view.findChild<InstallationProgressIndicator*>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view.pageTexts().contains(QStringLiteral("Ruby 3.4.4 Ready!")); },
                          std::chrono::seconds(180)))
        << view.pageTexts().join(u'|').toStdString();
    const QList<RuntimeEnvironment*> environments = store->mainContext().fetch<RuntimeEnvironment>();
    ASSERT_EQ(environments.size(), 1);
    EXPECT_TRUE(environments.first()->isInstalled());
    // The onboarding made it the active Ruby: once its shell step is done, a terminal's `ruby` is
    // the new version.
    ASSERT_TRUE(waitUntil([&] { return activated.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(activated->ok());
    EXPECT_TRUE(environments.first()->isActive());
    // The first output line proves which Ruby runs, the second that the shell finds it through the
    // shims directory and not elsewhere on the PATH.
    EXPECT_EQ(inBash(QStringLiteral("ruby --version; command -v ruby")),
              QStringLiteral("ruby 3.4.4 (stand-in) [x86_64-linux]\n") + root() + QStringLiteral("/shims/ruby\n"));
}

// Walks through the sheet from the choice of runtime to a version that runs through the shims.
TEST_F(OnboardingInstall, TheEnvironmentsSheetInstallsANodeVersionWithTheRealNvm) {
    serveNode(false);
    // Registered before the wizard opens, so the version list is there when the wizard asks for
    // it.
    server.route("GET", QStringLiteral("/api/v1/runtimes/node"),
                 HttpResponse::json(R"({"runtime": "node", "versions": ["20.11.0"], "default_version": "20.11.0",
                                       "latest_stable": "20.11.0"})"));
    StandardEnvironmentInstaller installer(*runtimes);
    // The QPointer turns null if the dialog is deleted on its own, and deleting null at the end
    // does nothing.
    QPointer<AddEnvironmentWizard> wizard = new AddEnvironmentWizard(installer, store->mainContext());
    wizard->open();
    // Searches by accessible name and returns null when no button has it.
    const auto button = [&](const QString& name) -> QPushButton* {
        for (auto* b : wizard->findChildren<QPushButton*>())
            if (b->accessibleName() == name)
                return b;
        return nullptr;
    };
    QTest::mouseClick(button(QStringLiteral("Node.js")), Qt::LeftButton);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    QComboBox* versions = nullptr;
    for (auto* c : wizard->findChildren<QComboBox*>())
        if (c->accessibleName() == QStringLiteral("Version"))
            versions = c;
    ASSERT_NE(versions, nullptr);
    // The versions arrive asynchronously. findText returns -1 until the entry is there, so an
    // index of 0 or more ends the wait.
    ASSERT_TRUE(waitUntil([&] { return versions->findText(QStringLiteral("20.11.0")) >= 0; }, std::chrono::seconds(30)));
    versions->setCurrentIndex(versions->findText(QStringLiteral("20.11.0")));
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user,
    // so the test emits it to imitate one.
    emit versions->activated(versions->currentIndex());
    for (auto* f : wizard->findChildren<QLineEdit*>())
        if (f->accessibleName() == QStringLiteral("Environment Name"))
            QTest::keyClicks(f, QStringLiteral("Node 20"));
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    // The same button serves each step, so its name is checked before the click that starts the
    // installation.
    ASSERT_EQ(wizard->primaryButton()->accessibleName(), QStringLiteral("Install & Create"));
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    // Fetched without waiting: the record has to exist as soon as the click returns, while its
    // installation goes on.
    const auto all = store->mainContext().fetch<RuntimeEnvironment>();
    ASSERT_EQ(all.size(), 1);
    RuntimeEnvironment* node = all.first();
    // Failed ends the wait too, so that a broken installation is reported at once with its stored
    // error instead of running into the three-minute limit.
    ASSERT_TRUE(waitUntil([&] { return node->isInstalled() || node->installationStatus() == InstallationStatus::Failed; },
                          std::chrono::seconds(180)));
    ASSERT_TRUE(node->isInstalled()) << node->installationError().value_or(QString()).toStdString();
    EXPECT_EQ(throughShims(*node, QStringLiteral("node --version")), QStringLiteral("v20.11.0\n"));
    delete wizard.data();
}

} // namespace
