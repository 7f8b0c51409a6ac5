/*
 * Walks the onboarding window through its steps the way a person does, by key press and mouse
 * click, and checks the texts, buttons and model step that result. The services behind the view
 * come from a shared fixture object, which also records what the view asked of them. Steps that
 * answer later are waited for by polling a condition, while the installation ends at the moment
 * the test says so. One long test covers the path where all goes well, a second the missing tools
 * and a failed installation, and a third builds single rows without the window.
 */
#include "OnboardingFixture.h"

#include "ui/Theme.h"
#include "runtimes/views/DependencyCheckView.h"
#include "runtimes/views/OnboardingSteps.h"
#include "runtimes/views/OnboardingView.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::runtimes::views;
using Step = OnboardingViewModel::Step;

namespace {

class OnboardingViewTest : public ::testing::Test {
protected:
    // The default argument lets the test framework construct the fixture without arguments, with
    // no tools missing. The look is applied before the view is shown, so the first grab already
    // has it.
    explicit OnboardingViewTest(bool missing = false)
        : f(missing)
        , view(f.services(), test::OnboardingFixture::delays) {
        // Screenshots are taken in the light look, or in the dark one with VELMORA_LOOK=dark.
        if (!qEnvironmentVariable("VELMORA_SCREENSHOTS").isEmpty())
            ui::applyAppearance(*qApp, qEnvironmentVariable("VELMORA_LOOK") == u"dark" ? ui::Appearance::Dark
                                                                                    : ui::Appearance::Light);
        view.resize(600, 500); // the onboarding window's size
        view.show();
    }

