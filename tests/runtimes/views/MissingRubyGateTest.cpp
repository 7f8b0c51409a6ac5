// A site whose Ruby is not installed: the tabs that run it say so and install it through the queue.
#include "runtimes/views/MissingRubyGate.h"

#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/InstallationManager.h"
#include "sites/views/SiteTabHost.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::runtimes::views;

namespace {

// findChildren returns descendants only, so a label passed in as the widget itself is not listed.
// Empty labels are skipped.
QStringList labels(QWidget* widget) {
    QStringList texts;
    for (auto* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Follows one site from a missing Ruby through a failed attempt and a retry to the real tab, with
// the install steps replaced by a lambda.
TEST(MissingRubyGate, TabsThatRunTheSitesRubySayItIsMissingAndInstallIt) {
    test::TempHome home;
    auto opened = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
    ASSERT_TRUE(opened.ok());
    ModelContext& context = opened.value()->mainContext();
    // The install step, missingRubyVersion and the gate all use this same directory, so what the
    // step writes is what the gate finds.
    const QString root = home.file(QStringLiteral(".velmora"));
    // The installer stands in for ruby-install: it lays out the version, or fails the first time.
    int attempts = 0;
    InstallationQueue::Steps steps;
    steps.installRuby = [&](const QString& version, const ProgressCallback& progress) -> Result<void, InstallError> {
        progress(QStringLiteral("Compiling Ruby"), 0.5);
        // The first call makes attempts 1 and fails; the retry makes it 2 and goes on to write the
        // file.
        if (++attempts == 1)
            return Result<void, InstallError>::failure({QStringLiteral("RubyBinaryManager"), 15,
                                                        QStringLiteral("Ruby 3.1.2 failed to build"),
                                                        QStringLiteral("The last lines of ruby-install's output:\nmake: Error 2")});
        // For version 3.1.2 this gives versions/ruby/3.1.2/bin/ruby under the root.
        const QString ruby = root + QStringLiteral("/versions/ruby/") + version + QStringLiteral("/bin/ruby");
        // QFile::open does not create missing directories, so the path has to exist first.
        QDir().mkpath(QFileInfo(ruby).absolutePath());
        QFile file(ruby);
        file.open(QIODevice::WriteOnly);
        // Qt's permission flags take one hex digit each for owner, user, group and others, so this
        // gives 7, 7, 5 and 5: everyone may read and execute.
        file.setPermissions(QFileDevice::Permissions(0x7755));
        return {};
    };
    InstallationManager installations(steps, [&](const RuntimeEnvironment& e) {
        EnvironmentSnapshot s;
        s.id = e.id();
        s.version = e.version();
        s.runtimeType = e.runtimeType();
        return s;
    });

    // As an import leaves it: the site's Ruby 3.1.2 waits for its installation.
    auto* ruby = new RuntimeEnvironment(QStringLiteral("Ruby 3.1.2"), RuntimeType::Ruby, QStringLiteral("3.1.2"));
    ruby->setInstallationStatus(InstallationStatus::Pending);
    context.insert(ruby);
    auto* site = new ProjectSite(QStringLiteral("Blog"), home.file(QStringLiteral("blog")));
    context.insert(site);
    site->addEnvironment(ruby);
    ASSERT_TRUE(context.save().ok());
    // Nothing has been laid out under the root yet, so the version counts as missing. The rest of
    // the test depends on this starting point.
    EXPECT_EQ(missingRubyVersion(*site, root), QStringLiteral("3.1.2"));

    sites::views::SiteTabRegistry registry;
    int gemsTabs = 0;
    // The counter tells whether the tab was really built: it must stay at 0 while the gate's page
    // is shown.
    registry.add(SiteDetailTab::Gems, [&](ProjectSite&, QWidget* parent) {
        ++gemsTabs;
        return new QLabel(QStringLiteral("the Gems tab"), parent);
    });
    registry.add(SiteDetailTab::Logs, [](ProjectSite&, QWidget* parent) { return new QLabel(QStringLiteral("logs"), parent); });
    // Set before the host is created, so that its first screen already passes through the gate.
    registry.setGate(missingRubyGate(installations, context, [&] { return root; }));
    sites::views::SiteTabHost host(*site, registry, SiteDetailTab::Gems);
    host.resize(800, 600);
    host.show();
    host.select(SiteDetailTab::Gems);
    EXPECT_EQ(gemsTabs, 0); // nothing runs Bundler with a GEM_HOME that does not exist
    EXPECT_TRUE(labels(host.currentScreen()).contains(QStringLiteral("Ruby 3.1.2 is not installed")));

    // The same pointer is used for the retry below, so the page has to update this button in
    // place; rebuilding it would leave the pointer dangling.
    auto* install = host.currentScreen()->findChild<QPushButton*>(QStringLiteral("installRuby"));
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->accessibleName(), QStringLiteral("Install Ruby 3.1.2"));
    QTest::mouseClick(install, Qt::LeftButton);
    // The first attempt fails: its reason is shown, with the output behind Show Details.
    ASSERT_TRUE(test::waitUntil([&] { return ruby->installationStatus() == InstallationStatus::Failed; }));
    EXPECT_TRUE(labels(host.currentScreen()).contains(QStringLiteral("Ruby 3.1.2 failed to build")));
    EXPECT_EQ(install->text(), QStringLiteral("Retry Installation"));
    // A picture is written only when the variable names a folder; otherwise the test runs without
    // it.
    if (const QString out = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !out.isEmpty())
        host.grab().save(out + QStringLiteral("/site-tab-ruby-missing.png"));
    QTest::mouseClick(install, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return gemsTabs > 0; }));
    // Lets queued events run, so that a second build of the tab would show up in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(gemsTabs, 1);
    // The screen is now the label made by the registered factory, which is why it is cast directly
    // instead of going through labels().
    EXPECT_EQ(qobject_cast<QLabel*>(host.currentScreen())->text(), QStringLiteral("the Gems tab"));

    // Tabs that do not run the site's Ruby are never in the way.
    EXPECT_FALSE(tabNeedsSiteRuby(SiteDetailTab::Logs));
    EXPECT_TRUE(tabNeedsSiteRuby(SiteDetailTab::Deployment));
}

} // namespace
