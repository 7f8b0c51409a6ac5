/*
 * Feeds HTML to the sanitizer and compares what comes out, mostly as exact text, so a change in
 * attribute order or spacing fails here as well. Two small helpers sit between the cases and the
 * class: one runs the whole sanitizer, the other cuts the page down to what lies between its body
 * tags. The style cleaner, the escaping fallback and the validator are called directly, without
 * building that page. The cases share no state and can run in any order.
 */
#include "mail/HtmlSanitizer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora::mail;
using namespace Qt::StringLiterals;

namespace {
QString sanitize(const QString& html) {
    return HtmlSanitizer::sanitizeForWebView(html);
}
// The 6 is the length of "<body>". The cut relies on that tag coming out bare, without attributes,
// as the empty page below shows.
QString body(const QString& html) {
    const QString out = sanitize(html);
    const qsizetype start = out.indexOf(u"<body>"_s) + 6;
    return out.mid(start, out.indexOf(u"</body>"_s) - start);
}
} // namespace

TEST(HtmlSanitizer, EmptyInputGivesASmallPage) {
    EXPECT_EQ(
        sanitize(QString()),
        u"<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"></head><body></body></html>"_s);
}

TEST(HtmlSanitizer, LinksAreSplitIntoKeptInertAndDisabled) {
    // An anchor that leads nowhere, with "#" alone or no href at all, loses the href and is styled
    // to look like the text around it.
    EXPECT_EQ(body(u"<a href=\"#\">x</a>"_s),
              u"<a style=\"color: inherit; text-decoration: none; cursor: default;\">x</a>"_s);
    EXPECT_EQ(body(u"<a name=\"top\">x</a>"_s),
              u"<a name=\"top\" style=\"color: inherit; text-decoration: none; cursor: default;\">x</a>"_s);
    EXPECT_EQ(body(u"<a href=\"https://a.test/\">x</a>"_s),
              u"<a href=\"https://a.test/\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>"_s);
    EXPECT_EQ(body(u"<a href=\"mailto:a@b.test\">x</a>"_s), u"<a href=\"mailto:a@b.test\">x</a>"_s);
    for (const auto& href :
         {u"/relative"_s, u"#frag"_s, u"tel:123"_s, u"HTTPS://a.test"_s, u"javascript:alert(1)"_s})
        EXPECT_EQ(body(u"<a href=\""_s + href + u"\">x</a>"_s),
                  u"<a href=\"#\" title=\"Link disabled in email preview\">x</a>"_s)
            << href.toStdString();
}

TEST(HtmlSanitizer, CleansStyles) {
    // The position declaration goes, but the semicolon that ended it stays at the front.
    EXPECT_EQ(HtmlSanitizer::cleanCSS(u"position: fixed; color: red"_s), u"; color: red"_s);
    EXPECT_EQ(HtmlSanitizer::cleanCSS(u"color:red;margin:0;"_s), u"color: red; margin: 0;"_s);
    // The scheme is found whatever its case and cut out; the rest of the value is kept.
    EXPECT_EQ(HtmlSanitizer::cleanCSS(u"background: url(JavaScript:alert(1))"_s),
              u"background: url(alert(1))"_s);
    EXPECT_EQ(HtmlSanitizer::cleanCSS(u"background:url(http://a.test/x.png)"_s),
              u"background: url(http: //a.test/x.png)"_s);
}

TEST(HtmlSanitizer, ImagesTablesAndRemovedElements) {
    // An alt that is present but empty is kept, as the default text is for a missing one.
    EXPECT_EQ(body(u"<img src=\"cid:x\" alt=\"\"><img src=\"cid:y\">"_s),
              u"<img src=\"cid:x\" alt=\"\"><img src=\"cid:y\" alt=\"Email Image\">"_s);
    EXPECT_EQ(body(u"<table><tr></tr><tr><th>h</th></tr></table>"_s),
              u"<table><tbody><tr><td> </td></tr><tr><th>h</th></tr></tbody></table>"_s);
    // A form goes with everything inside it, so the label's text is lost too.
    EXPECT_EQ(
        body(
            u"<p>a</p><form><label>text <input name=q></label></form><script>x()</script><iframe src=\"https://a.test\"></iframe>"_s),
        u"<p>a</p>"_s);
}

// A tag name with a stray control character makes a plain element to the parser, so a style
// element can end up inside one that is cleaned as a style too; the inner one must not be read
// after the outer one's content is replaced (the sanitized build reports it).
TEST(HtmlSanitizer, AStyleInsideAnotherIsCleanedWithIt) {
    const QString out = sanitize(u"<style\v><style>p{color:red}</style><img src=x onerror=alert(1)>"_s);
    EXPECT_FALSE(out.contains(u"<img"_s)) << out.toStdString(); // what the style held is its text
    EXPECT_TRUE(out.contains(u"<style>"_s) && out.contains(u"color:red"_s)) << out.toStdString();
}

TEST(HtmlSanitizer, AllowListRemovesActiveContent) {
    // The blank before vbscript: is there because a check on the start of the raw value would miss
    // the scheme.
    const QString out = sanitize(
        u"<head><base href=\"https://evil.test/\"><link rel=stylesheet href=\"https://evil.test/a.css\">"
        "<meta http-equiv=\"refresh\" content=\"0;url=https://evil.test\"></head>"
        "<body onload=\"x()\"><p onclick=\"y()\">t</p><svg><script>z()</script></svg><math></math>"
        "<img src=\"javascript:alert(1)\"><img src=\"data:text/html;base64,AAAA\"><img "
        "src=\"data:image/png;base64,iVBO\">"
        "<img src=\" vbscript:x\"></body>"_s);
    for (const auto& bad : {u"<base"_s, u"<link"_s, u"http-equiv"_s, u"onload"_s, u"onclick"_s, u"<svg"_s,
                            u"<math"_s, u"javascript:"_s, u"data:text/html"_s, u"vbscript"_s})
        EXPECT_FALSE(out.contains(bad)) << bad.toStdString();
    // A data: address is judged by its media type: image/png stays where text/html went.
    EXPECT_TRUE(out.contains(u"data:image/png;base64,iVBO"_s));
}

TEST(HtmlSanitizer, FallbackEscapesInsteadOfDecoding) {
    const QString out = HtmlSanitizer::basicHTMLCleaning(u"&lt;b&gt;x&lt;/b&gt; <script>y()</script>"_s);
    EXPECT_TRUE(out.startsWith(u"<!DOCTYPE html>\n<html>\n<head>\n"_s));
    // The ampersand is escaped too, so an incoming &lt; becomes &amp;lt; and shows as typed
    // instead of turning into a tag.
    EXPECT_TRUE(out.contains(u"&amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt; &lt;script&gt;"_s));
    EXPECT_TRUE(out.endsWith(u"\n</body>\n</html>"_s));
}

TEST(HtmlSanitizer, ValidateReportsIssuesWithoutRepairing) {
    const auto checked = HtmlSanitizer::validateAndFix(u"<img src=a><img src=b><iframe src=x></iframe>"_s);
    // The messages speak of later work; this call only counts, so the iframe is still in the
    // returned text.
    EXPECT_EQ(checked.issues, (QStringList{u"Found 2 images without alt text - will be fixed"_s,
                                           u"Found 1 potentially dangerous elements - will be removed"_s}));
    EXPECT_TRUE(checked.html.contains(u"<iframe"_s));
}
