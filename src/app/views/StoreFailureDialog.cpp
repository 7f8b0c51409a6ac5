/*
 * Puts the store's path and the reason it failed into one question and turns the button pressed
 * into a StoreChoice.
 */
#include "app/views/StoreFailureDialog.h"

#include "ui/Dialogs.h"

namespace velmora {

StoreChoice StoreFailureDialog::storeUnavailable(const QString& path, const QString& reason) {
    const QString text =
        QStringLiteral("Velmora cannot open its data store at\n") + path + QStringLiteral("\n\n") + reason +
        QStringLiteral("\n\nThe file is left as it is. You can quit and repair or move it, or go on "
                       "with a separate, empty store; data you add then is kept apart from this "
                       "file.\n\nGo on with the separate store?");
    const auto answer = ui::MessageBox::askBeforeStart(
        QStringLiteral("Velmora"), text, QMessageBox::Yes | QMessageBox::Close, QMessageBox::Close);
    // Just an explicit Yes goes on with the separate store; any other answer, the Close default
    // included, means quitting.
    return answer == QMessageBox::Yes ? StoreChoice::UseFallback : StoreChoice::Quit;
}

} // namespace velmora
