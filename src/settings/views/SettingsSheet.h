#pragma once

#include "settings/views/AppearanceSection.h"

#include <QDialog>
#include <QScrollArea>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class ApplicationPicker;
class DirectoryList;
class NotificationCenter;
class PackageList;
class SettingsSection;
class SimplifiedAppSettings;
class UpdaterServiceInterface;
class UpdatesSection;

// What the settings page works with; the application hands in its one instance of each.
struct SettingsServices {
    SimplifiedAppSettings& settings;
    NotificationCenter& notifications;
    UpdaterServiceInterface* updater = nullptr; // no "Updates" section without it
    AppearanceSection::IconImage iconImage;     // the image of an icon; empty: the built-in images
};

// The settings page: a scrolling column of titled cards whose controls edit the settings in
// place. Every change is stored at once; there is no Save or Cancel.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsServices services, QWidget* parent = nullptr);

    QList<SettingsSection*> sections() const { return m_sections; }
    SettingsSection* section(const QString& title) const;
    ApplicationPicker* editorPicker() const { return m_editor; }
    ApplicationPicker* terminalPicker() const { return m_terminal; }
    QLineEdit* installPathField() const { return m_installPath; }
    QLabel* installPathMark() const { return m_installMark; }
    DirectoryList* directoryList() const { return m_directories; }
    PackageList* gemList() const { return m_gems; }
    PackageList* nodePackageList() const { return m_nodePackages; }
    QCheckBox* launchAtLoginSwitch() const { return m_launchAtLogin; }
    AppearanceSection* appearance() const { return m_appearance; }
    UpdatesSection* updates() const { return m_updates; }

    void browseInstallPath();
    void confirmReset();

private:
    SettingsSection* addSection(const QString& title, const QString& symbol, int spacing);
    void buildHeader();
    void buildDevelopmentTools();
    void buildInstallationPaths();
    void buildSiteManagement();
    void buildDefaultPackages();
    void buildBehaviorAndReset();
    void refresh();

    SettingsServices m_services;
    QWidget* m_column;
    QList<SettingsSection*> m_sections;
    AppearanceSection* m_appearance = nullptr;
    ApplicationPicker* m_editor = nullptr;
    ApplicationPicker* m_terminal = nullptr;
    QLineEdit* m_installPath = nullptr;
    QLabel* m_installMark = nullptr;
    DirectoryList* m_directories = nullptr;
    PackageList* m_gems = nullptr;
    PackageList* m_nodePackages = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    UpdatesSection* m_updates = nullptr;
};

// The settings page as a window-modal sheet over the main window.
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    explicit SettingsSheet(SettingsServices services, QWidget* parent = nullptr);
    SettingsPage* page() const { return m_page; }

    // Opens the sheet over `parent`; it deletes itself when closed.
    static SettingsSheet* present(SettingsServices services, QWidget* parent);

private:
    SettingsPage* m_page;
};

} // namespace velmora
