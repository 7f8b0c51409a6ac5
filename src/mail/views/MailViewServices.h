#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace velmora::mail {

// What the mail screens need from the desktop, handed in by the application (and answered in
// advance by tests): opening an address outside the application, the clipboard, and the save
// panel, which answers asynchronously with the chosen path (empty when cancelled).
struct MailViewServices {
    using SaveCallback = std::function<void(const QString& path)>;

    std::function<void(const QUrl&)> openUrl;
    std::function<void(const QString&)> copyText;
    std::function<void(QWidget* parent, const QString& suggestedName, const QString& filter,
                       SaveCallback done)>
        chooseSaveFile;

    // The desktop's own: QDesktopServices, QClipboard and a window-modal QFileDialog.
    static MailViewServices standard();
};

} // namespace velmora::mail
