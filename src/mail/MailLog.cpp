/*
 * Sends operational lines to the system log and content lines to a logging category whose default
 * level, info, keeps debug output off.
 */
#include "mail/MailLog.h"

#include "platform/SystemLog.h"

namespace velmora::mail {

Q_LOGGING_CATEGORY(lcMailContent, "velmora.mail.content", QtInfoMsg)

void mailLog(const QString& line) {
    SystemLog::log(line);
}

void contentLog(const QString& line) {
    if (lcMailContent().isDebugEnabled())
        qCDebug(lcMailContent).noquote() << line;
}

QString preview(const QString& text, int n) {
    return text.left(n);
}

} // namespace velmora::mail
