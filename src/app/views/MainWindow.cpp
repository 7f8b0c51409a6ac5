/*
 * Builds the main window around a splitter, with the sidebar on the left and the tab's screen on
 * the right, and connects menus, toolbar, updater and notifications to it. The Settings and About
 * sheets are driven by flags in AppState: a menu item posts a notification, its observer sets the
 * flag, and the flag's change signal runs the matching sync method, which opens or closes the
 * sheet. Closing a sheet clears its flag again, so flag and sheet stay in step. Closing the window
 * takes a detour through a confirmation while work is running.
 */
#include "app/views/MainWindow.h"

#include "app/ShellSettings.h"
#include "ui/BusyWork.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "app/update/UpdaterService.h"
#include "app/views/AboutView.h"
#include "app/views/OrganizationsView.h"
#include "app/views/SidebarView.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmora {

namespace {
// A sheet closes by its Done button or Escape. Return in a text field belongs to the field (it adds a
// package, saves a row), so it never reaches Done.
class Sheet : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // QLineEdit leaves Return unaccepted after handling it, so the key travels up to the
        // dialog, where QDialog would click the default button. Accepting it here ends that
        // journey; with the focus elsewhere, Return still presses Done.
        if (isReturn && event->modifiers() == Qt::NoModifier && qobject_cast<QLineEdit*>(focusWidget())) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};
} // namespace

