/*
 * Runs known script-injection payloads and oversized markup through the HTML sanitiser and judges
 * the output alone. The helper findings() lists whatever must not appear, joining the event
 * handlers found by handlers() with three plain pattern searches, so an empty list means a pass.
 * The other half of the tests guards against doing too much: ordinary nesting, unclosed paragraphs
 * and a huge inline image must still be treated as HTML, while input too deep or too costly to
 * parse is shown as escaped text.
 */
#include "mail/HtmlDocument.h"
#include "mail/HtmlSanitizer.h"

#include <QRegularExpression>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora::mail;
using namespace Qt::StringLiterals;

namespace {
struct Payload {
    const char16_t* html;
    const char* source; // where the payload is known from
};

// Known payloads, written down by hand from public lists.
const Payload kCorpus[] = {
    {u"<b><noscript><!-- </noscript><img src=x onerror=alert(1) --></noscript>",
     "noscript mXSS from published sanitiser bypass write-ups"},
    {u"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
     "noscript attribute mXSS, sanitiser bypass write-ups"},
    {u"<template><script>alert(1)</script><img src=x onerror=alert(1)></template>",
     "template content, HTML5 security cheat sheet"},
    {u"<xmp><img src=x onerror=alert(1)></xmp>", "raw-text xmp, XSS filter evasion cheat sheet"},
    {u"<noembed><img title=\"</noembed><img src=x onerror=alert(1)>\"></noembed>",
     "noembed raw text, HTML5 security cheat sheet"},
    {u"<noframes><img title=\"</noframes><img src=x onerror=alert(1)>\"></noframes>",
     "noframes raw text, HTML5 security cheat sheet"},
    {u"<plaintext><img src=x onerror=alert(1)>", "plaintext, XSS filter evasion cheat sheet"},
    {u"<iframe><img title=\"</iframe><img src=x onerror=alert(1)>\"></iframe>",
     "iframe raw text, sanitiser test suites"},
    {u"<svg><style><img src=x onerror=alert(1)></style></svg>",
     "svg style namespace confusion, mXSS write-ups"},
    {u"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
     "math/mglyph namespace confusion, published sanitiser bypass"},
    {u"<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>", "svg xlink, XSS cheat sheet"},
    {u"<svg onload=alert(1)>", "svg onload, XSS cheat sheet"},
    {u"<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
     "nested form mXSS, published sanitiser bypass"},
    {u"<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "entity-split scheme, XSS filter evasion cheat sheet"},
    {u"<a href=\" &#14;  javascript:alert(1)\">x</a>", "leading control characters, XSS cheat sheet"},
    {u"<img src=\"vbscript:msgbox(1)\">", "vbscript scheme, XSS filter evasion cheat sheet"},
    {u"<a href=\"JaVaScRiPt:alert(1)\">x</a>", "mixed-case scheme, XSS filter evasion cheat sheet"},
    {u"<iframe src=\"data:text/html,<script>alert(1)</script>\"></iframe>",
     "data URL frame, XSS cheat sheet"},
    {u"<object data=\"javascript:alert(1)\"></object>", "object data, XSS cheat sheet"},
    {u"<div style=\"background:url(javajavascript:script:alert(1))\">x</div>",
     "nested keyword for single-pass filters, filter evasion lists"},
    {u"<div style=\"width:expexpression(ression(alert(1))\">x</div>",
     "nested expression( for single-pass filters, filter evasion lists"},
    {u"<div style=\"xx:ex/**/pression(alert(1))\">x</div>", "comment-split expression, XSS cheat sheet"},
    {u"<div style=\"background:url(java\\73 cript:alert(1))\">x</div>", "CSS escape in scheme, cheat sheets"},
    {u"<style>@im@importport 'javascript:alert(1)';</style>", "nested @import, filter evasion lists"},
    {u"<style>body{background:url(\"javascript:alert(1)\")}</style>", "style sheet url(), XSS cheat sheet"},
    {u"<style></style><img src=x onerror=alert(1)></style>", "early style close, sanitiser test suites"},
    {u"<img src=x onerror=alert(1)//", "unclosed tag, XSS filter evasion cheat sheet"},
    {u"<body onload=alert(1)>", "body onload, XSS cheat sheet"},
    {u"<details open ontoggle=alert(1)>", "HTML5 event, HTML5 security cheat sheet"},
    {u"<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">", "meta refresh, XSS cheat sheet"},
    {u"<a href=\"#\" onclick=\"alert(1)\">x</a>", "plain handler"},
    {u"<img \"\"\"><script>alert(1)</script>\">", "malformed quotes, XSS filter evasion cheat sheet"},
    {u"<!--<img src=\"--><img src=x onerror=alert(1)//\">",
     "comment breakout, XSS filter evasion cheat sheet"},
    {u"<p title=\"</p><img src=x onerror=alert(1)>\">x</p>", "markup in attribute, mXSS write-ups"},
};

// Event handlers in the tags of `out`, read as a renderer reads them (quoted values skipped).
QStringList handlers(const QString& out) {
    // Quoted values are consumed whole, so a closing bracket inside one does not end the tag. The
    // first group holds all that follows the element's name.
    static const QRegularExpression tag(u"<[a-zA-Z][^\\s/>]*((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>"_s);
    static const QRegularExpression quoted(u"\"[^\"]*\"|'[^']*'"_s);
    // The name must follow a space, a slash or the start of the attributes. The slash matters
    // because HTML parsers accept it between attributes, and the condition keeps names such as
    // data-only from matching.
    static const QRegularExpression handler(u"(^|[\\s/])on[a-z]+\\s*="_s,
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const auto& m : tag.globalMatch(out)) {
        QString attributes = m.captured(1);
        // remove() changes the text in place before the search. From src="x"/onerror="a" it leaves
        // src=/onerror=, which still matches, while a handler name standing inside a quoted value
        // is gone by then.
        if (attributes.remove(quoted).contains(handler))
            found << m.captured();
    }
    return found;
}

// What the output must never carry.
QStringList findings(const QString& out) {
    // Searched in the whole output, visible text included, so this check is stricter than a
    // renderer would be.
    static const QRegularExpression scheme(u"(java|vb)script\\s*:"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    // The name must be followed by a space, a bracket or a slash, so a longer name with the same
    // beginning does not count. Markup shown as escaped text does not match either, as its opening
    // bracket is no longer there.
    static const QRegularExpression elements(u"<(script|noscript|template|xmp|noembed|noframes|plaintext|"
                                             "iframe|svg|math|object|embed)[\\s>/]"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression css(u"expression\\s*\\(|@import"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList found = handlers(out);
    // Adds at most one hit for each pattern, enough to fail a test and name the cause.
    for (const auto* re : {&scheme, &elements, &css})
        if (auto m = re->match(out); m.hasMatch())
            found << m.captured();
    return found;
}
} // namespace

// Tests the checker itself. If it missed handlers, the corpus test below would pass without
// proving anything; if it counted quoted or visible text, harmless output would fail.
TEST(HtmlSanitizerCorpus, TheCheckSeesHandlersOutsideQuotesOnly) {
    EXPECT_EQ(handlers(u"<img src=x onerror=alert(1)>"_s).size(), 1);
    EXPECT_EQ(handlers(u"<img src=\"x\"/onerror=\"a\">"_s).size(), 1);
    EXPECT_TRUE(handlers(u"<p title=\"x onerror=a\">onload=</p>"_s).isEmpty());
}

TEST(HtmlSanitizerCorpus, NoKnownPayloadSurvives) {
    for (const auto& p : kCorpus) {
        const QString out = HtmlSanitizer::sanitizeForWebView(QString::fromUtf16(p.html));
        // Comparing with an empty list, not just testing for emptiness, makes a failure print what
        // was found next to the payload's source.
        EXPECT_EQ(findings(out), QStringList()) << p.source << "\n" << out.toStdString();
    }
}

TEST(HtmlSanitizerCorpus, RawTextElementsGoWithTheirContentButPlaintextStaysAsText) {
    // HTML has no end tag for plaintext: all that follows it is text. That text is kept, escaped
    // inside a pre element, while the content of the other two raw-text elements is dropped with
    // them.
    const QString out = HtmlSanitizer::sanitizeForWebView(
        u"<p>kept</p><noscript>gone</noscript><xmp>gone</xmp><plaintext>still <b>here</b>"_s);
    EXPECT_TRUE(out.contains(u"<p>kept</p>"_s));
    EXPECT_FALSE(out.contains(u"gone"_s));
    EXPECT_TRUE(out.contains(u"<pre>still &lt;b&gt;here&lt;/b&gt;</pre>"_s));
}

TEST(HtmlSanitizerCorpus, CssFilterRepeatsUntilNothingChanges) {
    // Removing the inner keyword can build a new one: taking javascript: out of
    // javajavascript:script:alert(1) joins the rest into javascript:alert(1), so one pass is not
    // enough. The last two cases hide the e of expression, one by placing a comment after it, the
    // other by writing it as the CSS escape for 0x65.
    for (const auto& css :
         {u"background:url(javajavascript:script:alert(1))"_s, u"x:expexpression(ression(1)"_s,
          u"@im@importport url(a.css)"_s, u"x:e/**/xpression(1)"_s, u"x:\\65xpression(1)"_s}) {
        const QString cleaned = HtmlSanitizer::cleanCSS(css);
        EXPECT_EQ(findings(cleaned), QStringList()) << cleaned.toStdString();
    }
    // Valid declarations come back with uniform spacing and no closing semicolon, so callers
    // cannot expect the text unchanged. The style sheet function below does return its harmless
    // rule as it was.
    EXPECT_EQ(HtmlSanitizer::cleanCSS(u"color:red;margin:0 auto"_s), u"color: red; margin: 0 auto"_s);
    EXPECT_EQ(HtmlSanitizer::stripDangerousCss(u"a:hover { color: red }"_s), u"a:hover { color: red }"_s);
}

TEST(HtmlSanitizerCorpus, DeeplyNestedMarkupIsShownAsTextWithoutExhaustingTheStack) {
    for (const int depth : {1500, 20000}) { // past the tree's limit; past the estimate before parsing
        // The image sits at the very bottom, so output that was cut short or only partly escaped
        // would show up in the checks below.
        const QString html = u"<div>"_s.repeated(depth) + u"<img src=x onerror=alert(1)>bottom"_s;
        const QString out = HtmlSanitizer::sanitizeForWebView(html);
        EXPECT_TRUE(out.contains(u"&lt;div&gt;&lt;div&gt;"_s)) << depth; // the source, as text
        EXPECT_TRUE(out.contains(u"bottom"_s)) << depth;
        EXPECT_FALSE(out.contains(u"<img"_s)) << depth;
    }
}

TEST(HtmlSanitizerCorpus, AMegabyteOfOpenElementsIsShownAsText) {
    // Eleven characters repeated 100,000 times make 1.1 million characters and 200,000 elements,
    // none of them closed.
    const QString html = u"<div><span>"_s.repeated(100'000) + u"end"_s;
    const QString out = HtmlSanitizer::sanitizeForWebView(html);
    EXPECT_TRUE(out.contains(u"&lt;div&gt;&lt;span&gt;"_s));
    EXPECT_TRUE(out.contains(u"end"_s));
}

TEST(HtmlSanitizerCorpus, ManyUnclosedParagraphsAndBreaksStillRenderAsHtml) {
    // A new paragraph closes the open one and a line break holds no content, so these 40,000 start
    // tags nest only a few levels deep. An estimate that counted every start tag without an end
    // tag as a level would wrongly refuse this message.
    const QString out = HtmlSanitizer::sanitizeForWebView(u"<p>line<br>"_s.repeated(20'000) + u"<b>x</b>"_s);
    EXPECT_TRUE(out.contains(u"<b>x</b>"_s));
}

TEST(HtmlSanitizerCorpus, UsualNestingStillRendersAsHtml) {
    QString html;
    // Two hundred levels must still pass, while the 1500 of the test above must not, so the limit
    // on depth has to lie between them.
    for (int i = 0; i < 200; ++i)
        html += u"<div>"_s;
    const QString out = HtmlSanitizer::sanitizeForWebView(html + u"<b>deep</b>"_s);
    EXPECT_TRUE(out.contains(u"<b>deep</b>"_s));
}

namespace {

// About 35 MB of `unit` repeated; `numbered` units get a running number for %1.
QString thirtyFiveMegabytesOf(const QString& unit, bool numbered = false) {
    // Counted in UTF-16 units, of which a QString stores two bytes each, so every such text takes
    // about 73 million bytes of memory.
    constexpr qsizetype kSize = 35 * 1024 * 1024;
    QString html;
    // The loop stops after the unit that crosses the limit. The extra 64 characters hold that
    // overshoot for the short units used here, so the text is not reallocated while it grows.
    html.reserve(kSize + 64);
    for (int n = 0; html.size() < kSize; ++n)
        html += numbered ? unit.arg(n) : unit;
    return html;
}

} // namespace

// Shapes that made the parser's time or memory grow far faster than the input: each is refused
// before the parser sees it and shown as escaped text, whose size is bounded by the input's.
TEST(HtmlSanitizerCorpus, ThirtyFiveMegabytesOfHostileShapesAreShownAsText) {
    // Builds a single start tag that stays open until the table below adds its end. The attributes
    // are a0, a1, a2 and so on, all different because an HTML parser drops repeated names.
    QString manyAttributes = u"<b "_s;
    for (int n = 0; manyAttributes.size() < 35 * 1024 * 1024; ++n)
        manyAttributes += u"a"_s + QString::number(n) + u"=1 "_s;
    // In the formatting case the running number gives each element its own class. HTML's parsing
    // rules keep at most three identical formatting elements to reopen, so equal ones would not
    // pile up.
    const std::pair<const char*, QString> shapes[] = {
        {"many siblings", thirtyFiveMegabytesOf(u"<div>x</div>"_s)},
        {"many comments", thirtyFiveMegabytesOf(u"<!-- x -->"_s)},
        {"formatting left open under stray end tags", thirtyFiveMegabytesOf(u"<b class=c%1></zz>"_s, true)},
        {"one element with millions of attributes", manyAttributes + u">x</b>"_s},
    };
    for (const auto& [name, html] : shapes) {
        SCOPED_TRACE(name);
        // Asks the parser directly, so the test fails if the text form came about in some later
        // step after a full parse.
        EXPECT_FALSE(html::Document::parse(html).has_value());
        const QString out = HtmlSanitizer::sanitizeForWebView(html);
        EXPECT_FALSE(out.contains(u"<div>x</div>"_s) || out.contains(u"<b "_s));
        // Escaping a double quote takes six characters, so six times the input bounds text made
        // only of such characters; the 4096 leave room for what is wrapped around it.
        EXPECT_LE(out.size(), 6 * html.size() + 4096);
    }
}

// A large message of the usual kind, one inline image of 35 MB, is still read as HTML.
TEST(HtmlSanitizerCorpus, AThirtyFiveMegabyteInlineImageStillRendersAsHtml) {
    // As large as the refused shapes but with only three elements, which shows that the refusal
    // must depend on the shape of the input and not on its length alone.
    const QString html = u"<p>Hello</p><img alt=\"chart\" src=\"data:image/png;base64,"_s +
                         QString(35 * 1024 * 1024, u'A') + u"\"><p>Bye</p>"_s;
    auto document = html::Document::parse(html);
    ASSERT_TRUE(document.has_value());
    ASSERT_NE(document->body(), nullptr);
    // Two paragraphs and the image: the text after the long attribute value has to be parsed as
    // well.
    EXPECT_EQ(html::select(*document->body(), html::tagIs({"p", "img"})).size(), 3u);
}
