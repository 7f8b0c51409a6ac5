/*
 * Builds the small symbol-and-text widgets of the aliases screen. A StatusLine takes its symbol,
 * colour and text together and is visible exactly while it has a text. TimedNotice adds a one-shot
 * timer that feeds an empty message back through setMessage, so expiry and clearing by hand take
 * the same path. The free functions make symbols and badges, and choose symbol and colour from the
 * domain's "*." prefix.
 */
#include "sites/views/AliasWidgets.h"

#include "ui/Theme.h"
#include "platform/views/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::sites::views {

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this)) {
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    setVisible(false);
}

void StatusLine::show(const QString& symbol, const QColor& color, const QString& text) {
    m_symbol = symbol;
    m_color = color;
    m_icon->setPixmap(SymbolIcons::icon(symbol, color).pixmap(14, 14));
    m_icon->setAccessibleName(symbol);
    m_text->setText(text);
    m_text->setAccessibleName(text);
    m_text->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(color.name()));
    // An empty text hides the line here just as clear() does, though the symbol and colour are
    // still stored.
    setVisible(!text.isEmpty());
}

void StatusLine::clear() {
    // The symbol and colour stay as they were, so symbol() and color() still report the last ones
    // shown.
    m_text->clear();
    m_text->setAccessibleName({});
    setVisible(false);
}

QString StatusLine::text() const {
    return m_text->text();
}

TimedNotice::TimedNotice(const QString& symbol, const QColor& color, std::chrono::milliseconds lifetime,
                         QWidget* parent)
    : StatusLine(parent)
    , m_noticeSymbol(symbol)
    , m_noticeColor(color) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(lifetime);
    connect(&m_timer, &QTimer::timeout, this, [this] { setMessage({}); });
}

void TimedNotice::setMessage(const QString& message) {
    // Judged by the text rather than by visibility, since a line inside a hidden parent counts as
    // not visible while it still holds a message.
    const bool appears = text().isEmpty() && !message.isEmpty();
    if (message.isEmpty())
        clear();
    else
        show(m_noticeSymbol, m_noticeColor, message);
    // Starting again restarts the full interval, so a timer left running from a notice cleared by
    // hand cannot cut the next one short.
    if (appears)
        m_timer.start();
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    label->setAccessibleName(symbol);
    label->setObjectName(symbol);
    return label;
}

QLabel* textBadge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(text);
    label->setAccessibleName(text);
    label->setStyleSheet(u"background: %1; color: white; font-size: 10px; font-weight: 700;"
                         " padding: 2px 6px; border-radius: 4px;"_s.arg(color.name()));
    // The fixed policy keeps a layout from stretching the coloured background beyond the text.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QString domainSymbol(const QString& domain, bool filled) {
    // The dot counts: "*.example.test" is a wildcard, "*example.test" gets the globe, for which
    // `filled` changes nothing.
    if (domain.startsWith(u"*."_s))
        return filled ? u"asterisk.circle.fill"_s : u"asterisk.circle"_s;
    return u"globe"_s;
}

QColor domainSymbolColor(const QString& domain) {
    return ui::namedColor(domain.startsWith(u"*."_s) ? ui::NamedColor::Orange : ui::NamedColor::Blue);
}

QFont domainFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace velmora::sites::views
