/*
 * Declares the update card of the settings page, which edits the shared settings and drives the
 * updater while keeping no copy of their values.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmora {

class SimplifiedAppSettings;
class UpdateChannelPicker;
class UpdaterServiceInterface;

// The running version and channel, the three update settings, and a check for updates by hand
// through the self-update service.
class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    UpdatesSection(SimplifiedAppSettings& settings, UpdaterServiceInterface& updater,
                   QWidget* parent = nullptr);

    QCheckBox* automaticSwitch() const { return m_automatic; }
    QCheckBox* rubyInstallSwitch() const { return m_rubyInstall; }
    UpdateChannelPicker* channelPicker() const { return m_channels; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* channelLabel() const { return m_channelLabel; }
    QWidget* badge() const { return m_badge; }

private:
    QWidget* buildVersionBox();
    QWidget* buildCheckRow();
    void checkForUpdates();
    // Rewrites the widgets from the settings and the updater; connected to their change signals,
    // and safe to repeat because it stores nothing.
    void refresh();

    // Both references are held, not owned, so the two objects must outlive the section.
    SimplifiedAppSettings& m_settings;
    UpdaterServiceInterface& m_updater;
    // The widgets belong to their Qt parents. The pointers are null only until the constructor has
    // built them.
    QLabel* m_channelLabel = nullptr;
    QCheckBox* m_automatic = nullptr;
    UpdateChannelPicker* m_channels = nullptr;
    QPushButton* m_check = nullptr;
    QWidget* m_badge = nullptr;
    QCheckBox* m_rubyInstall = nullptr;
};

} // namespace velmora
