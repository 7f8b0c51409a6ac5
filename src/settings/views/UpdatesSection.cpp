/*
 * Shows the running version, the update channel and the update settings, and lets a person start a
 * check. Control runs in a loop: a click writes to the settings or the updater, their change
 * signals call refresh(), and refresh() rewrites the widgets from the stored values. The widgets
 * therefore hold no truth of their own, and several copies of the section can stay in step.
 * Signals are blocked while stored values are shown, so that displaying a value is not taken for a
 * click.
 */
#include "settings/views/UpdatesSection.h"

#include "platform/SystemLog.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/UpdaterServiceInterface.h"
#include "settings/views/SettingsWidgets.h"
#include "settings/views/UpdateChannelPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {
const QColor kOrange(0xFF, 0x95, 0x00);
const QColor kGreen(0x34, 0xC7, 0x59);

// The row has no parent yet; the caller must add it to a layout, which then takes ownership. The
// stretch pushes the value to the far edge.
QHBoxLayout* labelledRow(QWidget* parent, const QString& caption, QLabel* value) {
    auto* row = new QHBoxLayout;
    row->addWidget(settingsui::captionLabel(caption, parent));
    row->addStretch();
    row->addWidget(value);
    return row;
}

// The help text serves both as tooltip and as accessible description. The box comes back
// unconnected and unchecked, so each caller decides when its state is set and what a toggle does.
QCheckBox* settingSwitch(const QString& title, const QString& help, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setToolTip(help);
    box->setAccessibleName(title);
    box->setAccessibleDescription(help);
    return box;
}
} // namespace

UpdatesSection::UpdatesSection(SimplifiedAppSettings& settings, UpdaterServiceInterface& updater,
                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_updater(updater) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildVersionBox());

    m_automatic = settingSwitch(QStringLiteral("Update Velmora Automatically"),
                                QStringLiteral("Check for and install Velmora updates automatically"), this);
    // Set before the toggle is connected, so the initial value causes neither a write to the
    // settings nor a log line.
    m_automatic->setChecked(m_settings.updateVelmoraAutomatically());
    // The switch a person toggles writes the one log line; the other open copies of this section
    // (the Settings tab beside the sheet) only follow the setting.
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setUpdateVelmoraAutomatically(on);
        if (m_updater.hasUpdater())
            SystemLog::log(QStringLiteral("Automatic update checking set to: ") +
                           (on ? QStringLiteral("true") : QStringLiteral("false")));
    });
    // Every later change of the setting (a click, a reset) reaches the updater; showing the
    // section does not. Applying it again from another copy changes nothing.
    connect(&m_settings, &SimplifiedAppSettings::updateVelmoraAutomaticallyChanged, this, [this] {
        if (m_updater.hasUpdater())
            m_updater.setAutomaticallyChecksForUpdates(m_settings.updateVelmoraAutomatically());
    });
    layout->addWidget(m_automatic);

    auto* channelBlock = new QVBoxLayout;
    channelBlock->setSpacing(8);
    channelBlock->addWidget(settingsui::captionLabel(QStringLiteral("Update Channel:"), this));
    m_channels = new UpdateChannelPicker(SimplifiedAppSettings::availableUpdateChannels(), this);
    // The choice goes straight to the settings. The version box's channel label follows through
    // updateChannelChanged and refresh(), not from here.
    connect(m_channels, &UpdateChannelPicker::channelChosen, &m_settings,
            &SimplifiedAppSettings::setUpdateChannel);
    channelBlock->addWidget(m_channels);
    layout->addLayout(channelBlock);
    layout->addWidget(buildCheckRow());

    m_rubyInstall = settingSwitch(QStringLiteral("Update Ruby-Install"),
                                  QStringLiteral("Keep ruby-install tool updated automatically"), this);
    // No initial state is set here: the refresh() at the end of the constructor ticks the box with
    // its signals blocked, so opening the section does not write the setting back.
    connect(m_rubyInstall, &QCheckBox::toggled, &m_settings, &SimplifiedAppSettings::setUpdateRubyInstall);
    layout->addWidget(m_rubyInstall);

    // The braced list works because the three signals share one member-pointer type; a signal with
    // other parameters needs its own connect call.
    for (auto signal :
         {&SimplifiedAppSettings::updateChannelChanged, &SimplifiedAppSettings::updateRubyInstallChanged,
          &SimplifiedAppSettings::updateVelmoraAutomaticallyChanged})
        connect(&m_settings, signal, this, &UpdatesSection::refresh);
    connect(&m_updater, &UpdaterServiceInterface::isCheckingForUpdatesChanged, this,
            &UpdatesSection::refresh);
    connect(&m_updater, &UpdaterServiceInterface::updateAvailableChanged, this, &UpdatesSection::refresh);
    // Has to come last: refresh() uses the channel label, both switches, the picker, the check
    // button and the badge without null checks, and it gives several of them their first text.
    refresh();
}

