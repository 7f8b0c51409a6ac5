/*
 * Draws the wizard's selectable cards and supplies the colours and symbol labels that go with
 * them. A card's look comes from its selection flag, its opacities and keyboard focus, which
 * paintEvent() reads afresh on each paint. The card draws just the box; its size follows the
 * layout the caller installs.
 */
#include "sites/sheets/AddSiteCards.h"

#include "ui/Theme.h"
#include "platform/views/SymbolIcons.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace velmora::sites::sheets {

QColor colorOf(OptionColor color) {
    switch (color) {
    case OptionColor::Red:
        return ui::namedColor(ui::NamedColor::Red);
    case OptionColor::Blue:
        return ui::namedColor(ui::NamedColor::Blue);
    case OptionColor::Green:
        return ui::namedColor(ui::NamedColor::Green);
    case OptionColor::Orange:
        return ui::namedColor(ui::NamedColor::Orange);
    case OptionColor::Cyan:
        return QColor(50, 173, 230); // the toolkit has no cyan of its own
    case OptionColor::Purple:
        return ui::namedColor(ui::NamedColor::Purple);
    case OptionColor::Pink:
        return ui::namedColor(ui::NamedColor::Pink);
    case OptionColor::Gray:
        return ui::namedColor(ui::NamedColor::Gray);
    }
    // Reached for a value outside the named enumerators alone; leaving out a default label lets a
    // compiler warn when a new one has no case.
    return ui::namedColor(ui::NamedColor::Gray);
}

OptionCard::OptionCard(const QString& accessibleName, int radius, int borderWidth, QWidget* parent)
    : QAbstractButton(parent)
    , m_radius(radius)
    , m_borderWidth(borderWidth) {
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OptionCard::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize OptionCard::sizeHint() const {
    // Before a layout is installed the card still asks for 100 by 40.
    return layout() ? layout()->sizeHint() : QSize(100, 40);
}

void OptionCard::paintEvent(QPaintEvent*) {
    const ui::ThemeColors colors = ui::currentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half the border would fall outside the widget and be
    // clipped. A border of 2 gives an inset of 1.5, which leaves half a pixel free outside the
    // stroke.
    const qreal inset = m_borderWidth / 2.0 + 0.5;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    if (m_selected) {
        painter.fillPath(shape, ui::withOpacity(colors.accent, m_fillOpacity));
        painter.setPen(QPen(ui::withOpacity(colors.accent, m_borderOpacity), m_borderWidth));
        painter.drawPath(shape);
    } else if (m_idleOpacity > 0) {
        painter.fillPath(shape, ui::withOpacity(colors.controlBackground, m_idleOpacity));
    }
    // Drawn last so the dotted line lies over fill and border, on selected and unselected cards
    // alike.
    if (hasFocus()) {
        painter.setPen(QPen(ui::withOpacity(colors.accent, 0.5), 1, Qt::DotLine));
        painter.drawPath(shape);
    }
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    // Clicks on the symbol pass through to the widget beneath, so a card stays clickable there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace velmora::sites::sheets
