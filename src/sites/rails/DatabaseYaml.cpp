/*
 * Turns the text of a database.yml into a tree of nodes and picks an environment's databases from
 * it. readDatabaseYaml cleans the text with renderedDatabaseYaml and gives it to YamlReader; if
 * that refuses it, keyLine parses the lines one by one and LineReader nests them by indentation.
 * environmentDatabases works on either tree and returns pointers into it, so the tree must outlive
 * them unchanged.
 */
#include "sites/rails/DatabaseYaml.h"

#include "platform/TextReading.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// An ERB tag that prints nothing: everything but <%= (and the literal <%%).
bool opensControlTag(const QString& trimmed) {
    return trimmed.startsWith(u"<%") && !trimmed.startsWith(u"<%=") && !trimmed.startsWith(u"<%%");
}

// The indentation with each tab counted to the next multiple of eight columns.
QString withTabsExpanded(const QString& line) {
    qsizetype i = 0;
    // Two spaces and a tab take the column to 1, 2 and then (2 / 8 + 1) * 8 = 8; a second tab
    // takes it to 16.
    int column = 0;
    for (; i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t'); ++i)
        column = line.at(i) == u'\t' ? (column / 8 + 1) * 8 : column + 1;
    if (!line.left(i).contains(u'\t'))
        return line;
    return QString(column, u' ') + line.mid(i);
}

// One "key: value" or "key:" line of the line reader.
struct KeyLine {
    qsizetype indent = 0;
    QString key;
    QString anchor;
    std::optional<QString> value; // none: a section whose keys follow on deeper lines
};

// Quotes are tested first, so "a # b" in quotes keeps its #, while an unquoted dev # main is cut
// to dev. A # without a space before it stays in the value.
QString plainValue(QString value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    if (const qsizetype comment = value.indexOf(u" #"); comment >= 0)
        value.truncate(comment);
    return value.trimmed();
}

std::optional<KeyLine> keyLine(const QString& line) {
    const QString content = line.trimmed();
    if (content.isEmpty() || content.startsWith(u'#') || content.startsWith(u'-') || content.startsWith(u"..."))
        return std::nullopt;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < content.size() && colon < 0; ++i)
        if (content.at(i) == u':' && (i + 1 == content.size() || content.at(i + 1).isSpace()))
            colon = i;
    if (colon <= 0)
        return std::nullopt;
    KeyLine parsed;
    parsed.indent = line.indexOf(content.front());
    parsed.key = plainValue(content.left(colon).trimmed());
    QString rest = content.mid(colon + 1).trimmed();
    // For &base 5 the space is at 2, so the anchor is base's text up to that space and the rest is
    // the value; with no space, the anchor runs to the end and the line opens a section.
    if (rest.startsWith(u'&')) {
        const qsizetype end = rest.indexOf(u' ');
        parsed.anchor = rest.mid(1, end < 0 ? -1 : end - 1);
        rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
    }
    if (!rest.isEmpty() && !rest.startsWith(u'#'))
        parsed.value = rest;
    return parsed;
}

// Builds mappings from the key lines by indentation; lines deeper than a place for them (the
// rest of a block scalar, say) are skipped.
class LineReader {
public:
    explicit LineReader(QList<KeyLine> lines)
        : m_lines(std::move(lines)) {}

    YamlNode read() {
        qsizetype i = 0;
        YamlNode root = mapping(i, m_lines.isEmpty() ? 0 : m_lines.first().indent, 0);
        return root;
    }

private:
    // keys and children run in parallel, so both grow together, and an overwritten key keeps its
    // first position.
    static void set(YamlNode& node, const QString& key, YamlNode value, bool overwrite) {
        if (const qsizetype at = node.keys.indexOf(key); at >= 0) {
            if (overwrite)
                node.children[size_t(at)] = std::move(value);
            return;
        }
        node.keys << key;
        node.children.push_back(std::move(value));
    }

    QStringList aliases(const QString& value) const {
        QStringList names;
        for (QString word : QString(value).remove(u'[').remove(u']').split(u',', Qt::SkipEmptyParts)) {
            word = word.trimmed();
            if (word.startsWith(u'*'))
                names << word.mid(1);
        }
        return names;
    }

