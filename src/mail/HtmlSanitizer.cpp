/*
 * Rewrites the HTML of a mail into a page for the message view. sanitizeForWebView parses the
 * input into one tree that the passes edit in place: mail repairs, head entries and link limits,
 * the missing skeleton, and last the allow-list pass, which therefore also sees what the earlier
 * ones added. Passes collect node pointers with select before changing anything, so after nodes
 * are freed a new selection is needed. When the parser gives no document, the escaped input is
 * shown in a fixed page instead. validateAndFix shares the parsing but only reports.
 */
#include "mail/HtmlSanitizer.h"

#include "mail/HtmlDocument.h"
#include "mail/MailLog.h"

#include <QRegularExpression>
#include <QSet>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
using html::Node;

// Makes a link without a target look like the text around it.
const QString kInertLinkStyle = u"color: inherit; text-decoration: none; cursor: default;"_s;

void fixTableStructure(Node& root) {
    for (Node* table : html::select(root, html::tagIs({"table"}))) {
        // Only rows directly under the table are listed; those already inside a section stay where
        // they are. The pointers remain valid during the move, because detach hands over the node
        // itself, and the rows keep their order.
        const auto rows = html::children(*table, html::tagIs({"tr"}));
        if (!rows.empty()) {
            Node* tbody = table->appendElement(u"tbody"_s);
            for (Node* row : rows)
                tbody->appendChild(row->detach());
        }
        // Searched again from the table, so the rows just moved are included. A row without cells
        // gets one holding a single space.
        for (Node* row : html::select(*table, html::tagIs({"tr"})))
            if (!html::hasDescendant(*row, html::tagIs({"td", "th"})))
                row->appendElement(u"td"_s)->setText(u" "_s);
    }
}

// The href decides. A missing, empty or "#" address makes the link inert: the attribute goes and
// the inert style replaces any style it had. One starting with "http", which covers https, opens
// in a new window, and noopener keeps the opened page from reaching the view through
// window.opener.
void fixLinks(Node& root) {
    for (Node* a : html::select(root, html::tagIs({"a"}))) {
        const QString href = a->attribute(u"href"_s);
        if (href.isEmpty() || href == u"#"_s) {
            a->removeAttribute(u"href"_s);
            a->setAttribute(u"style"_s, kInertLinkStyle);
        }
        if (href.startsWith(u"http"_s)) {
            a->setAttribute(u"target"_s, u"_blank"_s);
            a->setAttribute(u"rel"_s, u"noopener noreferrer"_s);
        }
    }
}

void fixEmailSpecificIssues(Node& root) {
    for (Node* n : html::select(root, [](const Node& n) { return n.hasAttribute(u"style"_s); }))
        n->setAttribute(u"style"_s, HtmlSanitizer::cleanCSS(n->attribute(u"style"_s)));
    // An empty alt counts as present and stays, as it marks a decorative image.
    for (Node* img :
         html::select(root, [](const Node& n) { return n.tag == u"img"_s && !n.hasAttribute(u"alt"_s); }))
        img->setAttribute(u"alt"_s, u"Email Image"_s);
    fixTableStructure(root);
    // Forms go here with all they hold, and only here: the set in applyAllowList does not name
    // them.
    html::removeAll(html::select(root, html::tagIs({"script", "object", "embed", "form", "iframe"})));
    fixLinks(root);
}

void prepareForWebView(html::Document& doc) {
    Node& root = doc.root();
    Node* head = doc.head();
    if (!head) {
        const auto htmls = html::select(root, html::tagIs({"html"}));
        Node* htmlNode = htmls.empty() ? root.appendElement(u"html"_s) : htmls.front();
        htmlNode->prependElement(u"head"_s);
        return;
    }
    if (html::select(root, [](const Node& n) {
            return n.tag == u"meta"_s && n.attribute(u"name"_s) == u"viewport"_s;
        }).empty()) {
        Node* meta = head->appendElement(u"meta"_s);
        meta->setAttribute(u"name"_s, u"viewport"_s);
        meta->setAttribute(u"content"_s, u"width=device-width, initial-scale=1.0"_s);
    }
    // Prepended, so the charset comes ahead of the viewport entry and the rest of the head;
    // browsers look for it only near the start of a page.
    if (html::select(root, [](const Node& n) {
            return n.tag == u"meta"_s && n.hasAttribute(u"charset"_s);
        }).empty())
        head->prependElement(u"meta"_s)->setAttribute(u"charset"_s, u"utf-8"_s);
    // fixLinks has already removed empty and "#" addresses, so this meets the other kinds:
    // "/unsubscribe" or "tel:123" becomes "#" with a title that says why, while http and mailto
    // addresses stay.
    for (Node* a :
         html::select(root, [](const Node& n) { return n.tag == u"a"_s && n.hasAttribute(u"href"_s); })) {
        const QString href = a->attribute(u"href"_s);
        if (href.startsWith(u"http"_s) || href.startsWith(u"mailto:"_s) || href.isEmpty())
            continue;
        a->setAttribute(u"href"_s, u"#"_s);
        a->setAttribute(u"title"_s, u"Link disabled in email preview"_s);
    }
}

