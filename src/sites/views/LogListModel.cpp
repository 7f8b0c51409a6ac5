/*
 * Holds a bounded list of log lines for the views and filters it by row. append() first drops the
 * oldest lines to make room, then inserts the new ones; m_entries, m_rows and m_processCounts
 * change together, so an index means the same line in both lists and the counts match the lines
 * held. Display texts are worked out at the first request and kept in m_rows. Lines that leave are
 * moved to a disposal task that recycles or frees them. LogFilterProxy reads the entries directly
 * from the model rather than through roles.
 */
#include "sites/views/LogListModel.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

namespace velmora::sites::views {

namespace {

QString processLabel(const QString& processName) {
    return QString(QLatin1Char('[') + processName + QLatin1Char(']'));
}

// "HH:mm:ss.zzz" in local time. Rows come many to a second, so the local time of the last second
// seen is kept (per thread: rows are also prepared ahead of time on workers); a zone's offset only
// changes on a whole second.
QString localTimeText(const QDateTime& timestamp) {
    // An invalid time has no second to look up, so it bypasses the cache and gives an empty text.
    if (!timestamp.isValid())
        return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    struct Second {
        // A value no real timestamp yields, so the first call on a thread fills the cache.
        qint64 number = std::numeric_limits<qint64>::min();
        QString text; // "HH:mm:ss."
    };
    thread_local Second last;
    const qint64 msecs = timestamp.toMSecsSinceEpoch();
    // Rounds down for times before 1970 too, which keeps the milliseconds within 0 to 999: -1
    // gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const qint64 second = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const int milliseconds = int(msecs - second * 1000);
    if (second != last.number) {
        last.text = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC)
                        .toLocalTime()
                        .toString(QStringLiteral("HH:mm:ss."));
        last.number = second;
    }
    QString text = last.text;
    // Three digits with leading zeros: 47 becomes "047".
    text.append(QLatin1Char('0' + milliseconds / 100))
        .append(QLatin1Char('0' + milliseconds / 10 % 10))
        .append(QLatin1Char('0' + milliseconds % 10));
    return text;
}

} // namespace

LogListModel::LogListModel(QObject* parent, qsizetype capacity, std::shared_ptr<LogTextBuffers> textBuffers)
    : QAbstractListModel(parent)
    , m_capacity(capacity)
    , m_textBuffers(std::move(textBuffers)) {}

int LogListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LogEntry& entry = m_entries.at(index.row());
    // Worked out only for the roles that show it.
    const auto shown = [&]() -> const Shown& { return row(index.row()).shown; };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Uses the whole message, unlike MessageLeadRole, which stops at leadLength.
        return QString(shown().time + QStringLiteral(" [") + entry.processName + QStringLiteral("] ") +
                       stripAnsiCodes(entry.message));
    case TimeTextRole:
        return shown().time;
    case ProcessTextRole:
        return processLabel(entry.processName);
    case ProcessColorRole:
        return colorValue(processColor(entry.processName));
    case MessageTextRole:
        return stripAnsiCodes(entry.message);
    case MessageLeadRole:
        return shown().lead;
    case MessageColorRole:
        return colorValue(shown().color);
    case EntryIdRole:
        return entry.id;
    default:
        return {};
    }
}

void LogListModel::append(const QList<LogEntry>& entries) {
    if (entries.isEmpty())
        return;
    // A burst larger than the list keeps only its newest lines.
    const qsizetype skip = std::max<qsizetype>(0, entries.size() - m_capacity);
    const qsizetype incoming = entries.size() - skip;
    // Must come before beginInsertRows, whose row numbers are taken from the shortened list. With
    // a capacity of 1000, 990 lines held and 30 arriving, 20 are dropped and the new ones become
    // rows 970 to 999.
    dropOldest(m_entries.size() + incoming - m_capacity);
    bool newProcess = false;
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size() + incoming - 1));
    for (qsizetype i = skip; i < entries.size(); ++i) {
        const LogEntry& entry = entries.at(i);
        m_entries.append(entry);
        m_rows.append(Row{});
        // The count is raised on the left of ||, so it happens for every line; on the right it
        // would be skipped once a new process had been found.
        newProcess = (m_processCounts[entry.processName]++ == 0) || newProcess;
    }
    endInsertRows();
    if (newProcess)
        emit processesChanged();
}

