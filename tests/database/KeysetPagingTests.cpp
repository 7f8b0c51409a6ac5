/*
 * Compares the rows that DataService shows after moving between pages with the rows that
 * DataService::fetchPage finds for the same page on its own. The fixture creates the database,
 * connects the manager and gives the tests one service to work with. That service remembers the
 * page it shows, so the order of the load() calls decides how the next page is looked up. The
 * reference fetches run on the task queue and leave the service's state alone.
 */
#include "database/DataQueries.h"
#include "database/DataService.h"
#include "database/DatabaseConnectionManager.h"

#include "DatabaseTestSupport.h"
#include "platform/TaskOwner.h"
#include "support/RunOnOwner.h"

using namespace velmora::database;
using velmora::test::DatabaseProject;
using velmora::test::waitUntil;

namespace {

// Next and Previous find their page from the row next to it; a deep page of a table whose rowids
// run without gaps is found directly. Either way the rows are those that skipping rows finds.
class KeysetPagingTest : public ::testing::Test {
protected:
    // The database and database.yml must both be in place before connect, because the manager
    // finds them through the project path. The table rows gets ids 1 to 330, with a NULL label at
    // each fifth; gaps loses each fourth id, which leaves 248 rows.
    void SetUp() override {
        project.makeDatabase(
            QStringLiteral("db/dev.sqlite3"),
            QStringLiteral(
                "CREATE TABLE rows (id INTEGER PRIMARY KEY, grp INTEGER NOT NULL, label TEXT);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 330) "
                "INSERT INTO rows SELECT i, i % 3, CASE WHEN i % 5 = 0 THEN NULL ELSE 'r' || i END FROM n;"
                "CREATE TABLE gaps AS SELECT * FROM rows;"
                "DELETE FROM gaps WHERE id % 4 = 0;"));
        project.writeDatabaseYml("development:\n  adapter: sqlite3\n  database: db/dev.sqlite3\n");
        bool connected = false;
        manager.connect([&connected](const DatabaseResult<void>& r) { connected = r.ok(); });
        ASSERT_TRUE(waitUntil([&connected] { return connected; }));
    }

    // Reads the service's current page without checking that there is one, so a load must have
    // finished first.
    QVariantList shownIds() const {
        QVariantList ids;
        for (const DatabaseRecord& r : service.currentTableData()->rows)
            ids << r.primaryKeyValue;
        return ids;
    }
    QVariantList load(const QString& table, int page, std::optional<QString> sort, SortDirection direction,
                      std::vector<DataFilter> filters = {}) {
        bool done = false;
        service.loadTableData(table, page, sort, direction, filters,
                              [&done](const DataResult<void>&) { done = true; });
        // The callback alone is not enough: counting may still be under way, and totalPages()
        // depends on it.
        EXPECT_TRUE(waitUntil([&] { return done && !service.isCounting() && !service.isLoading(); }));
        return shownIds();
    }
    // The same page found by skipping rows, on the work queue as the service does it.
    QVariantList bySkipping(const QString& table, int page, std::optional<QString> sort,
                            SortDirection direction, std::vector<DataFilter> filters = {}) {
        QVariantList ids;
        velmora::test::runOnOwner(queue, [&] {
            // Neither a row total nor a neighbouring row is passed in, so the page number alone
            // says where the page starts.
            auto data = DataService::fetchPage(manager.adapter(), table, page, sort, direction, filters);
            EXPECT_TRUE(data.ok());
            if (data)
                for (const DatabaseRecord& r : data.value().rows)
                    ids << r.primaryKeyValue;
        }, true);
        return ids;
    }

    // The order of these members matters. The manager uses the project and the queue, and the
    // service uses the manager; members are built from top to bottom and destroyed in reverse.
    DatabaseProject project;
    velmora::TaskOwner queue{QStringLiteral("test.keyset"), velmora::TaskOwner::Kind::Concurrent};
    DatabaseConnectionManager manager{[this] { return project.path(); }, queue};
    DataService service{manager};
};

} // namespace

