#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QEvent;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace velmora::ui {

// Small bordered buttons that a list delegate draws at the right end of a row. The delegate asks
// for their rectangles, paints them and, in editorEvent(), asks which one a click released on.
// A screen that uses them also offers each action on real buttons for the current row, so that
// the keyboard and assistive tools reach them.
struct RowButton {
    int id = 0;
    QString text;
    bool enabled = true;
};

class RowButtons {
public:
    // Right-aligned in `row`, `rightMargin` from its right edge, 6 apart, vertically centred.
    static QList<QRect> layout(const QRect& row, const QList<RowButton>& buttons, int rightMargin = 12);
    // The total width the buttons take, margin included.
    static int width(const QList<RowButton>& buttons, int rightMargin = 12);
    static void paint(QPainter& painter, const QStyleOptionViewItem& option, const QList<RowButton>& buttons,
                      const QList<QRect>& rects);
    // The id of the enabled button a mouse release at `event` hits, or -1.
    static int hit(const QEvent* event, const QList<RowButton>& buttons, const QList<QRect>& rects);
};

// Return or Enter on `list` runs the row's main action (the one a double click would).
void activateOnReturn(QWidget* list, std::function<void()> action);

// A page with a busy bar and its text, centred, shown while a list loads.
QWidget* makeLoadingPage(const QString& text, QWidget* parent);

} // namespace velmora::ui
