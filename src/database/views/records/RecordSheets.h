#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmora::ui {
class Card;
}

namespace velmora::database::records {

// The frame the record sheets share: a 600 by 700 window with a header bar (a title, an optional
// subtitle, buttons on the right), a scrolling body and a footer bar, with rules between them.
struct SheetFrame {
    QHBoxLayout* headerButtons = nullptr;
    QVBoxLayout* body = nullptr;
    ui::Card* footer = nullptr;
};
SheetFrame buildSheetFrame(QDialog* sheet, const QString& windowTitle, const QString& title,
                           const QString& subtitle);

// The visible push button of a screen with the accessible name, or none.
QPushButton* findButton(const QWidget* root, const QString& accessibleName);

} // namespace velmora::database::records
