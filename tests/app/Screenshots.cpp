// Renders the UI kit and the application's windows to PNG files, in the light and the dark look,
// so they can be looked at under a virtual display: velmora_screenshots <folder>
#include "ShellFixture.h"

#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "app/views/AppWindows.h"
#include "app/views/OrganizationSheets.h"
#include "app/views/OrganizationsView.h"
#include "app/views/SidebarView.h"
#include "app/update/SettingsUpdater.h"
#include "settings/views/SettingsWiring.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace velmora;
using namespace velmora::ui;

namespace {

// Builds one sample of each kit widget in a single column. The root has no parent, so the caller
// owns it and has to delete it; everything else is deleted with the root.
QWidget* kitSample() {
    auto* root = new QWidget;
    root->resize(560, 520);
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(new SectionHeader(QStringLiteral("Runtime Management"), root));
    layout->addWidget(makeLabel(QStringLiteral("Large Title"), TextStyle::LargeTitle, root));
    layout->addWidget(
        makeLabel(QStringLiteral("Secondary subheadline text"), TextStyle::Subheadline, root, true));
    auto* search = new SearchBar(QStringLiteral("Search sites"), root);
    search->setText(QStringLiteral("blog"));
    layout->addWidget(search);
    auto* card = new Card(root);
    auto* row = new QHBoxLayout;
    row->addWidget(new StatusDot(namedColor(NamedColor::Green), 8, card));
    row->addWidget(makeLabel(QStringLiteral("Running"), TextStyle::Caption, card));
    row->addStretch();
    // Two badges with counts far apart, 120 and 0, show how the widget draws a large number and
    // none at all.
    row->addWidget(new Badge(120, namedColor(NamedColor::Red), card));
    row->addWidget(new Badge(0, namedColor(NamedColor::Orange), card));
    card->contentLayout()->addWidget(makeLabel(QStringLiteral("Card title"), TextStyle::Headline, card));
    card->contentLayout()->addLayout(row);
    layout->addWidget(card);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(QStringLiteral("Prominent"), ButtonKind::Prominent, root));
    buttons->addWidget(makeButton(QStringLiteral("Bordered"), ButtonKind::Bordered, root));
    buttons->addWidget(makeButton(QStringLiteral("Delete"), ButtonKind::Destructive, root));
    buttons->addWidget(new ToolbarButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), root));
    layout->addLayout(buttons);
    layout->addWidget(new QLineEdit(QStringLiteral("Organization name"), root));
    auto* empty = new EmptyState(QStringLiteral("folder"), QStringLiteral("No Organizations"),
                                 QStringLiteral("Create organizations to group your sites"), root);
    empty->addAction(QStringLiteral("Create First Organization"));
    // The stretch factor of 1 gives the empty state the height left over by the rows above it.
    layout->addWidget(empty, 1);
    return root;
}

// Takes ownership: the widget is shown, drawn to the file, closed and deleted. It must therefore
// come from new, and the caller must not use it afterwards. Use grab for a window that has another
// owner.
void save(QWidget* widget, const QString& path) {
    widget->show();
    QApplication::processEvents();
    widget->grab().save(path);
    widget->close();
    delete widget;
}

// Handling one event can post others, such as a layout request after a show, so several rounds are
// run before a picture is taken. Five is a fixed limit, not a check that the queue is empty.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Neither shows nor deletes the widget: its owner must have opened it already and keeps it
// afterwards.
void grab(QWidget* widget, const QString& path) {
    settle();
    widget->grab().save(path);
}

