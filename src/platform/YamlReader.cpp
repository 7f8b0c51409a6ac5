/*
 * Parses a small YAML subset in two passes. The Parser constructor first reduces the text to its
 * meaningful lines with their indentation; document() then descends through them recursively, with
 * m_pos marking the next unread line. Block collections are told apart by indentation and the
 * start of a line, and what follows a key or a dash goes through valueAfterIndicator. Anchors are
 * stored as their values are completed, so an alias can refer only to something above it. Errors
 * are thrown as YamlError from any depth and become a failed Result in read().
 */
#include "platform/YamlReader.h"

#include "platform/TextReading.h"
#include "platform/YamlScalars.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

const YamlNode* YamlNode::value(const QString& key) const {
    if (kind != Kind::Mapping)
        return nullptr;
    // The position in keys is also the position in children, so both lists must grow together. The
    // returned pointer refers into this node and lasts only while its children are unchanged.
    const qsizetype index = keys.indexOf(key);
    return index < 0 ? nullptr : &children.at(size_t(index));
}

QString YamlError::text() const {
    return u"line "_s + QString::number(line) + u": " + message;
}

namespace {

using yaml::opensQuote;
using yaml::quoteEnd;
using yaml::withoutComment;

// A line that survived the first pass. The indent counts characters, and sequence() rewrites
// indent and content when it strips a dash.
struct Line {
    int number;
    int indent;
    QString content; // without indentation, comment and trailing blanks
};

// The size and height of a value, which an alias of it adds to the document.
struct Extent {
    qsizetype nodes = 1;
    int height = 1;
};

// Counts the node itself, so a scalar has 1 node and height 1, and [a, b] has 3 nodes and height
// 2. Aliases are stored as full copies, so their contents are counted as well.
Extent extentOf(const YamlNode& node) {
    Extent extent;
    for (const YamlNode& child : node.children) {
        const Extent inner = extentOf(child); // bounded: no value is deeper than the nesting limit
        extent.nodes += inner.nodes;
        extent.height = std::max(extent.height, inner.height + 1);
    }
    return extent;
}

// A mapping under construction with a hash from each key to its place.
class KeyedNode {
public:
    // The hash replaces a search through the key list on each insertion. It holds positions, which
    // stay valid because entries are appended or overwritten but not removed.
    KeyedNode() { m_node.kind = YamlNode::Kind::Mapping; }

    // A later value of the same key replaces the earlier one in its place.
    void set(const QString& key, YamlNode value) {
        if (const auto it = m_index.constFind(key); it != m_index.cend()) {
            // The key keeps its first position: a: 1, b: 2, a: 3 gives the keys a, b with a
            // holding 3.
            m_node.children[size_t(*it)] = std::move(value);
            return;
        }
        setIfAbsent(key, std::move(value));
    }
    void setIfAbsent(const QString& key, YamlNode value) {
        if (m_index.contains(key))
            return;
        m_index.insert(key, m_node.keys.size());
        m_node.keys << key;
        m_node.children.push_back(std::move(value));
    }
    // Callable only on an rvalue, since moving the node out leaves the hash pointing at places
    // that no longer hold anything.
    YamlNode take() && { return std::move(m_node); }

private:
    YamlNode m_node;
    QHash<QString, qsizetype> m_index;
};

class Parser {
public:
    // Filters the raw lines and may already throw. Numbers are taken before blank and comment
    // lines are dropped, so errors still name the line in the source text.
    explicit Parser(const QString& text) {
        const QStringList raw = text::splitLines(text);
        bool seenContent = false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QString& line = raw.at(i);
            int indent = 0;
            while (indent < line.size() && (line.at(indent) == u' ' || line.at(indent) == u'\t')) {
                // A tab is an error only when the line has content, so blank and comment lines may
                // be indented with tabs.
                if (line.at(indent) == u'\t' && !withoutComment(line).trimmed().isEmpty())
                    fail(int(i) + 1, u"Tabs are not allowed for indentation."_s);
                ++indent;
            }
            QString content = withoutComment(line.mid(indent));
            while (!content.isEmpty() && content.back().isSpace())
                content.chop(1);
            // Directives such as "%YAML 1.2" are skipped only ahead of the content; later, a line
            // starting with "%" is ordinary text.
            if (content.isEmpty() || (indent == 0 && content.startsWith(u'%') && !seenContent))
                continue;
            if (indent == 0 && (content == u"---" || content.startsWith(u"--- "))) {
                if (seenContent)
                    fail(int(i) + 1, u"Only one document per file is supported."_s);
                // Text after the marker belongs to the document: "--- a: 1" continues as "a: 1" at
                // indentation 0. A bare marker leaves nothing to store.
                content = content.mid(3).trimmed();
                if (content.isEmpty())
                    continue;
            }
            // The end marker stops the pass, so what follows it is neither checked nor stored.
            if (indent == 0 && content == u"...")
                break;
            seenContent = true;
            m_lines.push_back({int(i) + 1, indent, content});
        }
    }