void ensureDocumentStructure(html::Document& doc) {
    Node& root = doc.root();
    if (html::select(root, html::tagIs({"html"})).empty()) {
        Node* body = doc.body();
        // Taken as text before removeChildren frees the body it comes from; the new body parses it
        // again.
        const QString kept = body ? body->innerHtml() : QString();
        root.removeChildren();
        Node* htmlNode = root.appendElement(u"html"_s);
        htmlNode->appendElement(u"head"_s);
        htmlNode->appendElement(u"body"_s)->setInnerHtml(kept);
    }
    if (html::select(root, html::tagIs({"body"})).empty()) {
        const auto htmls = html::select(root, html::tagIs({"html"}));
        (htmls.empty() ? root.appendElement(u"html"_s) : htmls.front())->appendElement(u"body"_s);
    }
}

// Attributes whose value the renderer may treat as an address.
bool isUrlAttribute(const QString& name) {
    // Compared exactly and in lower case, which is how the parsed tree stores attribute names.
    static const QStringList names{u"href"_s,       u"src"_s,      u"action"_s,   u"formaction"_s,
                                   u"background"_s, u"poster"_s,   u"cite"_s,     u"longdesc"_s,
                                   u"lowsrc"_s,     u"dynsrc"_s,   u"srcset"_s,   u"xlink:href"_s,
                                   u"data"_s,       u"codebase"_s, u"manifest"_s, u"ping"_s};
    return names.contains(name);
}

// Blanks and control characters are dropped and letters lowered first, because browsers ignore
// tabs and line breaks inside a scheme: "Java", a line break and "Script:x" compact to
// "javascript:x". A data address passes only for the listed image types:
// "data:image/png;base64,AAAA" does, while "data:text/html,x" and "data:image/svg+xml,x" do not.
// An empty value is not forbidden.
bool isForbiddenUrl(const QString& value) {
    QString compact;
    for (QChar c : value)
        if (c.unicode() > 0x20)
            compact.append(c.toLower());
    if (compact.startsWith(u"javascript:"_s) || compact.startsWith(u"vbscript:"_s))
        return true;
    static const QRegularExpression imageData(u"^data:image/(png|gif|jpe?g|webp|bmp)[;,]"_s);
    return compact.startsWith(u"data:"_s) && !imageData.match(compact).hasMatch();
}

// The allow-list pass: nothing that runs code, redirects, or pulls in outside documents survives.
void applyAllowList(Node& root) {
    // Elements whose content a renderer with scripting on reads differently from this parser (or
    // runs) go with all they hold.
    static const QSet<QString> dropped{u"base"_s,   u"link"_s,    u"svg"_s,     u"math"_s,     u"script"_s,
                                       u"iframe"_s, u"object"_s,  u"embed"_s,   u"noscript"_s, u"template"_s,
                                       u"xmp"_s,    u"noembed"_s, u"noframes"_s};
    // A match goes with its whole subtree. A meta element with http-equiv is included because it
    // can redirect the page; other meta elements stay.
    html::removeAll(html::select(root, [](const Node& n) {
        return dropped.contains(n.tag) || (n.tag == u"meta"_s && n.hasAttribute(u"http-equiv"_s));
    }));
    // Everything after <plaintext> is text: it stays, shown as such.
    for (Node* n : html::select(root, html::tagIs({"plaintext"})))
        n->tag = u"pre"_s;
    // From the end: a style element can hold another (a tag name with a stray control character
    // reads as a plain element to the parser), and replacing the outer one's content frees the
    // inner one, so the inner one goes first.
    const std::vector<Node*> styles = html::select(root, html::tagIs({"style"}));
    for (auto it = styles.rbegin(); it != styles.rend(); ++it)
        (*it)->setText(HtmlSanitizer::stripDangerousCss((*it)->innerHtml()));
    // Selected anew, so the list holds no node freed above. An attribute goes when its name starts
    // with "on", such as onclick, or when it is an address attribute with a forbidden value.
    for (Node* n : html::select(root, [](const Node&) { return true; })) {
        n->attributes.removeIf([](const QPair<QString, QString>& a) {
            return a.first.startsWith(u"on"_s) || (isUrlAttribute(a.first) && isForbiddenUrl(a.second));
        });
    }
}

int countMatches(Node& root, const html::Predicate& p) {
    return int(html::select(root, p).size());
}

QStringList findPotentialIssues(Node& root) {
    QStringList issues;
    const int images =
        countMatches(root, [](const Node& n) { return n.tag == u"img"_s && !n.hasAttribute(u"alt"_s); });
    if (images > 0)
        issues << u"Found %1 images without alt text - will be fixed"_s.arg(images);
    const int tables = countMatches(root, [](const Node& n) {
        // hasDescendant takes a mutable node but only reads it here, so the cast changes nothing
        // in the tree.
        auto& m = const_cast<Node&>(n);
        return n.tag == u"table"_s && !html::hasDescendant(m, html::tagIs({"tbody"})) &&
               html::hasDescendant(m, html::tagIs({"tr"}));
    });
    if (tables > 0)
        issues << u"Found %1 tables with improper structure - will be fixed"_s.arg(tables);
    const int dangerous = countMatches(root, html::tagIs({"script", "object", "embed", "iframe"}));
    if (dangerous > 0)
        issues << u"Found %1 potentially dangerous elements - will be removed"_s.arg(dangerous);
    return issues;
}
} // namespace