MainWindow::MainWindow(ShellContext& shell, QWidget* parent)
    : QMainWindow(parent)
    , m_shell(shell)
    , m_splitter(new QSplitter(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("Velmora"));
    setAccessibleName(tr("Velmora"));
    // The menu bar is made before the screens: it measures no text, so it is made while the font
    // list is still being read (see FontDatabaseWarmUp), not after it.
    menuBar();
    // A copy, so the organizations factory added below stays out of the shell's own registry. A
    // factory already registered for that tab wins. The lambda needs this window because it reads
    // the context through m_shell.
    ui::ScreenFactories screens = m_shell.screens;
    if (!screens.screens.contains(AppState::AppTab::Organizations))
        screens.screens.insert(AppState::AppTab::Organizations, [this](QWidget* parent) {
            return new OrganizationManagementView(m_shell.context, parent);
        });
    m_sidebar = new SidebarView(shell.context, shell.appState, shell.badges, m_splitter);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(300);
    // Builds the screen of the selected tab at once, so the factories must be complete by now.
    m_detail = new MainTabView(shell.appState, std::move(screens), m_splitter);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // Neither pane can be dragged down to nothing. These calls address panes by index, 0 for the
    // sidebar and 1 for the detail, so they come after both have been added.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // Extra width goes to the detail pane when the window grows. The sizes below add up to the
    // 1200 pixels the window is resized to: 250 for the sidebar, inside its 200 to 300 range, and
    // 950 for the detail.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({250, 950});
    if (m_shell.settings.compactMode())
        m_splitter->setStyleSheet(QStringLiteral("font-size: 11px;"));
    setCentralWidget(m_splitter);
    buildMenus();
    buildToolbar();
    observeNotifications();
    observeUpdates();
    connect(&m_shell.appState, &AppState::showingPreferencesChanged, this, &MainWindow::syncSettingsSheet);
    connect(&m_shell.appState, &AppState::showingAboutChanged, this, &MainWindow::syncAboutSheet);
    connect(&m_shell.settings, &ShellSettings::changed, this, &MainWindow::applySidebarVisibility);
    applySidebarVisibility();
    resize(1200, 800);
    // A flag may already have been set before the connections above existed, and no signal would
    // report it, so both sheets are brought in line once by hand.
    syncSettingsSheet();
    syncAboutSheet();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Passes on the second round of a confirmed close, or at once when nothing is running.
    if (m_closeConfirmed || ui::runningWork().isEmpty()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The answer arrives through a callback, so this event is refused now and the window stays
    // open meanwhile. The callback sets m_closeConfirmed and calls close(), which comes back into
    // this method and takes the branch above. Without the flag, work that is still running would
    // bring up the question again.
    event->ignore();
    // The window may be gone by the time the answer comes; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<MainWindow> self(this);
    ui::confirmQuit(this, [self] {
        if (!self)
            return;
        self->m_closeConfirmed = true;
        self->close();
    });
}

void MainWindow::buildMenus() {
    QMenu* app = menuBar()->addMenu(tr("Velmora"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    app->addAction(tr("About Velmora"), this,
                   [this] { m_shell.notifications.post(QStringLiteral("showAbout")); });
    app->addAction(tr("Check for Updates..."), this, [this] { m_shell.updater.checkForUpdates(); });
    app->addSeparator();
    // Work still running (a migration, an open transaction) is named before the quit.
    QAction* quit = app->addAction(tr("Quit Velmora"), this,
                                   [this] { ui::confirmQuit(this, [] { QCoreApplication::quit(); }); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole); // a sheet open hands the quit key on to it

    // Creating environments and sites is offered by their screens; the menu gets the items once
    // there is a command they can run from anywhere.
    QMenu* view = menuBar()->addMenu(tr("View"));
    // Ctrl+R belongs to the toolbar's Refresh; the menu item runs the same refresh.
    view->addAction(tr("Refresh"), this, &MainWindow::refresh);

    QMenu* help = menuBar()->addMenu(tr("Help"));
    QAction* settings = help->addAction(
        tr("Settings..."), this, [this] { m_shell.notifications.post(QStringLiteral("showSettings")); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Runs after the last item is added, since only actions already in the menus get a name. The
    // names are the translated texts, so they change with the language; a separator has no text
    // and gets an empty name.
    for (QMenu* menu : {app, view, help})
        for (QAction* action : menu->actions())
            action->setObjectName(action->text());
}

void MainWindow::buildToolbar() {
    QToolBar* toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // The empty widget takes up the free width and so pushes Refresh to the far end of the
    // toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto* refresh = new ui::ToolbarButton(QStringLiteral("arrow.clockwise"), tr("Refresh"), toolbar);
    // Kept on this button alone: Qt treats a key sequence claimed twice in one window as ambiguous
    // and would trigger neither.
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(refresh, &QToolButton::clicked, this, &MainWindow::refresh);
    toolbar->addWidget(refresh);
}

void MainWindow::observeUpdates() {
    // The lambdas capture the service itself through this reference, not the local name, so they
    // stay valid after the method returns.
    UpdaterService& updater = m_shell.updater;
    // The answers to "Check for Updates...": the update found, up to date, or why the check failed.
    connect(&updater, &UpdaterService::userCheckFinished, this, [this, &updater] {
        // The order matters: an error is reported first, then the absence of an update, and only
        // past both tests is updateInfo() dereferenced for the version to offer.
        if (updater.lastError())
            return ui::MessageBox::warn(this, tr("Check for Updates"), updater.lastError()->message);
        if (!updater.updateAvailable())
            return ui::MessageBox::inform(
                this, tr("Check for Updates"),
                tr("Velmora %1 is the newest version.").arg(updater.currentVersion()));
        const QString text = tr("Velmora %1 is available; you have %2. Download it now?")
                                 .arg(updater.updateInfo()->displayVersion, updater.currentVersion());
        ui::MessageBox::confirm(this, tr("Update Available"), text, tr("Download"), false,
                                [&updater](bool yes) {
                                    if (yes)
                                        updater.downloadUpdate();
                                });
    });
    connect(&updater, &UpdaterService::updateDownloaded, this, [this](const QString& path) {
        ui::MessageBox::inform(
            this, tr("Update Downloaded"),
            tr("The update was downloaded and its signature checked. It is at %1.").arg(path));
    });
    connect(&updater, &UpdaterService::downloadFailed, this,
            [this](const QString& message) { ui::MessageBox::warn(this, tr("Update Failed"), message); });
}

void MainWindow::refresh() {
    // Looks up the refresh function of the tab now selected; a tab that registered none yields an
    // empty function, and the command does nothing.
    if (const auto refreshTab = m_shell.screens.refresh.value(m_shell.appState.selectedTab()))
        refreshTab();
}

void MainWindow::observeNotifications() {
    // The handlers capture the application state rather than the window. They only set state, and
    // the signals connected in the constructor or in the detail view do the visible work, so a
    // post from anywhere has the same effect as the menu item.
    AppState& state = m_shell.appState;
    m_shell.notifications.addObserver(QStringLiteral("showSettings"), this,
                                      [&state](const Notification&) { state.setShowingPreferences(true); });
    m_shell.notifications.addObserver(QStringLiteral("showAbout"), this,
                                      [&state](const Notification&) { state.setShowingAbout(true); });
    m_shell.notifications.addObserver(
        QStringLiteral("DebugBreakpointHit"), this,
        [&state](const Notification&) { state.setSelectedTab(AppState::AppTab::Debug); });
}

void MainWindow::applySidebarVisibility() {
    // "All columns" and "automatic" both show the sidebar at desktop widths; a hidden sidebar comes
    // back when the setting is read again.
    m_sidebar->setVisible(true);
}

QDialog* MainWindow::makeSheet(const QString& title, QWidget* content, QSize size,
                               std::function<void()> onClose) {
    auto* sheet = new Sheet(this);
    // The sheet deletes itself once closed, and its content goes with it, so each opening builds
    // both afresh.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(title);
    sheet->resize(size);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Content may arrive without a parent, as the settings view does; from here on the sheet owns
    // it.
    content->setParent(sheet);
    layout->addWidget(content, 1);
    layout->addWidget(ui::makeDivider(sheet));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    footer->addStretch();
    QPushButton* done = ui::makeButton(tr("Done"), ui::ButtonKind::Prominent, sheet);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    footer->addWidget(done);
    layout->addLayout(footer);
    // Done, Escape and close() all end in finished, so onClose runs whichever way the sheet goes.
    connect(sheet, &QDialog::finished, this, [onClose = std::move(onClose)] { onClose(); });
    // Returns at once instead of blocking, so the caller can store the pointer while the sheet is
    // still up.
    sheet->open();
    return sheet;
}

void MainWindow::syncSettingsSheet() {
    const bool wanted = m_shell.appState.showingPreferences();
    // Acts only when flag and sheet disagree, so a repeated request does not stack a second sheet.
    // With the flag true and no sheet, one is opened; Done then sets the flag to false through the
    // callback.
    if (wanted && !m_settingsSheet) {
        QWidget* content = m_shell.screens.settingsView
                               ? m_shell.screens.settingsView(nullptr)
                               : new ui::EmptyState(QStringLiteral("gear"), tr("Settings"),
                                                    tr("The settings screen is not part of this build yet."));
        m_settingsSheet = makeSheet(tr("Settings"), content, QSize(700, 560),
                                    [this] { m_shell.appState.setShowingPreferences(false); });
    } else if (!wanted && m_settingsSheet) {
        m_settingsSheet->close();
    }
}

void MainWindow::syncAboutSheet() {
    const bool wanted = m_shell.appState.showingAbout();
    // Follows the same rule as the settings sheet, with its own flag and pointer, so the two open
    // and close independently.
    if (wanted && !m_aboutSheet) {
        m_aboutSheet = makeSheet(tr("About Velmora"), new AboutView(AboutInfo::current(), m_shell.workspace),
                                 QSize(500, 600), [this] { m_shell.appState.setShowingAbout(false); });
    } else if (!wanted && m_aboutSheet) {
        m_aboutSheet->close();
    }
}

} // namespace velmora
