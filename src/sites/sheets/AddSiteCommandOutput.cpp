/*
 * Lays out a fixed-size dialog with a title row and a read-only, monospaced text area, and keeps
 * that text up to date. The constructor shows the output it is given, and setOutput() then takes
 * the whole text each time, not just the added part.
 */
#include "sites/sheets/AddSiteCommandOutput.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmora::sites::sheets {

CommandOutputView::CommandOutputView(const QString& output, QWidget* parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this)) {
    setWindowTitle(tr("Rails Project Creation Output"));
    setFixedSize(700, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(16);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("outputHeader"));
    // The selector by object name keeps the background on the header and off the widgets inside
    // it. The colour is read once, when the dialog is built.
    header->setStyleSheet(
        QStringLiteral("#outputHeader { background: %1; }").arg(ui::currentColors().window.name()));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(20, 16, 20, 16);
    QLabel* title = ui::makeLabel(tr("Rails Project Creation Output"), ui::TextStyle::Title2, header);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    line->addWidget(title);
    line->addStretch(1);
    QPushButton* close = ui::makeButton(tr("Close"), ui::ButtonKind::Bordered, header);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    line->addWidget(close);
    column->addWidget(header);
    column->addWidget(ui::makeDivider(this));
    m_text->setReadOnly(true);
    m_text->setAccessibleName(tr("Output"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlaceholderText(tr("Waiting for output..."));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long lines wrap
    // Comes after setReadOnly(), which sets interaction flags of its own and would replace these.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* area = new QHBoxLayout;
    area->setContentsMargins(20, 0, 20, 0);
    area->addWidget(m_text);
    column->addLayout(area, 1);
    // Opening shows the text from its top; only later changes follow the end.
    m_text->setPlainText(output);
}

void CommandOutputView::setOutput(const QString& output) {
    // Setting the same text again would drop the reader's selection and scroll position.
    if (output == m_text->toPlainText())
        return;
    m_text->setPlainText(output);
    // The maximum is read after the text is replaced, since the scroll range depends on the
    // content.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

} // namespace velmora::sites::sheets
