/*
 * Builds a row of checkable buttons, one for each query tab, and keeps exactly one of them looking
 * selected. A click first updates the look through setSelected and then emits tabChosen, whereas
 * calling setSelected from code changes only the look and emits nothing. Each button draws its
 * content with child labels instead of its own text, which is why it handles mouse events, size
 * and colours itself.
 */
#include "database/views/sql/QueryTabBar.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmora::database::views {

QString rawValue(QueryTab tab) {
    switch (tab) {
    case QueryTab::Editor:
        return QStringLiteral("Editor");
    case QueryTab::History:
        return QStringLiteral("History");
    case QueryTab::Saved:
        return QStringLiteral("Saved");
    case QueryTab::Templates:
        return QStringLiteral("Templates");
    }
    return {};
}

QString symbolName(QueryTab tab) {
    switch (tab) {
    case QueryTab::Editor:
        return QStringLiteral("doc.text");
    case QueryTab::History:
        return QStringLiteral("clock");
    case QueryTab::Saved:
        return QStringLiteral("bookmark");
    case QueryTab::Templates:
        return QStringLiteral("doc.on.doc");
    }
    return {};
}

QueryTabButton::QueryTabButton(QueryTab tab, QWidget* parent)
    : QPushButton(parent)
    , m_tab(tab)
    , m_icon(new QLabel(this))
    , m_text(ui::makeLabel(rawValue(tab), ui::TextStyle::Subheadline, this))
    , m_badge(new ui::Badge(0, ui::currentColors().accent, this)) {
    setObjectName(QStringLiteral("QueryTab"));
    setAccessibleName(rawValue(tab));
    setCheckable(true);
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(6);
    for (QWidget* part : std::initializer_list<QWidget*>{m_icon, m_text, m_badge}) {
        // The labels cover the button, so they let mouse events through for the button to receive
        // the click.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part);
    }
    m_badge->hide();
    setSelectedLook(false);
}

void QueryTabButton::setBadge(std::optional<qint64> count) {
    m_badge->setVisible(count.has_value());
    if (count)
        m_badge->setCount(*count);
    // Zero is a count like any other here and is described as "0"; only an absent count clears the
    // description.
    setAccessibleDescription(count ? QString::number(*count) : QString());
    updateGeometry();
}

std::optional<qint64> QueryTabButton::badge() const {
    // isVisibleTo ignores whether the window itself is shown, so the count can be read before the
    // first show or while the bar is hidden.
    return m_badge->isVisibleTo(this) ? std::optional(m_badge->count()) : std::nullopt;
}

QSize QueryTabButton::sizeHint() const {
    // The button's own text is empty, so its size has to come from the layout of the labels.
    return layout()->sizeHint();
}

void QueryTabButton::setSelectedLook(bool selected) {
    setChecked(selected);
    const ui::ThemeColors colors = ui::currentColors();
    const QColor color = selected ? colors.accent : colors.secondaryText;
    // Colours are fixed into the pixmap and style sheets at this call, so a new theme needs
    // another call.
    m_icon->setPixmap(SymbolIcons::icon(symbolName(m_tab), color).pixmap(16, 16));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    const QColor background = selected ? ui::withOpacity(colors.accent, 0.1) : QColor(Qt::transparent);
    setStyleSheet(QStringLiteral("QPushButton#QueryTab { padding: 4px 12px; border: none; border-radius: 6px; "
                                 "background: rgba(%1,%2,%3,%4); }")
                      .arg(background.red())
                      .arg(background.green())
                      .arg(background.blue())
                      .arg(background.alphaF()));
}

QueryTabBar::QueryTabBar(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("HeaderBar"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(QStringLiteral("Query Tabs"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    for (QueryTab tab : allQueryTabs) {
        auto* button = new QueryTabButton(tab, this);
        // The enum value is the array index, so the enum and allQueryTabs must stay in step.
        m_buttons[size_t(tab)] = button;
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, tab] {
            // Clicking the current tab unchecks it, as the button is checkable; this call checks
            // it again.
            setSelected(tab);
            emit tabChosen(tab);
        });
    }
    layout->addStretch();
    setSelected(QueryTab::Editor);
}

void QueryTabBar::setSelected(QueryTab tab) {
    for (QueryTabButton* button : m_buttons)
        button->setSelectedLook(button->tab() == tab);
}

} // namespace velmora::database::views
