#include "git/views/LinesView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QStringListModel>

#include <algorithm>

namespace velmora::git::views {

LinesView::LinesView(QWidget* parent)
    : QListView(parent)
    , m_model(new QStringListModel(this)) {
    setModel(m_model);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QApplication::font().pointSizeF() * 0.85);
    setFont(font);
    setAccessibleDescription(QStringLiteral("Select lines and press Ctrl+C to copy them"));
}

void LinesView::setLines(const QStringList& lines) {
    m_model->setStringList(lines);
}

QStringList LinesView::lines() const {
    return m_model->stringList();
}

QString LinesView::selectedText() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList text;
    for (const QModelIndex& index : selected)
        text.append(index.data().toString());
    return text.join(QLatin1Char('\n'));
}

void LinesView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace velmora::git::views
