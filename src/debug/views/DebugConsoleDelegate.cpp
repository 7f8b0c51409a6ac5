/*
 * Paints console entries straight from the model's roles, without a widget for each entry.
 * sizeHint, targets and paint add up the same heights: command line, then response or progress
 * row, then the copy notice when the model asks for it. They must agree, because editorEvent finds
 * the pressed button through targets and reports it with the pressed signal. The entry set as live
 * is painted without its buttons, whose places are left to real controls. Fonts, glyph tables and
 * row heights are shared by all entries through metrics.
 */
#include "debug/views/DebugConsoleDelegate.h"

#include "debug/DebugConsoleModel.h"
#include "debug/DebugTexts.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>

#include <array>

namespace velmora::debug::views {

namespace {

constexpr int kButton = 20;   // a copy button's square
// Centred in a button's square, the icon leaves 3 pixels on each side.
constexpr int kIcon = 14;
constexpr int kSpacing = 4;   // between the parts of an entry
constexpr int kIndent = 16;   // of the response and progress rows
// The OK button is 6 pixels lower than this, with 3 above and 3 below.
constexpr int kAlertHeight = 28;

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QFont scaled(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// Draws plain printable ASCII lines of the monospaced font as glyph runs: a long answer is
// shown a frame at a time while it streams, and laying out every line as text costs more than a
// frame. Any other line is drawn as text.
class AsciiLines {
public:
    explicit AsciiLines(const QFont& font)
        : m_font(QRawFont::fromFont(font)) {
        // Looks up the glyph and advance of each character from space to "~" once, so that draw
        // needs only table reads. A glyph index of 0 stands for a character the font lacks.
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            const QList<quint32> glyph = m_font.glyphIndexesForString(QString(QChar(c)));
            m_glyphs[c] = glyph.isEmpty() ? 0 : glyph.first();
            m_advances[c] = glyph.isEmpty() ? 0 : m_font.advancesForGlyphIndexes(glyph).value(0).x();
        }
    }

    // Draws `line` from `origin` (on the baseline), up to `width`; false when it is not plain.
    bool draw(QPainter* painter, QPointF origin, QStringView line, qreal width) const {
        if (!m_font.isValid())
            return false;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(line.size());
        positions.reserve(line.size());
        qreal x = 0;
        for (QChar c : line) {
            // The check goes on past the visible width, and nothing is painted until the whole
            // line has passed. On false the caller can therefore draw the line as text without
            // painting over a first half. A tab is below 0x20 and takes that way too.
            const char16_t code = c.unicode();
            if (code < 0x20 || code >= 0x7F || m_glyphs[code] == 0)
                return false;
            // A glyph is kept when it starts inside the width, so the last one can reach beyond
            // it. With advances of 8 and a width of 20, glyphs at 0, 8 and 16 are drawn and the
            // third ends at 24.
            if (x < width) {
                glyphs.append(m_glyphs[code]);
                positions.append(QPointF(x, 0));
            }
            x += m_advances[code];
        }
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter->drawGlyphRun(origin, run);
        return true;
    }

private:
    QRawFont m_font;
    std::array<quint32, 0x7F> m_glyphs{};
    std::array<qreal, 0x7F> m_advances{};
};

// What the entries share for measuring and painting. Members are initialised in the order
// declared, and later ones use earlier ones: `ascii` needs `mono`, `commandAscii` needs `command`,
// `promptText` needs `prompt`. Moving a font below its user would read it before it exists.
struct DebugConsoleDelegate::Metrics {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    AsciiLines ascii{mono};
    QFont command = withWeight(mono, QFont::Medium);
    AsciiLines commandAscii{command};
    QFont prompt = withWeight(QApplication::font(), QFont::Bold);
    // Laid out once for the bold font. The trailing space belongs to its width, which
    // paintCommandLine uses as the gap before the command.
    QStaticText promptText = [this] {
        QStaticText text(consolePrompt() + QLatin1Char(' '));
        text.prepare({}, prompt);
        return text;
    }();
    QFont caption = scaled(QApplication::font(), 0.85);
    AsciiLines captionAscii{caption};
    QFont headline = withWeight(QApplication::font(), QFont::DemiBold);
    int line = QFontMetrics(mono).lineSpacing();
    // At least as tall as the copy button, so that the button fits in a line with a small font.
    int commandLine = std::max(QFontMetrics(command).height(), kButton);
    int progressRow = std::max(QFontMetrics(caption).height(), 12);
};

DebugConsoleDelegate::DebugConsoleDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

const QPixmap& DebugConsoleDelegate::icon(Target target) {
    // Drawn once: every entry shows them.
    static const QPixmap plain = SymbolIcons::icon(QStringLiteral("doc.on.doc")).pixmap(kIcon, kIcon);
    static const QPixmap fill = SymbolIcons::icon(QStringLiteral("doc.on.doc.fill")).pixmap(kIcon, kIcon);
    return target == Target::CopyBoth ? fill : plain;
}

// Only stores the index, which paint compares with each entry; nothing here asks for a repaint.
void DebugConsoleDelegate::setLiveIndex(const QModelIndex& index) {
    m_live = index;
}

const DebugConsoleDelegate::Metrics& DebugConsoleDelegate::metrics() const {
    // Built at the first call, which needs a running QApplication for its fonts, and kept for all
    // delegates.
    static const Metrics shared;
    return shared;
}

QString DebugConsoleDelegate::targetName(Target target) {
    // The spoken and tooltip-style name of a button; None has an empty one.
    switch (target) {
    case Target::CopyCommand:
        return QStringLiteral("Copy command");
    case Target::CopyResponse:
        return QStringLiteral("Copy response");
    case Target::CopyBoth:
        return QStringLiteral("Copy command and response");
    case Target::CloseAlert:
        return QStringLiteral("OK");
    case Target::None:
        break;
    }
    return {};
}

namespace {

int responseHeight(int lines, int lineSpacing) {
    // Never lower than the two stacked copy buttons, 2 * 20 + 4 = 44 pixels. With a line spacing
    // of 16, two lines take 44 and ten take 160.
    return std::max(lines * lineSpacing, 2 * kButton + kSpacing);
}

} // namespace

QSize DebugConsoleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const Metrics& m = metrics();
    // The space above and below the entry, the command line and the gap under it. With a command
    // line of 20, a line spacing of 16 and ten response lines, the entry is 8 + 20 + 4 + 160 = 192
    // high, and 224 with the notice.
    int height = 2 * kSpacing + m.commandLine + kSpacing;
    height += index.data(DebugConsoleModel::AnsweredRole).toBool()
                  ? responseHeight(index.data(DebugConsoleModel::ShownLinesRole).toInt(), m.line)
                  : m.progressRow;
    if (index.data(DebugConsoleModel::CopyAlertRole).toBool())
        height += kSpacing + kAlertHeight;
    // The width is a fixed hint; only the height depends on the entry.
    return {240, height};
}

// Gives the button squares of an entry in the coordinates of `rect`, for painting as well as for
// mouse hits. The notice's button comes last and only while the notice shows.
QList<std::pair<DebugConsoleDelegate::Target, QRect>> DebugConsoleDelegate::targets(const QRect& rect,
                                                                                     const QModelIndex& index) const {
    const Metrics& m = metrics();
    const QRect inner = rect.adjusted(8, kSpacing, -8, -kSpacing);
    QList<std::pair<Target, QRect>> found;
    // QRect::right() is the last pixel inside, hence the + 1: with an inner right of 291 the
    // square starts at 272 and ends at 291.
    const int right = inner.right() - kButton + 1;
    found.append({Target::CopyCommand, QRect(right, inner.top() + (m.commandLine - kButton) / 2, kButton, kButton)});
    int y = inner.top() + m.commandLine + kSpacing;
    if (index.data(DebugConsoleModel::AnsweredRole).toBool()) {
        const int block = responseHeight(index.data(DebugConsoleModel::ShownLinesRole).toInt(), m.line);
        // Centres the pair of buttons in the response. In a block of 160 the first starts (160 -
        // 44) / 2 = 58 pixels down, and in the lowest block of 44 at its top.
        const int top = y + (block - 2 * kButton - kSpacing) / 2;
        found.append({Target::CopyResponse, QRect(right, top, kButton, kButton)});
        found.append({Target::CopyBoth, QRect(right, top + kButton + kSpacing, kButton, kButton)});
        y += block;
    } else {
        y += m.progressRow;
    }
    if (index.data(DebugConsoleModel::CopyAlertRole).toBool()) {
        const int okWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("OK")) + 24;
        const int titleWidth = QFontMetrics(m.headline).horizontalAdvance(QStringLiteral("Copied to Clipboard"));
        // Must match the rectangle that paintAlert computes for the drawn OK button, in offsets
        // and in width.
        found.append({Target::CloseAlert, QRect(inner.left() + kIndent + titleWidth + 12, y + kSpacing + 3, okWidth,
                                                kAlertHeight - 6)});
    }
    return found;
}