const LogListModel::Row& LogListModel::row(int index) const {
    // The reference returned points into m_rows, so it must not be kept across an append or a
    // clear. A filled row needs no refresh, because entries are not altered while they are in the
    // list.
    Row& row = m_rows[index];
    if (!row.ready)
        row = {shown(m_entries.at(index)), true};
    return row;
}

LogListModel::Shown LogListModel::shown(const LogEntry& entry) {
    // The colour is judged from the full message with its codes, not from the shortened lead.
    return {localTimeText(entry.timestamp), stripAnsiCodes(entry.message, leadLength), messageColor(entry.message)};
}

LogRowContent LogListModel::rowContent(const LogEntry& entry) {
    // Uses no state of the model, and localTimeText keeps its cache per thread, which is what lets
    // the drawing workers call this.
    Shown texts = shown(entry);
    return {std::move(texts.time), processLabel(entry.processName), colorValue(processColor(entry.processName)),
            std::move(texts.lead), colorValue(texts.color)};
}

// Expects `count` to be at most the lines held; append ensures this by cutting a burst to the
// capacity first.
void LogListModel::dropOldest(qsizetype count) {
    if (count <= 0)
        return;
    bool goneProcess = false;
    beginRemoveRows({}, 0, int(count - 1));
    for (qsizetype i = 0; i < count; ++i) {
        // Finds an entry for each line, since append counted it; erasing at zero keeps
        // availableProcesses to names still held.
        auto it = m_processCounts.find(m_entries.at(i).processName);
        if (--it.value() == 0) {
            m_processCounts.erase(it);
            goneProcess = true;
        }
    }
    disposeOf(count);
    endRemoveRows();
    // Sent after endRemoveRows, so a listener that reads the model finds rows and counts in
    // agreement.
    if (goneProcess)
        emit processesChanged();
}

// Sends no row signals itself: the caller wraps it in a row removal or a model reset.
void LogListModel::disposeOf(qsizetype count) {
    if (count <= 0)
        return;
    // The leaving lines move into a batch that the disposal thread frees; what stays behind is empty.
    auto batch = std::make_shared<std::pair<QList<LogEntry>, QList<Row>>>();
    batch->first.reserve(count);
    batch->second.reserve(count);
    std::move(m_entries.begin(), m_entries.begin() + count, std::back_inserter(batch->first));
    std::move(m_rows.begin(), m_rows.begin() + count, std::back_inserter(batch->second));
    m_entries.remove(0, count);
    m_rows.remove(0, count);
    // The batch is moved into the task, leaving no reference here whose release would free the
    // lines on this thread. The task shares ownership of the buffers, so they last until it has
    // run.
    m_disposal.async([batch = std::move(batch), textBuffers = m_textBuffers]() mutable {
        if (textBuffers)
            for (LogEntry& entry : batch->first) // long texts go to the next reads of a stream
                textBuffers->recycle(std::move(entry));
        batch.reset();
    });
}

void LogListModel::clear() {
    beginResetModel();
    disposeOf(m_entries.size());
    // disposeOf leaves the counts alone, so they are emptied here in one go.
    m_processCounts.clear();
    endResetModel();
    emit processesChanged();
}

QStringList LogListModel::availableProcesses() const {
    QStringList names = m_processCounts.keys();
    std::sort(names.begin(), names.end()); // QString's operator< compares code points
    // Added after sorting, so that it stays first whatever the process names are.
    names.prepend(LogFilter::allProcesses());
    return names;
}

LogFilterProxy::LogFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent) {}

void LogFilterProxy::setFilter(const LogFilter& filter) {
    m_filter = filter;
    // Tests the rows again under the new filter; m_filter must be set before this.
    invalidateRowsFilter();
}

bool LogFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid())
        return false;
    // The cast is unchecked, so the source model has to be a LogListModel.
    const auto* model = static_cast<const LogListModel*>(sourceModel());
    return m_filter.accepts(model->entries().at(sourceRow));
}

QList<LogEntry> LogFilterProxy::shownEntries() const {
    const auto* model = static_cast<const LogListModel*>(sourceModel());
    QList<LogEntry> shown;
    shown.reserve(rowCount());
    // Walks the proxy's rows and maps each back to its source row, so the result has the order and
    // the lines the view shows.
    for (int row = 0; row < rowCount(); ++row)
        shown.append(model->entries().at(mapToSource(index(row, 0)).row()));
    return shown;
}

} // namespace velmora::sites::views
