/*
 * Builds three kinds of small card for overview screens. Each constructor first passes through
 * frameCard, which sets the frame, margins, spacing and sizing, then stacks a caption and a value
 * label in the card's content layout. Colours are looked up inside functions handed to the look
 * helpers, not fixed as strings while the card is built. The value label is the sole copy of the
 * value, and value() reads it back.
 */
#include "ui/OverviewCards.h"

#include "platform/views/SymbolIcons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

QLabel* captionTitle(const QString& title, QWidget* parent) {
    QLabel* label = ui::makeLabel(title, ui::TextStyle::Caption, parent, true);
    label->setStyleSheet(QStringLiteral("font-weight: 500;"));
    return label;
}

QString colorCss(ui::NamedColor color) {
    return QStringLiteral("color: %1;").arg(ui::namedColor(color).name());
}

// The cards sit in grids: full width, rounded by 8 rather than the kit card's 12.
void frameCard(ui::Card* card, int spacing) {
    // The style sheet below selects by this object name; change one without the other and the card
    // loses its background and rounded corners.
    card->setObjectName(QStringLiteral("overviewCard"));
    ui::setLookStyleSheet(card, [] {
        return QStringLiteral("QFrame#overviewCard { background: %1; border-radius: 8px; }")
            .arg(ui::currentColors().controlBackground.name());
    });
    card->contentLayout()->setContentsMargins(16, 16, 16, 16);
    card->contentLayout()->setSpacing(spacing);
    // Maximum makes the size hint the height limit, so a card takes spare width in its grid but
    // does not stretch to fill a taller row.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace

InfoCard::InfoCard(const QString& title, const QString& value, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 4);
    setAccessibleName(title);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
    m_value->setStyleSheet(QStringLiteral("font-weight: 500;"));
    // Wrapping lets a long value use its second line before the height cap cuts it: with a line
    // spacing of 17 the cap is 36 pixels.
    m_value->setWordWrap(true);
    // Two lines at most; the rest is cut.
    m_value->setMaximumHeight(m_value->fontMetrics().lineSpacing() * 2 + 2);
    contentLayout()->addWidget(m_value);
}

QString InfoCard::value() const {
    return m_value->text();
}

StatusCard::StatusCard(const QString& title, const QString& value, ui::NamedColor color,
                       const QString& symbol, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 8);
    setAccessibleName(title);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("statusCardIcon"));
    ui::followLook(icon, [icon, symbol, color] {
        icon->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(22, 22));
    });
    icon->setAccessibleName(symbol);
    contentLayout()->addWidget(icon);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
    // Colour and weight share one sheet, because a widget holds a single style sheet and setting
    // another would replace the first.
    ui::setLookStyleSheet(m_value, [color]() -> QString { return colorCss(color) + QStringLiteral(" font-weight: 600;"); });
    contentLayout()->addWidget(m_value);
}

QString StatusCard::value() const {
    return m_value->text();
}

StatCard::StatCard(const QString& title, const QString& value, ui::NamedColor color, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 8);
    setAccessibleName(title);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Title2, this);
    ui::setLookStyleSheet(m_value, [color]() -> QString { return colorCss(color) + QStringLiteral(" font-weight: 700;"); });
    contentLayout()->addWidget(m_value);
}

QString StatCard::value() const {
    return m_value->text();
}

} // namespace velmora::ui
