#include "settings/views/SettingsSection.h"

#include "platform/views/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

SettingsSection::SettingsSection(const QString& title, const QString& symbol, int spacing, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_icon(new QLabel(this))
    , m_content(new QVBoxLayout) {
    setObjectName(QStringLiteral("settingsSection"));
    setAccessibleName(title);
    // A card is always as tall as its rows; the page scrolls instead of squeezing it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("#settingsSection { background: palette(base); border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    paintSymbol();
    auto* label = new QLabel(title, this);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setAccessibleName(title);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(label);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    m_content->setSpacing(spacing);
    m_content->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_content);
}

// The symbol is drawn in the accent colour, again whenever the accent or the look changes.
void SettingsSection::paintSymbol() {
    m_icon->setPixmap(SymbolIcons::icon(m_symbol, palette().color(QPalette::Highlight)).pixmap(20, 20));
}

void SettingsSection::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
}

} // namespace velmora
