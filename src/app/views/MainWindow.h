#pragma once

#include "app/views/MainTabView.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QSplitter;

namespace velmora {

class AppState;
class ModelContext;
class NotificationCenter;
class ShellSettings;
class SidebarBadges;
class SidebarView;
class UpdaterService;
class Workspace;

// What the windows are built from: the application's services and the screens other areas add.
struct ShellContext {
    ModelContext& context;
    AppState& appState;
    ShellSettings& settings;
    NotificationCenter& notifications;
    Workspace& workspace;
    UpdaterService& updater;
    SidebarBadges& badges;
    // The screens, sheets and hooks the areas registered.
    ui::ScreenFactories screens;
};

// The main window: the sidebar beside the detail column, the toolbar's refresh, the application's
// menu commands, and the settings and About sheets that AppState's flags open.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ShellContext& shell, QWidget* parent = nullptr);

    SidebarView* sidebar() const { return m_sidebar; }
    MainTabView* detail() const { return m_detail; }
    QSplitter* splitter() const { return m_splitter; }
    QDialog* settingsSheet() const { return m_settingsSheet; }
    QDialog* aboutSheet() const { return m_aboutSheet; }

    void refresh();

protected:
    // Closing the window with work still running asks first, as the Quit command does.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void observeNotifications();
    void observeUpdates();
    void applySidebarVisibility();
    void syncSettingsSheet();
    void syncAboutSheet();
    QDialog* makeSheet(const QString& title, QWidget* content, QSize size, std::function<void()> onClose);

    ShellContext& m_shell;
    QSplitter* m_splitter;
    SidebarView* m_sidebar;
    MainTabView* m_detail;
    QPointer<QDialog> m_settingsSheet;
    QPointer<QDialog> m_aboutSheet;
    bool m_closeConfirmed = false;
};

} // namespace velmora