    YamlNode document() {
        if (m_lines.empty())
            return {};
        // The first line sets the indentation of the root, which need not be 0. Lines left over
        // afterwards, such as one indented less than the first, belong to no collection and are
        // rejected.
        YamlNode root = block(m_lines.front().indent);
        if (m_pos < m_lines.size())
            fail(current().number, u"Unexpected text at this indentation."_s);
        return root;
    }

    [[noreturn]] static void fail(int line, const QString& message) { throw YamlError{line, message}; }

private:
    const Line& current() const { return m_lines.at(m_pos); }
    bool atEnd() const { return m_pos >= m_lines.size(); }

    // Raises the nesting depth for one nested collection and lowers it again when that is read.
    class Nesting {
    public:
        // The limit bounds the recursion of the parser as well as the depth of the result.
        // Throwing here skips the destructor, which does no harm because the error ends the whole
        // parse.
        Nesting(Parser& parser, int lineNumber)
            : m_parser(parser) {
            if (++m_parser.m_depth > YamlReader::maxDepth)
                fail(lineNumber, u"Nesting deeper than "_s + QString::number(YamlReader::maxDepth) +
                                     u" levels is not supported.");
        }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& m_parser;
    };

    static bool isSequenceItem(QStringView content) { return content == u"-" || content.startsWith(u"- "); }

