/*
 * Builds the settings page as a scrolling column of cards and wraps it in a window-modal dialog
 * with a Close button. The controls are bound to the settings object in both directions: a
 * control's signal calls a setter, and the settings' change signals run refresh, which reads the
 * values back into the controls. User changes therefore go to the settings at once, and there is
 * no step that applies them on closing. The settings object is held by reference and has to
 * outlive the page.
 */
#include "settings/views/SettingsSheet.h"
#include "ui/Widgets.h"

#include "settings/SimplifiedAppSettings.h"
#include "settings/views/AppIconManager.h"
#include "settings/views/ApplicationPicker.h"
#include "settings/views/DirectoryList.h"
#include "ui/Dialogs.h"
#include "settings/views/PackageList.h"
#include "settings/views/SettingsSection.h"
#include "settings/views/SettingsWidgets.h"
#include "settings/views/UpdatesSection.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {
// The rule has no selector and takes any colour text a Qt stylesheet accepts, such as #FF3B30.
QPushButton* tintedButton(const QString& text, const QString& colour, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    button->setAccessibleName(text);
    return button;
}

// A caption over a package list with its hint, as one block.
QWidget* packageBlock(const QString& caption, const QString& hint, PackageList* list, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(settingsui::captionLabel(caption, block));
    QLabel* hintLabel = settingsui::captionLabel(hint, block);
    QFont font = hintLabel->font();
    // Scaled from the caption's own size, so the hint stays smaller than the caption at any system
    // font size: 10 pt gives 9 pt.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    hintLabel->setFont(font);
    layout->addWidget(hintLabel);
    // The package lists are created without a parent; from here on the block owns them.
    list->setParent(block);
    layout->addWidget(list);
    return block;
}
} // namespace

// The order matters in three places: m_column needs its layout before a header or card is added,
// the build calls set the order of the cards on the page, and refresh comes last because it uses
// controls created by four of the build methods without checking for null.
SettingsPage::SettingsPage(SettingsServices services, QWidget* parent)
    : QScrollArea(parent)
    , m_services(std::move(services))
    , m_column(new QWidget(this)) {
    setMinimumSize(600, 500);
    // The column takes the width of the viewport, so with the horizontal bar off only its height
    // scrolls.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(m_column);
    column->setSpacing(24);
    column->setContentsMargins(0, 0, 0, 24);
    buildHeader();
    // The fallback has to be set before AppearanceSection is created, since it is handed over in
    // the constructor call.
    if (!m_services.iconImage)
        m_services.iconImage = &AppIconManager::builtInIcon;
    m_appearance = new AppearanceSection(m_services.settings, m_services.notifications, m_services.iconImage);
    addSection(QStringLiteral("Appearance"), QStringLiteral("paintbrush"), 16)
        ->content()
        ->addWidget(m_appearance);
    buildDevelopmentTools();
    buildInstallationPaths();
    buildSiteManagement();
    buildDefaultPackages();
    buildBehaviorAndReset();
    // Takes up spare height, so the cards stay together at the top of a tall window.
    column->addStretch();
    setWidget(m_column);
    refresh();
}

// Appends a card at the bottom of the column and records it for section(). The caller fills the
// returned card through content(); the spacing given here is the gap between its rows, not between
// cards.
SettingsSection* SettingsPage::addSection(const QString& title, const QString& symbol, int spacing) {
    auto* section = new SettingsSection(title, symbol, spacing, m_column);
    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(16, 0, 16, 0); // the cards are inset from the page's sides
    outer->addWidget(section);
    // QLayout itself has no addLayout. The cast holds because the constructor gives m_column a
    // QVBoxLayout before the first card is added.
    static_cast<QVBoxLayout*>(m_column->layout())->addLayout(outer);
    m_sections.append(section);
    return section;
}

// Matches the exact visible title, so rewording a card's heading also changes the key it is found
// by. The result is null for an unknown title, and for "Updates" when the page was built without
// an updater.
SettingsSection* SettingsPage::section(const QString& title) const {
    for (SettingsSection* s : m_sections)
        if (s->title() == title)
            return s;
    return nullptr;
}

