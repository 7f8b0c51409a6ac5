/*
 * Wraps a line edit in a framed bar with an icon and a clear button. The line edit holds the text,
 * and its textChanged signal drives the rest: typing, setText() and the clear button all pass
 * through one handler, which updates the button and then emits the bar's own signal.
 */
#include "ui/SearchBar.h"

#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace velmora::ui {

SearchBar::SearchBar(const QString& placeholder, QWidget* parent)
    : QFrame(parent)
    , m_field(new QLineEdit(this))
    , m_clear(makeButton(tr("Clear"), ButtonKind::Plain, this)) {
    setObjectName(QStringLiteral("SearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        SymbolIcons::icon(QStringLiteral("magnifyingglass"), currentColors().secondaryText).pixmap(16, 16));
    icon->setAccessibleName(tr("Search"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder.isEmpty() ? tr("Search") : placeholder);
    m_field->setFrame(false);
    m_clearColor = currentColors().secondaryText;
    m_clear->setVisible(false);
    layout->addWidget(icon);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Its colour is set when it first shows: a style sheet costs a bar that is never typed in.
        if (!text.isEmpty() && m_clear->styleSheet().isEmpty())
            m_clear->setStyleSheet(QStringLiteral("color: %1;").arg(m_clearColor.name()));
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    // Clearing goes through the field, so the handler above hides this button and tells listeners.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_field->clear(); });
}

QString SearchBar::text() const {
    return m_field->text();
}

// Listeners hear of this as they do of typing, but setting the text already there emits nothing.
void SearchBar::setText(const QString& text) {
    m_field->setText(text);
}

} // namespace velmora::ui
