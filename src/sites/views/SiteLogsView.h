#pragma once

#include "process/LogStream.h"
#include "sites/views/LogText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUuid>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace velmora {
class ProjectSite;
namespace ui {
class SearchBar;
}
} // namespace velmora

namespace velmora::sites::views {

class LogFilterProxy;
class LogListModel;
class LogRowDelegate;

// The Logs tab of a site: its processes' output, live while the tab is on screen. The stream is
// opened when the view is shown and closed when it is hidden; each view starts empty and keeps the
// newest 1000 lines.
class SiteLogsView : public QWidget {
    Q_OBJECT
public:
    SiteLogsView(const ProjectSite& site, LogStreamTable& streams, QWidget* parent = nullptr);
    ~SiteLogsView() override;

    void addLog(const LogEntry& entry);
    void clearLogs();
    void toggleLogLevel(LogLevel level);
    void exportLogs();
    // The selected lines, oldest first, one export line each; to the clipboard by Ctrl+C or "Copy".
    QString selectedText() const;
    void copySelection();

    LogListModel* model() const { return m_model; }
    LogFilterProxy* proxy() const { return m_proxy; }
    QListView* list() const { return m_list; }
    bool isStreaming() const { return m_subscription != nullptr; }
    // The current line whole, wrapped and selectable, below the list (built when first needed).
    QPlainTextEdit* lineDetail();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSearchRow();
    QWidget* buildLevelRow();
    QWidget* buildActionRow();
    void startStreaming();
    void stopStreaming();
    void takeEntries();
    // Appends the lines taken while their newest were being drawn ahead.
    void appendHeld();
    // Takes what has arrived one hand-over interval after the batch before it was taken.
    void takeNextBatch();
    // Appends what is held and what waits in the stream at once.
    void takeLastEntries();
    int linesOnScreen() const; // at most, with a line cut at either edge
    void applyFilter();
    void refreshProcesses();
    void refreshCounts();
    void refreshLevelButtons();
    void followNewest();
    // While following, the lines that come on screen at the bottom are drawn ahead of the paint.
    void drawNewestAhead();
    void writeExport(const QString& path, const QString& text);
    void buildCopying();
    void showChosenLine();
    const LogEntry* entryAt(const QModelIndex& proxyIndex) const;

    QUuid m_siteId;
    QString m_siteName;
    LogStreamTable& m_streams;
    std::unique_ptr<LogSubscription> m_subscription;
    LogFilter m_filter;
    bool m_autoScroll = true;
    bool m_scrollQueued = false;
    // Lines taken but not appended yet: the ones that will show are being drawn ahead. They join
    // the list when drawn, kHeldAtMost after they were taken at the latest.
    QList<LogEntry> m_held;
    bool m_holding = false;
    int m_holdNumber = 0; // of the latest hold, which only its own drawing ends
    QTimer* m_heldTimeout = nullptr;
    QElapsedTimer m_lastTaken; // since the latest batch was taken from the stream
    QTimer* m_nextBatch = nullptr;

    LogListModel* m_model;
    LogFilterProxy* m_proxy;
    ui::SearchBar* m_search = nullptr;
    QComboBox* m_process = nullptr;
    QHash<LogLevel, QToolButton*> m_levelButtons;
    QPushButton* m_clear = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_autoScrollBox = nullptr;
    QListView* m_list = nullptr;
    LogRowDelegate* m_delegate = nullptr;
    QPlainTextEdit* m_detail = nullptr;
    QWidget* m_detailRow = nullptr;
    QPushButton* m_copy = nullptr;
    QWidget* m_panel = nullptr;
};

} // namespace velmora::sites::views
