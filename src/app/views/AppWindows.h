#pragma once

#include "app/AppLifecycle.h"
#include "app/views/MainWindow.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QApplication;

namespace velmora {

class ModelStore;

// The application's windows: the onboarding window (600 x 500; the registered onboarding screen,
// else a short welcome) until "onboardingCompleted" is set, else the main window (1200 x 800), and
// the swap between them on the "onboardingCompleted" and "showOnboarding" notifications. The set-up step runs once per process when the first window
// appears, whichever it is; the clean-up step runs when the application is about to quit.
class AppWindows : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where the store was meant to be; a store opened elsewhere (the fallback) is reported.
        QString expectedStorePath;
        QString storePath;
        // For the start-up benchmark: quit once the main window has painted.
        bool quitAfterFirstPaint = false;
        // Runs once the first window has painted, before the set-up step: work that need not
        // delay the first paint.
        std::function<void()> afterFirstPaint;
    };

    AppWindows(QApplication& app, ShellContext& shell, AppLifecycle& lifecycle, Options options,
               QObject* parent = nullptr);
    ~AppWindows() override;

    // Applies the look and opens the first window.
    void start();

    QWidget* onboardingWindow() const { return m_onboarding; }
    MainWindow* mainWindow() const { return m_main; }
    bool setupHasRun() const { return m_setupRan; }

    void handleOnboardingCompleted();
    void showOnboarding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMainWindow();
    void openOnboardingWindow();
    void watchFirstAppearance(QWidget* window);
    void firstWindowAppeared(QWidget* window);
    void applyAppearance();

    QApplication& m_app;
    ShellContext& m_shell;
    AppLifecycle& m_lifecycle;
    Options m_options;
    QPointer<QWidget> m_onboarding;
    QPointer<MainWindow> m_main;
    static constexpr std::chrono::milliseconds kSetupFallbackDelay{500};
    bool m_setupRan = false;
    bool m_painted = false;
};

// The stand-in onboarding: a welcome and "Get Started", which sets "onboardingCompleted" and posts
// the notification, as the full onboarding does when it finishes.
QWidget* makeWelcomeView(ShellSettings& settings, NotificationCenter& notifications, QWidget* parent);

} // namespace velmora
