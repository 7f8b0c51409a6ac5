/*
 * Turns HTML text into an owned tree that callers can edit, and writes such a tree back as text.
 * Document::parse refuses markup beyond the scan's limits before gumbo sees it, lets gumbo parse
 * the rest, copies the result node by node and then frees gumbo's output, so the finished tree
 * holds no pointer into it. Parents own their children, while parent links and the lists from
 * select are plain pointers that dangle once the node they name is freed. serializeInto and
 * collect recurse, relying on the depth limit that convert enforces.
 */
#include "mail/HtmlDocument.h"

#include "mail/MarkupScan.h"
#include "platform/LibraryOnDemand.h"

#include <gumbo.h>

#include <QSet>

#include <algorithm>
#include <cctype>

namespace velmora::mail::html {

namespace {
using namespace Qt::StringLiterals;

// gumbo is opened when the first message is parsed, not when the application starts: only captured
// mail needs it.
struct Gumbo {
    decltype(&gumbo_parse_with_options) parse = nullptr;
    decltype(&gumbo_destroy_output) destroyOutput = nullptr;
    decltype(&gumbo_normalized_tagname) normalizedTagName = nullptr;
    decltype(&gumbo_tag_from_original_text) tagFromOriginalText = nullptr;
    const GumboOptions* defaultOptions = nullptr;
};

constexpr const char* kGumboLibrary = libraryFileName("libgumbo.so.1", "libgumbo.1.dylib");

// The functions, or null when the library or one of them cannot be found: then no document is
// parsed, and the sanitizer falls back to its basic cleaning.
const Gumbo* gumbo() {
    // The lookups are chained, so the first missing symbol makes the lambda return false. A table
    // with a null function in it would crash parse, which checks only the table pointer.
    return libraryOnDemand<Gumbo>(kGumboLibrary, [](void* library, Gumbo& functions) {
        return resolveSymbol(library, "gumbo_parse_with_options", functions.parse) &&
               resolveSymbol(library, "gumbo_destroy_output", functions.destroyOutput) &&
               resolveSymbol(library, "gumbo_normalized_tagname", functions.normalizedTagName) &&
               resolveSymbol(library, "gumbo_tag_from_original_text", functions.tagFromOriginalText) &&
               resolveSymbol(library, "kGumboDefaultOptions", functions.defaultOptions);
    });
}

QString fromUtf8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// A tag gumbo knows gets its name from the enum. An unknown one, such as O:P with a class
// attribute, is cut from the source text: the piece starts as the whole tag, tagFromOriginalText
// narrows it to "O:P", and lowering gives "o:p", the form the exact comparisons elsewhere expect.
QString tagName(const Gumbo& gumbo, const GumboElement& e) {
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo.normalizedTagName(e.tag));
    // A copy, because the call narrows the piece in place and gumbo's node is const here.
    GumboStringPiece original = e.original_tag;
    gumbo.tagFromOriginalText(&original);
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

// Deeper than any real message nests; a deeper tree is refused so that every walk stays bounded.
constexpr int kMaxTreeDepth = 1000;

// One node without its children.
std::unique_ptr<Node> makeNode(const Gumbo& gumbo, const GumboNode* g) {
    auto node = std::make_unique<Node>();
    switch (g->type) {
    case GUMBO_NODE_DOCUMENT:
        node->type = Node::Type::Document;
        // Gumbo keeps the doctype as fields of the document. As the first child here, it is
        // written before the html element. Only its name is kept, so a long XHTML doctype comes
        // back as a plain "DOCTYPE html".
        if (g->v.document.has_doctype) {
            auto doctype = std::make_unique<Node>();
            doctype->type = Node::Type::Doctype;
            doctype->tag = fromUtf8(g->v.document.name);
            doctype->parent = node.get();
            node->children.push_back(std::move(doctype));
        }
        break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        node->type = Node::Type::Element;
        node->tag = tagName(gumbo, g->v.element);
        const GumboVector& attrs = g->v.element.attributes;
        for (unsigned i = 0; i < attrs.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
            // Names are lowered because the attribute lookups and the sanitizer's name lists
            // compare case-sensitively.
            node->attributes.append({fromUtf8(a->name).toLower(), fromUtf8(a->value)});
        }
        break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        node->type = Node::Type::Text;
        node->text = fromUtf8(g->v.text.text);
        break;
    case GUMBO_NODE_COMMENT:
        node->type = Node::Type::Comment;
        node->text = fromUtf8(g->v.text.text);
        break;
    }
    return node;
}

// The payload is a union, so the type decides which member may be read. Text and comments have no
// child list and give null, which convert treats like an empty one.
const GumboVector* childrenOf(const GumboNode* g) {
    if (g->type == GUMBO_NODE_DOCUMENT)
        return &g->v.document.children;
    if (g->type == GUMBO_NODE_ELEMENT || g->type == GUMBO_NODE_TEMPLATE)
        return &g->v.element.children;
    return nullptr;
}

// The whole tree, walked with an explicit stack; nothing when it nests deeper than the limit.
std::unique_ptr<Node> convert(const Gumbo& gumbo, const GumboNode* top) {
    struct Item {
        const GumboNode* g;
        Node* node;
        int depth;
    };
    auto root = makeNode(gumbo, top);
    // Raw Node pointers can wait on the stack because nodes are heap objects: a growing children
    // vector moves the owning pointers, not the nodes. Taking the last entry first only changes
    // which parent is filled next; siblings are still appended in source order.
    std::vector<Item> work{{top, root.get(), 0}};
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        const GumboVector* list = childrenOf(item.g);
        if (!list || list->length == 0)
            continue;
        // The document is depth 0. A node at depth 1000 may exist as a leaf, but one with children
        // ends the conversion, and root frees all that was built so far.
        if (item.depth >= kMaxTreeDepth)
            return nullptr;
        for (unsigned i = 0; i < list->length; ++i) {
            const auto* childG = static_cast<const GumboNode*>(list->data[i]);
            item.node->appendChild(makeNode(gumbo, childG));
            work.push_back({childG, item.node->children.back().get(), item.depth + 1});
        }
    }
    return root;
}

const QSet<QString>& voidElements() {
    static const QSet<QString> set{u"area"_s,    u"base"_s,   u"br"_s,    u"col"_s,  u"embed"_s,
                                   u"hr"_s,      u"img"_s,    u"input"_s, u"link"_s, u"meta"_s,
                                   u"param"_s,   u"source"_s, u"track"_s, u"wbr"_s,  u"basefont"_s,
                                   u"bgsound"_s, u"frame"_s,  u"keygen"_s};
    return set;
}

// A reader does not decode entities inside these, so escaping "a > b" in a style element would
// turn the CSS into "a &gt; b".
const QSet<QString>& rawTextElements() {
    static const QSet<QString> set{u"style"_s,   u"script"_s,   u"xmp"_s,       u"iframe"_s,
                                   u"noembed"_s, u"noframes"_s, u"plaintext"_s, u"noscript"_s};
    return set;
}

// Works on one source character at a time, so the ampersand of an inserted entity is not escaped
// again. Only the double quote depends on the flag, since attribute values are written between
// double quotes.
void escapeInto(QString& out, const QString& text, bool attribute) {
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;"_s;
            break;
        case 0xA0:
            out += u"&nbsp;"_s;
            break;
        case '"':
            out += attribute ? u"&quot;"_s : u"\""_s;
            break;
        case '<': // escaped in values too: no reader can take them for markup
            out += u"&lt;"_s;
            break;
        case '>':
            out += u"&gt;"_s;
            break;
        default:
            out += c;
        }
    }
}

