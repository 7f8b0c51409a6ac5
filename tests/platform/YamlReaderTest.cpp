#include "platform/YamlReader.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

YamlNode readOk(const QString& text) {
    const Result<YamlNode, YamlError> result = YamlReader::read(text);
    EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().text().toStdString());
    return result.ok() ? result.value() : YamlNode{};
}

QString scalarAt(const YamlNode& root, const QStringList& path) {
    const YamlNode* node = &root;
    for (const QString& key : path) {
        node = node->value(key);
        if (!node)
            return u"<missing>"_s;
    }
    return node->isScalar() ? node->scalar : u"<not a scalar>"_s;
}

} // namespace

TEST(YamlReader, resolvesAnchorsAliasesAndMergeKeys) {
    const YamlNode root = readOk(uR"(---
base: &base
  adapter: sqlite3
  pool: 5
  timeout: 5000
extra: &extra
  pool: 10
  host: localhost
development:
  database: dev.sqlite3
  <<: *base
  timeout: 100
test:
  <<: [*extra, *base]
copy: *base
)"_s);
    // Keys written in the mapping win over merged ones, wherever the merge stands.
    EXPECT_EQ(root.value(u"development"_s)->keys,
              (QStringList{u"database"_s, u"adapter"_s, u"pool"_s, u"timeout"_s}));
    EXPECT_EQ(scalarAt(root, {u"development"_s, u"adapter"_s}), u"sqlite3");
    EXPECT_EQ(scalarAt(root, {u"development"_s, u"timeout"_s}), u"100");
    // Earlier merge sources win over later ones.
    EXPECT_EQ(scalarAt(root, {u"test"_s, u"pool"_s}), u"10");
    EXPECT_EQ(scalarAt(root, {u"test"_s, u"adapter"_s}), u"sqlite3");
    EXPECT_EQ(scalarAt(root, {u"copy"_s, u"timeout"_s}), u"5000");
    EXPECT_EQ(root.value(u"<<"_s), nullptr);
}

TEST(YamlReader, scalarsStayTextWithQuotesAndCommentsResolved) {
    const YamlNode root = readOk(uR"(# leading comment
plain: value with spaces   # trailing comment
single: 'it''s # not a comment'
double: "tab\there \"quoted\""
apostrophe: don't stop
erb: <%= ENV.fetch("RAILS_MAX_THREADS") { 5 } %>
url: postgres://user:secret@db.internal:5432/app
empty:
"quoted key": yes
flow: [a, 'b, c']
)"_s);
    EXPECT_EQ(scalarAt(root, {u"plain"_s}), u"value with spaces");
    EXPECT_EQ(scalarAt(root, {u"single"_s}), u"it's # not a comment");
    EXPECT_EQ(scalarAt(root, {u"double"_s}), u"tab\there \"quoted\"");
    EXPECT_EQ(scalarAt(root, {u"apostrophe"_s}), u"don't stop");
    EXPECT_EQ(scalarAt(root, {u"erb"_s}), u"<%= ENV.fetch(\"RAILS_MAX_THREADS\") { 5 } %>");
    EXPECT_EQ(scalarAt(root, {u"url"_s}), u"postgres://user:secret@db.internal:5432/app");
    EXPECT_EQ(root.value(u"empty"_s)->kind, YamlNode::Kind::Null);
    EXPECT_EQ(scalarAt(root, {u"quoted key"_s}), u"yes");
    const YamlNode* flow = root.value(u"flow"_s);
    ASSERT_EQ(flow->children.size(), 2u);
    EXPECT_EQ(flow->children[1].scalar, u"b, c");
}

TEST(YamlReader, readsSequencesOfScalarsAndMappings) {
    const YamlNode root = readOk(uR"(paths:
- db/migrate
- db/cache_migrate
replicas:
  - name: one
    port: 1
  -
    name: two
)"_s);
    const YamlNode* paths = root.value(u"paths"_s);
    ASSERT_EQ(paths->kind, YamlNode::Kind::Sequence);
    ASSERT_EQ(paths->children.size(), 2u);
    EXPECT_EQ(paths->children[1].scalar, u"db/cache_migrate");
    const YamlNode* replicas = root.value(u"replicas"_s);
    ASSERT_EQ(replicas->children.size(), 2u);
    EXPECT_EQ(scalarAt(replicas->children[0], {u"port"_s}), u"1");
    EXPECT_EQ(scalarAt(replicas->children[1], {u"name"_s}), u"two");
}

TEST(YamlReader, reportsWhatItCannotReadWithTheLine) {
    const std::pair<QString, QString> cases[] = {
        {u"a:\n  <<: *missing\n"_s, u"line 2: Unknown alias '*missing'."_s},
        {u"a:\n\tb: 1\n"_s, u"line 2: Tabs are not allowed for indentation."_s},
        {u"a: |\n  text\n"_s, u"line 1: Block scalars (| and >) are not supported."_s},
        {u"a: 1\n<% if x %>\n"_s, u"line 2: Expected a \"key: value\" line."_s},
        {u"a: 'open\n"_s, u"line 1: Quoted text is not closed on its line."_s},
        {u"a: 1\n---\nb: 2\n"_s, u"line 2: Only one document per file is supported."_s},
        {u"a: 1\n    b: 2\n"_s, u"line 2: Unexpected indentation."_s},
        {u"a:\n  <<: plain\n"_s, u"line 2: A merge key needs a mapping, or an alias of one."_s},
    };
    for (const auto& [text, message] : cases) {
        const Result<YamlNode, YamlError> result = YamlReader::read(text);
        ASSERT_FALSE(result.ok()) << text.toStdString();
        EXPECT_EQ(result.error().text(), message);
    }
    EXPECT_EQ(readOk(u"# only a comment\n"_s).kind, YamlNode::Kind::Null);
}