    // A missing button fails the test and prints the page's texts, but null still comes back,
    // because the check is not a fatal one. Tests that expect a button to be absent ask
    // view.button() directly instead.
    QPushButton* button(const QString& name) {
        QPushButton* b = view.button(name);
        EXPECT_TRUE(b) << name.toStdString() << " in "
                       << view.pageTexts().join(QStringLiteral(" | ")).toStdString();
        return b;
    }
    // Compares whole texts: "System" alone would not match a label that reads "System Ready".
    bool shows(const QString& text) { return view.pageTexts().contains(text); }
    // When the button is missing, button() has already recorded the failure and the click is left
    // out, so the test goes on to its next check instead of crashing.
    void click(const QString& name) {
        if (QPushButton* b = button(name))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    void screenshot(const QString& name) {
        const QString out = qEnvironmentVariable("VELMORA_SCREENSHOTS");
        if (!out.isEmpty())
            view.grab().save(out + QStringLiteral("/onboarding-") + name + QStringLiteral(".png"));
    }

    // Declared before the view because members are built in this order and destroyed in reverse:
    // the services exist before the view takes them and are still there while it is torn down.
    test::OnboardingFixture f;
    OnboardingView view;
};

// TEST_F constructs its fixture without arguments, so the variant with missing tools needs a class
// of its own to pass true.
class OnboardingViewWithMissingTools : public OnboardingViewTest {
protected:
    OnboardingViewWithMissingTools()
        : OnboardingViewTest(true) {}
};

TEST_F(OnboardingViewTest, AFreshHomeWalksFromTheWelcomeToTheMainWindowsHandOver) {
    // Welcome: the header, the three rows and "Get Started" as the Return key's button.
    QStringList all;
    // Collects the labels of the whole window, since the header is not part of pageTexts(): the
    // exact list expected below has neither of the two header texts.
    for (auto* label : view.findChildren<QLabel*>())
        all.append(label->text());
    EXPECT_TRUE(all.contains(QStringLiteral("Welcome to Velmora")));
    EXPECT_TRUE(all.contains(QStringLiteral("Let's get you set up in just a few steps")));
    EXPECT_EQ(view.pageTexts(),
              (QStringList{QStringLiteral("Velmora makes Ruby development simple"),
                           QStringLiteral("Setup Admin Permissions"),
                           QStringLiteral("Required to install Ruby versions and manage system settings"),
                           QStringLiteral("Install Ruby 3.4.4"),
                           QStringLiteral("Download and install the latest stable Ruby version"),
                           QStringLiteral("Ready to Code"),
                           QStringLiteral("Start building amazing Ruby applications")}));
    screenshot(QStringLiteral("1-welcome"));
    ASSERT_EQ(view.defaultButton(), button(QStringLiteral("Get Started")));
    // The key goes to the view itself and not to the button, so this also proves that the view
    // passes Return on to its default button.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.model().currentStep(), Step::Permissions);

    // Permissions: no default button; the grant is busy, then granted, then the check comes up.
    EXPECT_FALSE(view.defaultButton());
    EXPECT_TRUE(shows(QStringLiteral("Admin Permissions Required")));
    screenshot(QStringLiteral("2-permissions"));
    click(QStringLiteral("Grant Permissions"));
    // Looked up straight after the click, with no wait: the busy state has to be set before the
    // click returns, not when the answer arrives.
    ASSERT_TRUE(button(QStringLiteral("Requesting...")));
    EXPECT_FALSE(button(QStringLiteral("Requesting..."))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Skip for Now"))->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return view.model().permissionsGranted(); }));
    // The button has its first text back but stays disabled, so permissions once granted cannot be
    // requested again.
    EXPECT_FALSE(button(QStringLiteral("Grant Permissions"))->isEnabled());
    screenshot(QStringLiteral("3-permissions-granted"));

    // Nothing is clicked between the grant and this page; the view moves on by itself.
    ASSERT_TRUE(test::waitUntil([&] { return shows(QStringLiteral("Checking System Dependencies...")); }));
    screenshot(QStringLiteral("4-checking"));
    // The result view appears in the page once the check is over, which makes it a better signal
    // than a text.
    ASSERT_TRUE(test::waitUntil([&] { return view.page()->findChild<DependencyCheckView*>(); }));
    EXPECT_TRUE(shows(QStringLiteral("System Ready")));
    EXPECT_FALSE(view.button(QStringLiteral("Continue Anyway (Not Recommended)")));
    EXPECT_FALSE(view.button(QStringLiteral("Install Missing Dependencies")));
    // The window is 600 by 500: the step scrolls so its Continue button is whole on screen.
    QPointer<QPushButton> next = button(QStringLiteral("Continue"));
    ASSERT_TRUE(next);
    // Two conditions: the button's rectangle must lie inside the window, and no part of it may be
    // clipped by the scroll area. A button 30 high at y 480 would reach row 509, past the window's
    // last row 499, and fail the first.
    const auto whole = [&] {
        return view.rect().contains(QRect(next->mapTo(&view, QPoint(0, 0)), next->size())) &&
               next->visibleRegion().boundingRect() == next->rect();
    };
    // (A slow run may have moved on to the next step meanwhile; then there is nothing to see.)
    test::waitUntil([&] { return !next || whole(); });
    if (next)
        EXPECT_TRUE(whole());
    screenshot(QStringLiteral("5-system-ready"));

    // The first environment: busy until the installation reports, then ready.
    ASSERT_TRUE(test::waitUntil([&] { return shows(QStringLiteral("Install Ruby 3.4.4")); }));
    screenshot(QStringLiteral("6-environment"));
    QTest::keyClick(&view, Qt::Key_Return); // no default button here
    // Return must not start a download by accident, so the count of starts is still zero.
    EXPECT_EQ(f.installer.starts, 0);
    click(QStringLiteral("Install Ruby 3.4.4"));
    ASSERT_TRUE(button(QStringLiteral("Installing...")));
    EXPECT_FALSE(button(QStringLiteral("Installing..."))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Skip"))->isEnabled());
    EXPECT_TRUE(shows(QStringLiteral("Installing Ruby 3.4.4...")));
    // The page turns busy before the installer is called. Finishing earlier would end an
    // installation that has not begun.
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 1; }));
    screenshot(QStringLiteral("7-installing"));
    f.installer.finish(InstallationStatus::Installed);
    EXPECT_TRUE(shows(QStringLiteral("Ruby 3.4.4 Ready!")));
    EXPECT_TRUE(shows(QStringLiteral("Ruby 3.4.4 has been successfully installed and is ready to use.")));
    EXPECT_FALSE(view.button(QStringLiteral("Install Ruby 3.4.4")));
    EXPECT_TRUE(button(QStringLiteral("Skip"))->isEnabled());
    screenshot(QStringLiteral("8-ready"));
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks after the click depend on this.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    click(QStringLiteral("Continue"));

