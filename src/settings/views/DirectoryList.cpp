/*
 * Edits a list of folder paths, with one row of widgets for each path. Row i belongs to
 * m_directories[i], and each row's handlers capture that index, so the list and the rows must
 * change together. User edits change the list first and then go through commit(), which checks the
 * folders and signals the new list. setDirectories() refreshes the marks too but emits nothing, so
 * an owner can load values without an echo.
 */
#include "settings/views/DirectoryList.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/Dialogs.h"
#include "settings/views/SettingsWidgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmora {

DirectoryList::DirectoryList(HomePaths home, QWidget* parent)
    : QWidget(parent)
    , m_home(std::move(home))
    , m_rowsLayout(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_rowsLayout->setSpacing(12);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rowsLayout);
    auto* add = new QPushButton(ui::paletteIcon(QStringLiteral("plus.circle.fill")),
                                QStringLiteral("Add Directory"), this);
    add->setAccessibleName(QStringLiteral("Add Directory"));
    connect(add, &QPushButton::clicked, this, &DirectoryList::addDirectory);
    layout->addWidget(add, 0, Qt::AlignLeft);
}

void DirectoryList::setDirectories(const QStringList& directories) {
    if (directories == m_directories)
        return;
    // Must be compared before the assignment below replaces the old list.
    const bool sameCount = directories.size() == m_directories.size();
    m_directories = directories;
    if (sameCount) {
        // Keep the rows (and the field being typed in); only texts that differ change.
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].field->text() != directories[i])
                m_rows[i].field->setText(directories[i]);
    } else {
        rebuildRows();
    }
    validateDirectories();
}

// Recreates every row because the captured indexes go stale when the count changes: after removing
// "b" from a, b, c, the handlers of "c" would still use 2 although it now sits at 1.
void DirectoryList::rebuildRows() {
    // Later deletion: a row's own remove button may be what asked for the rebuild.
    for (const Row& row : m_rows) {
        m_rowsLayout->removeWidget(row.widget);
        // The old row exists until the event loop deletes it, so it is hidden to keep it from
        // showing beside the new ones.
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_rows.clear();
    for (int i = 0; i < m_directories.size(); ++i)
        addRow(i);
}

// The path must already be in m_directories at this index, and the index must equal m_rows.size(),
// since the row is appended at the end.
void DirectoryList::addRow(int index) {
    auto* widget = new QWidget(this);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    Row row{widget, settingsui::newMark(widget), new QLineEdit(m_directories[index], widget),
            new QPushButton(SymbolIcons::icon(QStringLiteral("minus.circle.fill"), QColor(0xFF, 0x3B, 0x30)),
                            {}, widget)};
    row.field->setPlaceholderText(QStringLiteral("Directory path"));
    row.field->setAccessibleName(QStringLiteral("Directory path"));
    auto* browse = new QPushButton(QStringLiteral("Browse"), widget);
    browse->setAccessibleName(QStringLiteral("Browse"));
    row.remove->setFlat(true);
    row.remove->setAccessibleName(QStringLiteral("Remove directory"));
    row.remove->setToolTip(QStringLiteral("Remove directory"));
    layout->addWidget(row.mark);
    layout->addWidget(row.field, 1);
    layout->addWidget(browse);
    layout->addWidget(row.remove);
    // Fires for typing but not for setText(), so filling a field from code does not commit again.
    connect(row.field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        m_directories[index] = text; // stored as typed: no trimming
        commit();
    });
    connect(browse, &QPushButton::clicked, this, [this, index] { browseForDirectory(index); });
    connect(row.remove, &QPushButton::clicked, this, [this, index] { removeDirectory(index); });
    m_rowsLayout->addWidget(widget);
    m_rows.append(row);
}

// Rebuilds the results from scratch, so paths that were edited away don't linger. The tilde is
// expanded for the check alone; the list keeps the text as written. Equal paths share one entry in
// the map.
void DirectoryList::validateDirectories() {
    m_validation.clear();
    for (const QString& dir : m_directories)
        m_validation.insert(dir, QFileInfo(m_home.expandTilde(dir)).isDir());
    for (int i = 0; i < m_rows.size(); ++i) {
        settingsui::setMark(m_rows[i].mark, m_validation.value(m_directories[i], false));
        // The last row can't be removed, matching the check in removeDirectory().
        m_rows[i].remove->setEnabled(m_directories.size() > 1);
    }
}

// Checks first, so a receiver of the signal finds validationResults() already up to date.
void DirectoryList::commit() {
    validateDirectories();
    emit directoriesChanged(m_directories);
}

void DirectoryList::addDirectory() {
    ui::FileDialog::openFolder(
        this, QStringLiteral("Select Directory to Watch"), {},
        [this](const QString& path) {
            if (path.isEmpty())
                return;
            const QString shortened = settingsui::abbreviateHome(path, m_home);
            // A folder whose shortened path is already listed is ignored, without a signal.
            if (m_directories.contains(shortened))
                return;
            // Appended before addRow(), which reads the path from the list.
            m_directories.append(shortened);
            addRow(m_directories.size() - 1);
            commit();
        },
        QStringLiteral("Select"));
}

// Does nothing for an index out of range or when a single folder is left, so removing never
// empties the list.
void DirectoryList::removeDirectory(int index) {
    if (m_directories.size() < 2 || index < 0 || index >= m_directories.size())
        return;
    m_directories.removeAt(index);
    rebuildRows();
    commit();
}

void DirectoryList::browseForDirectory(int index) {
    ui::FileDialog::openFolder(
        this, QStringLiteral("Select Directory"), {},
        [this, index](const QString& path) {
            // The list may have become shorter while the panel was open, so the index is checked
            // again on its answer.
            if (path.isEmpty() || index >= m_directories.size())
                return;
            m_directories[index] = settingsui::abbreviateHome(path, m_home);
            m_rows[index].field->setText(m_directories[index]);
            commit();
        },
        QStringLiteral("Select"));
}

} // namespace velmora