QString HtmlSanitizer::sanitizeForWebView(const QString& input) {
    contentLog(u"🔍 HTMLParser: Parsing HTML of %1 characters"_s.arg(input.size()));
    contentLog(u"🔍 HTMLParser: First 200 chars: "_s + preview(input, 200));
    auto doc = html::Document::parse(input);
    if (!doc) {
        mailLog(
            u"❌ HTMLParser: Parsing failed: the parser gave no document, falling back to basic cleaning"_s);
        return basicHTMLCleaning(input);
    }
    fixEmailSpecificIssues(doc->root());
    prepareForWebView(*doc);
    ensureDocumentStructure(*doc);
    applyAllowList(doc->root());
    const QString out = doc->serialize();
    contentLog(u"✅ HTMLParser: Parsed successfully, %1 characters"_s.arg(out.size()));
    contentLog(u"✅ HTMLParser: First 200 chars output: "_s + preview(out, 200));
    return out;
}

// Reports on the tree as the parser left it, so a tag the parser supplied itself, such as the html
// element around a bare paragraph, does not count as missing. None of the passes runs: a script in
// the input is still in the returned html, which is no substitute for the output of
// sanitizeForWebView.
HtmlSanitizer::Checked HtmlSanitizer::validateAndFix(const QString& input) {
    Checked result;
    auto doc = html::Document::parse(input);
    if (!doc) {
        result.issues << u"Critical parsing error: the parser gave no document"_s;
        result.html = basicHTMLCleaning(input);
        return result;
    }
    Node& root = doc->root();
    if (html::select(root, html::tagIs({"html"})).empty())
        result.issues << u"Missing <html> tag - will be added automatically"_s;
    if (html::select(root, html::tagIs({"head"})).empty())
        result.issues << u"Missing <head> tag - will be added automatically"_s;
    if (html::select(root, html::tagIs({"body"})).empty())
        result.issues << u"Missing <body> tag - will be added automatically"_s;
    result.issues << findPotentialIssues(root);
    result.html = doc->serialize();
    return result;
}

// Brings a style attribute to one line with even spacing and takes fixed and absolute positioning
// out, which could lay content over the rest of the message. For example "color :red;position:
// fixed;top:0" becomes "color: red; ; top: 0"; the empty declaration left behind has no effect in
// CSS.
QString HtmlSanitizer::cleanCSS(const QString& style) {
    QString s = style;
    s.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    static const QRegularExpression spaces(u"\\s+"_s);
    s.replace(spaces, u" "_s);
    s = stripDangerousCss(s);
    static const QRegularExpression positioned(u"position\\s*:\\s*(fixed|absolute)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    s.remove(positioned);
    static const QRegularExpression colon(u"\\s*:\\s*"_s), semicolon(u"\\s*;\\s*"_s);
    s.replace(colon, u": "_s);
    s.replace(semicolon, u"; "_s);
    return s.trimmed();
}

QString HtmlSanitizer::stripDangerousCss(const QString& css) {
    // Comments and escapes could split a word the patterns look for, so they go first; the
    // patterns are removed until nothing changes, so that no removal joins the pieces of another.
    static const QRegularExpression comments(u"/\\*.*?(\\*/|$)"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dangerous(
        u"javascript\\s*:|vbscript\\s*:|expression\\s*\\(|@import|behavior\\s*:|-moz-binding"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString s = css;
    s.remove(comments).remove(u'\\');
    // With "ja@importvascript:" the first round removes "@import", which leaves "javascript:", and
    // the second removes that. Each round that changes something shortens the text, so the loop
    // ends.
    for (QString before; before != s;) {
        before = s;
        s.remove(dangerous);
    }
    return s;
}

QString HtmlSanitizer::basicHTMLCleaning(const QString& input) {
    mailLog(u"⚠️ Using fallback HTML cleaning"_s);
    // Entities are not decoded: escaping the whole input keeps any markup in it inert.
    static const QString head =
        u"<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n"
        "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n    <style>\n"
        "    body { font-family: -apple-system, BlinkMacSystemFont, sans-serif; line-height: 1.6; margin: "
        "20px; }\n"
        "    img { max-width: 100%; height: auto; }\n    table { border-collapse: collapse; width: 100%; }\n"
        "    </style>\n</head>\n<body>\n"_s;
    // The input appears as visible source, tags included, and takes on the page's fixed style; no
    // part of it is read as HTML.
    return head + u"    "_s + input.toHtmlEscaped() + u"\n</body>\n</html>"_s;
}

} // namespace velmora::mail
