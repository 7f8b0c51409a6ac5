/*
 * Keeps a list of names and draws it as rows, at most one of them in edit mode. User actions work
 * on a copy of the list and pass it to commit, which stores it, rebuilds the rows and signals a
 * real change; setPackages is the way in for the owner and signals nothing. Rows are never updated
 * in place: each rebuild replaces them all, because their buttons carry the index they were built
 * with. The edit state lives in the list widget, not in the row, so it outlasts a rebuild.
 */
#include "settings/views/PackageList.h"

#include "platform/views/SymbolIcons.h"
#include "ui/AppStyle.h"
#include "ui/Theme.h"
#include "settings/views/SettingsWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmora {

namespace {
// The stylesheet names the frame by its object name, so the background does not spread to the
// buttons and fields inside. WA_StyledBackground lets a plain QWidget paint it. An alpha of 26 out
// of 255 gives the edited row a tint of about 10%.
QWidget* rowFrame(QWidget* parent, bool editing) {
    auto* frame = new QWidget(parent);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setObjectName(QStringLiteral("packageRow"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setStyleSheet(
        editing ? QStringLiteral("#packageRow { background: rgba(0,122,255,26); border-radius: 6px; }")
                : QStringLiteral("#packageRow { background: palette(alternate-base); border-radius: 6px; }"));
    return frame;
}
} // namespace

PackageList::PackageList(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_rowsBox(new QWidget(this))
    , m_rowsLayout(new QVBoxLayout(m_rowsBox))
    , m_addField(new QLineEdit(this))
    , m_addButton(new QPushButton(
          SymbolIcons::icon(QStringLiteral("plus.circle.fill"), QColor(0x34, 0xC7, 0x59)), {}, this))
    , m_hint(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    layout->addWidget(m_rowsBox);

    auto* addRow = new QHBoxLayout;
    m_addField->setPlaceholderText(placeholder);
    m_addField->setAccessibleName(placeholder);
    m_addButton->setFlat(true);
    m_addButton->setToolTip(QStringLiteral("Add package"));
    m_addButton->setAccessibleName(QStringLiteral("Add package"));
    addRow->addWidget(m_addField, 1);
    addRow->addWidget(m_addButton);
    layout->addLayout(addRow);

    auto* hintLayout = new QHBoxLayout(m_hint);
    hintLayout->setContentsMargins(0, 8, 0, 8);
    auto* info = new QLabel(m_hint);
    info->setPixmap(ui::paletteIcon(QStringLiteral("info.circle")).pixmap(14, 14));
    hintLayout->addWidget(info);
    hintLayout->addWidget(
        settingsui::captionLabel(
            QStringLiteral(
                "No default packages configured. Add packages that should be installed automatically."),
            m_hint),
        1);
    layout->addWidget(m_hint);

    connect(m_addField, &QLineEdit::returnPressed, this, &PackageList::addPackage);
    connect(m_addField, &QLineEdit::textChanged, this, &PackageList::updateAddButton);
    connect(m_addButton, &QPushButton::clicked, this, &PackageList::addPackage);
    rebuildRows();
    // The empty field has sent no textChanged yet, so the button's first state is set by hand.
    updateAddButton();
}

// An equal list returns early, which keeps the rows, their focus and an edit in progress when the
// owner hands back what it was just told.
void PackageList::setPackages(const QStringList& packages) {
    if (packages == m_packages)
        return;
    m_packages = packages;
    // An edit whose row no longer exists is dropped: with index 2 open, a new list of two names
    // closes it.
    if (m_editingIndex && *m_editingIndex >= m_packages.size())
        m_editingIndex.reset();
    rebuildRows();
}

// The new list is stored before the signal goes out, so a slot that calls setPackages with the
// same list ends there instead of looping. The rows are rebuilt even without a change, since an
// edit saved under its old name must still close its edit row.
void PackageList::commit(const QStringList& packages) {
    const bool changed = packages != m_packages;
    m_packages = packages;
    rebuildRows();
    if (changed)
        emit packagesChanged(m_packages);
}

void PackageList::updateAddButton() {
    m_addButton->setEnabled(!m_addField->text().trimmed().isEmpty());
}

// Return reaches this even while the button is disabled, so the blank check is repeated here.
// Names are compared after trimming and with case: " rails " is refused if "rails" is listed,
// "Rails" is not. A refused duplicate stays in the field.
void PackageList::addPackage() {
    const QString name = m_addField->text().trimmed();
    if (name.isEmpty() || m_packages.contains(name))
        return;
    m_addField->clear();
    commit(m_packages + QStringList{name});
}

// Opening a second row replaces the edit state, so text not yet saved in the first row is dropped.
void PackageList::startEditing(int index) {
    if (index < 0 || index >= m_packages.size())
        return;
    m_editingIndex = index;
    m_editingText = m_packages[index];
    rebuildRows();
}

void PackageList::saveEdit(int index) {
    const QString name = m_editingText.trimmed();
    // The duplicate check runs against the list without the edited row, so a name may be saved
    // unchanged. With rails and puma, saving row 1 as "puma" is accepted, while "rails" is refused
    // and the row shows "puma" again.
    QStringList others = m_packages;
    if (index >= 0 && index < others.size())
        others.removeAt(index);
    // Cleared before either rebuild below, or the row would be drawn as an edit row again.
    m_editingIndex.reset();
    m_editingText.clear();
    if (name.isEmpty() || others.contains(name) || index < 0 || index >= m_packages.size()) {
        rebuildRows();
        return;
    }
    QStringList updated = m_packages;
    updated[index] = name;
    commit(updated);
}

void PackageList::cancelEditing() {
    m_editingIndex.reset();
    m_editingText.clear();
    rebuildRows();
}

void PackageList::removePackage(int index) {
    if (index < 0 || index >= m_packages.size())
        return;
    QStringList updated = m_packages;
    updated.removeAt(index);
    // An edit behind the removed row moves up with its row.
    if (m_editingIndex && *m_editingIndex > index)
        m_editingIndex = *m_editingIndex - 1;
    // The index has to be shifted before this rebuild: with row 3 being edited, removing row 1
    // makes it row 2, still with the text typed so far.
    commit(updated);
}

void PackageList::rebuildRows() {
    // Focus in a row being replaced stays in the list: on the new edit field, or else the add field.
    const bool focusInRows = m_rowsBox->isAncestorOf(QApplication::focusWidget());
    // Later deletion: the clicked button may belong to a row being replaced.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        // Hiding also marks the row as replaced for the focus search below, which would otherwise
        // find its edit field until the deletion happens.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands over the layout item, and deleting it does not delete the widget.
        delete item;
    }
    for (int i = 0; i < m_packages.size(); ++i) {
        // With no edit open the optional is empty and equals no index, so every row is a display
        // row.
        QWidget* row = m_editingIndex == i ? editRow(i) : displayRow(i);
        m_rowsLayout->addWidget(row);
        row->show(); // now, not on a later turn of the event loop, so it takes the focus at once
    }
    m_rowsBox->setVisible(!m_packages.isEmpty());
    m_hint->setVisible(m_packages.isEmpty());
    if (!focusInRows)
        return;
    QWidget* target = m_addField;
    for (auto* field : m_rowsBox->findChildren<QLineEdit*>(QStringLiteral("packageEditField")))
        if (!field->parentWidget()->isHidden()) // not a replaced row waiting for deletion
            target = field;
    target->setFocus(Qt::OtherFocusReason);
}

QWidget* PackageList::displayRow(int index) {
    QWidget* frame = rowFrame(m_rowsBox, false);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 4, 8, 4);
    const QString& package = m_packages[index];
    // The name is a flat button: a click, Space or a screen reader's press starts editing it.
    auto* name = new QPushButton(ui::paletteIcon(QStringLiteral("cube")), package, frame);
    name->setFlat(true);
    name->setIconSize(QSize(12, 12));
    name->setCursor(Qt::PointingHandCursor);
    name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    name->setStyleSheet(ui::pushButtonRules() + QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px; }"));
    name->setAccessibleName(package);
    name->setAccessibleDescription(QStringLiteral("Edit package"));
    name->setObjectName(QStringLiteral("editPackage"));
    // The captured index stays right because a change to the list rebuilds all rows.
    connect(name, &QPushButton::clicked, this, [this, index] { startEditing(index); });
    auto* remove = new QPushButton(
        SymbolIcons::icon(QStringLiteral("minus.circle.fill"), QColor(0xFF, 0x3B, 0x30)), {}, frame);
    remove->setFlat(true);
    remove->setToolTip(QStringLiteral("Remove package"));
    remove->setAccessibleName(QStringLiteral("Remove ") + package);
    connect(remove, &QPushButton::clicked, this, [this, index] { removePackage(index); });
    layout->addWidget(name, 1);
    layout->addWidget(remove);
    return frame;
}

// The field starts from m_editingText and writes each keystroke back to it. saveEdit reads that
// member, not the field, and a rebuild in mid-edit, such as after adding another name, brings the
// typed text back.
QWidget* PackageList::editRow(int index) {
    QWidget* frame = rowFrame(m_rowsBox, true);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* field = new QLineEdit(m_editingText, frame);
    field->setPlaceholderText(QStringLiteral("Package name"));
    field->setAccessibleName(QStringLiteral("Package name"));
    field->setObjectName(QStringLiteral("packageEditField"));
    auto* save = new QPushButton(QStringLiteral("Save"), frame);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), frame);
    save->setAccessibleName(QStringLiteral("Save"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_editingText = text; });
    connect(field, &QLineEdit::returnPressed, this, [this, index] { saveEdit(index); });
    connect(save, &QPushButton::clicked, this, [this, index] { saveEdit(index); });
    connect(cancel, &QPushButton::clicked, this, &PackageList::cancelEditing);
    layout->addWidget(field, 1);
    layout->addWidget(save);
    layout->addWidget(cancel);
    return frame;
}

} // namespace velmora
