#pragma once

#include "debug/DebugManager.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace velmora::ui {
class StatusDot;
}

namespace velmora::debug::views {

class ConsoleTab;

// One debugger session: its process, site and state with "End Session", the Console, Variables,
// Stack and Context tabs, and the command bar with "Send" and the "Quick" menu.
class DebugSessionView : public QWidget {
    Q_OBJECT
public:
    enum class DebugTab { Console, Variables, Stack, Context };
    static QString tabTitle(DebugTab tab);

    DebugSessionView(DebugManager& manager, SessionPtr session, QWidget* parent = nullptr);

    const SessionPtr& session() const { return m_session; }
    QLineEdit* commandField() const { return m_input; }
    QPushButton* sendButton() const { return m_send; }
    QToolButton* quickMenuButton() const { return m_quick; }
    QTabWidget* tabs() const { return m_tabs; }
    ConsoleTab* console() const { return m_console; }
    QString stateText() const;

    // Sends the trimmed text of the field; nothing when it is blank.
    void sendCommand();
    // Puts a frequent command in the field (replacing its text) and focuses it; sends nothing.
    void chooseQuickCommand(const QString& command);
    void endSession();

    static const QStringList& quickCommands();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildCommandBar();
    void refreshState();

    DebugManager& m_manager;
    SessionPtr m_session;
    ui::StatusDot* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QTabWidget* m_tabs = nullptr;
    ConsoleTab* m_console = nullptr;
    QLineEdit* m_input = nullptr;
    QPushButton* m_send = nullptr;
    QToolButton* m_quick = nullptr;
};

} // namespace velmora::debug::views
