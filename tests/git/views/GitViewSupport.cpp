/*
 * Lays out a row's buttons, then clicks the centre of the first one with the wanted id; an unknown
 * id fails the test without a click.
 */
#include "GitViewSupport.h"

#include <QTest>

namespace velmora::test {

void clickRowButton(QAbstractItemView& view, const QRect& row, const QList<ui::RowButton>& buttons, int id,
                    int rightMargin) {
    const QList<QRect> rects = ui::RowButtons::layout(row, buttons, rightMargin);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i].id == id) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rects[i].center());
            return;
        }
    ADD_FAILURE() << "no row button " << id;
}

} // namespace velmora::test
