/*
 * Asks for a name, description and tags for a query and hands them to the opener's callback; it
 * stores nothing itself. The Save button's enabled state is the one validity check: edits to the
 * name set it, and save() reads it for both a click and Return in the name field.
 */
#include "database/views/sql/SaveQueryDialog.h"

#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Separator_Space covers Unicode spaces such as the no-break space. Tab is a control character and
// needs its own test; line breaks do not match.
bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The placeholder is the field's only visible label, and the accessible name keeps the title
// available once text hides it.
QLineEdit* makeField(const QString& title, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    return field;
}

} // namespace

// Moves both ends inward: "  a b\t" gives start 2 and end 5, so "a b". For blanks alone start
// reaches end and the result is empty.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Keeps order and duplicates: "sql, daily,,sql" gives "sql", "daily", "sql".
QStringList parseTags(const QString& tagsText) {
    QStringList tags;
    for (const QString& piece : tagsText.split(u',', Qt::SkipEmptyParts))
        tags << trimmedSpacesAndTabs(piece);
    return tags;
}

SaveQueryDialog::SaveQueryDialog(const QString& queryText, SaveAction onSave, QWidget* parent)
    : QDialog(parent)
    , m_onSave(std::move(onSave)) {
    // The dialog frees itself on closing, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Save Query"));
    setAccessibleName(QStringLiteral("Save Query"));
    setFixedSize(500, 400);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui::makeLabel(QStringLiteral("Save Query"), ui::TextStyle::Title2, this));

    auto* details = new QGroupBox(QStringLiteral("Query Details"), this);
    auto* form = new QFormLayout(details);
    m_name = makeField(QStringLiteral("Name"), details);
    m_description = makeField(QStringLiteral("Description (optional)"), details);
    m_tags = makeField(QStringLiteral("Tags (comma-separated)"), details);
    form->addRow(m_name);
    form->addRow(m_description);
    form->addRow(m_tags);
    layout->addWidget(details);

    auto* querySection = new QGroupBox(QStringLiteral("Query"), this);
    auto* queryLayout = new QVBoxLayout(querySection);
    auto* query = new QPlainTextEdit(queryText, querySection);
    query->setReadOnly(true);
    query->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    query->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    query->setAccessibleName(QStringLiteral("Query"));
    queryLayout->addWidget(query);
    layout->addWidget(querySection, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    m_save = ui::makeButton(QStringLiteral("Save"), ui::ButtonKind::Prominent, this);
    cancel->setAutoDefault(false);
    // Otherwise Return in any field could press a button; Return in the name field is connected
    // separately.
    m_save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SaveQueryDialog::save);
    connect(m_name, &QLineEdit::returnPressed, this, &SaveQueryDialog::save);
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& name) { m_save->setEnabled(!trimmedSpacesAndTabs(name).isEmpty()); });
    // textChanged does not fire for the initial empty name, so the first state is set here.
    m_save->setEnabled(false);
    m_name->setFocus();
}

void SaveQueryDialog::save() {
    // Return in the name field gets here even when the button is disabled.
    if (!m_save->isEnabled())
        return;
    // Name and description go out as typed; only tags are trimmed.
    if (m_onSave)
        m_onSave(m_name->text(), m_description->text(), parseTags(m_tags->text()));
    accept();
}

} // namespace velmora::database::views
