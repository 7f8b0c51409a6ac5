#pragma once

#include <QString>
#include <QStringList>

namespace velmora::mail {

// Turns the HTML body of a captured message into HTML that the message view can show without
// running or fetching anything. Stateless; safe to call from several threads at once.
class HtmlSanitizer {
public:
    struct Checked {
        QString html;
        QStringList issues;
    };

    // The email fixes, the web-view preparation, the document structure and the allow-list pass.
    static QString sanitizeForWebView(const QString& html);
    // The parser's normalisation of the HTML and the issues found in it (nothing is repaired).
    static Checked validateAndFix(const QString& html);

    static QString cleanCSS(const QString& style);
    // CSS without comments, escapes, script addresses, expressions, imports or bindings.
    static QString stripDangerousCss(const QString& css);
    // The fallback when the parser fails: the input escaped as text inside a fixed page.
    static QString basicHTMLCleaning(const QString& html);
};

} // namespace velmora::mail
