/*
 * Shows an error as one red summary line, with the full text in a read-only box behind a toggle.
 * setMessage() fills both texts, and whether there are details is worked out by comparing them,
 * not stored. Toggle clicks and new messages both go through setDetailsShown(), which keeps the
 * box and the button's wording in step.
 */
#include "ui/ErrorDetails.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::ui {

ErrorDetails::ErrorDetails(QWidget* parent)
    : QWidget(parent)
    , m_summary(makeLabel(QString(), TextStyle::Subheadline, this))
    , m_toggle(makeButton(QStringLiteral("Show Details"), ButtonKind::Plain, this))
    , m_details(new QPlainTextEdit(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Plain text keeps markup-like characters in an error literal.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setStyleSheet(QStringLiteral("color: %1;").arg(namedColor(NamedColor::Red).name()));
    m_summary->setAccessibleName(QStringLiteral("Error"));
    column->addWidget(m_summary);
    m_toggle->setAccessibleDescription(QStringLiteral("Shows or hides the full error text"));
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_details->setReadOnly(true);
    m_details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setMinimumHeight(120);
    m_details->setMaximumHeight(260);
    m_details->setAccessibleName(QStringLiteral("Error details"));
    m_details->hide();
    column->addWidget(m_details);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setDetailsShown(!detailsShown()); });
}

ErrorDetails::ErrorDetails(const QString& message, QWidget* parent)
    : ErrorDetails(parent) {
    setMessage(message);
}

// Skips blank lines: "\n  Failed \nline 2" gives "Failed". A message with nothing but white space
// gives an empty text.
QString ErrorDetails::firstLine(const QString& message) {
    for (const QString& line : message.split(u'\n'))
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

void ErrorDetails::setMessage(const QString& message) {
    // Both texts must be set before hasDetails() is asked, since it compares them. Details already
    // open stay open if the new message has some too, and are closed otherwise.
    m_summary->setText(firstLine(message));
    m_details->setPlainText(message.trimmed());
    m_toggle->setVisible(hasDetails());
    if (!hasDetails())
        setDetailsShown(false);
}

QString ErrorDetails::summary() const {
    return m_summary->text();
}

QString ErrorDetails::details() const {
    return m_details->toPlainText();
}

bool ErrorDetails::hasDetails() const {
    // Both sides are trimmed, so a one-line message compares equal even with line breaks around
    // it, and gets no toggle.
    return details() != summary();
}

bool ErrorDetails::detailsShown() const {
    // Asks for the box's own hidden flag, because isVisible() would also be false while a parent
    // isn't on screen.
    return !m_details->isHidden();
}

void ErrorDetails::setSummaryVisible(bool visible) {
    m_summary->setVisible(visible);
}

void ErrorDetails::setDetailsShown(bool shown) {
    // A request to show is refused when there is nothing beyond the summary. The label is then
    // taken from the resulting state, not from the request.
    m_details->setVisible(shown && hasDetails());
    m_toggle->setText(detailsShown() ? QStringLiteral("Hide Details") : QStringLiteral("Show Details"));
    m_toggle->setAccessibleName(m_toggle->text());
}

} // namespace velmora::ui