// Every window of the shell with a store of a few sites and organizations.
void windows(QApplication& app, const QString& folder, const QString& suffix) {
    // Joins folder, name and look: with folder "out" and suffix "dark", "main" becomes
    // out/main-dark.png. Both looks can thus share one folder without overwriting each other.
    const auto file = [&](const char* name) -> QString {
        return folder + u'/' + QLatin1String(name) + u'-' + suffix + u".png";
    };
    {
        // This block has a fixture of its own, in which onboarding is not marked as completed, so
        // start() opens the onboarding window. Fixture and windows are destroyed at the end of the
        // block, before the second set is made.
        test::ShellFixture f;
        // The suffix serves two purposes: it is the value of the theme setting and the last part
        // of the file names, so it has to be a valid theme value.
        f.settings.set(QStringLiteral("theme"), suffix);
        AppWindows w(app, f.shell, f.lifecycle, {});
        w.start();
        grab(w.onboardingWindow(), file("onboarding"));
    }
    test::ShellFixture f;
    // Must be set before start(), which then opens the main window that the rest of this function
    // uses.
    f.settings.setOnboardingCompleted(true);
    f.settings.set(QStringLiteral("theme"), suffix);
    Organization* work = f.addOrganization(QStringLiteral("Work"), QStringLiteral("#FF9500"));
    Organization* personal = f.addOrganization(QStringLiteral("Personal"), QStringLiteral("#007AFF"));
    // The sites cover different cases: Work has two, one of them running, Personal has one, and
    // "scratch" belongs to no organization.
    f.addSite(QStringLiteral("billing-api"), work->uuidString())->setStatus(SiteStatus::Running);
    f.addSite(QStringLiteral("storefront"), work->uuidString());
    f.addSite(QStringLiteral("blog"), personal->uuidString());
    f.addSite(QStringLiteral("scratch"));
    f.badges.setUnreadEmails(3);
    f.badges.setDebugging(true, 1);
    SettingsUpdater updater(f.updater);
    // The settings screens are wired into the shell before the windows are built from it. The
    // updater is declared before w, so it outlives the windows that may use it.
    wireSettingsArea(f.shell.screens, SettingsAreaServices{f.settingsObjects.simplified, f.settingsObjects.app,
                                                           f.notifications, updater});
    AppWindows w(app, f.shell, f.lifecycle, {});
    w.start();
    MainWindow* main = w.mainWindow();
    f.appState.setSelectedTab(AppState::AppTab::Sites);
    grab(main, file("main"));
    f.appState.setSelectedTab(AppState::AppTab::Organizations);
    grab(main, file("organizations"));
    auto* screen = main->findChild<OrganizationManagementView*>();
    screen->showAddSheet();
    grab(screen->findChild<AddOrganizationSheet*>(), file("add-organization"));
    // Closes the sheet once its picture is taken, so that it is not left open over the next one.
    screen->findChild<AddOrganizationSheet*>()->reject();
    screen->showEditSheet(0);
    grab(screen->findChild<EditOrganizationSheet*>(), file("edit-organization"));
    screen->findChild<EditOrganizationSheet*>()->reject();
    // The site is chosen before its tab is opened. Clearing it further down while the tab stays
    // the same gives the "no-site" picture.
    f.appState.setSelectedSite(f.context().fetch<ProjectSite>().first());
    f.appState.setSelectedTab(AppState::AppTab::SiteDetail);
    grab(main, file("site-selected"));
    f.appState.setSelectedSite(nullptr);
    grab(main, file("no-site"));
    // The about and settings sheets are opened by posting a notification, and the main window then
    // hands out the sheet. Each is closed again before the next step.
    f.notifications.post(QStringLiteral("showAbout"));
    grab(main->aboutSheet(), file("about"));
    main->aboutSheet()->close();
    f.notifications.post(QStringLiteral("showSettings"));
    grab(main->settingsSheet(), file("settings"));
    main->settingsSheet()->close();
    f.appState.setSelectedTab(AppState::AppTab::Settings);
    grab(main, file("settings-tab"));
    // Opens the settings sheet a second time with another accent colour, so its effect can be
    // compared with the earlier "settings" picture.
    f.settingsObjects.simplified.setAccentColor(QStringLiteral("purple"));
    f.notifications.post(QStringLiteral("showSettings"));
    grab(main->settingsSheet(), file("settings-purple"));
    // The same QApplication goes on to render the next look, so purple is not left set when this
    // function returns.
    f.settingsObjects.simplified.setAccentColor(QStringLiteral("blue"));
}

} // namespace

int main(int argc, char** argv) {
    // Created before the application object and therefore destroyed after it, so the temporary
    // home exists for the application's whole life.
    test::TempHome home;
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Also creates missing parent folders and accepts a folder that already exists.
    QDir().mkpath(folder);
    for (const auto& [appearance, suffix] : {std::pair{Appearance::Light, QStringLiteral("light")},
                                             std::pair{Appearance::Dark, QStringLiteral("dark")}}) {
        // The look is applied before the widgets of this pass are built, so they are created with
        // it. The kit picture is named by the same pattern as the windows, for example
        // kit-light.png.
        applyAppearance(app, appearance);
        save(kitSample(), folder + QStringLiteral("/kit-") + suffix + QStringLiteral(".png"));
        windows(app, folder, suffix);
    }
    return 0;
}
