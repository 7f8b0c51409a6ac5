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
}

void LogLinesView::setLines(const QStringList& lines) {
    m_model->setLines(lines);
}

void LogLinesView::appendLines(const QStringList& lines) {
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    m_model->appendLines(lines);
    if (atEnd)
        scrollToBottom();
}

QStringList LogLinesView::lines() const {
    return m_model->lines();
}

QString LogLinesView::selectedText() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList text;
    for (const QModelIndex& row : rows)
        text.append(row.data().toString());
    return text.join(QLatin1Char('\n'));
}

void LogLinesView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace velmora::deploy::views