    // The closing page: Return starts the application, also right after a page change by mouse.
    EXPECT_EQ(QApplication::focusWidget(), view.defaultButton());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(shows(QStringLiteral("You're All Set!")));
    for (const NextStepItem& item : nextStepItems())
        EXPECT_TRUE(shows(item.text)) << item.text.toStdString();
    EXPECT_TRUE(shows(QStringLiteral("Next Steps:")));
    screenshot(QStringLiteral("9-complete"));
    ASSERT_EQ(view.defaultButton(), button(QStringLiteral("Start Using Velmora")));
    // Sent to the widget with the focus, where a real key press would arrive.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(f.home.defaults().boolValue(simplifiedkeys::onboardingCompleted));
    EXPECT_EQ(f.completedNotifications, 1);
}

TEST_F(OnboardingViewWithMissingTools,
       MissingToolsOfferInstallAndContinueAnywayAndAFailedInstallCanBeRetried) {
    // Skipping the permissions still leads to the dependency check, so this test never asks for a
    // grant.
    click(QStringLiteral("Get Started"));
    click(QStringLiteral("Skip for Now"));
    ASSERT_TRUE(
        test::waitUntil([&] { return view.button(QStringLiteral("Continue Anyway (Not Recommended)")); }));
    EXPECT_TRUE(shows(QStringLiteral("Missing Dependencies")));
    screenshot(QStringLiteral("5-missing"));

    // A recheck shows the progress content until the new result replaces it.
    click(QStringLiteral("Recheck Dependencies"));
    // Proves that the old result has left the page. Without it the next wait could be satisfied by
    // the buttons of the first check.
    EXPECT_TRUE(shows(QStringLiteral("Checking System Dependencies...")));
    ASSERT_TRUE(test::waitUntil([&] { return view.button(QStringLiteral("Install Missing Dependencies")); }));
    click(QStringLiteral("Install Missing Dependencies"));
    ASSERT_TRUE(test::waitUntil([&] { return !f.opened.isEmpty(); }));
    ASSERT_TRUE(
        test::waitUntil([&] { return view.button(QStringLiteral("Continue Anyway (Not Recommended)")); }));
    click(QStringLiteral("Continue Anyway (Not Recommended)"));
    // Continuing anyway reaches the environment step even though tools are still missing.
    EXPECT_EQ(view.model().currentStep(), Step::Environment);

    click(QStringLiteral("Install Ruby 3.4.4"));
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 1; }));
    f.installer.finish(InstallationStatus::Failed, QStringLiteral("checksum mismatch"));
    // The progress row goes, both buttons come back and the red symbol stays, with the reason.
    EXPECT_FALSE(shows(QStringLiteral("Installing Ruby 3.4.4...")));
    // The reason handed to finish() appears after a fixed prefix, in the same call and without a
    // wait.
    EXPECT_TRUE(shows(QStringLiteral("Installation failed: checksum mismatch")));
    EXPECT_TRUE(button(QStringLiteral("Install Ruby 3.4.4"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Skip"))->isEnabled());
    screenshot(QStringLiteral("7-failed"));
    click(QStringLiteral("Skip"));
    // A failed installation does not block the way out: Skip still leads to the closing page.
    EXPECT_EQ(view.model().currentStep(), Step::Complete);
}

// The rows are built on a plain parent widget, which owns them and deletes them at the end. The
// two action items differ in the completed flag alone, so the fourth label must come from it.
TEST(OnboardingRows, ActionItemsShowTheirTextsAndACheckOnlyWhenCompleted) {
    QWidget parent;
    QWidget* open = makeActionItemRow(
        {QStringLiteral("globe"), QStringLiteral("T"), QStringLiteral("D"), false}, &parent);
    QWidget* done =
        makeActionItemRow({QStringLiteral("globe"), QStringLiteral("T"), QStringLiteral("D"), true}, &parent);
    EXPECT_EQ(open->findChildren<QLabel*>().size(), 3); // symbol, title, description
    EXPECT_EQ(done->findChildren<QLabel*>().size(), 4); // and the check mark
    QWidget* next = makeNextStepRow({QStringLiteral("globe"), QStringLiteral("Run it")}, &parent);
    // The text label comes after the symbol's label among the children, hence the last one.
    EXPECT_EQ(next->findChildren<QLabel*>().last()->text(), QStringLiteral("Run it"));
}

} // namespace
