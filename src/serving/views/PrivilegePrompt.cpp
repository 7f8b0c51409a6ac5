/*
 * Gives the Caddy manager a callback that shows its question as a dialog and passes the answer on.
 */
#include "serving/views/PrivilegePrompt.h"

#include "serving/CaddyManager.h"
#include "ui/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace velmora::serving::views {

void connectPrivilegePrompt(CaddyManager& caddy, QWidget* window) {
    // Turns null when the window is destroyed, so the stored callback holds no dangling pointer.
    QPointer<QWidget> parent(window);
    caddy.setPrivilegePrompt(
        [parent](const QString& title, const QString& text, std::function<void(bool)> answer) {
            ui::MessageBox::confirm(parent.data(), title, text, QStringLiteral("Continue"), false,
                                    std::move(answer));
        });
}

} // namespace velmora::serving::views
