/*
 * Decides which top-level window is open and when the start-up work runs. start() opens the first
 * window from the stored onboarding flag, and two notifications later swap the windows. Both
 * windows delete themselves when closed, which clears the QPointers m_main and m_onboarding, so a
 * null pointer means "not open". An event filter installed before each window is shown sees its
 * first paint and triggers the set-up, with a timer as fallback; m_setupRan keeps that to one run.
 */
#include "app/views/AppWindows.h"

#include "app/ShellSettings.h"
#include "ui/KeyboardConventions.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/AppState.h"
#include "platform/NotificationCenter.h"
#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace velmora {

QWidget* makeWelcomeView(ShellSettings& settings, NotificationCenter& notifications, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("WelcomeView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch();
    auto* icon = new QLabel(view);
    icon->setPixmap(
        SymbolIcons::icon(QStringLiteral("cube.box.fill"), ui::currentColors().accent).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = ui::makeLabel(QObject::tr("Welcome to Velmora"), ui::TextStyle::LargeTitle, view);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* text = ui::makeLabel(QObject::tr("Ruby and Node.js runtimes, local sites under .test domains, "
                                             "captured mail and more, in one place."),
                                 ui::TextStyle::Body, view, true);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    QPushButton* start = ui::makeButton(QObject::tr("Get Started"), ui::ButtonKind::Prominent, view);
    start->setDefault(true);
    // The flag is stored before the notification goes out, so whoever reacts to it already reads
    // the completed state. Both objects are captured by reference and must outlive the view.
    QObject::connect(start, &QPushButton::clicked, view, [&settings, &notifications] {
        settings.setOnboardingCompleted(true);
        notifications.post(QStringLiteral("onboardingCompleted"));
    });
    layout->addWidget(start, 0, Qt::AlignHCenter);
    layout->addStretch();
    return view;
}

AppWindows::AppWindows(QApplication& app, ShellContext& shell, AppLifecycle& lifecycle, Options options,
                       QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_shell(shell)
    , m_lifecycle(lifecycle)
    , m_options(std::move(options)) {
    // Quitting from either window runs the clean-up step.
    connect(&m_app, &QCoreApplication::aboutToQuit, this, [this] { m_lifecycle.cleanupOnTermination(); });
    // The handlers act after the current event, not inside the notification's delivery.
    m_shell.notifications.addObserver(
        QStringLiteral("onboardingCompleted"), this,
        [this](const Notification&) { QTimer::singleShot(0, this, &AppWindows::handleOnboardingCompleted); });
    m_shell.notifications.addObserver(QStringLiteral("showOnboarding"), this, [this](const Notification&) {
        QTimer::singleShot(0, this, &AppWindows::showOnboarding);
    });
    // The signal is not filtered by setting, so a change unrelated to the theme also reapplies the
    // look; applyAppearance() has to stay cheap and repeatable.
    connect(&m_shell.settings, &ShellSettings::changed, this, &AppWindows::applyAppearance);
}

// The windows are created without a parent, so nothing else deletes those still open. A window
// already closed and deleted has left its pointer null, and deleting null does nothing.
AppWindows::~AppWindows() {
    delete m_main;
    delete m_onboarding;
}

void AppWindows::applyAppearance() {
    ui::applyAppearance(m_app, ui::appearanceFromTheme(m_shell.settings.effectiveTheme()));
}

void AppWindows::start() {
    // Comes before any window is built, because makeWelcomeView() reads the current accent colour
    // while drawing its icon.
    applyAppearance();
    ui::installKeyboardConventions(m_app);
    if (m_shell.settings.onboardingCompleted())
        openMainWindow();
    else
        openOnboardingWindow();
}

void AppWindows::openOnboardingWindow() {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("OnboardingWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("Velmora"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell.screens.onboardingView
                          ? m_shell.screens.onboardingView(window)
                          : makeWelcomeView(m_shell.settings, m_shell.notifications, window));
    // The onboarding window is sized by its content: 600 x 500, not resizable.
    window->setFixedSize(600, 500);
    m_onboarding = window;
    // The filter must be in place before show(), otherwise the Show event that arms the fallback
    // timer would be missed.
    watchFirstAppearance(window);
    window->show();
}

void AppWindows::openMainWindow() {
    auto* window = new MainWindow(m_shell);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (m_shell.screens.decorateMainWindow)
        m_shell.screens.decorateMainWindow(window);
    window->resize(1200, 800);
    // Centres the window on the part of the screen left free by menu bar and dock; resize() must
    // come first because rect() is used. On a free area of 1440 x 900 at the origin the centres
    // are (719, 449) and (599, 399), so the window moves to (120, 50). Without a screen the system
    // chooses the place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    m_main = window;
    watchFirstAppearance(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppWindows::handleOnboardingCompleted() {
    // The main window opens before the onboarding window closes, so the application never has no window.
    if (!m_main)
        openMainWindow();
    // By default Qt quits when the last visible window closes, so closing this one first could end
    // the application. A repeated notification opens no second main window.
    if (m_onboarding)
        m_onboarding->close();
}

void AppWindows::showOnboarding() {
    // Set even when the windows stay as they are. The observer defers this method to a later
    // event, so code that clears the flag right after posting, in the same event, is still in
    // time.
    m_shell.appState.setIsFirstLaunch(true);
    if (m_shell.settings.onboardingCompleted())
        return; // the flag is still set: the main window stays
    if (!m_onboarding)
        openOnboardingWindow();
    if (m_main)
        m_main->close();
}

void AppWindows::watchFirstAppearance(QWidget* window) {
    window->installEventFilter(this);
}

bool AppWindows::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    // The set-up starts once the first window has painted; a window that is shown but never
    // painted (minimised, on a hidden screen) starts it a moment after it is shown.
    if (window && !m_setupRan && event->type() == QEvent::Paint)
        firstWindowAppeared(window);
    if (window && !m_setupRan && event->type() == QEvent::Show)
        QTimer::singleShot(kSetupFallbackDelay, this, [this, guard = QPointer<QWidget>(window)] {
            if (!m_setupRan)
                firstWindowAppeared(guard);
        });
    // Only the main window's paint counts here, so a benchmark started with onboarding open does
    // not quit on that window's paint.
    if (window && event->type() == QEvent::Paint && window == m_main && !m_painted) {
        m_painted = true;
        if (m_options.quitAfterFirstPaint) {
            // The start-up benchmark reads this line as the moment of the first paint.
            std::fputs("painted\n", stdout);
            // Output to a pipe is normally buffered, so without the flush the line could arrive
            // much later than the paint it marks.
            std::fflush(stdout);
            QTimer::singleShot(0, &m_app, &QCoreApplication::quit);
        }
    }
    // The base class returns false, so the window still receives each event that was looked at
    // here.
    return QObject::eventFilter(watched, event);
}

void AppWindows::firstWindowAppeared(QWidget* window) {
    // Set now and not in the timer below, because another paint or the fallback may arrive before
    // that timer fires and would queue the set-up a second time.
    m_setupRan = true;
    QPointer<QWidget> guard(window);
    // After the window has painted, so nothing the services do delays the first paint.
    QTimer::singleShot(0, this, [this, guard] {
        if (m_options.afterFirstPaint)
            m_options.afterFirstPaint();
        if (!m_options.quitAfterFirstPaint)
            m_lifecycle.setupApp();
        // The paths are compared as plain text, and an empty expected path turns the report off.
        // The window may have been closed since its paint, hence the guard.
        if (guard && !m_options.expectedStorePath.isEmpty() &&
            m_options.storePath != m_options.expectedStorePath)
            ui::MessageBox::warn(guard, tr("Velmora"),
                                 tr("Velmora could not open its data at %1 and uses %2 instead. Sites, "
                                    "environments and organizations kept in the first place are not shown "
                                    "until it can be opened again.")
                                     .arg(m_options.expectedStorePath, m_options.storePath));
    });
}

} // namespace velmora
