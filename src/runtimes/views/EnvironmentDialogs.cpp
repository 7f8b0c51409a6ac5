/*
 * Builds two window-modal prompts on a shared column of heading and wrapped message, and reports
 * the user's choice through signals instead of changing any record. The confirming buttons emit
 * their signal first and then accept, so directly connected receivers run while the dialog still
 * exists; Cancel only rejects. Both dialogs delete themselves on closing, so they must be created
 * on the heap and not used afterwards.
 */
#include "runtimes/views/EnvironmentDialogs.h"

#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora::runtimes::views {

namespace {
QVBoxLayout* alertLayout(QDialog* dialog, const QString& title, const QString& message) {
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    column->setSpacing(12);
    auto* heading = ui::makeLabel(title, ui::TextStyle::Headline, dialog);
    column->addWidget(heading);
    auto* text = ui::makeLabel(message, ui::TextStyle::Body, dialog);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    return column;
}
} // namespace

RenameEnvironmentDialog::RenameEnvironmentDialog(const QString& currentName, QWidget* parent)
    : QDialog(parent),
      m_current(currentName),
      m_name(new QLineEdit(currentName, this)),
      m_rename(ui::makeButton(QStringLiteral("Rename"), ui::ButtonKind::Prominent, this)) {
    auto* column = alertLayout(this, QStringLiteral("Rename Environment"),
                               QStringLiteral("Enter a new name for '") + currentName + QStringLiteral("'"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    column->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_rename);
    column->addLayout(buttons);
    // Compares the text untrimmed, so with the current name "web", both "web" and an empty field
    // disable the button, while "web " enables it. Running it once by hand below matters because
    // the field is filled before the signal is connected, which would otherwise leave the button
    // enabled at first.
    auto update = [this] { m_rename->setEnabled(!m_name->text().isEmpty() && m_name->text() != m_current); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    update();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QPushButton::clicked, this, [this] {
        emit renameRequested(m_name->text());
        accept();
    });
}

RemoveEnvironmentDialog::RemoveEnvironmentDialog(const QString& message, const QString& withInstallationLabel,
                                                 QWidget* parent)
    : QDialog(parent),
      m_message(message) {
    auto* column = alertLayout(this, QStringLiteral("Remove Environment"), message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* only = ui::makeButton(QStringLiteral("Remove Environment Only"), ui::ButtonKind::Bordered, this);
    buttons->addWidget(only);
    connect(only, &QPushButton::clicked, this, [this] {
        emit removeRecordRequested();
        accept();
    });
    // An empty label is how the caller says there is no installation to remove, and the
    // destructive choice is then left out.
    if (!withInstallationLabel.isEmpty()) {
        // "&&" shows a literal ampersand instead of a shortcut mark.
        auto* all = ui::makeButton(QString(withInstallationLabel).replace(QLatin1Char('&'), QStringLiteral("&&")),
                                   ui::ButtonKind::Destructive, this);
        // Keeps the label with its single ampersand, since the button text now holds the doubled
        // one.
        all->setAccessibleName(withInstallationLabel);
        buttons->addWidget(all);
        connect(all, &QPushButton::clicked, this, [this] {
            emit removeWithInstallationRequested();
            accept();
        });
    }
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    // Makes Enter cancel by default, so a removal needs a deliberate choice.
    cancel->setDefault(true);
    buttons->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(buttons);
}

// Reads accessible names rather than button texts, so the doubled ampersand does not show up in
// the result.
QStringList RemoveEnvironmentDialog::buttonTexts() const {
    QStringList texts;
    for (auto* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        texts.append(button->accessibleName());
    return texts;
}

} // namespace velmora::runtimes::views
