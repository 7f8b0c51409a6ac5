/*
 * Draws the rows of the query lists entirely by hand and turns clicks on their symbol buttons into
 * a signal. The kind given to the constructor picks the layout both when a row is measured and
 * when it is painted, so the paddings and line heights in sizeHint have to agree with those in the
 * paint helpers. Each helper works downwards: drawText returns the bottom of its box, and the next
 * box starts from there. The button positions come from buttonRect alone, for painting as well as
 * for the hit test in editorEvent.
 */
#include "database/views/sql/QueryRowDelegate.h"

#include "database/views/sql/QueryListModels.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace velmora::database::views {

namespace {

// Side padding of a row. sizeHint takes it off twice to get the wrapping width, and paint insets
// the row by the same amount, so text wraps at the width it was measured for.
constexpr int kPad = 12;
constexpr int kIcon = 18;

// The scale applies to the application font's point size even for the monospaced family, so both
// families keep one proportion: with a 10 point application font, 0.85 gives 8.5 points.
QFont font(double scale, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    f.setPointSizeF(QApplication::font().pointSizeF() * scale);
    f.setWeight(weight);
    return f;
}

int lineHeight(const QFont& f) {
    return QFontMetrics(f).height();
}

// Text in a box of at most `lines` lines, word-wrapped and cut at the end.
int drawText(QPainter& painter, const QRect& box, const QString& text, const QFont& f, const QColor& color,
             int lines) {
    painter.setFont(f);
    painter.setPen(color);
    // The height is capped by both the box and the line limit. The returned bottom comes from this
    // rectangle and not from the text drawn, so a short text still takes up its full box.
    const QRect clipped(box.left(), box.top(), box.width(), std::min(box.height(), lineHeight(f) * lines));
    const int flags = Qt::AlignLeft | Qt::AlignTop | (lines > 1 ? Qt::TextWrapAnywhere : 0);
    // A single line shows only the text before the first newline, with an ellipsis if it is too
    // wide. Several lines are passed on whole and break at any character, since long SQL may offer
    // no spaces to break at.
    const QString shown = lines > 1 ? text : QFontMetrics(f).elidedText(text.section(u'\n', 0, 0), Qt::ElideRight, box.width());
    painter.drawText(clipped, flags, shown);
    return clipped.bottom();
}

void drawSymbol(QPainter& painter, const QRect& rect, const QString& symbol, const QColor& color) {
    SymbolIcons::icon(symbol, color).paint(&painter, rect);
}

// A label on a filled rounded rectangle ending at `right`; returns its rectangle.
QRect drawChip(QPainter& painter, int left, int centerY, const QString& text, const QColor& background,
               const QColor& foreground) {
    // This font and the added 12 pixels fix the chip's width. paintTemplate computes the same
    // width beforehand to place its badge, so a change here has to be made there too.
    const QFont f = font(0.8, QFont::DemiBold);
    painter.setFont(f);
    const QFontMetrics metrics(f);
    // The chip starts at left and is centred on centerY: with a text height of 14 it is 18 high
    // and begins 9 above the centre.
    const QRect rect(left, centerY - metrics.height() / 2 - 2, metrics.horizontalAdvance(text) + 12,
                     metrics.height() + 4);
    // Restores pen, brush and antialiasing for the caller. The font was set before this call, so
    // the chip's font stays on the painter afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, 4, 4);
    painter.setPen(foreground);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
    return rect;
}

} // namespace

QueryRowDelegate::QueryRowDelegate(Kind kind, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind) {}

// Slot 0 is the rightmost, and slot 1 lies 28 pixels further left. For a row whose right edge is
// 399, the trash starts at x = 387 - 18 = 369 and the heart at 341. Pass the full row rectangle,
// not the inset one, because the padding is subtracted here.
QRect QueryRowDelegate::buttonRect(const QRect& row, Button button) const {
    const int slot = button == Button::Delete ? 0 : 1;
    const int right = row.right() - kPad - slot * (kIcon + 10);
    return {right - kIcon, row.top() + 8, kIcon, kIcon};
}

