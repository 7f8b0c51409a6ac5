/*
 * Lets the user choose format, columns and headers for an export, then writes the file in the
 * background. The controls change m_format, m_selected or the header box, and refresh() then
 * brings the cards, boxes, estimate, preview and buttons in line with that state. Exporting goes
 * from exportData, which asks for a path, to writeTo, which starts the task, to finish, which runs
 * after the task posts its result to the main thread. The dialog and the task share one atomic
 * flag, m_stop, which asks the task to end early.
 */
#include "database/views/records/ExportOptionsView.h"

#include "database/views/records/RecordSheets.h"
#include "database/views/records/RecordsTableModel.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>

namespace velmora::database::records {

namespace {

QString formatDescription(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return QObject::tr(
            "Comma-separated values, compatible with Excel and other spreadsheet applications");
    case ExportFormat::Json:
        return QObject::tr("JavaScript Object Notation, ideal for APIs and web applications");
    case ExportFormat::Sql:
        return QObject::tr("SQL INSERT statements for importing into another database");
    }
    return {};
}

QString formatSymbol(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("tablecells");
    case ExportFormat::Json:
        return QStringLiteral("curlybraces");
    case ExportFormat::Sql:
        return QStringLiteral("doc.text");
    }
    return {};
}

// The body is usually built with another parent; adding it to this layout makes it a child of the
// new box. The trailing widget, if given, sits at the right of the heading.
QWidget* section(const QString& title, QWidget* body, QWidget* parent, QWidget* trailing = nullptr) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, box));
    head->addStretch(1);
    if (trailing)
        head->addWidget(trailing);
    layout->addLayout(head);
    layout->addWidget(body);
    return box;
}

} // namespace

ExportOptionsView::ExportOptionsView(TableData tableData, QWidget* parent)
    : QDialog(parent)
    , m_data(std::move(tableData)) {
    // The export starts with every column selected; the refresh() at the end of the constructor
    // ticks the boxes to match.
    for (const ColumnInfo& c : m_data.columns)
        m_selected.insert(c.name);
    const SheetFrame frame = buildSheetFrame(this, tr("Export Data"), tr("Export Table Data"),
                                             m_data.tableName + QStringLiteral(" • ") +
                                                 QString::number(m_data.rows.size()) + tr(" rows"));
    auto* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, this);
    // Raises the stop flag before closing, so a running export does not carry on for a dialog the
    // user has dismissed.
    connect(cancel, &QPushButton::clicked, this, [this] {
        cancelExport();
        reject();
    });
    frame.headerButtons->addWidget(cancel);
    QVBoxLayout* sections = frame.body;
    QWidget* body = sections->parentWidget();
    sections->setSpacing(24);
    sections->addWidget(section(tr("Export Format"), buildFormats(), body));
    sections->addWidget(section(tr("Options"), buildOptions(), body));
    auto* selectButtons = new QWidget(body);
    auto* selectRow = new QHBoxLayout(selectButtons);
    selectRow->setContentsMargins(0, 0, 0, 0);
    auto* all = ui::makeButton(tr("Select All"), ui::ButtonKind::Plain, selectButtons);
    auto* none = ui::makeButton(tr("Select None"), ui::ButtonKind::Plain, selectButtons);
    selectRow->addWidget(all);
    selectRow->addWidget(none);
    connect(all, &QPushButton::clicked, this, [this] {
        for (const ColumnInfo& c : m_data.columns)
            m_selected.insert(c.name);
        refresh();
    });
    connect(none, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        refresh();
    });
    sections->addWidget(section(tr("Columns to Export"), buildColumns(), body, selectButtons));
    m_preview = new QPlainTextEdit(body);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setMaximumHeight(150);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setAccessibleName(tr("Preview"));
    sections->addWidget(section(tr("Preview"), m_preview, body));
    sections->addStretch(1);

    ui::Card* footer = frame.footer;
    auto* footRow = new QHBoxLayout;
    // The bar, its label and the stop button share one parent widget, so refresh() can show or
    // hide them together.
    m_progressRow = new QWidget(footer);
    auto* progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setAccessibleName(tr("Export Progress"));
    m_progress->setMaximumWidth(160);
    progressRow->addWidget(m_progress);
    progressRow->addWidget(ui::makeLabel(tr("Exporting..."), ui::TextStyle::Caption, m_progressRow, true));
    auto* stop = ui::makeButton(tr("Stop Export"), ui::ButtonKind::Bordered, m_progressRow);
    // Stopping only raises the flag and leaves the dialog open, unlike Cancel, so the user can
    // change the options and export again.
    connect(stop, &QPushButton::clicked, this, &ExportOptionsView::cancelExport);
    progressRow->addWidget(stop);
    footRow->addWidget(m_progressRow);
    footRow->addStretch(1);
    m_export = ui::makeButton(tr("Export"), ui::ButtonKind::Prominent, footer);
    connect(m_export, &QPushButton::clicked, this, &ExportOptionsView::exportData);
    footRow->addWidget(m_export);
    footer->contentLayout()->addLayout(footRow);
    // Must come last: refresh() uses the cards, boxes, preview, progress row and export button,
    // which all have to exist by then.
    refresh();
}