namespace {

// The entry's background: a rounded rectangle, filled as a plain rectangle but for its two ends,
// which costs little however tall the entry is.
void paintBackground(QPainter* painter, const QRect& rect, const QColor& fill, const QPen& outline) {
    constexpr int radius = 6;
    // The middle and the two ends must not overlap: the fill is translucent, and a strip painted
    // twice would look darker. For a height of 100 the middle covers rows 6 to 93, the ends 0 to 5
    // and 94 to 99.
    painter->fillRect(rect.adjusted(0, radius, 0, -radius), fill);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    for (const QRect& end : {QRect(rect.left(), rect.top(), rect.width(), radius),
                             QRect(rect.left(), rect.bottom() + 1 - radius, rect.width(), radius)}) {
        painter->save();
        // Intersecting keeps the clip the painter already had, so nothing is drawn outside the
        // region given to it.
        painter->setClipRect(end, Qt::IntersectClip);
        // Each end is cut from a rounded rectangle 24 pixels high, placed so that only its outer
        // corners fall in the strip. For a height of 100 the lower one starts at 100 - 24 = 76.
        const int top = end.top() == rect.top() ? rect.top() : rect.bottom() + 1 - 4 * radius;
        painter->drawRoundedRect(QRectF(rect.left(), top, rect.width(), 4 * radius), radius, radius);
        painter->restore();
    }
    if (outline.style() != Qt::NoPen) {
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards, the outline's centre runs through the middle of the edge pixels.
        painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

void DebugConsoleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const Metrics& m = metrics();
    const ui::ThemeColors& colors = ui::currentColors();
    painter->save();
    paintBackground(painter, option.rect, ui::withOpacity(colors.secondaryText, 0.05),
                    option.state & QStyle::State_Selected
                        ? QPen(ui::withOpacity(option.palette.highlight().color(), 0.6), 1.5)
                        : QPen(Qt::NoPen));
    const QRect inner = option.rect.adjusted(8, kSpacing, -8, -kSpacing);
    // The line ends 4 pixels before the copy button's square, so a long command does not run under
    // the icon.
    paintCommandLine(painter, QRect(inner.left(), inner.top(), inner.width() - kButton - 4, m.commandLine), option,
                     index);
    const bool live = index == m_live; // its buttons are real controls
    for (const auto& [target, spot] : targets(option.rect, index))
        if (target != Target::CloseAlert && !live)
            painter->drawPixmap(spot.center() - QPoint(kIcon / 2, kIcon / 2) + QPoint(1, 1), icon(target));

    const int top = inner.top() + m.commandLine + kSpacing;
    // Starts without a height: the branch below sets it, and the notice is then placed under its
    // bottom edge. The width leaves out the button column and a gap of 8.
    QRect below(inner.left() + kIndent, top, inner.width() - kIndent - kButton - 8, 0);
    if (index.data(DebugConsoleModel::AnsweredRole).toBool()) {
        below.setHeight(responseHeight(index.data(DebugConsoleModel::ShownLinesRole).toInt(), m.line));
        paintResponse(painter, below, index);
    } else {
        below.setHeight(m.progressRow);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::withOpacity(option.palette.highlight().color(), 0.6));
        // A still mark in place of the moving progress bar, centred in the row; the text starts 8
        // pixels after it.
        painter->drawRoundedRect(QRect(below.left(), below.center().y() - 2, 20, 4), 2, 2);
        painter->setFont(m.caption);
        painter->setPen(colors.secondaryText);
        painter->drawText(below.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Executing..."));
    }
    if (index.data(DebugConsoleModel::CopyAlertRole).toBool())
        paintAlert(painter, QRect(below.left(), below.bottom() + 1 + kSpacing, below.width(), kAlertHeight), !live);
    painter->restore();
}

// Paints from both ends inwards: the prompt on the left, the time on the right, then the command
// in what is left. `line` is a copy that shrinks after each step, so the order matters.
void DebugConsoleDelegate::paintCommandLine(QPainter* painter, QRect line, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const Metrics& m = metrics();
    painter->setFont(m.prompt);
    painter->setPen(ui::namedColor(ui::NamedColor::Blue));
    painter->drawStaticText(line.left(), line.top() + (line.height() - m.promptText.size().height()) / 2, m.promptText);
    line.setLeft(line.left() + int(m.promptText.size().width()));
    // Plain texts as glyph runs, any other through the text layout.
    auto draw = [&](const AsciiLines& ascii, const QFont& font, const QString& text, int x, int width) {
        const QFontMetrics fm(font);
        // Centres the font's height in the line and goes down to the baseline. In a line of 20, a
        // font with height 16 and ascent 12 has its baseline 2 + 12 = 14 pixels down.
        const int baseline = line.top() + (line.height() - fm.height()) / 2 + fm.ascent();
        if (!ascii.draw(painter, QPointF(x, baseline), text, width)) {
            painter->setFont(font);
            // Text that is too long ends in an ellipsis here, while a plain line drawn as glyphs
            // just stops at the width.
            painter->drawText(x, baseline, fm.elidedText(text, Qt::ElideRight, width));
        }
    };
    painter->setPen(ui::currentColors().secondaryText);
    const QString time = index.data(DebugConsoleModel::TimeTextRole).toString();
    const int timeWidth = QFontMetrics(m.caption).horizontalAdvance(time);
    draw(m.captionAscii, m.caption, time, line.right() + 1 - timeWidth, timeWidth + 1);
    // Keeps 8 pixels free before the time. With a right edge of 267 and a time 40 wide, the time
    // starts at 228 and the command ends at 219.
    line.setRight(line.right() - timeWidth - 8);
    painter->setPen(option.palette.text().color());
    draw(m.commandAscii, m.command, index.data(DebugConsoleModel::CommandRole).toString(), line.left(), line.width());
}

void DebugConsoleDelegate::paintResponse(QPainter* painter, const QRect& area, const QModelIndex& index) const {
    const Metrics& m = metrics();
    // Set for lines that are drawn as text; glyph runs carry their own font.
    painter->setFont(m.mono);
    painter->setPen(ui::currentColors().secondaryText);
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    // Line by line, only those inside what is being painted: an answer can have many.
    const QString text = index.data(DebugConsoleModel::ShownResponseRole).toString();
    const QRect exposed = painter->clipBoundingRect().toAlignedRect().intersected(area);
    const int ascent = QFontMetrics(m.mono).ascent();
    int y = area.top();
    qsizetype from = 0;
    // `<=` lets an empty last line take its turn: "ab\n" gives a line from 0, an empty one from 3,
    // and ends when `from` is 4. The second condition stops below the exposed part.
    while (from <= text.size() && y <= exposed.bottom()) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0)
            to = text.size();
        // Skips lines that end above the exposed part but still counts their height. With lines of
        // 16 from the top 0 and an exposed part from 160 to 200, only those at 160, 176 and 192
        // are drawn.
        if (y + m.line > exposed.top()) {
            // At most 1000 characters of a line are looked at, which bounds the cost of a very
            // long one.
            const QStringView line = QStringView(text).mid(from, std::min<qsizetype>(to - from, 1000));
            if (!m.ascii.draw(painter, QPointF(area.left(), y + ascent), line, area.width()))
                painter->drawText(area.left(), y + ascent, line.toString());
        }
        y += m.line;
        from = to + 1;
    }
    painter->restore();
}

