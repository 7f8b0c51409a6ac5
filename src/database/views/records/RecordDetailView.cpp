/*
 * Shows one database record as a dialog of cards, one per column, and lets the user edit or delete
 * it. The constructor builds the viewing and the editing buttons once; from then on the state lies
 * in m_editing, m_saving and m_edits, and rebuildCards() draws the cards anew from it. Editors
 * write each change into m_edits and leave m_row as it was, so cancelling only has to drop the
 * edits. Saving and deleting go through the data service, whose callbacks hold a guarded pointer
 * because the dialog may be gone by the time they run.
 */
#include "database/views/records/RecordDetailView.h"

#include "database/DataService.h"
#include "database/views/records/RecordSheets.h"
#include "database/views/records/RecordValues.h"
#include "database/views/records/RecordsTableModel.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextBoundaryFinder>

namespace velmora::database::records {

namespace {

QLabel* badge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // color.name() yields the "#rrggbb" form, which a style sheet accepts as a background.
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; "
                                        "padding: 2px 6px; font-size: 10px; }")
                             .arg(color.name()));
    return label;
}

QFont mono() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// User-perceived characters: an emoji with its modifiers, or a letter with its accents, is one.
int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary() returns -1 once the end is passed, which ends the loop. An "e" followed by
    // a combining accent has its only boundary at position 2, so it counts as 1; an empty text
    // counts as 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

