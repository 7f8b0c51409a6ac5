/*
 * Supplies the colours, fonts and small drawing routines that list rows are painted with. Font
 * sizes derive from the application font, so rows follow its size. The routines that change the
 * painter's font, pen or brush save and restore it, so callers can draw one piece after another
 * without resetting anything.
 */
#include "git/views/RowPainting.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

namespace velmora::git::views {

using Status = GitFileStatus::Status;

QColor statusColor(Status status) {
    switch (status) {
    case Status::Added: return ui::namedColor(ui::NamedColor::Green);
    case Status::Modified: return ui::namedColor(ui::NamedColor::Blue);
    case Status::Deleted: return ui::namedColor(ui::NamedColor::Red);
    case Status::Renamed: return ui::namedColor(ui::NamedColor::Orange);
    case Status::Copied: return ui::namedColor(ui::NamedColor::Purple);
    case Status::Untracked: return ui::namedColor(ui::NamedColor::Gray);
    case Status::Conflicted: return ui::namedColor(ui::NamedColor::Red);
    // Shares the secondary text colour below with values outside the enum.
    case Status::Ignored: break;
    }
    return ui::currentColors().secondaryText;
}

QFont rowFont(double scale, QFont::Weight weight, bool monospaced) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // The size is a share of the application font even for the monospaced font, so both kinds
    // match in a row: at 12 points, a scale of 0.85 gives 10.2.
    font.setPointSizeF(QApplication::font().pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

void paintSectionRow(QPainter& painter, const QRect& rect, const QString& title) {
    painter.save();
    painter.setFont(rowFont(0.85, QFont::DemiBold));
    painter.setPen(ui::currentColors().secondaryText);
    painter.drawText(rect.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignBottom, title.toUpper());
    painter.restore();
}

// Draws a badge that ends at "right" and returns its left edge, where the caller can place the
// next item.
int paintBadge(QPainter& painter, int right, int centerY, const QString& text, const QColor& color) {
    painter.save();
    painter.setFont(rowFont(0.85, QFont::Medium));
    const QFontMetrics metrics(painter.font());
    // The text gets 8 pixels at each side and 4 above and below. With right 300, centerY 50 and a
    // text 40 wide and 14 high, the badge starts at 244, 39 and measures 56 by 22.
    const QRect rect(right - metrics.horizontalAdvance(text) - 16, centerY - metrics.height() / 2 - 4,
                     metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(color, 0.2));
    painter.drawRoundedRect(rect, 8, 8);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
    return rect.left();
}

void paintSymbol(QPainter& painter, int left, int centerY, int size, const QString& symbol, const QColor& color) {
    SymbolIcons::icon(symbol, color).paint(&painter, QRect(left, centerY - size / 2, size, size));
}

} // namespace velmora::git::views
