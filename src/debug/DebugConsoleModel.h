#pragma once

#include "debug/DebugManager.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace velmora::debug {

// A session's console: one row per command of its history, oldest first. A row keeps only the
// end of its response that is shown (at most kShownLines lines, 8 KB), so painting a row never
// touches the whole answer; copies read the record itself. Rows are added at once; a response
// that grows is shown again at most once per frame (kRefreshInterval), the first answer to a
// command at once.
class DebugConsoleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CommandRole = Qt::UserRole + 1,
        TimeTextRole,
        AnsweredRole,
        ShownResponseRole, // the shown end of the response, empty without one
        ShownLinesRole,    // its number of lines (0 without a response)
        CopyAlertRole,     // the entry's "Copied to Clipboard" notice is shown
    };

    static constexpr int kShownLines = 60;
    static constexpr qsizetype kShownChars = 8 * 1024;
    static constexpr int kRefreshInterval = 16; // ms

    explicit DebugConsoleModel(SessionPtr session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The record shown in the row (as the session holds it now).
    const DebugCommand& command(int row) const;
    void setCopyAlertShown(int row, bool shown);
    // Closes the notice of the entry with this id, wherever it is.
    void closeCopyAlert(const QUuid& id);

    // Shows what is pending now rather than at the next frame.
    void flush();

private:
    struct Row {
        QString shown;
        int lines = 0;
        bool answered = false;
        bool alert = false;
    };
    void sync();
    QList<int> refreshRow(int row); // the roles whose data changed

    SessionPtr m_session;
    QList<Row> m_rows;
    QTimer m_throttle;
    bool m_pending = false;
};

} // namespace velmora::debug