void serializeInto(QString& out, const Node& node);

void serializeChildren(QString& out, const Node& node) {
    for (const auto& child : node.children)
        serializeInto(out, *child);
}

void serializeInto(QString& out, const Node& node) {
    switch (node.type) {
    case Node::Type::Document:
        serializeChildren(out, node);
        break;
    case Node::Type::Doctype:
        out += u"<!DOCTYPE "_s + node.tag + u">"_s;
        break;
    case Node::Type::Comment:
        out += u"<!--"_s + node.text + u"-->"_s;
        break;
    case Node::Type::Text:
        // Raw text goes out as it is, unless it could close its element early when read again.
        if (node.parent && node.parent->type == Node::Type::Element &&
            rawTextElements().contains(node.parent->tag) &&
            !node.text.contains(u"</"_s + node.parent->tag, Qt::CaseInsensitive))
            out += node.text;
        else
            escapeInto(out, node.text, false);
        break;
    case Node::Type::Element:
        out += u'<' + node.tag;
        for (const auto& [name, value] : node.attributes) {
            out += u' ' + name + u"=\""_s;
            escapeInto(out, value, true);
            out += u'"';
        }
        out += u'>';
        // A void element ends with its start tag; an end tag after it would be read as a stray
        // one.
        if (voidElements().contains(node.tag))
            break;
        serializeChildren(out, node);
        out += u"</"_s + node.tag + u'>';
        break;
    }
}

// A match is pushed before its descendants and does not stop the descent, so nested matches are
// found too. removeAll relies on this order. The predicate must not change the tree, since the
// loop is walking it.
void collect(Node& node, const Predicate& predicate, std::vector<Node*>& out) {
    for (auto& child : node.children) {
        if (child->type == Node::Type::Element && predicate(*child))
            out.push_back(child.get());
        collect(*child, predicate, out);
    }
}

Node* firstElement(Node& root, const QString& name) {
    auto found = select(root, [&name](const Node& n) { return n.tag == name; });
    return found.empty() ? nullptr : found.front();
}
} // namespace

bool Node::hasAttribute(const QString& name) const {
    for (const auto& a : attributes)
        if (a.first == name)
            return true;
    return false;
}

QString Node::attribute(const QString& name) const {
    for (const auto& a : attributes)
        if (a.first == name)
            return a.second;
    return {};
}

