#pragma once

#include "platform/TaskOwner.h"
#include "process/LogStream.h"
#include "sites/views/LogRowPainter.h"
#include "sites/views/LogText.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSortFilterProxyModel>

namespace velmora::sites::views {

// The received lines of one site, oldest first, at most `capacity`. New lines are appended as
// inserted rows and the oldest leave as removed rows, so views never rebuild.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TimeTextRole = Qt::UserRole + 1,
        ProcessTextRole,
        ProcessColorRole,
        MessageTextRole,
        MessageColorRole,
        // The start of the message text, as much as a row can ever show (see leadLength).
        MessageLeadRole,
        // The line's id: rows drawn ahead of time are found by it.
        EntryIdRole
    };
    static constexpr qsizetype leadLength = 2048;
    static constexpr qsizetype defaultCapacity = 1000;

    // Long texts of the lines it lets go are handed to `textBuffers` when it is given.
    explicit LogListModel(QObject* parent = nullptr, qsizetype capacity = defaultCapacity,
                          std::shared_ptr<LogTextBuffers> textBuffers = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(const QList<LogEntry>& entries);
    void addLog(const LogEntry& entry) { append({entry}); }
    void clear();
    const QList<LogEntry>& entries() const { return m_entries; }
    // "All Processes" and the distinct process names held, in code-point order.
    QStringList availableProcesses() const;

    // What a row shows of `entry`, as its roles give it; callable on any thread.
    static LogRowContent rowContent(const LogEntry& entry);

signals:
    // The set of process names held changed.
    void processesChanged();

private:
    struct Shown {
        QString time;
        QString lead;
        LogColor color = LogColor::White;
    };
    static Shown shown(const LogEntry& entry);
    struct Row {
        Shown shown;
        bool ready = false;
    };
    // What the delegate draws, worked out when a row is first asked for: a chatty process sends
    // far more lines than are ever on screen, and a line can be a whole pipe read long.
    const Row& row(int index) const;
    void dropOldest(qsizetype count);
    // Removes the oldest `count` lines and hands them to the disposal thread.
    void disposeOf(qsizetype count);

    qsizetype m_capacity;
    QList<LogEntry> m_entries;
    mutable QList<Row> m_rows;
    QHash<QString, int> m_processCounts;
    // Frees the lines that leave the list. A line is a whole pipe read, allocated on the reading
    // thread; freeing it here would make the main thread return that thread's memory to the system.
    std::shared_ptr<LogTextBuffers> m_textBuffers;
    TaskOwner m_disposal{QStringLiteral("log list disposal")};
};

// The lines that pass the filter; rows are filtered as they arrive.
class LogFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit LogFilterProxy(QObject* parent = nullptr);
    const LogFilter& filter() const { return m_filter; }
    void setFilter(const LogFilter& filter);
    QList<LogEntry> shownEntries() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    LogFilter m_filter;
};

} // namespace velmora::sites::views
