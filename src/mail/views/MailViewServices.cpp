/*
 * Fills the service callbacks with the desktop's URL opener and clipboard; the lambdas capture
 * nothing, but copyText needs a running QApplication when called.
 */
#include "mail/views/MailViewServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>

namespace velmora::mail {

MailViewServices MailViewServices::standard() {
    MailViewServices s;
    s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.copyText = [](const QString& text) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    };
    return s;
}

} // namespace velmora::mail
