#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QString>

class QPainter;
class QRect;

namespace velmora::sites::views {

// What one row of the log pane shows.
struct LogRowContent {
    QString time;
    QString process; // "[name]"
    QColor processColor;
    QString lead; // the start of the message without codes
    QColor messageColor;
};

// Draws log rows in one font: time (gray), "[process]" (elided to its column, in its colour) and
// the message in its colour, each clipped to its column. Holds the font's glyphs and scratch
// buffers, so one painter serves one thread.
class LogRowPainter {
public:
    explicit LogRowPainter(const QFont& font);

    void paint(QPainter* painter, const QRect& rowRect, const LogRowContent& row, bool selected) const;
    const QFontMetrics& metrics() const { return m_metrics; }
    int lineHeight() const { return m_height; } // the metrics' height
    int timeWidth() const { return m_timeWidth; }

    static constexpr int timeMinimumWidth = 80;
    static constexpr int processWidth = 60;
    static constexpr int spacing = 8;

private:
    // The part of a message that can show in `width`, so that no more text than fits is laid out.
    QString visiblePart(const QString& text, int width) const;
    const QString& elidedProcess(const QString& name) const;
    // Draws printable ASCII from the font's own glyphs, without shaping; false for other text.
    bool drawAscii(QPainter* painter, QPoint baseline, QStringView text) const;

    QFont m_font;
    QFontMetrics m_metrics;
    int m_timeWidth;
    int m_narrowestAscii; // the smallest advance of a printable ASCII character
    // Asked of the metrics once: each question locks the application's font database, which the
    // painters of other threads use too.
    int m_ascent;
    int m_height;
    int m_averageCharWidth;
    mutable QHash<QString, QString> m_elidedProcesses; // a site has a handful of processes
    // Glyphs and advances of the printable ASCII characters (' ' to '~'); empty when the font
    // lacks any of them. Shaping adds nothing for them in a row's font, and costs most of a paint.
    QRawFont m_rawFont;
    QList<quint32> m_asciiGlyphs;
    QList<qreal> m_asciiAdvances;
    mutable QGlyphRun m_run;
    mutable QList<quint32> m_runGlyphs;
    mutable QList<QPointF> m_runPositions;
};

} // namespace velmora::sites::views