// Keeps its own copies of the row and the table, but only a guarded pointer to the service. The
// button rows, both footers and the read-only reason must be in place before the closing
// rebuildCards(), because that ends in updateButtons(), which uses them all.
RecordDetailView::RecordDetailView(const DatabaseRecord& row, const DatabaseTableInfo& table,
                                   DataService& dataService, QWidget* parent)
    : QDialog(parent)
    , m_row(row)
    , m_table(table)
    , m_service(&dataService) {
    QString idLine;
    // The ID line stays empty for a table without a primary key, and for a row that was loaded
    // without the key's value.
    if (m_table.primaryKey && m_row.values.contains(*m_table.primaryKey))
        idLine = tr("ID: ") + valueText(m_row.values.value(*m_table.primaryKey));
    const SheetFrame frame = buildSheetFrame(this, tr("Record Details"), m_table.name, idLine);
    m_viewButtons = new QWidget(this);
    auto* viewRow = new QHBoxLayout(m_viewButtons);
    viewRow->setContentsMargins(0, 0, 0, 0);
    m_editButtons = new QWidget(this);
    auto* editRow = new QHBoxLayout(m_editButtons);
    editRow->setContentsMargins(0, 0, 0, 0);
    // Makes a button inside the given parent, ties its click to a method of this dialog and
    // returns it, so that the two save buttons can be kept for updateButtons(). The header and the
    // footer offer the same actions and share their handlers this way.
    auto add = [this](QHBoxLayout* row, QWidget* parent, const QString& text, ui::ButtonKind kind,
                      void (RecordDetailView::*action)()) {
        auto* b = ui::makeButton(text, kind, parent);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    add(viewRow, m_viewButtons, tr("Edit"), ui::ButtonKind::Bordered, &RecordDetailView::startEditing);
    add(viewRow, m_viewButtons, tr("Delete"), ui::ButtonKind::Destructive, &RecordDetailView::confirmDelete);
    add(editRow, m_editButtons, tr("Cancel"), ui::ButtonKind::Bordered, &RecordDetailView::cancelEditing);
    m_saveHeader =
        add(editRow, m_editButtons, tr("Save"), ui::ButtonKind::Prominent, &RecordDetailView::saveChanges);
    frame.headerButtons->addWidget(m_viewButtons);
    frame.headerButtons->addWidget(m_editButtons);
    auto* close = ui::makeButton(tr("Close"), ui::ButtonKind::Bordered, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    frame.headerButtons->addWidget(close);
    m_cards = frame.body;
    m_cards->setSpacing(12);
    ui::Card* footer = frame.footer;
    m_viewFooter = new QWidget(footer);
    auto* viewFooter = new QHBoxLayout(m_viewFooter);
    viewFooter->setContentsMargins(0, 0, 0, 0);
    add(viewFooter, m_viewFooter, tr("Edit Record"), ui::ButtonKind::Bordered,
        &RecordDetailView::startEditing);
    viewFooter->addStretch(1);
    add(viewFooter, m_viewFooter, tr("Delete Record"), ui::ButtonKind::Destructive,
        &RecordDetailView::confirmDelete);
    m_editFooter = new QWidget(footer);
    auto* editFooter = new QVBoxLayout(m_editFooter);
    editFooter->setContentsMargins(0, 0, 0, 0);
    editFooter->setSpacing(8);
    m_savingRow = new QWidget(m_editFooter);
    auto* savingRow = new QHBoxLayout(m_savingRow);
    savingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_savingRow);
    // A range of 0 to 0 makes the bar a busy indicator, as the progress of a save is not known.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    spinner->setAccessibleName(tr("Saving"));
    savingRow->addWidget(spinner);
    savingRow->addWidget(ui::makeLabel(tr("Saving changes..."), ui::TextStyle::Caption, m_savingRow, true));
    savingRow->addStretch(1);
    editFooter->addWidget(m_savingRow);
    auto* editButtons = new QHBoxLayout;
    add(editButtons, m_editFooter, tr("Cancel"), ui::ButtonKind::Bordered, &RecordDetailView::cancelEditing);
    editButtons->addStretch(1);
    m_saveFooter = add(editButtons, m_editFooter, tr("Save Changes"), ui::ButtonKind::Prominent,
                       &RecordDetailView::saveChanges);
    editFooter->addLayout(editButtons);
    footer->contentLayout()->addWidget(m_viewFooter);
    footer->contentLayout()->addWidget(m_editFooter);
    // A view's records (or a table whose rows cannot be addressed) are shown, not offered for
    // editing: the sheet says why instead of failing at Save.
    if (const auto& shown = dataService.currentTableData(); shown && shown->tableName == m_table.name)
        m_readOnlyReason = shown->readOnlyReason;
    if (m_readOnlyReason) {
        QLabel* reason = ui::makeLabel(*m_readOnlyReason, ui::TextStyle::Caption, footer, true);
        reason->setAccessibleName(tr("Read-Only"));
        reason->setWordWrap(true);
        footer->contentLayout()->addWidget(reason);
    }
    // This first build also sets which of the buttons are visible, so viewing and read-only sheets
    // start out right.
    rebuildCards();
}

bool RecordDetailView::hasChanges() const {
    // The namespace must be spelled out: inside the class the plain name finds this method, which
    // hides the free function.
    return records::hasChanges(m_row, m_table.columns, m_edits);
}

QPushButton* RecordDetailView::button(const QString& accessibleName) const {
    return findButton(this, accessibleName);
}

void RecordDetailView::startEditing() {
    // Guards the method itself and not just the hidden buttons, since it is public and can be
    // called directly.
    if (m_readOnlyReason)
        return;
    m_editing = true;
    m_edits = {};
    // Seeds an entry for every column, also for those that get no editor. A value missing from the
    // row reads as an invalid QVariant and so starts as NULL, just like a stored NULL.
    for (const ColumnInfo& c : m_table.columns) {
        m_edits.texts.insert(c.name, valueText(m_row.values.value(c.name)));
        m_edits.nulls.insert(c.name, !m_row.values.value(c.name).isValid());
    }
    rebuildCards();
}

// The cards are rebuilt from m_row, which editing has not touched, so the stored values reappear.
void RecordDetailView::cancelEditing() {
    m_editing = false;
    m_edits = {};
    rebuildCards();
}

void RecordDetailView::saveChanges() {
    // The m_saving test keeps a second click from sending the same update again while the first is
    // still running.
    if (!hasChanges() || m_saving)
        return;
    // Turning the texts into values can fail. The error is then shown before anything is sent, and
    // the sheet stays in edit mode with the typed texts intact.
    auto values = changedValues(m_row, m_table.columns, m_edits);
    if (!values)
        return fail(values.error().message());
    if (!m_service)
        return;
    // Must be set before the call, because the callback is what resets it; updateButtons() then
    // shows the saving row and disables both save buttons.
    m_saving = true;
    updateButtons();
    QPointer<RecordDetailView> self(this);
    m_service->updateRecord(m_table.name, m_row, values.value(), [self](const DataResult<void>& r) {
        if (!self)
            return;
        // Cleared before the result is looked at, so that after an error fail() finds the saving
        // state over and enables the buttons again. The edits are kept, and the user can correct
        // them and retry.
        self->m_saving = false;
        if (!r)
            return self->fail(r.error().message());
        self->m_editing = false;
        self->accept();
    });
}

void RecordDetailView::confirmDelete() {
    if (m_readOnlyReason)
        return;
    // Two steps run later, the answer to the question and the result of the deletion, and the
    // dialog may be closed before either. Each therefore checks the guarded pointer anew before
    // using it.
    QPointer<RecordDetailView> self(this);
    ui::MessageBox::confirm(this, tr("Delete Record"),
                            tr("Are you sure you want to delete this record? This action cannot be undone."),
                            tr("Delete"), true, [self](bool confirmed) {
                                // The service is checked only here because it may have gone away
                                // while the question was open.
                                if (!confirmed || !self || !self->m_service)
                                    return;
                                self->m_service->deleteRecord(self->m_table.name, self->m_row,
                                                              [self](const DataResult<void>& r) {
                                                                  if (!self)
                                                                      return;
                                                                  if (!r)
                                                                      return self->fail(r.error().message());
                                                                  self->accept();
                                                              });
                            });
}

void RecordDetailView::fail(const QString& message) {
    // Comes before the message so that the saving row is already hidden when the box opens.
    updateButtons();
    ui::MessageBox::warn(this, tr("Error"), message);
}

// Replaces all the cards with new ones that match the current mode. If focusColumn has an editor
// afterwards, it gets the focus with the cursor at the end, so that a user whose editor was
// swapped while typing can go on; otherwise the focus is not set.
void RecordDetailView::rebuildCards(const QString& focusColumn) {
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        // The closing stretch is an item without a widget, hence the test. Taking an item out of
        // the layout leaves its widget alive, so both have to be disposed of, the widget once
        // control is back in the event loop.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The pointers in both maps belong to the cards just discarded, so they must be dropped before
    // buildCard() fills the maps again.
    m_editors.clear();
    m_nullSwitches.clear();
    for (const ColumnInfo& column : m_table.columns)
        m_cards->addWidget(buildCard(column));
    // The stretch takes up the spare height, which keeps a few cards at the top instead of
    // spreading them out. It is added anew because the loop above removed it too.
    m_cards->addStretch(1);
    updateButtons();
    if (QWidget* editor = m_editors.value(focusColumn)) {
        editor->setFocus();
        if (auto* field = qobject_cast<QLineEdit*>(editor))
            field->end(false);
        else if (auto* area = qobject_cast<QPlainTextEdit*>(editor))
            area->moveCursor(QTextCursor::End);
    }
}

QWidget* RecordDetailView::buildCard(const ColumnInfo& column) {
    // Created without a parent; the layout adopts the card when rebuildCards() adds it.
    auto* card = new ui::Card;
    card->setAccessibleName(column.name);
    auto* top = new QHBoxLayout;
    auto* name = ui::makeLabel(column.name, ui::TextStyle::Subheadline, card);
    QFont font = mono();
    font.setBold(true);
    name->setFont(font);
    top->addWidget(name);
    top->addStretch(1);
    top->setSpacing(4);
    top->addWidget(badge(capitalizedType(column.dataType), ui::namedColor(ui::NamedColor::Blue), card));
    if (column.isPrimaryKey)
        top->addWidget(badge(QStringLiteral("PK"), ui::namedColor(ui::NamedColor::Red), card));
    if (!column.nullable)
        top->addWidget(badge(QStringLiteral("NOT NULL"), ui::namedColor(ui::NamedColor::Orange), card));
    card->contentLayout()->addLayout(top);
    card->contentLayout()->addWidget(buildValue(column, card));
    return card;
}

QWidget* RecordDetailView::buildValue(const ColumnInfo& column, QWidget* parent) {
    const QVariant value = m_row.values.value(column.name);
    // A column that is not editable falls through to the label below even in edit mode, so it
    // stays visible among the editors.
    if (m_editing && isEditable(column, m_row)) {
        // Read from the edits and not from the row, so that text already typed survives a rebuild.
        const QString text = editedText(m_edits.texts, column, m_row);
        QWidget* editor = nullptr;
        const bool isText = column.dataType.toLower() == QLatin1String("text");
        // Only the type "text", in any letter case, can get the large editor: 100 characters still
        // use the one-line field, 101 do not. Columns of other types keep the one-line field at
        // any length.
        const bool multiLine = isText && graphemes(text) > 100;
        // The editor follows the text's length: past 100 characters a text column gets the
        // multi-line editor, and back below them the one-line field.
        auto edited = [this, name = column.name, isText, multiLine](const QString& now) {
            m_edits.texts.insert(name, now);
            m_edits.nulls.insert(name, false); // typing gives the column a value
            // multiLine is the choice made when this editor was built. Typing the 101st character
            // into the one-line field gives true against false and asks for a rebuild. It is
            // queued because it replaces the very editor whose signal is being handled.
            if (isText && (graphemes(now) > 100) != multiLine)
                QMetaObject::invokeMethod(
                    this, [this, name] { rebuildCards(name); }, Qt::QueuedConnection);
            updateButtons();
        };
        if (multiLine) {
            auto* area = new QPlainTextEdit(text, parent);
            area->setMinimumHeight(80);
            // Tab moves on to the next control instead of putting a tab character into the value.
            area->setTabChangesFocus(true);
            // Connected after the text was set, so filling the editor does not count as an edit.
            connect(area, &QPlainTextEdit::textChanged, this,
                    [area, edited] { edited(area->toPlainText()); });
            editor = area;
        } else {
            auto* field = new QLineEdit(text, parent);
            field->setPlaceholderText(tr("Value"));
            // textEdited fires only for the user's own changes, not for text set by code.
            connect(field, &QLineEdit::textEdited, this, edited);
            editor = field;
        }
        editor->setFont(mono());
        editor->setAccessibleName(column.name);
        m_editors.insert(column.name, editor);
        return column.nullable ? withNullSwitch(column, editor, parent) : editor;
    }
    QLabel* label = nullptr;
    if (!value.isValid()) {
        // The italics and the muted colour set a missing value apart from a text that happens to
        // read "NULL".
        label = new QLabel(QStringLiteral("NULL"), parent);
        QFont f = mono();
        f.setItalic(true);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::currentColors().secondaryText.name()));
    } else {
        const QString text = m_row.formattedValue(column.name, column);
        label = new QLabel(text, parent);
        label->setFont(mono());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // 200 characters still make a plain label, 201 go into the box. The resizable setting
        // below lets the label follow the box's width, so its lines wrap and it scrolls downwards.
        if (graphemes(text) > 200) {
            // A long value scrolls in a box of its own instead of stretching the card.
            label->setWordWrap(true);
            label->setAccessibleName(column.name);
            auto* box = new QScrollArea(parent);
            box->setWidgetResizable(true);
            box->setMaximumHeight(100);
            box->setWidget(label);
            return box;
        }
    }
    label->setAccessibleName(column.name);
    return label;
}

