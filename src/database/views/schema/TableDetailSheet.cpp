/*
 * Builds a small dialog that sums up one table: its name, its first columns and a note on how many
 * were left out. All of it is laid out in the constructor from the record passed in, of which the
 * dialog keeps a copy. The static helpers supply the texts and need no dialog.
 */
#include "database/views/schema/TableDetailSheet.h"

#include "database/views/schema/CardList.h"
#include "database/views/schema/DiagramLayout.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// The stretch between name and type pushes the type and the tags to the right edge.
QWidget* columnRow(const TableColumn& column, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = ui::makeLabel(column.name, ui::TextStyle::Body, row);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setWeight(QFont::Medium);
    name->setFont(mono);
    layout->addWidget(name);
    layout->addStretch(1);
    auto* type = ui::makeLabel(column.displayType(), ui::TextStyle::Caption, row, true);
    type->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(type);
    for (const QString& tag : TableDetailSheet::columnTags(column)) {
        // columnTags yields two texts, so whatever is not "PK" is "NOT NULL" and turns red. A new
        // tag would be red as well until it gets its own case.
        const auto color = tag == u"PK" ? ui::NamedColor::Green : ui::NamedColor::Red;
        layout->addWidget(new TagLabel({tag, color}, 3, row));
    }
    return row;
}

} // namespace

TableDetailSheet::TableDetailSheet(const DatabaseTable& table, QWidget* parent)
    : QDialog(parent)
    , m_table(table) {
    setWindowTitle(table.name);
    // The size is fixed and nothing scrolls, so the limit on columns below is what bounds the
    // content's height.
    setFixedSize(500, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = ui::makeLabel(table.name, ui::TextStyle::Title2, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = ui::makeButton(QStringLiteral("Close"), ui::ButtonKind::Bordered, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    layout->addLayout(header);

    auto* columns = new QVBoxLayout;
    columns->setSpacing(8);
    columns->addWidget(ui::makeLabel(QStringLiteral("Columns (%1)").arg(table.columns.size()),
                                     ui::TextStyle::Headline, this));
    // Stops at the end of a short table or after ten rows. The ten must agree with moreText, or
    // the note would miscount.
    for (size_t i = 0; i < table.columns.size() && i < 10; ++i)
        columns->addWidget(columnRow(table.columns[i], this));
    if (const QString more = moreText(table); !more.isEmpty())
        columns->addWidget(ui::makeLabel(more, ui::TextStyle::Caption, this, true));
    layout->addLayout(columns);
    layout->addStretch(1);
}

// The early return also protects the unsigned subtraction: 4 - 10 would wrap round to a huge
// number.
QString TableDetailSheet::moreText(const DatabaseTable& table) {
    if (table.columns.size() <= 10)
        return {};
    return QStringLiteral("... and %1 more columns").arg(table.columns.size() - 10);
}

// The two tests are independent, so a column may get both tags, one or none; the key tag goes
// first.
QStringList TableDetailSheet::columnTags(const TableColumn& column) {
    QStringList tags;
    if (diagram::isKeyColumn(column))
        tags << QStringLiteral("PK");
    if (!column.nullable)
        tags << QStringLiteral("NOT NULL");
    return tags;
}

} // namespace velmora::database::views
