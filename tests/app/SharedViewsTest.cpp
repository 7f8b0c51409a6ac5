/*
 * Checks the small views several screens share against fixed tables of expected text and colour.
 * The status indicator is tested as a pure mapping from status to look, the installation progress
 * indicator as an observer of a live task, and the About page by searching the labels it builds.
 * The last two create widgets over a ShellFixture. Everything is read straight after the change
 * that causes it, with no event processing in between, so an update that was only queued would
 * fail here.
 */
#include "ShellFixture.h"

#include "app/views/AboutView.h"
#include "ui/SharedViews.h"
#include "models/InstallationTask.h"

#include <QLabel>

using namespace velmora;

TEST(SharedViews, StatusIndicatorTextsAndColours) {
    struct Case {
        IndicatorStatus status;
        const char* text;
        ui::NamedColor color;
    };
    // Site and installation statuses go through the same variant. std::monostate stands for no
    // status and has its own row; it shares gray with Stopped, so the text tells the two apart.
    const Case cases[] = {
        {SiteStatus::Stopped, "Stopped", ui::NamedColor::Gray},
        {SiteStatus::Starting, "Starting", ui::NamedColor::Yellow},
        {SiteStatus::Running, "Running", ui::NamedColor::Green},
        {SiteStatus::Stopping, "Stopping", ui::NamedColor::Orange},
        {SiteStatus::Error, "Error", ui::NamedColor::Red},
        {InstallationStatus::Pending, "Pending Installation", ui::NamedColor::Orange},
        {InstallationStatus::Installing, "Installing", ui::NamedColor::Blue},
        {InstallationStatus::Installed, "Installed", ui::NamedColor::Green},
        {InstallationStatus::Failed, "Installation Failed", ui::NamedColor::Red},
        {InstallationStatus::Verifying, "Verifying", ui::NamedColor::Purple},
        {std::monostate{}, "Unknown", ui::NamedColor::Gray},
    };
    // Each row is checked twice, through statusLook and through the widget's accessible name, so a
    // screen reader gets the same word as the table.
    for (const Case& c : cases) {
        EXPECT_EQ(statusLook(c.status).text, QString::fromLatin1(c.text));
        EXPECT_EQ(statusLook(c.status).color, c.color) << c.text;
        EXPECT_EQ(StatusIndicator(c.status).accessibleName(), QString::fromLatin1(c.text));
    }
}

TEST(SharedViews, InstallationProgressFollowsItsTask) {
    test::ShellFixture f;
    InstallationTask task(QUuid::createUuid(), InstallationPhase::Downloading);
    task.setCurrentMessage(QString());
    InstallationProgressIndicator indicator(task);
    indicator.show();
    EXPECT_EQ(indicator.phaseLabel(), QStringLiteral("Downloading"));
    EXPECT_EQ(indicator.percentLabel(), QStringLiteral("0%"));
    EXPECT_EQ(indicator.messageLabel(), QString());
    // The indicator is already built and shown, so these three setters must each reach its labels
    // through the task.
    task.setCurrentPhase(InstallationPhase::Compiling);
    task.setProgress(0.5);
    task.setCurrentMessage(QStringLiteral("make"));
    EXPECT_EQ(indicator.phaseLabel(), QStringLiteral("Compiling"));
    EXPECT_EQ(indicator.percentLabel(), QStringLiteral("50%"));
    EXPECT_EQ(indicator.messageLabel(), QStringLiteral("make"));
    // The percentage is cut, not rounded: 0.999 gives 99.9 and shows 99, so 100 appears for a full
    // 1.0 and not just before it.
    EXPECT_EQ(progressPercent(0.999), 99);
    EXPECT_EQ(progressPercent(1.0), 100);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion; it counts as 0.
    EXPECT_EQ(progressPercent(std::nan("")), 0);
}

TEST(About, ArchitectureNamesAndTheInformationRows) {
    EXPECT_EQ(architectureLabel(QStringLiteral("arm64e")), QStringLiteral("Apple Silicon (ARM64)"));
    EXPECT_EQ(architectureLabel(QStringLiteral("x86_64")), QStringLiteral("Intel (x86_64)"));
    // An architecture without a friendly name comes back unchanged.
    EXPECT_EQ(architectureLabel(QStringLiteral("riscv64")), QStringLiteral("riscv64"));
    test::ShellFixture f;
    AboutView view(
        {QStringLiteral("2.3"), QStringLiteral("1"), QStringLiteral("Debian 12"), QStringLiteral("x")},
        f.workspace);
    // The first row joins the first two values given above, "2.3" and "1".
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("aboutValue0"))->text(), QStringLiteral("2.3 (1)"));
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    // Each entry must be the whole text of some label, not a part of one. The heart lies outside
    // Latin-1, hence fromUtf8.
    for (const char* text :
         {"Velmora", "Ruby Development Environment Manager", "Features", "Ruby Environments", "SSL Support",
          "Built With", "Caddy", "Resources", "Made with ❤️ for Ruby developers"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}
