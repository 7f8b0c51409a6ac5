#include "sites/views/LogRowPainter.h"

#include "sites/views/LogText.h"

#include <QPainter>

#include <algorithm>

namespace velmora::sites::views {

namespace {

int narrowestAsciiAdvance(const QFontMetrics& metrics) {
    int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c)
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QLatin1Char(c)));
    return std::max(1, narrowest);
}

// The printable ASCII character a one-line row shows for `c` (white space shows as a blank, as
// in drawText's single-line form), as an offset from ' '; -1 for anything else.
int asciiIndex(QChar c) {
    const char16_t code = c.unicode();
    if (code >= 0x20 && code < 0x7f)
        return code - 0x20;
    return code == u'\n' || code == u'\t' || code == u'\r' || code == u'\v' || code == u'\f' ? 0 : -1;
}

bool isPlainAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return asciiIndex(c) >= 0; });
}

} // namespace

LogRowPainter::LogRowPainter(const QFont& font)
    : m_font(font)
    , m_metrics(m_font)
    // At least the nominal width, and never so narrow that the milliseconds are cut off.
    , m_timeWidth(std::max(timeMinimumWidth, m_metrics.horizontalAdvance(QStringLiteral("00:00:00.000"))))
    , m_narrowestAscii(narrowestAsciiAdvance(m_metrics))
    , m_ascent(m_metrics.ascent())
    , m_height(m_metrics.height())
    , m_averageCharWidth(std::max(1, m_metrics.averageCharWidth()))
    , m_rawFont(QRawFont::fromFont(m_font)) {
    QString ascii;
    for (char c = ' '; c <= '~'; ++c)
        ascii.append(QLatin1Char(c));
    const QList<quint32> glyphs = m_rawFont.isValid() ? m_rawFont.glyphIndexesForString(ascii) : QList<quint32>{};
    if (glyphs.size() == ascii.size() && !glyphs.contains(0u)) {
        m_asciiGlyphs = glyphs;
        for (const QPointF& advance : m_rawFont.advancesForGlyphIndexes(glyphs))
            m_asciiAdvances.append(advance.x());
    }
    m_run.setRawFont(m_rawFont);
}

bool LogRowPainter::drawAscii(QPainter* painter, QPoint baseline, QStringView text) const {
    if (m_asciiGlyphs.isEmpty() || !isPlainAscii(text))
        return false;
    m_runGlyphs.resize(text.size());
    m_runPositions.resize(text.size());
    qreal x = baseline.x();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int at = asciiIndex(text[i]);
        m_runGlyphs[i] = m_asciiGlyphs[at];
        m_runPositions[i] = QPointF(x, baseline.y());
        x += m_asciiAdvances[at];
    }
    m_run.setGlyphIndexes(m_runGlyphs);
    m_run.setPositions(m_runPositions);
    painter->drawGlyphRun(QPointF(0, 0), m_run);
    return true;
}

// A message can be a whole pipe read, tens of thousands of characters, and laying all of it out for
// every painted row stalls the pane. Printable ASCII (most output) is cut where no character can
// show any more; other text keeps twice the characters of average width that fit, which leaves room
// for narrow and zero-width characters.
QString LogRowPainter::visiblePart(const QString& text, int width) const {
    const qsizetype fits = qsizetype(std::max(width, 0) / m_narrowestAscii) + 2;
    if (text.size() <= fits)
        return text;
    if (isPlainAscii(QStringView(text).first(fits)))
        return text.left(fits);
    const qsizetype most = 2 * qsizetype(std::max(width, 0) / m_averageCharWidth) + 16;
    if (text.size() <= most)
        return text;
    return text.left(text.at(most - 1).isHighSurrogate() ? most - 1 : most);
}

const QString& LogRowPainter::elidedProcess(const QString& name) const {
    auto it = m_elidedProcesses.find(name);
    if (it == m_elidedProcesses.end()) {
        if (m_elidedProcesses.size() > 64) // names come and go with the lines; keep it small
            m_elidedProcesses.clear();
        it = m_elidedProcesses.insert(name, m_metrics.elidedText(name, Qt::ElideRight, processWidth));
    }
    return it.value();
}

void LogRowPainter::paint(QPainter* painter, const QRect& rowRect, const LogRowContent& row, bool selected) const {
    painter->save();
    if (selected)
        painter->fillRect(rowRect, QColor(255, 255, 255, 40));
    painter->setFont(m_font);
    const QRect area = rowRect.adjusted(0, 1, 0, -1);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const auto draw = [&](const QRect& box, const QColor& color, const QString& text) {
        painter->setPen(color);
        painter->setClipRect(box);
        if (!drawAscii(painter, QPoint(box.left(), box.top() + m_ascent), text))
            painter->drawText(box, flags, text);
    };
    QRect time(area.left(), area.top(), m_timeWidth, area.height());
    draw(time, colorValue(LogColor::Gray), row.time);
    QRect process(time.right() + 1 + spacing, area.top(), processWidth, area.height());
    draw(process, row.processColor, elidedProcess(row.process));
    QRect message(process.right() + 1 + spacing, area.top(), area.right() - process.right() - spacing,
                  area.height());
    draw(message, row.messageColor, visiblePart(row.lead, message.width()));
    painter->restore();
}

} // namespace velmora::sites::views
