#pragma once

#include "mail/EmailRecords.h"

#include <QTextBrowser>

#include <functional>

namespace velmora::mail {

// Shows a message's sanitised HTML. It runs no script and fetches nothing: the only resources it
// loads are "cid:" images from the message's stored attachments. A clicked link is handed to the
// desktop only for http, https and mailto addresses; the message stays on screen.
class EmailWebView : public QTextBrowser {
    Q_OBJECT
public:
    EmailWebView(const QString& htmlContent, const QString& siteId, QList<EmailAttachment> attachments,
                 std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

    // Every load checks the HTML again (issues go to the log).
    void reload() override;
    QVariant loadResource(int type, const QUrl& name) override;

    static const QString kEmptyPage;

private:
    void onAnchorClicked(const QUrl& url);

    QString m_htmlContent;
    QString m_siteId;
    QList<EmailAttachment> m_attachments;
    std::function<void(const QUrl&)> m_openUrl;
};

} // namespace velmora::mail
