/*
 * Turns indexes, foreign keys and columns into Card values: a title, coloured badges and lines of
 * text. The schema functions take the TableIndex and ForeignKey records, while the browser and
 * detail functions take the Info records, once in a short form and once with a labelled line per
 * property. Each function reads only its argument and returns a new card. Badges and lines appear
 * in the order they are pushed, so the order of the statements is the order of the card.
 */
#include "database/views/schema/SchemaCards.h"

#include "database/views/schema/SchemaTexts.h"

namespace velmora::database::views::cards {

using ui::NamedColor;

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A plain labelled line with no colour and both flags off, shared by the three detail cards.
CardLine detail(const QString& label, const QString& value) {
    return {label, value, false, std::nullopt, false};
}

} // namespace

// An index that names no type is shown as BTREE; a named type is put in upper case.
QString indexTypeText(const TableIndex& index) {
    return index.type ? rawValue(*index.type).toUpper() : QStringLiteral("BTREE");
}

Card schemaIndex(const TableIndex& index) {
    Card card{index.displayName(), false, {}, {}};
    // UNIQUE comes before the type badge, which is present on every card from here.
    if (index.unique)
        card.badges.push_back({QStringLiteral("UNIQUE"), NamedColor::Blue});
    card.badges.push_back({indexTypeText(index), NamedColor::Gray});
    card.lines.push_back({QStringLiteral("Columns:"), index.columns.join(QStringLiteral(", ")), true, std::nullopt, false});
    return card;
}

Card schemaForeignKey(const ForeignKey& key) {
    Card card{key.displayName(), false, {}, {}};
    // One delete or update action is enough. The same flag controls the badge and the line below,
    // so the two appear together or not at all.
    const bool constrained = key.onDelete || key.onUpdate;
    if (constrained)
        card.badges.push_back({QStringLiteral("CONSTRAINED"), NamedColor::Orange});
    // The label is empty because the description is the whole line.
    card.lines.push_back({{}, key.relationshipDescription(), true, std::nullopt, false});
    if (constrained)
        card.lines.push_back({QStringLiteral("Constraints:"), key.actionsDescription(), false, NamedColor::Orange, false});
    return card;
}

// Short form of a column: the badges carry the properties and the data type is the only line. A
// unique, non-null primary key gets PK, UNIQUE and NOT NULL, in that order; a nullable column gets
// no badge for that.
Card browserColumn(const ColumnInfo& column) {
    Card card{column.name, false, {}, {}};
    if (column.isPrimaryKey)
        card.badges.push_back({QStringLiteral("PK"), NamedColor::Red});
    if (column.isUnique)
        card.badges.push_back({QStringLiteral("UNIQUE"), NamedColor::Blue});
    if (!column.nullable)
        card.badges.push_back({QStringLiteral("NOT NULL"), NamedColor::Orange});
    card.lines.push_back({{}, capitalizedWords(column.dataType), false, std::nullopt, true});
    return card;
}

namespace {

// Used by both browserIndex() and indexDetail(), so an index shows the same badges in either
// place.
std::vector<Tag> indexBadges(const IndexInfo& index) {
    std::vector<Tag> badges;
    if (index.unique)
        badges.push_back({QStringLiteral("UNIQUE"), NamedColor::Blue});
    if (index.partial)
        badges.push_back({QStringLiteral("PARTIAL"), NamedColor::Purple});
    // COMPOSITE starts at two columns; an index on a single column goes without it.
    if (index.columns.size() >= 2)
        badges.push_back({QStringLiteral("COMPOSITE"), NamedColor::Green});
    return badges;
}

// Written as table and column joined by a dot, such as "users.id".
QString target(const ForeignKeyInfo& key) {
    return key.toTable + u'.' + key.toColumn;
}

} // namespace

Card browserIndex(const IndexInfo& index) {
    // The "Columns: " prefix is part of the value here, with the label left empty, unlike in
    // schemaIndex().
    return {index.displayName(), false, indexBadges(index),
            {{{}, QStringLiteral("Columns: ") + index.columns.join(QStringLiteral(", ")), false, std::nullopt, true}}};
}

Card browserForeignKey(const ForeignKeyInfo& key) {
    // A key from user_id to users.id is titled "user_id → users.id".
    Card card{key.fromColumn + QStringLiteral(" \u2192 ") + target(key), false, {}, {}};
    // Without an update or delete action the card is just its title, with no lines.
    if (key.onUpdate || key.onDelete)
        card.lines.push_back({{}, key.actionDescription(), false, std::nullopt, true});
    return card;
}

// Long form of browserColumn(), with PRIMARY KEY spelled out in the badge. Data type and
// nullability are always listed, while the primary key and unique lines appear only when they
// hold, so a "No" is never shown for those two.
Card columnDetail(const ColumnInfo& column) {
    Card card{column.name, false, {}, {}};
    if (column.isPrimaryKey)
        card.badges.push_back({QStringLiteral("PRIMARY KEY"), NamedColor::Red});
    if (column.isUnique)
        card.badges.push_back({QStringLiteral("UNIQUE"), NamedColor::Blue});
    if (!column.nullable)
        card.badges.push_back({QStringLiteral("NOT NULL"), NamedColor::Orange});
    card.lines.push_back(detail(QStringLiteral("Data Type"), capitalizedWords(column.dataType)));
    card.lines.push_back(detail(QStringLiteral("Nullable"), yesNo(column.nullable)));
    if (column.isPrimaryKey)
        card.lines.push_back(detail(QStringLiteral("Primary Key"), QStringLiteral("Yes")));
    if (column.isUnique)
        card.lines.push_back(detail(QStringLiteral("Unique"), QStringLiteral("Yes")));
    return card;
}

Card indexDetail(const IndexInfo& index) {
    Card card{index.displayName(), false, indexBadges(index), {}};
    card.lines.push_back(detail(QStringLiteral("Columns"), index.columns.join(QStringLiteral(", "))));
    card.lines.push_back(detail(QStringLiteral("Type"), index.typeDescription()));
    // Unique is stated either way, whereas Partial gets a line only when true.
    card.lines.push_back(detail(QStringLiteral("Unique"), yesNo(index.unique)));
    if (index.partial)
        card.lines.push_back(detail(QStringLiteral("Partial"), QStringLiteral("Yes")));
    return card;
}

Card foreignKeyDetail(const ForeignKeyInfo& key) {
    Card card{key.fromColumn + QStringLiteral(" \u2192 ") + target(key), false, {}, {}};
    card.lines.push_back(detail(QStringLiteral("References"), target(key)));
    // Each action is read only after checking that it is set. A key with neither keeps just the
    // References line.
    if (key.onDelete)
        card.lines.push_back(detail(QStringLiteral("On Delete"), *key.onDelete));
    if (key.onUpdate)
        card.lines.push_back(detail(QStringLiteral("On Update"), *key.onUpdate));
    return card;
}

} // namespace velmora::database::views::cards
