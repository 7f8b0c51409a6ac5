#pragma once

#include "database/DatabaseRecords.h"
#include "database/views/schema/CardList.h"
#include "sites/rails/SchemaRecords.h"

// What each card of the schema lists and of the database manager's overview and structure shows.
namespace velmora::database::views::cards {

// Lists of a parsed schema table (the table detail view).
Card schemaIndex(const TableIndex& index);
Card schemaForeignKey(const ForeignKey& key);
QString indexTypeText(const TableIndex& index); // BTREE when none is given

// Rows of the database manager's table overview.
Card browserColumn(const ColumnInfo& column);
Card browserIndex(const IndexInfo& index);
Card browserForeignKey(const ForeignKeyInfo& key);

// Cards of the database manager's table structure.
Card columnDetail(const ColumnInfo& column);
Card indexDetail(const IndexInfo& index);
Card foreignKeyDetail(const ForeignKeyInfo& key);

template <typename T, typename F> std::vector<Card> all(const std::vector<T>& items, F make) {
    std::vector<Card> list;
    list.reserve(items.size());
    for (const T& item : items)
        list.push_back(make(item));
    return list;
}

} // namespace velmora::database::views::cards
