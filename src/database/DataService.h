#pragma once

#include "database/DataQueries.h"
#include "database/DataRecords.h"
#include "platform/JobTracker.h"

#include <QObject>

#include <functional>

namespace velmora::database {

class DatabaseConnectionManager;

// The record service behind the data grid: pages of 50 rows of one table, filtered and sorted,
// and single rows updated and deleted by their rowid. The page arrives first; the matching rows
// are counted after it on a connection of their own, and a newer load stops a count that is
// still running.
class DataService : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 50;
    using AdapterHandle = std::shared_ptr<DatabaseAdapter>;
    using Completion = std::function<void(const DataResult<void>&)>;

    explicit DataService(DatabaseConnectionManager& connectionManager, QObject* parent = nullptr);
    ~DataService() override;

    const std::optional<TableData>& currentTableData() const { return m_tableData; }
    bool isLoading() const { return m_isLoading; }
    bool isCounting() const { return m_isCounting; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // `done` runs on the main thread once the page is published (or has failed).
    void loadTableData(const QString& table, int page,
                       const std::optional<QString>& sortColumn = std::nullopt,
                       SortDirection direction = SortDirection::Ascending,
                       const std::vector<DataFilter>& filters = {}, Completion done = {});
    // Reloads the current page with its sort and filters; does nothing when none is loaded.
    void refreshData(Completion done = {});
    // An update or delete that changes no row is an error; so is one on a row without a rowid.
    void updateRecord(const QString& table, const DatabaseRecord& record, const QVariantMap& values,
                      Completion done = {});
    void deleteRecord(const QString& table, const DatabaseRecord& record, Completion done = {});
    // Stops the running load and its count (a long sort or count the user no longer waits for):
    // their statements are interrupted, their results dropped and their completions never run.
    // The page shown before stays.
    void cancelLoads();

    // The work of a load, blocking, for any thread but the main one: the page without its count
    // (faster in the back half of the rows when their number is known), the count, and both.
    static DataResult<TableData> fetchPage(const AdapterHandle& adapter, const QString& table, int page,
                                           const std::optional<QString>& sortColumn, SortDirection direction,
                                           const std::vector<DataFilter>& filters,
                                           const QueryControl& control = {},
                                           std::optional<int64_t> knownTotal = std::nullopt,
                                           std::optional<queries::Keyset> keyset = std::nullopt);
    static DataResult<int64_t> fetchRowCount(const AdapterHandle& adapter, const QString& table,
                                             const std::vector<DataFilter>& filters,
                                             const QueryControl& control = {});
    static DataResult<TableData> fetchTableData(const AdapterHandle& adapter, const QString& table, int page,
                                                const std::optional<QString>& sortColumn,
                                                SortDirection direction,
                                                const std::vector<DataFilter>& filters);

signals:
    void currentTableDataChanged();
    void isLoadingChanged();
    void isCountingChanged();
    void currentPageChanged();
    void totalPagesChanged();
    void errorMessageChanged();

private:
    void startCount(JobTracker::Ticket load, const QString& table, const std::vector<DataFilter>& filters);
    void applyCount(int64_t count);
    void runChange(const QString& table, const DatabaseRecord& record, DataServiceError::Kind failure,
                   std::function<queries::Statement(const QString& where, const QVariantList& whereValues)> build,
                   Completion done);
    void setLoading(bool loading);
    void setCounting(bool counting);
    void setPaging(int page, int pages);
    void setErrorMessage(std::optional<QString> message);

    DatabaseConnectionManager& m_connectionManager;
    std::optional<TableData> m_tableData;
    bool m_isLoading = false;
    bool m_isCounting = false;
    int m_currentPage = 1;
    int m_totalPages = 1;
    std::optional<QString> m_errorMessage;

    JobTracker m_loads; // a newer load (or a cancel) drops the page and count of an older one
    QueryControl m_control;                // of the newest load; cancelled when overtaken
    std::optional<int64_t> m_assumedTotal; // the earlier count the newest page was found with
};

} // namespace velmora::database
