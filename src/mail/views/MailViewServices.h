#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora::mail {

// What the mail screens need from the desktop, handed in by the application (and answered in
// advance by tests): opening an address outside the application and the clipboard. The save panel
// is the UI kit's (ui::FileDialog).
struct MailViewServices {
    std::function<void(const QUrl&)> openUrl;
    std::function<void(const QString&)> copyText;

    // The desktop's own: QDesktopServices and QClipboard.
    static MailViewServices standard();
};

} // namespace velmora::mail
