#pragma once

#include "sites/rails/SchemaRecords.h"
#include "sites/rails/SchemaScanning.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The reading behind SchemaParser, in three files: tables with their columns, their indexes, and
// foreign keys.
namespace velmora::schemascan {

// The suffix of the columns that keys without a column option take.
inline constexpr QStringView idSuffix = u"_id";
// Texts the reading compares with in more than one of its files.
inline constexpr QStringView indexCall = u"t.index";
inline constexpr QStringView nameKey = u"name";
inline constexpr QStringView uniqueKey = u"unique";
inline constexpr QStringView trueText = u"true";

inline bool endsWithIdSuffix(QStringView name) {
    return name.size() >= idSuffix.size() && same(name.last(idSuffix.size()), idSuffix);
}

// What the options of a column line set.
struct ColumnOptions {
    bool nullable = true;
    std::optional<QString> defaultValue;
    std::optional<int64_t> limit;
    std::optional<int64_t> precision;
    std::optional<int64_t> scale;
    bool unique = false;
    std::optional<QString> type;
};

// The parse of one text: shares repeated strings and option lists and the singular forms of table
// names.
class SchemaReader {
public:
    std::optional<QString> tableName(QStringView line);
    // The name as a view into the line.
    std::optional<QStringView> tableNameIn(QStringView line);
    StringMap tableOptions(QStringView line);
    std::optional<TableColumn> column(QStringView line);
    std::optional<TableIndex> index(QStringView line, const QString& tableName);
    StringMap options(QStringView text);
    // The options of a column's line; the reference lasts until the next call.
    const ColumnOptions& columnOptions(QStringView text);
    // Reads the add_foreign_key calls that begin in the part, a view into the text (one line of it
    // when partIsLine), and keeps them until they are attached or taken.
    void foreignKeys(QStringView text, QStringView part, bool partIsLine);
    // The keys read, in their order, made into records.
    std::vector<ForeignKey> takeForeignKeys();
    // Reads the table whose create_table line is the header into the new record, its block read
    // from the cursor up to and including its end line (or to the end of the text, and then
    // `closed` is false); false, with the record and the cursor as they were, when the name cannot
    // be read.
    bool createTable(QStringView header, LineCursor& block, DatabaseTable& table, bool* closed = nullptr);
    // Makes the table at that place of the parse's list known to the foreign keys read after it:
    // they share its name and go to it without a look-up by name. Called for every table of the
    // parse's list, in its order.
    void noteTable(const DatabaseTable& table, size_t place);
    // Makes room for about that many tables.
    void expectTables(size_t count);
    // Makes the keys read into records in the lists of their tables.
    void attach(std::vector<DatabaseTable>& tables);

private:
    // What an index line's options set, read once per distinct text.
    struct IndexOptions {
        StringMap options;
        std::optional<QString> name;
        bool unique = false;
        std::optional<IndexType> type;
    };