QWidget* UpdatesSection::buildVersionBox() {
    auto* box = new QFrame(this);
    // The name ties the style rule to this one frame, so the background and rounded corners are
    // not applied to the labels inside it.
    box->setObjectName(QStringLiteral("versionBox"));
    box->setStyleSheet(
        QStringLiteral("#versionBox { background: palette(alternate-base); border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    // Read once, when the section is built, as a version "1.4" with build "212" giving "1.4
    // (212)". The channel label beside it stays empty until refresh() fills it.
    auto* version = new QLabel(
        m_updater.currentVersion() + QStringLiteral(" (") + m_updater.buildVersion() + QLatin1Char(')'), box);
    version->setAccessibleName(version->text());
    m_channelLabel = new QLabel(box);
    for (QLabel* label : {version, m_channelLabel}) {
        QFont font = label->font();
        font.setWeight(QFont::Medium);
        label->setFont(font);
    }
    layout->addLayout(labelledRow(box, QStringLiteral("Current Version:"), version));
    layout->addLayout(labelledRow(box, QStringLiteral("Update Channel:"), m_channelLabel));
    return box;
}

QWidget* UpdatesSection::buildCheckRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without text or icon, since refresh() sets both according to whether a check is
    // running.
    m_check = new QPushButton(row);
    connect(m_check, &QPushButton::clicked, this, &UpdatesSection::checkForUpdates);
    layout->addWidget(m_check);
    layout->addStretch();
    // Icon and text share one container, so refresh() shows or hides the whole badge with a single
    // call.
    m_badge = new QWidget(row);
    auto* badgeLayout = new QHBoxLayout(m_badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* badgeIcon = new QLabel(m_badge);
    badgeIcon->setPixmap(
        SymbolIcons::icon(QStringLiteral("exclamationmark.circle.fill"), kOrange).pixmap(14, 14));
    auto* badgeText = new QLabel(QStringLiteral("Update Available"), m_badge);
    badgeText->setStyleSheet(QStringLiteral("color: #FF9500;"));
    badgeText->setAccessibleName(QStringLiteral("Update Available"));
    badgeLayout->addWidget(badgeIcon);
    badgeLayout->addWidget(badgeText);
    layout->addWidget(m_badge);
    return row;
}

// Without an updater the click leaves a log line and changes no state, so the button stays usable.
void UpdatesSection::checkForUpdates() {
    if (!m_updater.hasUpdater()) {
        SystemLog::log(QStringLiteral("The software updater is not available"));
        return;
    }
    // Raised before the check starts, so that a check that finishes at once cannot have its result
    // overwritten by a late "true". This class does not lower the flag itself; the button is
    // enabled again when a refresh() finds it cleared.
    m_updater.setIsCheckingForUpdates(true);
    m_updater.checkForUpdates();
}

void UpdatesSection::refresh() {
    // Any value other than exactly "beta" is labelled "Stable" in green. The picker is stricter
    // and selects a row by exact match.
    const bool beta = m_settings.updateChannel() == QStringLiteral("beta");
    m_channelLabel->setText(beta ? QStringLiteral("Beta") : QStringLiteral("Stable"));
    m_channelLabel->setAccessibleName(m_channelLabel->text());
    m_channelLabel->setStyleSheet(QStringLiteral("color: %1;").arg((beta ? kOrange : kGreen).name()));
    // Both blockers last until the function returns. Without this one, following a change made
    // elsewhere would fire the toggle handler, which writes the setting and logs as if a person
    // had clicked.
    const QSignalBlocker blockAutomatic(m_automatic);
    m_automatic->setChecked(m_settings.updateVelmoraAutomatically());
    const QSignalBlocker blockRuby(m_rubyInstall);
    m_rubyInstall->setChecked(m_settings.updateRubyInstall());
    // Needs no blocker here, because the picker silences its own buttons while it shows a value.
    m_channels->setSelectedChannel(m_settings.updateChannel());

    const bool checking = m_updater.isCheckingForUpdates();
    m_check->setText(checking ? QStringLiteral("Checking...") : QStringLiteral("Check for Updates"));
    m_check->setAccessibleName(m_check->text());
    m_check->setIcon(checking ? ui::paletteIcon(QStringLiteral("clock"))
                              : ui::paletteIcon(QStringLiteral("arrow.clockwise")));
    // Disabled during a check, so a second click cannot start another one on top of it.
    m_check->setEnabled(!checking);
    m_badge->setVisible(m_updater.updateAvailable());
}

} // namespace velmora
