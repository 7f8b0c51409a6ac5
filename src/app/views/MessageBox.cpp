/*
 * Passes message boxes on to QMessageBox unless an answer was set beforehand, and records the text
 * of each either way.
 */
#include "app/views/MessageBox.h"

namespace velmora {

namespace {
std::optional<QMessageBox::StandardButton> g_nextAnswer;
QString g_lastText;
} // namespace

QMessageBox::StandardButton MessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) {
    g_lastText = text;
    // The exchange empties the stored answer as it returns it, so it serves one box and the next
    // is shown normally.
    if (g_nextAnswer)
        return *std::exchange(g_nextAnswer, std::nullopt);
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    g_nextAnswer = answer;
}

QString MessageBox::lastText() {
    return g_lastText;
}

} // namespace velmora