    // On entry i is already at the line after this one. An alias to an unknown anchor gives a
    // default node. At maxDepth no deeper mapping is opened, which bounds the recursion, and
    // mapping skips the lines left over.
    YamlNode valueOf(const KeyLine& line, qsizetype& i, int depth) {
        if (line.value) {
            if (line.value->startsWith(u'*'))
                return m_anchors.value(line.value->mid(1));
            return YamlNode{YamlNode::Kind::Scalar, plainValue(*line.value), {}, {}};
        }
        if (i < m_lines.size() && m_lines.at(i).indent > line.indent && depth < YamlReader::maxDepth)
            return mapping(i, m_lines.at(i).indent, depth + 1);
        return YamlNode{};
    }

    // The index is shared through the recursion. With indents 0, 2, 2, 0 the first line opens a
    // mapping at 2, which takes two lines and stops at the last, leaving it to the outer loop.
    YamlNode mapping(qsizetype& i, qsizetype indent, int depth) {
        YamlNode node;
        node.kind = YamlNode::Kind::Mapping;
        QStringList merges;
        while (i < m_lines.size() && m_lines.at(i).indent >= indent) {
            const KeyLine line = m_lines.at(i++);
            if (line.indent > indent)
                continue;
            YamlNode value = valueOf(line, i, depth);
            // Stored once the value is complete, with its own merges resolved, so an alias sees
            // only anchors finished before it.
            if (!line.anchor.isEmpty())
                m_anchors.insert(line.anchor, value);
            if (line.key == u"<<" && line.value)
                merges << aliases(*line.value);
            else
                set(node, line.key, std::move(value), true);
        }
        // Keys written in the mapping win over merged ones, earlier sources over later ones.
        for (const QString& name : merges) {
            const YamlNode source = m_anchors.value(name);
            for (qsizetype k = 0; k < source.keys.size(); ++k)
                set(node, source.keys.at(k), source.children.at(size_t(k)), false);
        }
        return node;
    }

    QList<KeyLine> m_lines;
    QHash<QString, YamlNode> m_anchors;
};

} // namespace

QString renderedDatabaseYaml(const QString& text) {
    QStringList kept;
    bool inControlTag = false;
    for (const QString& line : text::splitLines(text)) {
        const QString trimmed = line.trimmed();
        if (inControlTag) {
            inControlTag = !trimmed.contains(u"%>");
            continue;
        }
        if (opensControlTag(trimmed)) {
            // For <% end %> the close is at 7 and 7 + 2 equals the length 9, so the line is
            // dropped. With text after the tag the whole line is kept.
            const qsizetype close = trimmed.indexOf(u"%>");
            if (close < 0)
                inControlTag = true;
            if (close < 0 || close + 2 == trimmed.size())
                continue; // a control tag alone on its line (or lines)
        }
        kept << withTabsExpanded(line);
    }
    return kept.join(u'\n');
}

DatabaseYamlDocument readDatabaseYaml(const QString& text) {
    const QString rendered = renderedDatabaseYaml(text);
    Result<YamlNode, YamlError> document = YamlReader::read(rendered);
    if (document)
        return {std::move(document).value(), std::nullopt};
    QList<KeyLine> lines;
    for (const QString& line : text::splitLines(rendered))
        if (std::optional<KeyLine> parsed = keyLine(line))
            lines << *parsed;
    return {LineReader(std::move(lines)).read(), document.error()};
}

std::vector<EnvironmentDatabase> environmentDatabases(const YamlNode& root, const QString& environment) {
    const YamlNode* section = root.value(environment);
    if (!section || !section->isMapping())
        return {};
    // all_of is true for an empty range, so without the first test an empty mapping would give no
    // database instead of one named primary.
    const bool multiple = !section->children.empty() &&
                          std::all_of(section->children.begin(), section->children.end(),
                                      [](const YamlNode& child) { return child.isMapping(); });
    if (!multiple)
        return {{QStringLiteral("primary"), section}};
    std::vector<EnvironmentDatabase> databases;
    for (qsizetype i = 0; i < section->keys.size(); ++i)
        databases.push_back({section->keys.at(i), &section->children.at(size_t(i))});
    return databases;
}

} // namespace velmora
