/*
 * Shows a list of text lines through a small list model and copies the selected ones. setLines
 * hands the view's font to the model, which resets its rows and works out one size that each row
 * reports as its size hint, so the view need not measure lines one by one. The text lives in the
 * model alone, and lines() reads it back from there.
 */
#include "git/views/LinesView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>

#include <algorithm>

namespace velmora::git::views {

// The lines, each as wide as the widest one: with uniform sizes the view lays out only what it
// shows, and the horizontal scroll bar still reaches the end of the longest line.
class LinesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setLines(const QStringList& lines, const QFont& font) {
        beginResetModel();
        m_lines = lines;
        qsizetype widest = 0;
        for (const QString& line : m_lines)
            widest = std::max(widest, line.size());
        const QFontMetrics metrics(font);
        // The width allows for the longest line plus two spare characters, each as wide as an "m":
        // a longest line of 80 gives 82 such widths. An empty list still gets a width of two.
        m_size = QSize(int(widest + 2) * metrics.horizontalAdvance(QLatin1Char('m')), metrics.height() + 2);
        endResetModel();
    }
    const QStringList& lines() const { return m_lines; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_lines[index.row()];
        return role == Qt::SizeHintRole ? QVariant(m_size) : QVariant();
    }

private:
    QStringList m_lines;
    QSize m_size;
};

LinesView::LinesView(QWidget* parent)
    : QListView(parent)
    , m_model(new LinesModel(this)) {
    setModel(m_model);
    // This holds because the model answers SizeHintRole with the same size for each row.
    setUniformItemSizes(true);
    // Rows are laid out 2000 at a time with the event loop running in between, so a long text does
    // not block the window.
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
    // The row size is fixed from the font at this moment; after a font change the lines must be
    // set again to be measured anew.
    m_model->setLines(lines, font());
}

QStringList LinesView::lines() const {
    return m_model->lines();
}

QString LinesView::selectedText() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    // The selection model lists rows in no promised order, for example when lines are picked from
    // bottom to top, so they are sorted back into text order.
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
