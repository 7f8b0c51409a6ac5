#pragma once

#include "debug/DebugRecords.h"

#include <QFrame>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class QWidget;

namespace velmora::debug::views {

// One entry of a session's console: the command, when it was sent, and the debugger's answer or,
// while there is none, "Executing...". Its copy actions confirm with a short notice that closes
// itself after a second.
class DebugCommandView : public QFrame {
    Q_OBJECT
public:
    explicit DebugCommandView(const DebugCommand& command, QWidget* parent = nullptr);

    // Shows the record anew (a response arrived or grew).
    void setCommand(const DebugCommand& command);
    const DebugCommand& command() const { return m_command; }

    // Clears the clipboard, puts `text` on it and shows the notice.
    void copyToClipboard(const QString& text);
    bool isCopyAlertShown() const;
    void closeCopyAlert();
    // The context menu's entries as they stand (built each time it opens).
    QStringList contextMenuEntries() const;

    // The longest end of a response shown on screen; copies take the whole response. At most
    // kVisibleLines show at once, the rest scroll inside the entry.
    static constexpr int kShownLines = 60;
    static constexpr int kVisibleLines = 15;
    QString shownResponse() const; // empty without a response

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildCommandLine();
    QWidget* buildResponseRow();
    QWidget* buildProgressRow();
    QWidget* buildAlert();
    QToolButton* copyButton(const QString& symbol, const QString& help);
    void refresh();

    DebugCommand m_command;
    QLabel* m_text;
    QLabel* m_time;
    QWidget* m_responseRow;
    QPlainTextEdit* m_response;
    QWidget* m_progressRow;
    QWidget* m_alert = nullptr;
};

} // namespace velmora::debug::views
