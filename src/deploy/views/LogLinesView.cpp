/*
 * Gathers incoming lines in m_pending and moves them to the model in batches, so the list repaints
 * far less often than lines arrive. appendLines() starts a single-shot timer, whose timeout runs
 * flush(); flush() moves one batch and queues itself again while lines remain. setLines() bypasses
 * the queue and discards it. All of this state is used without locks, on the widget's own thread.
 */
#include "deploy/views/LogLinesView.h"

#include "deploy/views/LiveLogModel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace velmora::deploy::views {

LogLinesView::LogLinesView(QWidget* parent)
    : QListView(parent)
    , m_model(new LiveLogModel(LiveLogModel::kMaxLines, this)) {
    setModel(m_model);
    // Lets the view measure one row and reuse that size, which matters with thousands of lines.
    setUniformItemSizes(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    setFont(font);
    setAccessibleName(tr("Log lines"));
    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushIntervalMs);
    connect(&m_flush, &QTimer::timeout, this, &LogLinesView::flush);
}

void LogLinesView::setLines(const QStringList& lines) {
    // Waiting lines belong to the old content and would otherwise be added after the new. A flush
    // already queued by flush() itself finds nothing pending and returns.
    m_pending.clear();
    m_flush.stop();
    m_model->setLines(lines);
}

void LogLinesView::appendLines(const QStringList& lines) {
    m_pending += lines;
    // Lines beyond what the list keeps would only be dropped again.
    if (m_pending.size() > LiveLogModel::kMaxLines)
        m_pending.remove(0, m_pending.size() - LiveLogModel::kMaxLines);
    // A running timer is not restarted; otherwise a steady stream of lines would keep postponing
    // the flush.
    if (!m_flush.isActive())
        m_flush.start();
}

void LogLinesView::flush() {
    m_flush.stop();
    if (m_pending.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    // Read before the lines are added, because they extend the scroll range and a view at the end
    // would no longer look so. A reader who has scrolled up is left in place.
    const bool atEnd = bar->value() >= bar->maximum();
    // A bounded batch per turn of the event loop; the rest follows at once on the next turn.
    const qsizetype batch = std::min<qsizetype>(m_pending.size(), kFlushBatch);
    m_model->appendLines(m_pending.first(batch));
    m_pending.remove(0, batch);
    if (atEnd)
        scrollToBottom();
    if (!m_pending.isEmpty())
        QTimer::singleShot(0, this, &LogLinesView::flush);
}

QStringList LogLinesView::lines() const {
    // Includes the lines still waiting, so the result does not depend on when the last flush ran.
    return m_model->lines() + m_pending;
}

QString LogLinesView::selectedText() const {
    // The selection model lists rows in no promised order, so they are sorted to copy the text
    // from top to bottom.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList text;
    for (const QModelIndex& row : rows)
        text.append(row.data().toString());
    return text.join(QLatin1Char('\n'));
}

void LogLinesView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(selectedText());
        // Ends here because the base class handles Copy too, and would put only the current item
        // on the clipboard.
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace velmora::deploy::views