// Files come from any project, so reading them is bounded in depth, in time and in memory.
TEST(YamlReader, deepNestingIsAnErrorWithItsLine) {
    QString oneLine; // "- - - … x": 20,000 levels on one line
    for (int i = 0; i < 20'000; ++i)
        oneLine += u"- "_s;
    oneLine += u"x\n"_s;
    QString manyLines = u"a:\n"_s; // a mapping 500 levels deep, one level a line
    for (int i = 1; i < 500; ++i)
        manyLines += QString(i, u' ') + u"k:\n";
    QString flowAtTheLimit; // the limit itself still reads
    for (int i = 0; i < YamlReader::maxDepth - 1; ++i)
        flowAtTheLimit += u"- "_s;
    flowAtTheLimit += u"[x]\n"_s;
    EXPECT_EQ(readOk(flowAtTheLimit).kind, YamlNode::Kind::Sequence);

    const std::pair<QString, QString> cases[] = {
        {oneLine, u"line 1: Nesting deeper than 64 levels is not supported."_s},
        {manyLines, u"line 65: Nesting deeper than 64 levels is not supported."_s},
        {flowAtTheLimit.prepend(u"- "_s), u"line 1: Nesting deeper than 64 levels is not supported."_s},
    };
    for (const auto& [text, message] : cases) {
        const Result<YamlNode, YamlError> result = YamlReader::read(text);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text(), message);
    }
}

TEST(YamlReader, aliasesMayNotBlowUpTheDocument) {
    // Seven levels, each holding nine aliases of the one before: 9^7 values if expanded.
    QString laughs = u"l0: &l0 [x, x, x, x, x, x, x, x, x]\n"_s;
    for (int level = 1; level <= 7; ++level) {
        const QString previous = u"*l"_s + QString::number(level - 1);
        laughs += u"l%1: &l%1 ["_s.arg(level) + QStringList(9, previous).join(u", ") + u"]\n";
    }
    const Result<YamlNode, YamlError> result = YamlReader::read(laughs);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(),
              u"line 6: Aliases expand to more than 100000 values; '*l4' is one too many."_s);

    // A chain of aliases, each nesting the one before, may not pass the depth limit either.
    QString chain = u"c0: &c0\n  v: x\n"_s;
    for (int level = 1; level <= 70; ++level)
        chain += u"c%1: &c%1\n  v: *c%2\n"_s.arg(level).arg(level - 1);
    const Result<YamlNode, YamlError> deep = YamlReader::read(chain);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().text(), u"line 126: The alias '*c61' nests deeper than 64 levels."_s);

    // What a real configuration does with aliases stays well inside the bounds.
    const YamlNode ok =
        readOk(u"default: &default\n  adapter: pg\ndev:\n  <<: *default\ntest:\n  <<: *default\n"_s);
    EXPECT_EQ(ok.value(u"test"_s)->value(u"adapter"_s)->scalar, u"pg");
}

TEST(YamlReader, aFileCutOffAnywhereGivesADocumentOrAnError) {
    const QString text = uR"(default: &default
  adapter: "postgresql"
  pool: <%= ENV.fetch("RAILS_MAX_THREADS") { 5 } %>
  flags: [a, 'b c']
development:
  <<: *default
  replicas:
    - name: "one\u0041"
      port: 1
    - {name: two, port: 2}
)"_s;
    for (qsizetype size = 0; size <= text.size(); ++size) {
        const Result<YamlNode, YamlError> result = YamlReader::read(text.first(size));
        if (!result)
            EXPECT_GT(result.error().line, 0) << size;
    }
    EXPECT_EQ(readOk(text).value(u"development"_s)->value(u"adapter"_s)->scalar, u"postgresql");
}

TEST(YamlReader, aFlowMappingWithAnEmptyKeyIsRead) {
    const YamlNode root = readOk(u"a: {: 1}\nb: {'': 2, c: 3}\n"_s);
    EXPECT_EQ(scalarAt(root, {u"a"_s, u""_s}), u"1");
    EXPECT_EQ(scalarAt(root, {u"b"_s, u"c"_s}), u"3");
}

TEST(YamlReader, aMappingOfManyKeysIsRead) {
    constexpr int count = 50'000;
    QString text;
    QString flow = u"flow: {"_s;
    for (int i = 0; i < count; ++i) {
        text += u"key"_s + QString::number(i) + u": "_s + QString::number(i) + u'\n';
        flow += u"k"_s + QString::number(i) + u": v, "_s;
    }
    text += u"copy:\n  <<: *all\n  key7: seven\n"_s;
    text.prepend(u"all: &all\n  shared: yes\n"_s);
    flow += u"}\n"_s;
    const YamlNode root = readOk(text + flow);
    ASSERT_EQ(root.keys.size(), count + 3);
    EXPECT_EQ(root.keys.at(count + 1), u"copy");
    EXPECT_EQ(scalarAt(root, {u"key49999"_s}), u"49999");
    EXPECT_EQ(scalarAt(root, {u"copy"_s, u"shared"_s}), u"yes");
    EXPECT_EQ(scalarAt(root, {u"copy"_s, u"key7"_s}), u"seven");
    EXPECT_EQ(root.value(u"flow"_s)->keys.size(), count);
}
