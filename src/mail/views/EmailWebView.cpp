/*
 * Shows one message's HTML in a text browser, with image loading and link clicks under its own
 * control. The constructor stores the message and calls reload(), which runs the HTML through
 * HtmlSanitizer and hands the result to setHtml(). The document then asks loadResource() for its
 * images, and that answers from m_attachments, so the members have to be set before the first
 * reload(). Clicks arrive in onAnchorClicked() and leave through m_openUrl.
 */
#include "mail/views/EmailWebView.h"

#include "mail/HtmlSanitizer.h"
#include "mail/MailLog.h"

#include <QFile>
#include <QImage>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
}

const QString EmailWebView::kEmptyPage =
    u"<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n    <title>Email "
    "Content</title>\n"
    "</head>\n<body>\n    <div style=\"text-align: center; padding: 40px; color: #666;\">\n"
    "        <h2>No HTML Content</h2>\n        <p>This email doesn't contain HTML content.</p>\n    </div>\n"
    "</body>\n</html>"_s;

EmailWebView::EmailWebView(const QString& htmlContent, const QString& siteId,
                           QList<EmailAttachment> attachments, std::function<void(const QUrl&)> openUrl,
                           QWidget* parent)
    : QTextBrowser(parent)
    , m_htmlContent(htmlContent)
    , m_siteId(siteId)
    , m_attachments(std::move(attachments))
    , m_openUrl(std::move(openUrl)) {
    setAccessibleName(u"Message"_s);
    // Keeps the browser from navigating on a click; anchorClicked is still emitted and becomes the
    // one route for links.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &EmailWebView::onAnchorClicked);
    contentLog(
        u"🔧 EmailWebView init with HTML length: %1 for site: %2"_s.arg(htmlContent.size()).arg(siteId));
    reload();
}

void EmailWebView::reload() {
    contentLog(u"🌐 WebView loading HTML content length: %1"_s.arg(m_htmlContent.size()));
    if (m_htmlContent.isEmpty()) {
        mailLog(u"❌ HTML content is empty!"_s);
        setHtml(kEmptyPage);
        return;
    }
    // m_htmlContent keeps the text as received, so each reload starts from that and not from an
    // earlier corrected result.
    const auto checked = HtmlSanitizer::validateAndFix(m_htmlContent);
    if (!checked.issues.isEmpty())
        mailLog(u"⚠️ HTML issues found and fixed: "_s + checked.issues.join(u", "_s));
    setHtml(checked.html);
}

QVariant EmailWebView::loadResource(int type, const QUrl& name) {
    // Nothing remote and nothing from the disk at large: only the message's own inline images.
    if (type != QTextDocument::ImageResource || name.scheme().compare(u"cid"_s, Qt::CaseInsensitive) != 0)
        return {};
    const QString id = name.toString(QUrl::FullyDecoded).mid(4);
    for (const auto& a : m_attachments) {
        // Either the content id or the file name may match. A match whose file cannot be opened is
        // passed over, so a later attachment with the same id can still serve.
        if (a.contentId != id && a.filename != id)
            continue;
        QFile file(a.filePath);
        if (file.open(QIODevice::ReadOnly))
            return QImage::fromData(file.readAll());
    }
    return {};
}

// Links with another scheme or none, such as "#top", do nothing, and neither does a click when no
// openUrl was given.
void EmailWebView::onAnchorClicked(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s) && m_openUrl)
        m_openUrl(url);
}

} // namespace velmora::mail
