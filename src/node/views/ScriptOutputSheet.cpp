/*
 * Builds a dialog with one script's name above a read-only text box. The constructor leaves the
 * title and text empty; setOutput fills both and may be called again while the dialog is open. The
 * text lives in the box itself, and output() reads it back from there.
 */
#include "node/views/ScriptOutputSheet.h"

#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::node::views {

ScriptOutputSheet::ScriptOutputSheet(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Script Output"));
    setAccessibleName(QStringLiteral("Script Output"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    m_title = ui::makeLabel(QString(), ui::TextStyle::Headline, this);
    top->addWidget(m_title, 1);
    auto* done = ui::makeButton(QStringLiteral("Done"), ui::ButtonKind::Prominent, this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    top->addWidget(done);
    layout->addLayout(top);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAccessibleName(QStringLiteral("Output"));
    // Long lines scroll sideways instead of wrapping, which keeps columns in the output aligned.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    m_text->setFont(font);
    layout->addWidget(m_text, 1);
}

void ScriptOutputSheet::setOutput(const QString& scriptName, const QString& output) {
    m_name = scriptName;
    m_title->setText(QStringLiteral("Script: ") + scriptName);
    m_text->setPlainText(output);
}

QString ScriptOutputSheet::output() const {
    return m_text->toPlainText();
}

} // namespace velmora::node::views
