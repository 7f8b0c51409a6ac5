#include "database/DataService.h"

#include "database/BackgroundWork.h"
#include "database/DataQueries.h"
#include "database/DatabaseConnectionManager.h"

#include <cmath>

namespace velmora::database {

namespace {

// Statements run on the adapter that was connected when the work was started: the work holds it,
// so a page still loading when its screen closes finishes on a live connection.
DatabaseResult<QueryResult> run(const DataService::AdapterHandle& adapter, const QString& sql,
                                const QVariantList& values = {}, const QueryControl& control = {}) {
    if (!adapter)
        return DatabaseResult<QueryResult>::failure(DatabaseAdapterError::notConnected());
    return adapter->executeQuery(sql, values, control);
}

template <typename T> DataResult<T> fromAdapter(const DatabaseAdapterError& error) {
    return DataResult<T>::failure(DataServiceError::database(error));
}

// The columns a page shows and whether its rows can be addressed for editing.
struct TableShape {
    std::vector<ColumnInfo> columns;
    std::optional<QString> rowid;
    std::optional<QString> readOnlyReason;
    std::optional<QString> rowidAlias; // an INTEGER PRIMARY KEY column: the rowid under its own name
    int keyColumns = 0;
    QStringList keyNames; // the primary key's columns in key order; a WITHOUT ROWID row is found by them
};

DataResult<TableShape> readShape(const DataService::AdapterHandle& adapter, const QString& table,
                                 const QueryControl& control) {
    // table_xinfo rather than table_info: SELECT * includes generated columns, which only it lists.
    auto info =
        run(adapter, QStringLiteral("PRAGMA table_xinfo(") + quotedIdentifier(table) + QLatin1Char(')'), {},
            control);
    if (!info)
        return fromAdapter<TableShape>(info.error());
    TableShape shape;
    const QueryResult& r = info.value();
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const QVariant name = r.value(i, QStringLiteral("name"));
        const QVariant type = r.value(i, QStringLiteral("type"));
        if (name.typeId() != QMetaType::QString || type.typeId() != QMetaType::QString ||
            r.value(i, QStringLiteral("hidden")).toLongLong() == 1)
            continue;
        ColumnInfo column;
        column.name = name.toString();
        column.dataType = normalizedColumnType(type.toString());
        column.nullable = r.value(i, QStringLiteral("notnull")) != QVariant(qint64(1));
        // Every column of a composite key is part of the row's identity, so none of them is edited.
        const qint64 keyIndex = r.value(i, QStringLiteral("pk")).toLongLong();
        column.isPrimaryKey = keyIndex > 0;
        if (keyIndex > 0) {
            ++shape.keyColumns;
            while (shape.keyNames.size() < keyIndex)
                shape.keyNames.append(QString());
            shape.keyNames[keyIndex - 1] = column.name;
        }
        if (column.isPrimaryKey &&
            type.toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            shape.rowidAlias = column.name;
        shape.columns.push_back(std::move(column));
    }
    auto kind =
        run(adapter, QStringLiteral("PRAGMA table_list(") + quotedIdentifier(table) + QLatin1Char(')'), {},
            control);
    if (!kind)
        return fromAdapter<TableShape>(kind.error());
    const QString type = kind.value().value(0, QStringLiteral("type")).toString();
    const bool withoutRowid = kind.value().value(0, QStringLiteral("wr")).toLongLong() == 1;
    if (withoutRowid) {
        // Its rows are found by their primary key, which such a table always has.
        shape.rowidAlias.reset();
        if (shape.keyNames.isEmpty() || shape.keyNames.contains(QString()))
            shape.readOnlyReason =
                QStringLiteral("This table has no rowid (WITHOUT ROWID), so its records are read-only.");
    } else if (!kind.value().rows.empty() && type != QLatin1String("table"))
        shape.readOnlyReason = QStringLiteral("The records of a view are read-only.");
    else if (!(shape.rowid = queries::rowidName(shape.columns)))
        shape.readOnlyReason =
            QStringLiteral("Columns named rowid, _rowid_ and oid hide this table's row ids, "
                           "so its records are read-only.");
    if (shape.keyColumns != 1 || shape.readOnlyReason)
        shape.rowidAlias.reset();
    return shape;
}

// A quoted name that matches no column would be read by the engine as a string literal.
DataResult<void> checkColumns(const TableShape& shape, const std::optional<QString>& sortColumn,
                              const std::vector<DataFilter>& filters) {
    QStringList names;
    for (const ColumnInfo& c : shape.columns)
        names << c.name;
    QStringList wanted;
    if (sortColumn)
        wanted << *sortColumn;
    for (const DataFilter& f : filters)
        wanted << f.column;
    for (const QString& name : wanted)
        if (!names.contains(name, Qt::CaseInsensitive))
            return DataResult<void>::failure(
                DataServiceError::validationFailed(QStringLiteral("Unknown column: ") + name));
    return {};
}

// In rowid order, when the rowids run from lo to hi without a gap, row n is the one with rowid
// lo + n - 1: a page deep into the table is then found directly instead of by skipping rows.
std::optional<queries::Keyset> denseRowidStart(const DataService::AdapterHandle& adapter,
                                               const QString& table, const QString& rowid, int page,
                                               int64_t knownTotal, const QueryControl& control) {
    const auto st = queries::rowidRangeQuery(table, rowid);
    auto range = run(adapter, st.sql, st.values, control);
    if (!range)
        return std::nullopt;
    const QVariant lo = range.value().value(0, QStringLiteral("lo"));
    const QVariant hi = range.value().value(0, QStringLiteral("hi"));
    if (lo.typeId() != QMetaType::LongLong || hi.typeId() != QMetaType::LongLong ||
        hi.toLongLong() - lo.toLongLong() + 1 != knownTotal)
        return std::nullopt;
    const int64_t skipped = int64_t(page - 1) * DataService::pageSize;
    return queries::Keyset{queries::Keyset::From::After, {}, QVariant(qint64(lo.toLongLong() + skipped - 1))};
}

int pagesFor(int64_t rows) {
    return std::max<int64_t>(1, (rows + DataService::pageSize - 1) / DataService::pageSize);
}

} // namespace

DataService::DataService(DatabaseConnectionManager& connectionManager, QObject* parent)
    : QObject(parent)
    , m_connectionManager(connectionManager) {}

DataService::~DataService() {
    m_control.cancel();
}

DataResult<TableData> DataService::fetchPage(const AdapterHandle& adapter, const QString& table, int page,
                                             const std::optional<QString>& sortColumn,
                                             SortDirection direction, const std::vector<DataFilter>& filters,
                                             const QueryControl& control, std::optional<int64_t> knownTotal,
                                             std::optional<queries::Keyset> keyset) {
    auto shape = readShape(adapter, table, control);
    if (!shape)
        return DataResult<TableData>::failure(shape.error());
    if (auto checked = checkColumns(shape.value(), sortColumn, filters); !checked)
        return DataResult<TableData>::failure(checked.error());
    // Ascending on an INTEGER PRIMARY KEY is the rowid order itself, with all its short cuts.
    const TableShape& found = shape.value();
    const bool byRowid = !sortColumn || (found.rowidAlias && direction == SortDirection::Ascending &&
                                         sortColumn->compare(*found.rowidAlias, Qt::CaseInsensitive) == 0);
    const std::optional<QString> order = byRowid ? std::nullopt : sortColumn;
    if (!keyset && byRowid && filters.empty() && knownTotal && page > 1 && found.rowid)
        keyset = denseRowidStart(adapter, table, *found.rowid, page, *knownTotal, control);
    const auto st =
        queries::pageQuery(table, found.rowid, page, pageSize, order, direction, filters, knownTotal, keyset);
    auto result = run(adapter, st.sql, st.values, control);
    if (!result)
        return fromAdapter<TableData>(result.error());

    TableData data;
    data.tableName = table;
    data.columns = std::move(shape.value().columns);
    data.currentPage = page;
    data.pageSize = pageSize;
    data.readOnlyReason = shape.value().readOnlyReason;
    data.sortColumn = sortColumn;
    data.sortDirection = direction;
    data.filters = filters;
    const QueryResult& r = result.value();
    const int first = shape.value().rowid ? 1 : 0; // column 0 is the row key
    data.rows.reserve(r.rows.size());
    for (const QueryResult::Row& row : r.rows) {
        DatabaseRecord record;
        if (first == 1)
            record.primaryKeyValue = row.value(0);
        for (int i = first; i < row.size(); ++i)
            if (row.at(i).isValid())
                record.values.insert(r.columns[size_t(i)].name, row.at(i));
        data.rows.push_back(std::move(record));
    }
    return data;
}

DataResult<int64_t> DataService::fetchRowCount(const AdapterHandle& adapter, const QString& table,
                                               const std::vector<DataFilter>& filters,
                                               const QueryControl& control) {
    const auto st = queries::countQuery(table, filters);
    auto result = run(adapter, st.sql, st.values, control);
    if (!result)
        return fromAdapter<int64_t>(result.error());
    const QVariant count = result.value().value(0, QStringLiteral("count"));
    return count.typeId() == QMetaType::LongLong ? count.toLongLong() : int64_t(0);
}

DataResult<TableData> DataService::fetchTableData(const AdapterHandle& adapter, const QString& table,
                                                  int page, const std::optional<QString>& sortColumn,
                                                  SortDirection direction,
                                                  const std::vector<DataFilter>& filters) {
    auto data = fetchPage(adapter, table, page, sortColumn, direction, filters);
    if (!data)
        return data;
    auto count = fetchRowCount(adapter, table, filters);
    if (!count)
        return DataResult<TableData>::failure(count.error());
    data.value().totalRowCount = count.value();
    return data;
}

void DataService::loadTableData(const QString& table, int page, const std::optional<QString>& sortColumn,
                                SortDirection direction, const std::vector<DataFilter>& filters,
                                Completion done) {
    // The previous load's statements are of no use any more; a count or sort still running stops.
    m_control.cancel();
    m_control = QueryControl{};
    m_control.readOnly = true;
    const JobTracker::Ticket load = m_loads.start();
    setLoading(true);
    setErrorMessage(std::nullopt);

    // The count of the page shown before, when it counted the same rows.
    std::optional<int64_t> knownTotal;
    if (m_tableData && m_tableData->tableName == table && m_tableData->filters == filters)
        knownTotal = m_tableData->totalRowCount;
    m_assumedTotal = knownTotal;
    const auto keyset = m_tableData
                            ? queries::keysetFrom(*m_tableData, table, page, sortColumn, direction, filters)
                            : std::nullopt;
    std::function<DataResult<TableData>()> work = [adapter = m_connectionManager.adapter(),
                                                   control = m_control, table, page, sortColumn, direction,
                                                   filters, knownTotal, keyset] {
        return fetchPage(adapter, table, page, sortColumn, direction, filters, control, knownTotal, keyset);
    };
    std::function<void(DataResult<TableData>)> deliver = [this, load, table, filters,
                                                          done](DataResult<TableData> result) {
        if (load.isStale())
            return;
        if (result) {
            TableData data = std::move(result).value();
            const int page = data.currentPage;
            m_tableData = std::move(data);
            emit currentTableDataChanged();
            setPaging(page, std::max(1, page)); // until the count arrives
            // Counted once the page is there: the count never competes with the page it belongs to.
            startCount(load, table, filters);
        } else {
            m_control.cancel();
            setCounting(false);
            setErrorMessage(result.error().message());
        }
        setLoading(false);
        if (done)
            done(result ? DataResult<void>() : DataResult<void>::failure(result.error()));
    };
    runInBackground(m_connectionManager.queue(), this, std::move(work), std::move(deliver));
}

void DataService::cancelLoads() {
    m_control.cancel();
    m_loads.cancel();
    m_assumedTotal.reset();
    setLoading(false);
    setCounting(false);
}

void DataService::startCount(JobTracker::Ticket load, const QString& table,
                             const std::vector<DataFilter>& filters) {
    setCounting(true);
    std::function<DataResult<int64_t>()> work = [adapter = m_connectionManager.adapter(), control = m_control,
                                                 table, filters] {
        return fetchRowCount(adapter, table, filters, control);
    };
    std::function<void(DataResult<int64_t>)> deliver = [this, load](DataResult<int64_t> count) {
        if (load.isStale())
            return;
        // A failed count leaves the total unknown; the page itself reports the table's errors.
        if (!count) {
            setCounting(false);
            return;
        }
        applyCount(count.value());
    };
    runInBackground(m_connectionManager.queue(), this, std::move(work), std::move(deliver));
}

void DataService::applyCount(int64_t count) {
    // The page was found with the count of the load before; rows have come or gone since, so it
    // may be off by as many rows. Find it again with the fresh count.
    const bool assumedWrongly = m_assumedTotal && *m_assumedTotal != count;
    m_assumedTotal.reset();
    if (assumedWrongly)
        QMetaObject::invokeMethod(
            this, [this] { refreshData(); }, Qt::QueuedConnection);
    if (m_tableData) {
        m_tableData->totalRowCount = count;
        emit currentTableDataChanged();
    }
    setPaging(m_currentPage, pagesFor(count));
    setCounting(false);
}

void DataService::refreshData(Completion done) {
    if (!m_tableData) {
        if (done)
            done({});
        return;
    }
    const TableData& data = *m_tableData;
    loadTableData(data.tableName, m_currentPage, data.sortColumn, data.sortDirection, data.filters,
                  std::move(done));
}

void DataService::updateRecord(const QString& table, const DatabaseRecord& record, const QVariantMap& values,
                               Completion done) {
    if (values.isEmpty()) {
        if (done)
            done(DataResult<void>::failure(
                DataServiceError::validationFailed(QStringLiteral("No data provided for update"))));
        return;
    }
    runChange(
        table, record, DataServiceError::Kind::UpdateFailed,
        [table, values](const QString& where, const QVariantList& whereValues) {
            return queries::updateWhereStatement(table, values, where, whereValues);
        },
        std::move(done));
}

void DataService::deleteRecord(const QString& table, const DatabaseRecord& record, Completion done) {
    runChange(
        table, record, DataServiceError::Kind::DeleteFailed,
        [table](const QString& where, const QVariantList& whereValues) {
            return queries::deleteWhereStatement(table, where, whereValues);
        },
        std::move(done));
}

// Changes one row off the main thread, addressed by its rowid, and then reloads the page when it
// shows the changed table. A row without a rowid, or one that is no longer there, is an error.
void DataService::runChange(const QString& table, const DatabaseRecord& record,
                            DataServiceError::Kind failure,
                            std::function<queries::Statement(const QString& where, const QVariantList& whereValues)> build,
        Completion done) {
    // The change goes through a connection of its own, never the shared one: a transaction that
    // the SQL editor left open there would take the saved change with it, to be lost on rollback.
    std::function<DataResult<void>()> work = [config = m_connectionManager.connectionConfig(), table,
                                              key = record.primaryKeyValue, columns = record.values, failure,
                                              build]() -> DataResult<void> {
        if (!config)
            return DataResult<void>::failure(DataServiceError::database(DatabaseAdapterError::notConnected()));
        auto opened = openConnection(*config);
        if (!opened)
            return DataResult<void>::failure(DataServiceError::database(opened.error()));
        const AdapterHandle adapter = opened.value();
        auto shape = readShape(adapter, table, {});
        if (!shape)
            return DataResult<void>::failure(shape.error());
        const TableShape& found = shape.value();
        QString where;
        QVariantList whereValues;
        if (found.rowid && key.isValid()) {
            where = *found.rowid + QStringLiteral(" = ?");
            whereValues = {key};
        } else if (!found.rowid && !found.readOnlyReason && !found.keyNames.isEmpty()) {
            QStringList parts;
            for (const QString& name : found.keyNames) {
                if (!columns.contains(name)) // a key column is never NULL in such a table
                    return DataResult<void>::failure({failure, QStringLiteral("The record has no key."), {}});
                parts << quotedIdentifier(name) + QStringLiteral(" = ?");
                whereValues << columns.value(name);
            }
            where = parts.join(QStringLiteral(" AND "));
        } else {
            return DataResult<void>::failure(
                {failure, found.readOnlyReason.value_or(QStringLiteral("The record has no rowid.")), {}});
        }
        const auto st = build(where, whereValues);
        auto result = run(adapter, st.sql, st.values);
        if (!result)
            return DataResult<void>::failure(DataServiceError::database(result.error()));
        if (result.value().affectedRows == 0)
            return DataResult<void>::failure(
                {failure, QStringLiteral("No row matched; the record may have been deleted meanwhile."), {}});
        return {};
    };
    std::function<void(DataResult<void>)> deliver = [this, table, done](DataResult<void> result) {
        if (result && m_tableData && m_tableData->tableName == table) {
            refreshData(done);
            return;
        }
        if (done)
            done(result);
    };
    runInBackground(m_connectionManager.queue(), this, std::move(work), std::move(deliver));
}

void DataService::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void DataService::setCounting(bool counting) {
    if (m_isCounting == counting)
        return;
    m_isCounting = counting;
    emit isCountingChanged();
}

void DataService::setPaging(int page, int pages) {
    if (m_currentPage != page) {
        m_currentPage = page;
        emit currentPageChanged();
    }
    if (m_totalPages != pages) {
        m_totalPages = pages;
        emit totalPagesChanged();
    }
}

void DataService::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

} // namespace velmora::database
