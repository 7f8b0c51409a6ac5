/*
 * Lets the user choose an application by name or, under "Custom", by path, and marks whether the
 * choice can be found. Values set by the owner and values chosen by the user both pass through
 * validateSelection(), which works out the status and then redraws through refresh(). The setters
 * emit nothing, while the user's menu choice, typing and browsing are signalled, so an owner can
 * feed stored values in without getting them echoed.
 */
#include "settings/views/ApplicationPicker.h"

#include "ui/Theme.h"
#include "settings/views/SettingsWidgets.h"
#include "ui/Dialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Compared with the selected name as it stands. The menu offers it only if the caller's list
// contains it.
const QString kCustom = QStringLiteral("Custom");
}

ApplicationPicker::ApplicationPicker(const QString& title, const QStringList& applications,
                                     ApplicationLocator locator, QWidget* parent)
    : QWidget(parent)
    , m_applications(applications)
    , m_locator(std::move(locator))
    , m_statusIcon(settingsui::newMark(this))
    , m_menuButton(new settingsui::MenuFaceButton(this))
    , m_pathField(new QLineEdit(this))
    , m_browseButton(new QPushButton(QStringLiteral("Browse"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(settingsui::captionLabel(title, this));
    header->addStretch();
    header->addWidget(m_statusIcon);
    layout->addLayout(header);

    auto* menu = new QMenu(m_menuButton);
    for (const QString& name : applications)
        menu->addAction(name, this, [this, name] { selectApplication(name); });
    m_menuButton->setMenu(menu);
    m_menuButton->setFixedWidth(150);
    // Named by its caption and its value, the way a screen reader should announce it.
    QString caption = title.trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    // Kept as a property for refresh(), which joins it with the current choice: the title
    // "Editor:" becomes "Editor", and is read out as "Editor: Custom".
    m_menuButton->setProperty("caption", caption);
    m_pathField->setPlaceholderText(QStringLiteral("Application path"));
    m_pathField->setAccessibleName(QStringLiteral("Application path"));
    m_browseButton->setAccessibleName(QStringLiteral("Browse"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_menuButton);
    row->addWidget(m_pathField, 1);
    row->addWidget(m_browseButton);
    row->addStretch();
    layout->addLayout(row);

    // textEdited reports typing but not setText(), so a path set from code does not come back as a
    // user's change.
    connect(m_pathField, &QLineEdit::textEdited, this, [this](const QString& text) {
        setCustomPath(text);
        emit customPathChanged(text);
    });
    connect(m_browseButton, &QPushButton::clicked, this, &ApplicationPicker::browse);
    refresh();
}

void ApplicationPicker::setSelectedApp(const QString& name) {
    if (name == m_selectedApp)
        return;
    m_selectedApp = name;
    validateSelection();
}

void ApplicationPicker::setCustomPath(const QString& path) {
    m_customPath = path;
    // Skips setText() for equal text, as it would move the cursor to the end while the user is
    // typing in the middle.
    if (m_pathField->text() != path)
        m_pathField->setText(path);
    validateSelection();
}

// The name is stored before the signal, so an owner that answers with setSelectedApp(name) hits
// the early return there.
void ApplicationPicker::selectApplication(const QString& name) {
    m_selectedApp = name;
    emit selectedAppChanged(name);
    validateSelection();
}

// A name other than "Custom" is looked up by the locator. For "Custom" the path decides: empty
// gives Unknown, an existing file or folder Valid, anything else Invalid.
void ApplicationPicker::validateSelection() {
    if (m_selectedApp != kCustom)
        m_status = m_locator.isInstalled(m_selectedApp) ? ValidationStatus::Valid : ValidationStatus::Invalid;
    else if (m_customPath.isEmpty())
        m_status = ValidationStatus::Unknown;
    else
        m_status = QFileInfo::exists(m_customPath) ? ValidationStatus::Valid : ValidationStatus::Invalid;
    refresh();
}

void ApplicationPicker::refresh() {
    const bool custom = m_selectedApp == kCustom;
    m_menuButton->setText(m_selectedApp.isEmpty() ? QStringLiteral("Select...") : m_selectedApp);
    m_menuButton->setAccessibleName(m_menuButton->property("caption").toString() + QStringLiteral(": ") +
                                    m_menuButton->text());
    m_menuButton->setStyleSheet(m_selectedApp.isEmpty() ? QStringLiteral("color: palette(placeholder-text);")
                                                        : QString());
    m_pathField->setVisible(custom);
    m_browseButton->setVisible(custom);
    // With "Custom" chosen and no path yet there is nothing to judge, so the mark is hidden.
    m_statusIcon->setVisible(!(custom && m_customPath.isEmpty()));
    if (m_status == ValidationStatus::Unknown) {
        m_statusIcon->setPixmap(ui::paletteIcon(QStringLiteral("questionmark.circle")).pixmap(14, 14));
        m_statusIcon->setAccessibleName(QStringLiteral("Not checked"));
    } else {
        settingsui::setMark(m_statusIcon, m_status == ValidationStatus::Valid);
    }
}

// A cancelled dialog gives an empty path and leaves the old one in place. A chosen path is
// signalled here because setCustomPath() does not do so.
void ApplicationPicker::browse() {
    ui::FileDialog::openFile(this, QStringLiteral("Choose Application"), {}, {}, [this](const QString& path) {
        if (path.isEmpty())
            return;
        setCustomPath(path);
        emit customPathChanged(path);
    });
}

} // namespace velmora
