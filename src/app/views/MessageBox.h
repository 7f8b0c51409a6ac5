#pragma once

#include <QMessageBox>

#include <optional>

namespace velmora {

// Every message box of the application goes through here, so a test answers it in advance
// (setNextAnswer) instead of a window waiting for a click.
class MessageBox {
public:
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton);
    // The answer of the next box, which is then not shown.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The text of the last box asked, shown or answered in advance.
    static QString lastText();
};

} // namespace velmora
