/*
 * Builds the dependency view from check results filled in by hand and reads back its captions and
 * texts. One test gives it a result with nothing missing, the other a result with two missing
 * entries. Both then click buttons and count the callbacks, which shows how each button is wired.
 */
#include "runtimes/views/DependencyCheckView.h"
#include "support/QtPrinters.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes::views;
using Dependency = runtimes::SystemDependencyChecker::SystemDependency;

namespace {

// findChildren walks the whole widget tree, hidden buttons included, and returns siblings in child
// order. The comparisons below therefore pin the order of the buttons as well as their captions.
QStringList buttons(const QWidget& view) {
    QStringList texts;
    for (auto* b : view.findChildren<QPushButton*>())
        texts.append(b->text());
    return texts;
}

TEST(DependencyCheckViewTest, NothingMissingOffersContinueWhichChecksAgain) {
    DependencyCheckView::Result result;
    result.isXcodeCommandLineToolsInstalled = true;
    result.xcodeCommandLineToolsVersion = QStringLiteral("16.0");
    result.isHomebrewInstalled = true;
    result.warnings = {QStringLiteral("Could not read the version")};
    int retries = 0;
    // The callbacks are recheck, continue and install, in that order. With nothing missing,
    // "Continue" runs the first one, so retries reaches 1 although a continue callback is passed
    // too.
    DependencyCheckView view(result, [&] { ++retries; }, [] {}, [] {});
    EXPECT_EQ(buttons(view), QStringList{QStringLiteral("Continue")});
    const QStringList texts = view.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("System Ready")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version: 16.0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Warnings:")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Missing Dependencies:")));
    // QStringList::count compares whole entries, so longer texts that merely contain the word do
    // not add to the 2, one for each tool flag set above.
    EXPECT_EQ(texts.count(QStringLiteral("Installed")), 2);
    view.button(QStringLiteral("Continue"))->click();
    EXPECT_EQ(retries, 1);
}

TEST(DependencyCheckViewTest, MissingPrerequisitesListTheirInstallCardsAndActions) {
    DependencyCheckView::Result result;
    result.isXcodeCommandLineToolsInstalled = true; // the flag and the list disagree: both are shown
    result.missingDependencies = {Dependency::XcodeCommandLineTools, Dependency::Homebrew};
    int installs = 0, continues = 0;
    // With the recheck callback alone, the view leaves out the install and continue buttons, even
    // though dependencies are missing.
    DependencyCheckView bare(result, [] {});
    EXPECT_EQ(buttons(bare), QStringList{QStringLiteral("Recheck Dependencies")});
    DependencyCheckView view(result, [] {}, [&] { ++continues; }, [&] { ++installs; });
    EXPECT_EQ(buttons(view), (QStringList{QStringLiteral("Install Missing Dependencies"), QStringLiteral("Recheck Dependencies"),
                                          QStringLiteral("Continue Anyway (Not Recommended)")}));
    const QStringList texts = view.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Missing Dependencies")));
    // The counts follow the flags, not the list: the one set to true gives one "Installed", the
    // one left unset gives one "Missing".
    EXPECT_EQ(texts.count(QStringLiteral("Installed")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Missing")), 1);
    // This holds only if the text occurs at least twice. When it is absent both calls return -1,
    // and with a single occurrence both return the same index, so either case fails.
    EXPECT_LT(texts.indexOf(QStringLiteral("How to install:")), texts.lastIndexOf(QStringLiteral("How to install:")));
    // What is checked here, with hints that work on this system.
    for (const char* text : {"Build tools (gcc, make)", "apt",
                             "Run 'sudo apt-get install -y build-essential' in a terminal, or choose Install Missing "
                             "Dependencies."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(u"Xcode") || text.contains(u"Homebrew") || text.contains(u"brew.sh")) << text.toStdString();
    QPushButton* install = view.button(QStringLiteral("Install Missing Dependencies"));
    install->click();
    // The callback only counts, so the new caption and the disabled state come from the view
    // itself.
    EXPECT_EQ(install->text(), QStringLiteral("Installing..."));
    EXPECT_FALSE(install->isEnabled());
    view.button(QStringLiteral("Continue Anyway (Not Recommended)"))->click();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(continues, 1);

    // The Debian packages that the check found missing are the ones named in the command.
    result.missingPackages = {QStringLiteral("libyaml-dev"), QStringLiteral("libffi-dev")};
    // The packages appear in the command in list order, in place of the build-essential used when
    // the list is empty.
    DependencyCheckView named(result, [] {});
    EXPECT_TRUE(named.texts().contains(QStringLiteral(
        "Run 'sudo apt-get install -y libyaml-dev libffi-dev' in a terminal, or choose Install Missing Dependencies.")));
}

} // namespace