QSize QueryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int caption = lineHeight(font(0.85));
    const QFont mono = font(0.85, QFont::Normal, true);
    // The query takes the lines it needs at this width, up to the row's limit.
    auto queryLines = [&](int limit) {
        // The floor of 200 keeps the measurement usable when the option's rectangle is empty or
        // very narrow.
        const int width = std::max(200, option.rect.width() - 2 * kPad);
        const QRect needed = QFontMetrics(mono).boundingRect(QRect(0, 0, width, 100000), Qt::TextWrapAnywhere,
                                                             index.data(ShortQueryRole).toString());
        // Full lines needed, held between one and the limit: a needed height of 45 at a line
        // height of 15 is 3 lines, which a limit of 2 cuts to 30 pixels. An empty query still gets
        // one line.
        return std::clamp(needed.height() / std::max(1, lineHeight(mono)), 1, limit) * lineHeight(mono);
    };
    switch (m_kind) {
    case Kind::History:
        // The 16 here and in the other kinds is the 8 pixels above and below that paint takes off
        // the row.
        return {320, 16 + lineHeight(font(1.0, QFont::Normal, true)) + 4 + caption};
    case Kind::Saved: {
        const bool described = !index.data(DetailRole).toString().isEmpty();
        return {320, 16 + lineHeight(font(1.1, QFont::DemiBold)) + (described ? caption + 4 : 0) + 4 +
                         queryLines(2) + 6 + caption + 6};
    }
    case Kind::Template:
        return {320, 16 + lineHeight(font(1.1, QFont::DemiBold)) + 4 + caption + 4 + queryLines(3)};
    }
    return {320, 40};
}

void QueryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    // The base class's paint is not called, so this translucent fill is the only sign of
    // selection. It goes first to lie beneath the text.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(ui::currentColors().accent, 0.18));
    const QRect rect = option.rect.adjusted(kPad, 8, -kPad, -8);
    switch (m_kind) {
    case Kind::History:
        paintHistory(*painter, rect, index);
        break;
    case Kind::Saved:
        paintSaved(*painter, rect, index);
        break;
    case Kind::Template:
        paintTemplate(*painter, rect, index);
        break;
    }
    // Buttons are placed from option.rect, as in editorEvent, so the symbol and its clickable area
    // coincide.
    if (m_kind != Kind::Template)
        drawSymbol(*painter, buttonRect(option.rect, Button::Delete), QStringLiteral("trash"),
                   ui::namedColor(ui::NamedColor::Red));
    if (m_kind == Kind::Saved) {
        const bool favorite = index.data(FavoriteRole).toBool();
        drawSymbol(*painter, buttonRect(option.rect, Button::Favorite),
                   favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                   favorite ? ui::namedColor(ui::NamedColor::Red) : ui::currentColors().secondaryText);
    }
    painter->restore();
}

void QueryRowDelegate::paintHistory(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const bool failed = index.data(FailedRole).toBool();
    drawSymbol(painter, QRect(rect.left(), rect.top(), kIcon, kIcon),
               failed ? QStringLiteral("xmark.circle.fill") : QStringLiteral("checkmark.circle.fill"),
               ui::namedColor(failed ? ui::NamedColor::Red : ui::NamedColor::Green));
    const QFont mono = font(1.0, QFont::Normal, true);
    // Leaves out the status icon with its 8 pixel gap on the left and the trash button on the
    // right, so a long query is elided before it reaches the button.
    const QRect queryBox(rect.left() + kIcon + 8, rect.top(), rect.width() - 2 * kIcon - 24, lineHeight(mono));
    const int bottom = drawText(painter, queryBox, index.data(ShortQueryRole).toString(), mono, colors.text, 1);
    const QFont caption = font(0.85);
    const QRect second(rect.left(), bottom + 4, rect.width(), lineHeight(caption));
    const QString age = index.data(TimeRole).toString();
    const int ageWidth = QFontMetrics(caption).horizontalAdvance(age) + 4;
    // The detail text gives way to the age: its box ends 8 pixels before the space reserved for
    // the age, so the two never overlap.
    drawText(painter, second.adjusted(0, 0, -ageWidth - 8, 0), index.data(DetailRole).toString(), caption,
             colors.secondaryText, 1);
    // Relies on the caption font and secondary colour that drawText has just left on the painter.
    painter.drawText(second, Qt::AlignRight | Qt::AlignTop, age);
}