void SettingsPage::buildHeader() {
    auto* header = new QWidget(m_column);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Settings"), header);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    font.setBold(true);
    title->setFont(font);
    title->setAccessibleName(title->text());
    auto* subtitle =
        new QLabel(QStringLiteral("Configure Velmora to match your development workflow"), header);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setAccessibleName(subtitle->text());
    layout->addWidget(title);
    layout->addWidget(subtitle);
    m_column->layout()->addWidget(header);
}

// Each picker reports the chosen app and the custom path separately, and each has its own setter.
// The lists of installed applications are read once here; refresh updates only the selection and
// the path.
void SettingsPage::buildDevelopmentTools() {
    SimplifiedAppSettings& s = m_services.settings;
    SettingsSection* section = addSection(QStringLiteral("Development Tools"), QStringLiteral("hammer"), 16);
    m_editor = new ApplicationPicker(QStringLiteral("Preferred Code Editor:"),
                                     s.installedCodeEditors(), s.locator(),
                                     section);
    m_terminal = new ApplicationPicker(QStringLiteral("Preferred Terminal:"),
                                       s.installedTerminals(), s.locator(),
                                       section);
    connect(m_editor, &ApplicationPicker::selectedAppChanged, &s,
            &SimplifiedAppSettings::setPreferredCodeEditor);
    connect(m_editor, &ApplicationPicker::customPathChanged, &s,
            &SimplifiedAppSettings::setCustomCodeEditorPath);
    connect(m_terminal, &ApplicationPicker::selectedAppChanged, &s,
            &SimplifiedAppSettings::setPreferredTerminal);
    connect(m_terminal, &ApplicationPicker::customPathChanged, &s,
            &SimplifiedAppSettings::setCustomTerminalPath);
    section->content()->addWidget(m_editor);
    section->content()->addWidget(m_terminal);
    // The braced list compiles only while all four signals have the same member function type; one
    // with other parameters needs its own connect.
    for (auto signal : {&SimplifiedAppSettings::preferredCodeEditorChanged,
                        &SimplifiedAppSettings::customCodeEditorPathChanged,
                        &SimplifiedAppSettings::preferredTerminalChanged,
                        &SimplifiedAppSettings::customTerminalPathChanged})
        connect(&s, signal, this, &SettingsPage::refresh);
}

void SettingsPage::buildInstallationPaths() {
    SettingsSection* section = addSection(QStringLiteral("Installation Paths"), QStringLiteral("folder"), 8);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(settingsui::captionLabel(QStringLiteral("Velmora Installation Path:"), section));
    statusRow->addStretch();
    m_installMark = settingsui::newMark(section);
    statusRow->addWidget(m_installMark);
    section->content()->addLayout(statusRow);

    auto* fieldRow = new QHBoxLayout;
    m_installPath = new QLineEdit(section);
    m_installPath->setPlaceholderText(QStringLiteral("Installation path"));
    m_installPath->setAccessibleName(QStringLiteral("Installation path"));
    // textEdited fires for typing but not for setText, so refresh can fill the field without
    // writing the value back to the settings.
    connect(m_installPath, &QLineEdit::textEdited, &m_services.settings,
            &SimplifiedAppSettings::setVelmoraInstallPath);
    auto* browse = new QPushButton(QStringLiteral("Browse"), section);
    browse->setAccessibleName(QStringLiteral("Browse for the installation path"));
    connect(browse, &QPushButton::clicked, this, &SettingsPage::browseInstallPath);
    fieldRow->addWidget(m_installPath, 1);
    fieldRow->addWidget(browse);
    section->content()->addLayout(fieldRow);
    section->content()->addWidget(settingsui::captionLabel(
        QStringLiteral("Where Ruby versions, gems, and other tools are installed"), section));
    connect(&m_services.settings, &SimplifiedAppSettings::velmoraInstallPathChanged, this,
            &SettingsPage::refresh);
}