TEST_F(KeysetPagingTest, NextAndPreviousFindTheSamePagesAsSkipping) {
    // Leaves groups 0 and 2, which is 220 of the 330 rows in rows and 166 of the 248 in gaps. At
    // 50 rows a page even the smaller set fills four pages, enough for the check on the page count
    // below.
    const std::vector<DataFilter> someGroups{
        {QStringLiteral("grp"), FilterOperator::NotEquals, QStringLiteral("1")}};
    struct Order {
        std::optional<QString> sort;
        SortDirection direction;
        std::vector<DataFilter> filters;
    };
    const std::vector<Order> orders{
        {std::nullopt, SortDirection::Ascending, {}},
        {QStringLiteral("grp"), SortDirection::Ascending, {}}, // many ties, broken by rowid
        {QStringLiteral("grp"), SortDirection::Descending, someGroups},
        {QStringLiteral("label"), SortDirection::Descending, {}}, // holds NULLs: pages by skipping
    };
    for (const QString& table : {QStringLiteral("rows"), QStringLiteral("gaps")})
        for (const Order& o : orders) {
            SCOPED_TRACE(QString(table + u' ' + o.sort.value_or(QStringLiteral("rowid"))).toStdString());
            // Loading page 1 gives the page count for this order and filter, and the row from
            // which page 2 is found.
            load(table, 1, o.sort, o.direction, o.filters);
            const int pages = service.totalPages();
            ASSERT_GT(pages, 3);
            // Going one page at a time keeps the wanted page next to the shown one. The checks are
            // fatal because a wrong page would also spoil the steps after it.
            for (int page = 2; page <= pages; ++page)
                ASSERT_EQ(load(table, page, o.sort, o.direction, o.filters),
                          bySkipping(table, page, o.sort, o.direction, o.filters))
                    << "page " << page;
            // The last page is already on screen, so the way back starts one before it. This also
            // covers stepping back from a page that is not full.
            for (int page = pages - 1; page >= 1; --page)
                ASSERT_EQ(load(table, page, o.sort, o.direction, o.filters),
                          bySkipping(table, page, o.sort, o.direction, o.filters))
                    << "page " << page;
        }
}

TEST_F(KeysetPagingTest, ADeepPageOfGaplessRowidsIsFoundDirectly) {
    for (const QString& table : {QStringLiteral("rows"), QStringLiteral("gaps")}) {
        load(table, 1, std::nullopt, SortDirection::Ascending);
        // A jump from page 1 to 4 has no neighbouring row to start from. In rows the page is ids
        // 151 to 200, but in gaps it starts at 201, so working out the start from the page number
        // would be wrong there.
        EXPECT_EQ(load(table, 4, std::nullopt, SortDirection::Ascending),
                  bySkipping(table, 4, std::nullopt, SortDirection::Ascending));
    }
    // Ascending on the INTEGER PRIMARY KEY is the rowid order.
    load(QStringLiteral("rows"), 1, QStringLiteral("id"), SortDirection::Ascending);
    // The reference is fetched without a sort column, so this holds only if sorting by id gives
    // the rowid order: ids 201 to 250.
    EXPECT_EQ(load(QStringLiteral("rows"), 5, QStringLiteral("id"), SortDirection::Ascending),
              bySkipping(QStringLiteral("rows"), 5, std::nullopt, SortDirection::Ascending));
    // Even if the page is looked up by rowid, the data must still name the column the user sorted
    // by.
    EXPECT_EQ(service.currentTableData()->sortColumn, QStringLiteral("id"));
    EXPECT_EQ(shownIds().size(), 50);
    // Page 4 at 50 rows a page follows 3 * 50 = 150 rows, so with gapless rowids it starts after
    // rowid 150. That number is the one bound value, and no OFFSET is needed to step over the
    // earlier rows.
    const auto st = queries::pageQuery(QStringLiteral("rows"), QStringLiteral("rowid"), 4, 50, std::nullopt,
                                       SortDirection::Ascending, {}, 330,
                                       queries::Keyset{queries::Keyset::From::After, {}, qint64(150)});
    EXPECT_FALSE(st.sql.contains(QStringLiteral("OFFSET")));
    EXPECT_EQ(st.values, (QVariantList{qint64(150)}));
}
