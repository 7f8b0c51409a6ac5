/*
 * Draws and hit-tests buttons that exist as rectangles inside a list row, not as widgets. A caller
 * gets the rectangles from layout() and passes the same list to paint() and hit(), which pair
 * button and rectangle by index. Two helpers for the screens around such lists follow: a key
 * filter that runs an action on Return, and a centred busy page.
 */
#include "ui/RowButtons.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QStyleOptionViewItem>

namespace velmora::ui {

namespace {

constexpr int kSpacing = 6;
constexpr int kHeight = 22;

QFont buttonFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// Measured in the font that paint() draws with, so the text fits; the 20 leaves 10 pixels on
// either side of it.
int buttonWidth(const RowButton& button) {
    return QFontMetrics(buttonFont()).horizontalAdvance(button.text) + 20;
}

} // namespace

// Places from the last button leftwards, yet keeps each rectangle at its button's index. In a row
// 300 wide starting at 0, right() is 299, so with a margin of 12 a 50-wide last button covers x
// 238 to 287 and the one before it ends at 231.
QList<QRect> RowButtons::layout(const QRect& row, const QList<RowButton>& buttons, int rightMargin) {
    QList<QRect> rects(buttons.size());
    int right = row.right() - rightMargin;
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const int w = buttonWidth(buttons[i]);
        rects[i] = QRect(right - w + 1, row.center().y() - kHeight / 2, w, kHeight);
        right -= w + kSpacing;
    }
    return rects;
}

// Counts a gap for each button, the first included, so the text beside them keeps its distance:
// widths 50 and 40 with margin 12 give 114.
int RowButtons::width(const QList<RowButton>& buttons, int rightMargin) {
    int total = rightMargin;
    for (const RowButton& button : buttons)
        total += buttonWidth(button) + kSpacing;
    return total;
}

void RowButtons::paint(QPainter& painter, const QStyleOptionViewItem&, const QList<RowButton>& buttons,
                       const QList<QRect>& rects) {
    const ThemeColors colors = currentColors();
    painter.save();
    painter.setFont(buttonFont());
    for (qsizetype i = 0; i < buttons.size() && i < rects.size(); ++i) {
        // Half a pixel inwards puts the one-pixel outline on pixel centres and keeps it inside the
        // rectangle.
        const QRectF rect = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(colors.separator);
        painter.setBrush(colors.controlBackground);
        painter.drawRoundedRect(rect, 5, 5);
        painter.setPen(buttons[i].enabled ? colors.text : colors.secondaryText);
        painter.drawText(rects[i], Qt::AlignCenter, buttons[i].text);
    }
    painter.restore();
}

// The rectangles must be in the same coordinates as the mouse position, that is, those of the
// widget receiving the event. Since -1 means no hit, no button should use it as its id.
int RowButtons::hit(const QEvent* event, const QList<RowButton>& buttons, const QList<QRect>& rects) {
    if (event->type() != QEvent::MouseButtonRelease)
        return -1;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return -1;
    for (qsizetype i = 0; i < buttons.size() && i < rects.size(); ++i)
        if (buttons[i].enabled && rects[i].contains(mouse->position().toPoint()))
            return buttons[i].id;
    return -1;
}

namespace {
class ReturnKey : public QObject {
public:
    ReturnKey(QObject* parent, std::function<void()> action)
        : QObject(parent)
        , m_action(std::move(action)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The action must not be empty, as calling an empty std::function throws. Returning true
        // then keeps the key from the list's own handling.
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};
} // namespace

// The list owns the filter, so both go together. Each call adds another filter; the one installed
// last sees the key first and consumes it.
void activateOnReturn(QWidget* list, std::function<void()> action) {
    list->installEventFilter(new ReturnKey(list, std::move(action)));
}

QWidget* makeLoadingPage(const QString& text, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar(page);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    bar->setAccessibleName(text);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(makeLabel(text, TextStyle::Body, page, true), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace velmora::ui