void SettingsPage::buildSiteManagement() {
    SimplifiedAppSettings& s = m_services.settings;
    SettingsSection* section = addSection(QStringLiteral("Site Management"), QStringLiteral("globe"), 8);
    section->content()->addWidget(
        settingsui::captionLabel(QStringLiteral("Watched Site Directories:"), section));
    m_directories = new DirectoryList(s.home(), section);
    connect(m_directories, &DirectoryList::directoriesChanged, &s,
            &SimplifiedAppSettings::setWatchedSiteDirectories);
    // The settings' signal leads back to refresh, so the list also follows changes that did not
    // start in this control.
    connect(&s, &SimplifiedAppSettings::watchedSiteDirectoriesChanged, this, &SettingsPage::refresh);
    section->content()->addWidget(m_directories);
    section->content()->addWidget(settingsui::captionLabel(
        QStringLiteral("Velmora will automatically discover Rails applications in these directories"),
        section));
}

void SettingsPage::buildDefaultPackages() {
    SimplifiedAppSettings& s = m_services.settings;
    SettingsSection* section = addSection(QStringLiteral("Default Packages"), QStringLiteral("cube.box"), 16);
    m_gems = new PackageList(QStringLiteral("Enter gem name (e.g., rails, puma, sidekiq)"));
    m_nodePackages =
        new PackageList(QStringLiteral("Enter package name (e.g., express, nodemon, typescript)"));
    section->content()->addWidget(packageBlock(
        QStringLiteral("Default Ruby Gems:"),
        QStringLiteral("These gems will be installed automatically when setting up new Ruby environments"),
        m_gems, section));
    section->content()->addWidget(ui::makeDivider(section));
    section->content()->addWidget(packageBlock(
        QStringLiteral("Default Node Packages:"),
        QStringLiteral(
            "These packages will be installed automatically when setting up new Node.js environments"),
        m_nodePackages, section));
    // Each edit passes the whole list to the setter. The way back through refresh ends in
    // setPackages, which emits nothing, so the two directions cannot chase each other.
    connect(m_gems, &PackageList::packagesChanged, &s, &SimplifiedAppSettings::setDefaultRubyGems);
    connect(m_nodePackages, &PackageList::packagesChanged, &s,
            &SimplifiedAppSettings::setDefaultNodePackages);
    // A list emptied by the user reads back as the default list: the control shows what is stored.
    connect(&s, &SimplifiedAppSettings::defaultRubyGemsChanged, this, &SettingsPage::refresh);
    connect(&s, &SimplifiedAppSettings::defaultNodePackagesChanged, this, &SettingsPage::refresh);
}

void SettingsPage::buildBehaviorAndReset() {
    SimplifiedAppSettings& s = m_services.settings;
    SettingsSection* behavior =
        addSection(QStringLiteral("Application Behavior"), QStringLiteral("gear"), 12);
    m_launchAtLogin = new QCheckBox(QStringLiteral("Launch at Login"), behavior);
    m_launchAtLogin->setToolTip(QStringLiteral("Start Velmora automatically when you log in"));
    m_launchAtLogin->setAccessibleName(QStringLiteral("Launch at Login"));
    // Unlike clicked, toggled also fires when the state is set from code, which is why refresh
    // blocks this box's signals.
    connect(m_launchAtLogin, &QCheckBox::toggled, &s, &SimplifiedAppSettings::setLaunchAtLogin);
    connect(&s, &SimplifiedAppSettings::launchAtLoginChanged, this, &SettingsPage::refresh);
    behavior->content()->addWidget(m_launchAtLogin);

    // Without an updater the card is left out and m_updates is not assigned here. refresh does not
    // use m_updates, so the rest of the page works either way.
    if (m_services.updater) {
        m_updates = new UpdatesSection(s, *m_services.updater);
        addSection(QStringLiteral("Updates"), QStringLiteral("arrow.down.circle"), 16)
            ->content()
            ->addWidget(m_updates);
    }

    SettingsSection* reset =
        addSection(QStringLiteral("Reset"), QStringLiteral("arrow.counterclockwise"), 16);
    reset->content()->addWidget(settingsui::captionLabel(
        QStringLiteral("Reset all settings to their default values. This action cannot be undone."), reset));
    QPushButton* resetButton =
        tintedButton(QStringLiteral("Reset to Defaults"), QStringLiteral("#FF3B30"), reset);
    // This button asks first through confirmReset, whereas the onboarding button below calls its
    // setter directly.
    connect(resetButton, &QPushButton::clicked, this, &SettingsPage::confirmReset);
    // The alignment keeps the button at its natural width; without it the layout would stretch it
    // across the card.
    reset->content()->addWidget(resetButton, 0, Qt::AlignLeft);
    reset->content()->addWidget(ui::makeDivider(reset));
    reset->content()->addWidget(settingsui::captionLabel(
        QStringLiteral("Reset onboarding to show the welcome screen again on next launch."), reset));
    QPushButton* onboarding =
        tintedButton(QStringLiteral("Reset Onboarding"), QStringLiteral("#FF9500"), reset);
    connect(onboarding, &QPushButton::clicked, &s, &SimplifiedAppSettings::resetOnboarding);
    reset->content()->addWidget(onboarding, 0, Qt::AlignLeft);
}