    // The index of the ":" that ends a key, or -1 when the line holds no key.
    static qsizetype keyColon(QStringView content) {
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (opensQuote(content, i) && i == 0) {
                const qsizetype end = quoteEnd(content, i);
                if (end < 0)
                    return -1;
                i = end - 1;
            } else if (content.at(i) == u':' && (i + 1 == content.size() || content.at(i + 1).isSpace())) {
                return i;
            }
        }
        return -1;
    }

    // Reads one value starting at the current line and picks its form: dash, key or single inline
    // value. The sequence test comes first because "- a: 1" also contains a key colon.
    YamlNode block(int indent) {
        if (atEnd() || current().indent < indent)
            return {};
        // The reference stays valid through the calls below because m_lines does not grow or
        // shrink after construction.
        const Line& line = current();
        const Nesting nesting(*this, line.number);
        if (isSequenceItem(line.content))
            return sequence(line.indent);
        // A line that opens with a bracket is a flow collection, although "{a: 1}" has a colon
        // that would pass for the end of a key.
        if (!line.content.startsWith(u'[') && !line.content.startsWith(u'{') && keyColon(line.content) > 0)
            return mapping(line.indent);
        ++m_pos;
        YamlNode node = inlineValue(line.content, line.number);
        // Plain text that runs on over deeper lines is refused here, since otherwise the rest
        // would be taken for a separate value.
        if (!atEnd() && current().indent > line.indent)
            fail(current().number, u"Text continued on another line is not supported."_s);
        return node;
    }

    // Takes the lines at exactly this indentation. A shallower line ends the mapping and is left
    // for the caller; a deeper one that no value consumed is an error.
    YamlNode mapping(int indent) {
        // Written entries and merge sources in document order; merges are resolved at the end.
        struct Entry {
            QString key;
            YamlNode value;
            bool isMerge;
        };
        std::vector<Entry> entries;
        while (!atEnd() && current().indent == indent) {
            const Line line = current();
            const qsizetype colon = isSequenceItem(line.content) ? -1 : keyColon(line.content);
            if (colon <= 0)
                fail(line.number, u"Expected a \"key: value\" line."_s);
            const QString rawKey = line.content.left(colon).trimmed();
            // The test uses the raw key, so a quoted "<<" is an ordinary key.
            const bool isMerge = rawKey == u"<<";
            const QString key = opensQuote(rawKey, 0) ? scalarValue(rawKey, line.number).scalar : rawKey;
            // The key line must be passed before its value is read, because a value on the lines
            // below starts at m_pos.
            ++m_pos;
            YamlNode value =
                valueAfterIndicator(line.content.mid(colon + 1).trimmed(), line.number, indent, true);
            // This also refuses a merge key without a value, which reads as null. An empty list
            // passes and merges nothing.
            if (isMerge && value.kind != YamlNode::Kind::Mapping && !isSequenceOfMappings(value))
                fail(line.number, u"A merge key needs a mapping, or an alias of one."_s);
            entries.push_back({key, std::move(value), isMerge});
        }
        if (!atEnd() && current().indent > indent)
            fail(current().number, u"Unexpected indentation."_s);

        // Keys are looked up through hashes, so a mapping of many keys reads in linear time.
        QSet<QString> written;
        for (const Entry& entry : entries)
            if (!entry.isMerge)
                written.insert(entry.key);
        KeyedNode node;
        for (const Entry& entry : entries) {
            if (!entry.isMerge) {
                node.set(entry.key, entry.value);
                continue;
            }
            const std::vector<YamlNode> sources = entry.value.kind == YamlNode::Kind::Mapping
                                                      ? std::vector<YamlNode>{entry.value}
                                                      : entry.value.children;
            // Sources are visited in order and setIfAbsent keeps what is there, which lets the
            // earlier source win, also across several merge keys.
            for (const YamlNode& source : sources)
                for (qsizetype i = 0; i < source.keys.size(); ++i)
                    if (!written.contains(source.keys.at(i)))
                        node.setIfAbsent(source.keys.at(i), source.children.at(size_t(i)));
        }
        return std::move(node).take();
    }

    static bool isSequenceOfMappings(const YamlNode& node) {
        if (node.kind != YamlNode::Kind::Sequence)
            return false;
        for (const YamlNode& item : node.children)
            if (item.kind != YamlNode::Kind::Mapping)
                return false;
        return true;
    }

    // Reads items while the lines start with a dash at this indentation. Any other line ends the
    // sequence, which lets a mapping go on after a list written at the indentation of its key.
    YamlNode sequence(int indent) {
        YamlNode node;
        node.kind = YamlNode::Kind::Sequence;
        while (!atEnd() && current().indent == indent && isSequenceItem(current().content)) {
            Line& line = m_lines.at(m_pos);
            qsizetype cut = 1; // past the "-" and the blanks after it; the line has no trailing blanks
            while (cut < line.content.size() && line.content.at(cut).isSpace())
                ++cut;
            // A view into the line, so it must not be used once the content is cut below.
            const QStringView item = QStringView(line.content).sliced(cut);
            const bool nestedBlock = isSequenceItem(item) ||
                                     (!item.startsWith(u'[') && !item.startsWith(u'{') && keyColon(item) > 0);
            if (nestedBlock) {
                // "- key: value" opens a mapping whose keys line up with the first one. The line
                // is cut in place, so nested items on one line cost no copy per level.
                line.indent = indent + int(cut);
                line.content.remove(0, cut);
                node.children.push_back(block(line.indent));
            } else {
                ++m_pos;
                // Here a dash at the same indentation is the next item and not a nested value,
                // hence the false: "-" followed by "- b" gives null and b.
                node.children.push_back(valueAfterIndicator(item.toString(), line.number, indent, false));
            }
        }
        return node;
    }

    // Handles what follows a colon or a dash: an optional anchor, then text on the line or a block
    // below it. The caller has already moved m_pos past the line. With neither text nor a nested
    // block the value is null.
    YamlNode valueAfterIndicator(QString text, int lineNumber, int indent, bool allowSequenceAtSameIndent) {
        std::optional<QString> anchor;
        if (text.startsWith(u'&')) {
            const qsizetype end = text.indexOf(u' ');
            // "&x 5" splits into the name x and the text 5. In a bare "&default" the length -1
            // takes the rest as the name, and the value comes from the lines below.
            anchor = text.mid(1, end < 0 ? -1 : end - 1);
            if (anchor->isEmpty())
                fail(lineNumber, u"An anchor needs a name."_s);
            text = end < 0 ? QString() : text.mid(end + 1).trimmed();
        }
        YamlNode node;
        if (text.isEmpty()) {
            // A list may stand at the same indentation as its key, but not under a dash. Anything
            // else at that indentation is a sibling, so the value stays null.
            const bool nested = !atEnd() && (current().indent > indent ||
                                             (allowSequenceAtSameIndent && current().indent == indent &&
                                              isSequenceItem(current().content)));
            if (nested)
                node = block(current().indent);
        } else {
            node = inlineValue(text, lineNumber);
        }
        // Stored only once the value is complete, so a value cannot contain itself through an
        // alias. A reused name replaces the earlier anchor for later aliases, while copies already
        // made keep the old value.
        if (anchor)
            m_anchors.insert(*anchor, Anchor{node, extentOf(node)});
        return node;
    }

    YamlNode inlineValue(const QString& text, int lineNumber) {
        if (text.startsWith(u'|') || text.startsWith(u'>'))
            fail(lineNumber, u"Block scalars (| and >) are not supported."_s);
        if (text.startsWith(u'[') || text.startsWith(u'{')) {
            // Held while the items are read, so that an alias inside the brackets is measured one
            // level deeper.
            const Nesting nesting(*this, lineNumber);
            return flow(text, lineNumber);
        }
        return scalarValue(text, lineNumber);
    }

    // Resolves an alias to a copy of its value, or reads plain or quoted text. Only an alias can
    // make the result something other than a scalar. Plain text such as true or 12 stays text.
    YamlNode scalarValue(const QString& text, int lineNumber) {
        if (text.startsWith(u'*')) {
            const QString name = text.mid(1);
            const auto it = m_anchors.constFind(name);
            if (it == m_anchors.cend())
                fail(lineNumber, u"Unknown alias '*"_s + name + u"'.");
            // Aliases of aliases grow a document exponentially: bound what they may add.
            m_aliasNodes += it->extent.nodes;
            if (m_aliasNodes > YamlReader::maxAliasNodes)
                fail(lineNumber, u"Aliases expand to more than "_s +
                                     QString::number(YamlReader::maxAliasNodes) + u" values; '*" + name +
                                     u"' is one too many.");
            // The copy brings its own levels to the place where it is used: with 3 levels open, a
            // value of height 62 makes 65 and is refused. This keeps the recursion in extentOf
            // bounded.
            if (m_depth + it->extent.height > YamlReader::maxDepth)
                fail(lineNumber, u"The alias '*"_s + name + u"' nests deeper than " +
                                     QString::number(YamlReader::maxDepth) + u" levels.");
            return it->node;
        }
        YamlNode node;
        node.kind = YamlNode::Kind::Scalar;
        if (!opensQuote(text, 0)) {
            node.scalar = text;
            return node;
        }
        const qsizetype end = quoteEnd(text, 0);
        if (end < 0)
            fail(lineNumber, u"Quoted text is not closed on its line."_s);
        // The closing quote must be the last character, so "a" b with a quoted start is an error
        // rather than a shortened value.
        if (end != text.size())
            fail(lineNumber, u"Unexpected text after quoted text."_s);
        if (text.at(0) == u'\'') {
            node.scalar = yaml::unquoteSingle(text);
        } else if (std::optional<QString> unquoted = yaml::unquoteDouble(text)) {
            node.scalar = std::move(*unquoted);
        } else {
            fail(lineNumber, u"Invalid \\u escape in quoted text."_s);
        }
        return node;
    }

    // A one-line flow collection of scalars and aliases: [a, *b] or {adapter: sqlite3}.
    YamlNode flow(const QString& text, int lineNumber) {
        const bool isMapping = text.startsWith(u'{');
        if (!text.endsWith(isMapping ? u'}' : u']'))
            fail(lineNumber, u"A flow collection must close on its line."_s);
        YamlNode node;
        node.kind = isMapping ? YamlNode::Kind::Mapping : YamlNode::Kind::Sequence;
        // Both brackets are known to be there, so the inner text starts at 1 and is two characters
        // shorter.
        const QString inner = text.mid(1, text.size() - 2);
        QStringList items;
        qsizetype start = 0;
        // The loop runs one step past the end so that the last item, which no comma follows, is
        // stored too. For "a, b" the comma at 1 closes a, and i = 4 closes b.
        for (qsizetype i = 0; i <= inner.size(); ++i) {
            if (i < inner.size() && opensQuote(inner, i)) {
                const qsizetype end = quoteEnd(inner, i);
                if (end < 0)
                    fail(lineNumber, u"Quoted text is not closed on its line."_s);
                // Continues at the closing quote, so commas and brackets inside quoted text do not
                // split or reject the item.
                i = end - 1;
            } else if (i < inner.size() && QStringView(u"[]{}").contains(inner.at(i))) {
                fail(lineNumber, u"Nested flow collections are not supported."_s);
            } else if (i == inner.size() || inner.at(i) == u',') {
                items << inner.mid(start, i - start).trimmed();
                start = i + 1;
            }
        }
        KeyedNode keyed;
        for (const QString& item : items) {
            // An empty collection and a trailing comma leave empty items, which add nothing.
            if (item.isEmpty())
                continue;
            if (!isMapping) {
                node.children.push_back(scalarValue(item, lineNumber));
                continue;
            }
            const qsizetype colon = keyColon(item);
            // An item without a key colon is a key with a null value. That includes {a:1}, where
            // no blank follows the colon and the key is "a:1".
            const QString key = colon < 0 ? item : item.left(colon).trimmed();
            const QString value = colon < 0 ? QString() : item.mid(colon + 1).trimmed();
            const QString name = opensQuote(key, 0) ? scalarValue(key, lineNumber).scalar : key;
            keyed.set(name, value.isEmpty() ? YamlNode{} : scalarValue(value, lineNumber));
        }
        return isMapping ? std::move(keyed).take() : node;
    }

    struct Anchor {
        YamlNode node;
        Extent extent;
    };

    // Filled by the constructor; from then on lines are edited in place but not added or removed.
    std::vector<Line> m_lines;
    size_t m_pos = 0;
    // One table for the whole document, so an anchor set deep inside one branch can be used in any
    // later one.
    QHash<QString, Anchor> m_anchors;
    int m_depth = 0;            // nested collections open at this point
    qsizetype m_aliasNodes = 0; // values that aliases have added so far
};

} // namespace

Result<YamlNode, YamlError> YamlReader::read(const QString& text) {
    try {
        // Construction belongs inside the try block, since the first pass reports tabs and further
        // documents by throwing. Only YamlError is caught; other exceptions pass through to the
        // caller.
        Parser parser(text);
        return parser.document();
    } catch (const YamlError& error) {
        return Result<YamlNode, YamlError>::failure(error);
    }
}

} // namespace velmora