// Tells a running task to end at its next check. The task has its own share of the flag and its
// own copy of the table, so it does not depend on these members for either.
ExportOptionsView::~ExportOptionsView() {
    cancelExport();
}

QWidget* ExportOptionsView::buildFormats() {
    auto* grid = new QWidget(this);
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const ui::ThemeColors colors = ui::currentColors();
    // Cards and icons are stored in the order of allExportFormats, and refresh() relies on this to
    // find the format of a card from its index.
    for (ExportFormat format : allExportFormats) {
        auto* card = new QPushButton(grid);
        card->setObjectName(QStringLiteral("FormatCard"));
        card->setAccessibleName(rawValue(format));
        card->setAccessibleDescription(formatDescription(format));
        card->setCheckable(true);
        card->setMinimumHeight(120);
        // Ignoring the width hint, together with the equal stretch below, gives the cards the same
        // width however long their descriptions are.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The unchecked card has a transparent border of the same 2px width, so its content does
        // not shift when the border gains a colour.
        card->setStyleSheet(QStringLiteral("#FormatCard { background: %1; border: 2px solid transparent; "
                                           "border-radius: 8px; } #FormatCard:checked { background: %2; "
                                           "border-color: %3; }")
                                .arg(colors.controlBackground.name(),
                                     ui::withOpacity(colors.accent, 0.1).name(QColor::HexArgb),
                                     colors.accent.name()));
        auto* content = new QVBoxLayout(card);
        content->setSpacing(8);
        auto* icon = new QLabel(card);
        m_formatIcons << icon;
        auto* title = ui::makeLabel(rawValue(format), ui::TextStyle::Headline, card);
        auto* description = ui::makeLabel(formatDescription(format), ui::TextStyle::Caption, card, true);
        description->setWordWrap(true);
        for (QLabel* label : {icon, title, description}) {
            label->setAlignment(Qt::AlignCenter);
            // The labels lie on top of the button; without this they could take the clicks meant
            // for the card.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            content->addWidget(label);
        }
        // Qt unchecks a checkable button when it is clicked a second time. The refresh() behind
        // setSelectedFormat checks the current format's card again, so one is always chosen.
        connect(card, &QPushButton::clicked, this, [this, format] { setSelectedFormat(format); });
        row->addWidget(card, 1);
        m_formatCards << card;
    }
    return grid;
}

QWidget* ExportOptionsView::buildOptions() {
    auto* panel = new ui::Card(this);
    m_headers = new QCheckBox(tr("Include column headers"), panel);
    // Checked before the signal is connected, because refresh() would otherwise run while the
    // preview and the buttons have not been created.
    m_headers->setChecked(true);
    m_headers->setAccessibleName(tr("Include column headers"));
    connect(m_headers, &QCheckBox::toggled, this, &ExportOptionsView::refresh);
    panel->contentLayout()->addWidget(m_headers);
    auto* estimateRow = new QHBoxLayout;
    estimateRow->addWidget(
        ui::makeLabel(tr("Estimated file size:"), ui::TextStyle::Subheadline, panel, true));
    m_estimate = ui::makeLabel({}, ui::TextStyle::Subheadline, panel);
    m_estimate->setAccessibleName(tr("Estimated file size"));
    estimateRow->addWidget(m_estimate);
    estimateRow->addStretch(1);
    panel->contentLayout()->addLayout(estimateRow);
    return panel;
}

QWidget* ExportOptionsView::buildColumns() {
    auto* grid = new QWidget(this);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    int i = 0;
    for (const ColumnInfo& column : m_data.columns) {
        auto* box =
            new QCheckBox(column.name + QStringLiteral("  ") + capitalizedType(column.dataType), grid);
        box->setAccessibleName(column.name);
        // Uses clicked, not toggled: refresh() calls setChecked on these boxes, which emits
        // toggled but never clicked, so the handler does not call itself. The name is captured by
        // value because the handler outlives the loop.
        connect(box, &QCheckBox::clicked, this, [this, name = column.name](bool on) {
            on ? void(m_selected.insert(name)) : void(m_selected.remove(name));
            refresh();
        });
        // Fills two columns from left to right: the fifth box, with i = 4, goes to row 2, column
        // 0.
        layout->addWidget(box, i / 2, i % 2);
        m_columnBoxes << box;
        ++i;
    }
    return grid;
}

void ExportOptionsView::setSelectedFormat(ExportFormat format) {
    m_format = format;
    refresh();
}