    enum class LineKind : uint8_t { Column, Index, Timestamps };
    struct BlockLine {
        QStringView text;
        LineKind kind;
    };
    // Gathers the calls on t of the block, read up to and including its end line, and makes room
    // in the table's lists for what they can add; whether the end line came.
    bool gatherBlock(LineCursor& block, DatabaseTable& table);
    bool readColumn(QStringView line, TableColumn& column);
    bool readIndex(QStringView line, const QString& tableName, TableIndex& index);
    // What a column tells its table besides itself.
    struct ColumnTraits {
        bool primaryKey = false; // the column is its table's primary key
        bool idColumn = false;   // its name ends in _id; see m_idColumns
        uint32_t nameHash = 0;   // of an _id column's name
    };
    static ColumnTraits traitsOf(const TableColumn& column);
    // Adds the column of a block's line, if the line adds one, to the table. Tables repeat their
    // usual columns word for word: a line met again is read once more and kept, and then copied
    // wherever it comes; a line met for the first time, as most lines of a real schema are, is
    // read in its place in the list.
    void addColumnLine(DatabaseTable& table, QStringView line);
    void addColumn(DatabaseTable& table, const TableColumn& column, const ColumnTraits& traits);
    // Whether the line is met for the first time, as far as a small table of line hashes can tell:
    // a line taken for one met before is only kept when it need not be.
    bool firstSight(QStringView line);
    struct ColumnLine {
        std::optional<TableColumn> column; // none when the line adds no column
        ColumnTraits traits;
    };
    std::map<QString, QString> readOptionMap(QStringView text);
    StringMap readOptions(QStringView text);
    const IndexOptions& indexOptions(QStringView text);
    const IndexOptions* namedLikeTheLast(QStringView text);
    // The columns of an index from the text between its brackets.
    QStringList indexColumns(QStringView names);
    // Short values (types, defaults, flags) repeat; long ones (index names) rarely do.
    QString shared(QStringView text) { return text.size() <= 16 ? m_pool.get(text) : text.toString(); }
    // The names of known tables and of their _id columns, copied side by side, so that the
    // comparisons that find them read neither the text nor strings far out of the cache: they are
    // met again only when the keys are read, at the end of the text.
    struct KeptName {
        uint32_t at;
        uint32_t size;
    };
    KeptName keep(QStringView name);
    QStringView kept(KeptName name) const { return QStringView(m_keptNames.data() + name.at, name.size); }
    // A table named in the text so far: its name, its place, and the column a key to it takes.
    struct KnownTable {
        QString name;
        size_t place;
        KeptName keptName; // compared with
        std::optional<QString> singularColumn;
    };
    // A key as read, a ninth of a record's size while the rest of the text is read: its tables
    // by their places in m_tables, or (none there when not known when the key was read) by their
    // names' places in m_keyNames, and its options.
    struct ReadKey {
        uint32_t from;
        uint32_t to;
        uint32_t fromName;
        uint32_t toName;
        StringMap options;
    };
    // Reads the key whose call's arguments begin at `at` onto the end of m_keys, and gives the
    // index just past it; the line of its options ends at a break from lineFrom on.
    std::optional<qsizetype> foreignKeyAt(QStringView text, qsizetype at, qsizetype lineFrom);
    // Makes the record, and tells whether the key has a column option.
    bool makeKey(ReadKey& read, ForeignKey& key);
    static constexpr size_t prefetchDistance = 8; // keys
    void prefetchNames(const ReadKey& read);
    KnownTable* knownTable(QStringView name);
    // Whether the table at that place has a column of the name; see m_idColumns.
    bool hasColumn(const DatabaseTable& table, size_t place, const QString& name) const;
    QString singularColumnOf(KnownTable* known, const QString& table);

    std::vector<char16_t> m_keptNames; // see KeptName

    StringPool m_pool;
    std::vector<BlockLine> m_blockLines; // the calls on t of the block being read
    QHash<QString, QString> m_singularColumns;
    std::vector<KnownTable> m_tables; // the first table of each name, in file order
    NameIndex m_tableByName;          // the places in m_tables
    std::array<uint32_t, 3> m_recentTables{NameIndex::none, NameIndex::none, NameIndex::none}; // found last
    std::vector<ReadKey> m_keys;      // read, and not attached yet
    std::vector<QString> m_keyNames;  // of the tables keys name that were not known yet
    // The columns whose names end in _id, the only ones a key without column: can take, of each
    // table by its place (from m_idColumnsAt[place] up to the next place's start; the table being
    // read adds its own at the end): a key's column is looked for by the hash of its name here,
    // and compared with its kept copy, rather than among the table's columns, which are far out
    // of the cache by the time the keys are attached.
    struct IdColumn {
        uint32_t hash;
        KeptName name;
    };
    std::vector<IdColumn> m_idColumns;
    std::vector<uint32_t> m_idColumnsAt{0};
    // The option lists of keys, tables and unnamed indexes are few in a schema; those of columns
    // are looked for only on lines met for the first time. The caches are kept small: the reader
    // is made and cleared for every parse.
    RepeatCache<StringMap, 32> m_options;
    RepeatCache<StringMap, 32> m_tableOptions;
    RepeatCache<ColumnOptions, 64> m_columnOptions;
    RepeatCache<IndexOptions, 32> m_indexOptions;
    IndexOptions m_namedIndexOptions; // the last options that name their index
    // The options of the indexes of a schema's tables differ in their names alone (", name:
    // "index_users_on_email", unique: true"): the last ones read that took the name from plain
    // quotes, by the texts before and after the name.
    struct NamedShape {
        QStringView before; // up to the name's opening quote
        QStringView after;  // from its closing quote
        size_t namePlace;   // of the name in the options' order
        IndexOptions read;
    };
    std::optional<NamedShape> m_namedShape;
    RepeatCache<ColumnLine> m_columnLines;
    std::array<uint32_t, 512> m_seenLines{}; // hashes of column lines met once
    RepeatCache<QStringList> m_indexColumns;
};

} // namespace velmora::schemascan
