#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStyledItemDelegate>

namespace velmora::sites::views {

// Draws one log line as the terminal pane shows it: time (80 wide, gray), "[process]" (60 wide, in
// the process's colour) and the message in its colour, monospaced at caption size, 8 apart.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRowDelegate(QObject* parent = nullptr);
    static QFont rowFont();
    static int timeColumnWidth();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int timeWidth = 80;
    static constexpr int processWidth = 60;
    static constexpr int spacing = 8;

private:
    // The part of a message that can show in `width`, so that no more text than fits is laid out.
    QString visiblePart(const QString& text, int width) const;
    const QString& elidedProcess(const QString& name) const;
    // Draws printable ASCII from the font's own glyphs, without shaping; false for other text.
    bool drawAscii(QPainter* painter, QPoint baseline, QStringView text) const;

    // Worked out once: every row is drawn in the same font.
    QFont m_font;
    QFontMetrics m_metrics;
    int m_timeWidth;
    int m_narrowestAscii; // the smallest advance of a printable ASCII character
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