void QueryRowDelegate::paintSaved(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QFont headline = font(1.1, QFont::DemiBold);
    // The headline stops short of both buttons, which take up 18 + 10 + 18 = 46 pixels at the
    // right end.
    int bottom = drawText(painter, QRect(rect.left(), rect.top(), rect.width() - 2 * kIcon - 30, lineHeight(headline)),
                          index.data(TitleRole).toString(), headline, colors.text, 1);
    const QFont caption = font(0.85);
    const QString description = index.data(DetailRole).toString();
    if (!description.isEmpty())
        bottom = drawText(painter, QRect(rect.left(), bottom + 4, rect.width(), lineHeight(caption)), description,
                          caption, colors.secondaryText, 1);
    const QFont mono = font(0.85, QFont::Normal, true);
    bottom = drawText(painter, QRect(rect.left(), bottom + 4, rect.width(), 2 * lineHeight(mono)),
                      index.data(ShortQueryRole).toString(), mono, colors.secondaryText, 2);
    // Counted up from the bottom edge, so tags and time stay on the last line whatever the height
    // of the query above. With a bottom of 100 and a caption height of 14 the centre is 91.
    const int lastCenter = rect.bottom() - lineHeight(caption) / 2 - 2;
    const QString tags = index.data(TagsRole).toString();
    if (!tags.isEmpty())
        drawChip(painter, rect.left(), lastCenter, tags, ui::withOpacity(ui::namedColor(ui::NamedColor::Blue), 0.1),
                 ui::namedColor(ui::NamedColor::Blue));
    // Has to be set again, because the painter still holds the chip's font or, without tags, the
    // query's monospaced one.
    painter.setFont(caption);
    painter.setPen(colors.secondaryText);
    painter.drawText(QRect(rect.left(), lastCenter - lineHeight(caption) / 2, rect.width(), lineHeight(caption)),
                     Qt::AlignRight | Qt::AlignVCenter, index.data(TimeRole).toString());
}

void QueryRowDelegate::paintTemplate(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    // An unknown category falls back to Utility for symbol and colour, while the badge still shows
    // the raw text.
    const auto category = queryCategoryFromRaw(index.data(CategoryRole).toString()).value_or(QueryCategory::Utility);
    const QColor color = categoryColor(category);
    drawSymbol(painter, QRect(rect.left(), rect.top(), kIcon, kIcon), categorySymbol(category), color);
    const QFont headline = font(1.1, QFont::DemiBold);
    const QString raw = index.data(CategoryRole).toString();
    // Same font and padding as in drawChip, so that the badge ends at the right edge and the title
    // box stops before it.
    const int badgeWidth = QFontMetrics(font(0.8, QFont::DemiBold)).horizontalAdvance(raw) + 12;
    int bottom = drawText(painter, QRect(rect.left() + kIcon + 8, rect.top(), rect.width() - badgeWidth - kIcon - 20,
                                         lineHeight(headline)),
                          index.data(TitleRole).toString(), headline, colors.text, 1);
    drawChip(painter, rect.right() - badgeWidth, rect.top() + lineHeight(headline) / 2, raw, color, Qt::white);
    const QFont caption = font(0.85);
    bottom = drawText(painter, QRect(rect.left(), bottom + 4, rect.width(), lineHeight(caption)),
                      index.data(DetailRole).toString(), caption, colors.secondaryText, 1);
    const QFont mono = font(0.85, QFont::Normal, true);
    drawText(painter, QRect(rect.left(), bottom + 4, rect.width(), 3 * lineHeight(mono)),
             index.data(QueryTextRole).toString(), mono, colors.secondaryText, 3);
}

bool QueryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (m_kind != Kind::Template &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Only saved rows have a heart. Skipping it for history rows leaves the place where it
        // would be as an ordinary part of the row.
        for (Button button : {Button::Delete, Button::Favorite}) {
            if (button == Button::Favorite && m_kind != Kind::Saved)
                continue;
            // The target is 4 pixels larger on each side than the symbol. With 10 pixels between
            // the buttons the two targets still do not overlap.
            if (buttonRect(option.rect, button).adjusted(-4, -4, 4, 4).contains(at)) {
                // The press and the release are both taken, so the row is never also chosen.
                if (event->type() == QEvent::MouseButtonRelease)
                    emit buttonClicked(index, button);
                // Only a release emits the signal; a press or double click on a button is just
                // consumed. A slot may change the model, so the index is not used again after the
                // emit.
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::database::views
