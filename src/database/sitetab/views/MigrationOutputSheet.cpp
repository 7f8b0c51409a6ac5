/*
 * Shows one command's text in a read-only, fixed-width field under a heading. The constructor lays
 * everything out once, and output() reads the text back from the field. The Done button reaches
 * QDialog::accept() through its button box, so closing that way ends in the finished signal.
 */
#include "database/sitetab/views/MigrationOutputSheet.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::database::sitetab::views {

MigrationOutputSheet::MigrationOutputSheet(const QString& output, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Database Operation"));
    setAccessibleName(QStringLiteral("Database Operation"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(ui::makeLabel(QStringLiteral("Migration Output"), ui::TextStyle::Headline, this));
    m_output = new QPlainTextEdit(output, this);
    m_output->setReadOnly(true);
    // Set after setReadOnly(), which changes these flags itself; keyboard selection lets the text
    // be copied without a mouse.
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setAccessibleName(QStringLiteral("Migration Output"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scaled from the dialog's own font: 10 points there give 9 points here.
    mono.setPointSizeF(font().pointSizeF() * 0.9);
    m_output->setFont(mono);
    m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 8px; padding: 8px; }")
                                .arg(ui::currentColors().controlBackground.name()));
    layout->addWidget(m_output, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    m_done->setAccessibleName(QStringLiteral("Done"));
    // As the default button it also answers Enter.
    m_done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString MigrationOutputSheet::output() const {
    return m_output->toPlainText();
}

} // namespace velmora::database::sitetab::views