// A nullable column can hold NULL or the empty text: the switch tells them apart, and while it is
// on the editor stands disabled.
QWidget* RecordDetailView::withNullSwitch(const ColumnInfo& column, QWidget* editor, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    editor->setParent(row);
    layout->addWidget(editor, 1);
    auto* isNull = new QCheckBox(tr("NULL"), row);
    isNull->setAccessibleName(column.name + tr(" is NULL"));
    // Set before the signal is connected, so showing the current state does not write to the
    // edits.
    isNull->setChecked(editedIsNull(m_edits, column, m_row));
    editor->setEnabled(!isNull->isChecked());
    connect(isNull, &QCheckBox::toggled, this, [this, editor, name = column.name](bool on) {
        // Only the flag changes; the text stays in the editor and in the edits, so switching NULL
        // off again brings it back.
        m_edits.nulls.insert(name, on);
        editor->setEnabled(!on);
        updateButtons();
    });
    layout->addWidget(isNull);
    m_nullSwitches.insert(column.name, isNull);
    return row;
}

// Derives the visibility and enabling of all the buttons from the current state, so it has to run
// after each change of m_editing, m_saving or the edits. With a read-only reason neither set
// shows, since startEditing() refuses to turn editing on.
void RecordDetailView::updateButtons() {
    m_viewButtons->setVisible(!m_editing && !m_readOnlyReason);
    m_editButtons->setVisible(m_editing);
    m_viewFooter->setVisible(!m_editing && !m_readOnlyReason);
    m_editFooter->setVisible(m_editing);
    m_savingRow->setVisible(m_saving);
    m_saveHeader->setEnabled(!m_saving);
    // Compares the edits with the row on each call, so the button goes grey again when the user
    // types the old value back.
    m_saveFooter->setEnabled(!m_saving && hasChanges());
}

} // namespace velmora::database::records