// The selection is a set without a useful order, so exportColumns puts the names back in table
// order. The header choice is passed on even while its box is hidden, as the encoder reads it for
// CSV alone.
ExportRequest ExportOptionsView::request() const {
    return {m_format, m_headers->isChecked(), m_data.tableName, exportColumns(m_data, m_selected.values())};
}

QString ExportOptionsView::previewText() const {
    return m_preview->toPlainText();
}

QString ExportOptionsView::estimateText() const {
    return m_estimate->text();
}

QPushButton* ExportOptionsView::button(const QString& accessibleName) const {
    return findButton(this, accessibleName);
}

// Compares the accessible name, which is the bare column name, since the visible text also carries
// the type. Gives nullptr for an unknown column.
QCheckBox* ExportOptionsView::columnBox(const QString& column) const {
    for (QCheckBox* b : m_columnBoxes)
        if (b->accessibleName() == column)
            return b;
    return nullptr;
}

// Copies the dialog's state into its widgets and changes none of that state itself, so it can be
// called after any change. It also rebuilds the preview text each time.
void ExportOptionsView::refresh() {
    const ui::ThemeColors colors = ui::currentColors();
    for (int i = 0; i < m_formatCards.size(); ++i) {
        const ExportFormat format = allExportFormats[size_t(i)];
        m_formatCards[i]->setChecked(format == m_format);
        m_formatIcons[i]->setPixmap(
            SymbolIcons::icon(formatSymbol(format), format == m_format ? colors.accent : colors.secondaryText)
                .pixmap(28, 28));
    }
    m_headers->setVisible(m_format == ExportFormat::Csv);
    for (QCheckBox* box : std::as_const(m_columnBoxes))
        box->setChecked(m_selected.contains(box->accessibleName()));
    // The estimate counts all the rows held by the dialog, though the preview encodes three at
    // most.
    m_estimate->setText(formattedByteCount(estimatedExportBytes(m_format, int64_t(m_data.rows.size()),
                                                                m_selected.size(), m_headers->isChecked())));
    m_preview->setPlainText(exportPreview(m_data, request()));
    m_progressRow->setVisible(m_exporting);
    m_export->setEnabled(!m_selected.isEmpty() && !m_exporting);
}

void ExportOptionsView::exportData() {
    // Repeats the condition that enables the button, so a direct call cannot start a second export
    // or one without columns.
    if (m_selected.isEmpty() || m_exporting)
        return;
    const QString name = m_data.tableName + u'.' + fileExtension(m_format);
    const QString filter = rawValue(m_format) + QStringLiteral(" (*.") + fileExtension(m_format) + u')';
    // The file dialog answers through a callback, and this dialog may have been destroyed by then;
    // the guarded pointer is null in that case.
    QPointer<ExportOptionsView> self(this);
    ui::FileDialog::saveFile(this, tr("Export Data"), name, filter, [self](const QString& path) {
        if (!self)
            return;
        // An empty path means no file was chosen, and this closes the export dialog as well.
        if (path.isEmpty())
            return self->reject();
        self->writeTo(path);
    });
}

void ExportOptionsView::writeTo(const QString& path) {
    m_exporting = true;
    // Each export gets a new flag, so a stop requested for an earlier one cannot end this one.
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_progress->setRange(0, int(m_data.rows.size()));
    m_progress->setValue(0);
    refresh();
    QPointer<ExportOptionsView> self(this);
    // The task works on copies of the table, request and path, so later changes in the dialog do
    // not affect it. Widgets are touched only in the calls posted to the main thread.
    m_tasks.async([self, data = m_data, request = request(), path, stop = m_stop] {
        const auto content = exportContent(data, request, [self, stop](int64_t done, int64_t) {
            postToMain(self, [self, done] { self->m_progress->setValue(int(done)); });
            return !stop->load();
        });
        QString error;
        // Checks the flag again, so a stop that arrives after the last progress call still keeps
        // the file from being written. A stopped export leaves the error empty.
        if (content && !stop->load()) {
            auto written = writeFileAtomically(path, *content);
            if (!written)
                error = written.error();
        }
        // Posted for success, failure and stop alike, because finish() is what clears m_exporting
        // and enables the Export button again.
        postToMain(self, [self, error] { self->finish(error); });
    });
}

// Does not wait: the export counts as running until finish() is called. Before the first export
// there is no flag, and the call does nothing.
void ExportOptionsView::cancelExport() {
    if (m_stop)
        m_stop->store(true);
}

// An empty error can mean success or a stop, so the flag tells them apart. Only success closes the
// dialog; after a failure or a stop it stays open for another try. The signal is emitted first in
// every case, before the warning or the close.
void ExportOptionsView::finish(const QString& error) {
    const bool stopped = m_stop && m_stop->load();
    m_exporting = false;
    refresh();
    emit exportFinished(error);
    if (!error.isEmpty())
        ui::MessageBox::warn(this, tr("Export Error"), tr("Failed to save file: ") + error);
    else if (!stopped)
        accept();
}

} // namespace velmora::database::records