// An empty path from the dialog leaves the setting as it is. A chosen one goes through
// abbreviateHome and into the settings only; the text field and the mark are updated by refresh
// when the settings signal the change.
void SettingsPage::browseInstallPath() {
    ui::FileDialog::openFolder(
        this, QStringLiteral("Choose Installation Folder"), {},
        [this](const QString& path) {
            if (!path.isEmpty())
                m_services.settings.setVelmoraInstallPath(
                    settingsui::abbreviateHome(path, m_services.settings.home()));
        },
        QStringLiteral("Select"));
}

// The reset runs in the callback, and only for a true answer. No control is touched here: they are
// read again through the change signals connected in the build methods.
void SettingsPage::confirmReset() {
    ui::MessageBox::confirm(this, QStringLiteral("Reset Settings"),
                            QStringLiteral("Are you sure you want to reset all settings to their default "
                                           "values? This action cannot be undone."),
                            QStringLiteral("Reset"), true, [this](bool reset) {
                                if (reset)
                                    m_services.settings.resetToDefaults();
                            });
}

// Reads every bound value again whichever setting changed, so one slot serves all the change
// signals. Each call must therefore leave a control that is already up to date undisturbed, as the
// comparison and the signal blocker below do.
void SettingsPage::refresh() {
    SimplifiedAppSettings& s = m_services.settings;
    m_editor->setSelectedApp(s.preferredCodeEditor());
    m_editor->setCustomPath(s.customCodeEditorPath());
    m_terminal->setSelectedApp(s.preferredTerminal());
    m_terminal->setCustomPath(s.customTerminalPath());
    // setText moves the cursor to the end. Typing in the middle of the path stores it and comes
    // back here with the same text, and the comparison then leaves the cursor where it was.
    if (m_installPath->text() != s.velmoraInstallPath())
        m_installPath->setText(s.velmoraInstallPath());
    settingsui::setMark(m_installMark, s.validateInstallPath());
    m_directories->setDirectories(s.watchedSiteDirectories());
    m_gems->setPackages(s.defaultRubyGems());
    m_nodePackages->setPackages(s.defaultNodePackages());
    // Blocks toggled until the end of the method; otherwise setChecked would call setLaunchAtLogin
    // with a value that was just read from the settings.
    const QSignalBlocker block(m_launchAtLogin);
    m_launchAtLogin->setChecked(s.launchAtLogin());
}

SettingsSheet::SettingsSheet(SettingsServices services, QWidget* parent)
    : QDialog(parent)
    , m_page(new SettingsPage(std::move(services), this)) {
    setWindowTitle(QStringLiteral("Settings"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    // Close has the reject role, so it arrives as rejected and not accepted. It ends the dialog in
    // the same way as Escape and undoes no setting.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);
    resize(680, 760);
}

// open() returns at once, so the caller gets the sheet while it is still on screen. The sheet
// deletes itself when closed, and the returned pointer must not be used after that.
SettingsSheet* SettingsSheet::present(SettingsServices services, QWidget* parent) {
    auto* sheet = new SettingsSheet(std::move(services), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace velmora
