/*
 * Keeps a list model in step with one session's command history. The session's historyChanged
 * signal leads to sync, which adds rows for new commands and decides whether changed answers show
 * now or wait; flush then compares rows with their records and emits dataChanged with the roles
 * that differ. Each row caches the shown end of its answer, while command text and time are read
 * from the session on request. A single-shot timer spaces the flushes, and m_pending remembers
 * that something changed while it ran.
 */
#include "debug/DebugConsoleModel.h"

#include "debug/DebugTexts.h"

#include <QLocale>

namespace velmora::debug {

DebugConsoleModel::DebugConsoleModel(SessionPtr session, QObject* parent)
    : QAbstractListModel(parent)
    , m_session(std::move(session)) {
    // Each flush restarts the timer. When it runs out with nothing pending it stays stopped, so an
    // idle console does not keep waking up.
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(kRefreshInterval);
    connect(&m_throttle, &QTimer::timeout, this, [this] {
        if (m_pending)
            flush();
    });
    connect(m_session.get(), &DebugSession::historyChanged, this, &DebugConsoleModel::sync);
    // Commands sent before the model existed get their rows here without signals, as no view can
    // be attached yet.
    const qsizetype count = m_session->commandHistory().size();
    m_rows.resize(count);
    for (int row = 0; row < count; ++row)
        refreshRow(row);
}

int DebugConsoleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

const DebugCommand& DebugConsoleModel::command(int row) const {
    return m_session->commandHistory().at(row);
}

QVariant DebugConsoleModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    const DebugCommand& record = command(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CommandRole:
        return record.command;
    case Qt::AccessibleTextRole:
        return QString(QStringLiteral("Command ") + record.command);
    // A command whose answer is present but empty gives an empty text here, not "Executing...".
    case Qt::AccessibleDescriptionRole:
        return row.answered ? row.shown : QStringLiteral("Executing...");
    case TimeTextRole:
        return QLocale().toString(record.timestamp.time(), QLocale::ShortFormat);
    case AnsweredRole:
        return row.answered;
    case ShownResponseRole:
        return row.shown;
    case ShownLinesRole:
        return row.lines;
    case CopyAlertRole:
        return row.alert;
    default:
        return {};
    }
}

// Recomputes the cached row and returns the roles that differ, emitting nothing itself. Callers
// inside an insert or a reset ignore the result, since the view reads those rows afresh anyway;
// flush turns it into dataChanged.
QList<int> DebugConsoleModel::refreshRow(int row) {
    const DebugCommand& record = command(row);
    Row& shown = m_rows[row];
    QString text;
    if (record.response) {
        text = displayTail(*record.response, kShownLines, kShownChars);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1); // the line feed that ends the last line opens no line of its own
    }
    // The answered flag is compared as well as the text: an empty answer and no answer have the
    // same text but are different states.
    if (shown.answered == record.response.has_value() && shown.shown == text)
        return {};
    // A change of the number of lines changes the row's height; the rest only its paint.
    QList<int> roles{ShownResponseRole};
    // Counts line feeds plus one: "a\nb\n" was cut to "a\nb" above, which gives 2. An empty answer
    // still counts as 1 line, so 0 stands for no answer.
    const int lines = record.response ? int(text.count(QLatin1Char('\n'))) + 1 : 0;
    if (shown.answered != record.response.has_value())
        roles << AnsweredRole;
    if (shown.lines != lines)
        roles << ShownLinesRole;
    shown.answered = record.response.has_value();
    shown.lines = lines;
    shown.shown = std::move(text);
    return roles;
}

void DebugConsoleModel::sync() {
    const qsizetype count = m_session->commandHistory().size();
    if (count < m_rows.size()) { // a history is never shortened; should it be, start anew
        beginResetModel();
        m_rows.clear();
        m_rows.resize(count);
        for (int row = 0; row < count; ++row)
            refreshRow(row);
        endResetModel();
        return;
    }
    // A command's first answer shows at once; a growing answer waits for the next frame.
    bool firstAnswer = false;
    // Has to run before any refreshRow, while the cached flags still tell which commands were
    // unanswered when last shown.
    for (int row = 0; row < m_rows.size(); ++row)
        firstAnswer |= !m_rows[row].answered && command(row).response.has_value();
    m_pending = true;
    if (const int before = int(m_rows.size()); count > before) {
        // With 3 rows and 5 commands this announces rows 3 to 4. The rows must be filled before
        // endInsertRows, when views start to read them.
        beginInsertRows({}, before, int(count) - 1);
        m_rows.resize(count);
        for (int row = before; row < count; ++row)
            refreshRow(row);
        endInsertRows();
    }
    // If the timer is still running, m_pending stays set and the timeout does the flush, so the
    // last change of a burst is not lost.
    if (firstAnswer || !m_throttle.isActive())
        flush();
}

void DebugConsoleModel::flush() {
    m_pending = false;
    m_throttle.start();
    // Earlier entries are settled once answered: only unanswered ones and the latest can change.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].answered && row + 1 < m_rows.size())
            continue;
        if (const QList<int> roles = refreshRow(row); !roles.isEmpty())
            emit dataChanged(index(row), index(row), roles);
    }
}

void DebugConsoleModel::setCopyAlertShown(int row, bool shown) {
    // An unchanged state emits nothing, and a row outside the list is ignored.
    if (row < 0 || row >= m_rows.size() || m_rows[row].alert == shown)
        return;
    m_rows[row].alert = shown;
    emit dataChanged(index(row), index(row), {CopyAlertRole});
}

void DebugConsoleModel::closeCopyAlert(const QUuid& id) {
    const QList<DebugCommand>& history = m_session->commandHistory();
    for (int row = 0; row < m_rows.size(); ++row)
        if (history[row].id == id)
            setCopyAlertShown(row, false);
}

} // namespace velmora::debug