// Paints the notice's title and, unless the entry is live, a picture of its button. The button has
// no behaviour of its own: a click on it is found through targets.
void DebugConsoleDelegate::paintAlert(QPainter* painter, const QRect& area, bool withButton) const {
    const Metrics& m = metrics();
    painter->setFont(m.headline);
    painter->setPen(QApplication::palette().text().color());
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Copied to Clipboard"));
    if (!withButton)
        return;
    const int okWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("OK")) + 24;
    // The same sums as in targets, where `area.left()` is the inner edge plus the indent; a change
    // here needs the same change there.
    const QRect ok(area.left() + QFontMetrics(m.headline).horizontalAdvance(QStringLiteral("Copied to Clipboard")) + 12,
                   area.top() + 3, okWidth, kAlertHeight - 6);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(ui::withOpacity(ui::currentColors().secondaryText, 0.5));
    painter->setBrush(QApplication::palette().button());
    painter->drawRoundedRect(QRectF(ok).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter->setFont(QApplication::font());
    painter->setPen(QApplication::palette().buttonText().color());
    painter->drawText(ok, Qt::AlignCenter, QStringLiteral("OK"));
}

// Acts on the release of the left button alone; where the button went down is not looked at.
// Events other than a release go to the base class, and a release of another button is left
// unhandled.
bool DebugConsoleDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // `option.rect` must be the rectangle the entry was painted in, since targets derives the
    // squares from it and the mouse position is compared in the same coordinates.
    for (const auto& [target, spot] : targets(option.rect, index))
        if (spot.contains(mouse->position().toPoint())) {
            // The delegate copies nothing itself; the receiver of the signal acts on the entry and
            // target. Returning true marks the release as handled.
            emit pressed(index, target);
            return true;
        }
    return false;
}

} // namespace velmora::debug::views
