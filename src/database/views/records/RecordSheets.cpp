/*
 * Fills a dialog handed in by the caller with a fixed stack of header, scrolling body and footer,
 * and returns the places left open for the caller's own buttons and widgets. A separate lookup
 * finds a button below a widget by its accessible name.
 */
#include "database/views/records/RecordSheets.h"

#include "ui/Widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>

namespace velmora::database::records {

SheetFrame buildSheetFrame(QDialog* sheet, const QString& windowTitle, const QString& title,
                           const QString& subtitle) {
    sheet->setWindowTitle(windowTitle);
    sheet->setAccessibleName(windowTitle);
    sheet->setFixedSize(600, 700);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SheetFrame frame;
    auto* header = new ui::Card(sheet);
    auto* row = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(title, ui::TextStyle::Title2, header));
    if (!subtitle.isEmpty())
        titles->addWidget(ui::makeLabel(subtitle, ui::TextStyle::Subheadline, header, true));
    row->addLayout(titles);
    row->addStretch(1);
    frame.headerButtons = new QHBoxLayout;
    frame.headerButtons->setSpacing(8);
    row->addLayout(frame.headerButtons);
    header->contentLayout()->addLayout(row);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(sheet));

    auto* scroll = new QScrollArea(sheet);
    // Lets the scroll area stretch the body to the viewport's width; otherwise the body would keep
    // its own size.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    frame.body = new QVBoxLayout(body);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    layout->addWidget(ui::makeDivider(sheet));

    frame.footer = new ui::Card(sheet);
    layout->addWidget(frame.footer);
    return frame;
}

QPushButton* findButton(const QWidget* root, const QString& accessibleName) {
    // isVisibleTo asks whether the button would show once root does, so the lookup also works
    // before root is on screen, yet passes over buttons on hidden pages.
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->accessibleName() == accessibleName && b->isVisibleTo(root))
            return b;
    return nullptr;
}

} // namespace velmora::database::records
