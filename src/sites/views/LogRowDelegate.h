#pragma once

#include "platform/TaskOwner.h"
#include "process/LogStream.h"
#include "sites/views/LogRowPainter.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace velmora::sites::views {

// Draws one log line as the terminal pane shows it: time (80 wide, gray), "[process]" (60 wide, in
// the process's colour) and the message in its colour, monospaced at caption size, 8 apart, on the
// black pane.
//
// Lines that are about to come on screen can be drawn ahead of time on worker threads
// (drawAhead): the row is then only copied when the list paints, which keeps a flooded pane's frames
// short on the main thread. A row that is not ready when it paints is drawn then, as before. The
// workers are shared by every log pane and live until the application begins to close: their
// threads keep their fonts and glyphs ready from one pane to the next. What a pane hands them
// holds everything its drawing needs, and a pane that goes leaves the lines not yet started.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRowDelegate(QObject* parent = nullptr);
    ~LogRowDelegate() override;
    static QFont rowFont();
    // The pane the rows are drawn on.
    static QColor paneColor() { return Qt::black; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether the size rows paint in is known, so that lines can be drawn ahead at it.
    bool canDrawAhead() const { return m_rowSize.isValid() && !m_rowSize.isEmpty(); }
    // The size rows paint in, before any has painted (the view's rectangle of a row).
    void setRowSize(QSize size) { m_rowSize = size; }
    // Starts the worker threads and readies their fonts and glyphs, so that the first lines drawn
    // ahead do not wait for that; nothing once the shared threads are ready for this font.
    void prepareWorkers();
    // Starts drawing these lines, newest last, at the size rows paint in; lines drawn or started
    // before are skipped. Nothing happens while that size is not known.
    void drawAhead(const QList<LogEntry>& entries);
    // The same, then `drawn` on the main thread once every line handed over here is drawn (or was
    // taken by a paint), unless `receiver` is gone by then. False, and no call, when no line needed
    // drawing.
    bool drawAhead(const QList<LogEntry>& entries, QObject* receiver, std::function<void()> drawn);
    // For tests: waits until the lines handed to drawAhead are drawn.
    bool waitForDrawnAhead(std::chrono::milliseconds timeout);

    static constexpr int processWidth = LogRowPainter::processWidth;
    static constexpr int spacing = LogRowPainter::spacing;

private:
    struct Ahead;
    struct AheadBatch;
    // Draws the batch's lines that no other thread has taken; on a worker thread.
    static void drawLines(AheadBatch& batch);
    // The calling worker thread's painter for `font`: fonts are not shared between threads.
    static const LogRowPainter& threadPainter(const QFont& font);
    // Copies the row drawn ahead of time when there is one for this paint; false otherwise.
    bool copyDrawnAhead(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QFont m_font;
    LogRowPainter m_painter; // for the main thread
    mutable QSize m_rowSize; // as rows were last painted
    mutable QImage::Format m_rowFormat = QImage::Format_ARGB32_Premultiplied; // of what they were painted on
    // The lines drawn ahead of time, newest last, a few screens' worth at most.
    mutable QHash<QUuid, std::shared_ptr<Ahead>> m_ahead;
    std::deque<QUuid> m_aheadOrder;
    qsizetype m_mostHandedOver = 0; // lines in one call of drawAhead, at most so far
    // Set when the delegate goes: its lines that no worker has started are left.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
};

} // namespace velmora::sites::views