// The first match is changed in place and keeps its position; a new name goes to the end.
void Node::setAttribute(const QString& name, const QString& value) {
    for (auto& a : attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attributes.append({name, value});
}

void Node::removeAttribute(const QString& name) {
    attributes.removeIf([&name](const auto& a) { return a.first == name; });
}

// The type stays at its default, Element. The returned pointer is for further editing only; this
// node owns the child.
Node* Node::appendElement(const QString& name) {
    auto node = std::make_unique<Node>();
    node->tag = name;
    node->parent = this;
    children.push_back(std::move(node));
    return children.back().get();
}

Node* Node::prependElement(const QString& name) {
    auto node = std::make_unique<Node>();
    node->tag = name;
    node->parent = this;
    children.insert(children.begin(), std::move(node));
    return children.front().get();
}

void Node::appendChild(std::unique_ptr<Node> node) {
    node->parent = this;
    children.push_back(std::move(node));
}

// Ownership passes to the caller. Ignoring the result frees the node with its subtree, which is
// how removeAll deletes. A node without a parent, such as the document root, gives null and stays
// as it is.
std::unique_ptr<Node> Node::detach() {
    if (!parent)
        return nullptr;
    auto& siblings = parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (it->get() == this) {
            // Moved out before the erase, which would otherwise destroy this very node along with
            // its slot.
            auto owned = std::move(*it);
            siblings.erase(it);
            owned->parent = nullptr;
            return owned;
        }
    return nullptr;
}

void Node::removeChildren() {
    children.clear();
}

// The old children are freed before the value is stored, so it must not refer to text held by one
// of them.
void Node::setText(const QString& value) {
    children.clear();
    auto t = std::make_unique<Node>();
    t->type = Type::Text;
    t->text = value;
    appendChild(std::move(t));
}

QString Node::innerHtml() const {
    QString out;
    serializeChildren(out, *this);
    return out;
}

// The text is parsed as a document of its own and the children of its body are moved here. The old
// content goes first, so a failed parse leaves this node empty.
void Node::setInnerHtml(const QString& html) {
    children.clear();
    auto doc = Document::parse(html);
    if (!doc)
        return;
    // Each detach shortens the body's list, which ends the loop, and takes the node away from doc,
    // which frees what it still holds on return.
    if (Node* body = doc->body())
        while (!body->children.empty())
            appendChild(body->children.front()->detach());
}

std::vector<Node*> select(Node& root, const Predicate& predicate) {
    std::vector<Node*> out;
    collect(root, predicate, out);
    return out;
}

std::vector<Node*> children(Node& node, const Predicate& predicate) {
    std::vector<Node*> out;
    for (auto& child : node.children)
        if (child->type == Node::Type::Element && predicate(*child))
            out.push_back(child.get());
    return out;
}

Predicate tagIs(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* n : names)
        set.insert(QString::fromLatin1(n));
    // The set is captured by value because the predicate outlives this call. Only the name is
    // compared; select and children check for elements first.
    return [set](const Node& n) { return set.contains(n.tag); };
}

bool hasDescendant(Node& node, const Predicate& predicate) {
    return !select(node, predicate).empty();
}

void removeAll(const std::vector<Node*>& nodes) {
    // Later nodes may sit inside earlier ones; detaching an outer node first frees the inner ones
    // with it, so walk from the end (inner nodes come after their ancestors in document order).
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        (*it)->detach();
}

std::optional<Document> Document::parse(const QString& html) {
    // Must live until convert is done: gumbo's source pieces, such as original_tag, point into
    // this buffer.
    const QByteArray utf8 = html.toUtf8();
    const Gumbo* parser = gumbo();
    // The scan tolerates an estimated 4000 open elements, well above the 1000 levels convert
    // accepts. It only keeps extreme input away from gumbo; the exact check comes later.
    if (!parser || markupExceedsParserLimits(utf8, 4 * kMaxTreeDepth))
        return std::nullopt;
    // Parse errors are never read; recording them copies the open-element stack each time, which
    // on deeply nested input takes gigabytes.
    GumboOptions options = *parser->defaultOptions;
    options.max_errors = 0;
    GumboOutput* output = parser->parse(&options, utf8.constData(), size_t(utf8.size()));
    if (!output || !output->document)
        return std::nullopt;
    Document doc;
    doc.m_root = convert(*parser, output->document);
    // Freed before the result is checked, so a refused tree does not leave gumbo's output behind.
    // The options are those of the parse, because they carry the allocator functions.
    parser->destroyOutput(&options, output);
    if (!doc.m_root)
        return std::nullopt;
    return doc;
}

Node* Document::head() {
    return firstElement(*m_root, u"head"_s);
}

Node* Document::body() {
    return firstElement(*m_root, u"body"_s);
}

QString Document::serialize() const {
    QString out;
    serializeInto(out, *m_root);
    return out;
}

QString serializeNode(const Node& node) {
    QString out;
    serializeInto(out, node);
    return out;
}

} // namespace velmora::mail::html
