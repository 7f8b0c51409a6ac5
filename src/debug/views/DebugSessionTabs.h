#pragma once

#include "debug/DebugManager.h"

#include <QList>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QVBoxLayout;

namespace velmora::debug {
class DebugConsoleModel;
}

namespace velmora::debug::views {

class DebugConsoleDelegate;

// Puts `text` on the clipboard, replacing what was there.
void copyText(const QString& text);

// The session's command history, oldest first, with "Copy All": a list over the console model,
// each entry painted by the delegate, only those in sight. An entry's copy buttons, its context
// menu (also on the menu key) and the list's copy actions on the current entry put text on the
// clipboard and show the entry's "Copied to Clipboard" notice, which closes itself a second later.
class ConsoleTab : public QWidget {
    Q_OBJECT
public:
    ConsoleTab(SessionPtr session, QWidget* parent = nullptr);
    DebugConsoleModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    DebugConsoleDelegate* delegate() const { return m_delegate; }
    QPushButton* copyAllButton() const { return m_copyAll; }

    // Clears the clipboard, puts `text` on it and shows the entry's notice.
    void copyToClipboard(int row, const QString& text);
    bool isCopyAlertShown(int row) const;
    // The context menu's entries for the row, as it would open now.
    QStringList contextMenuEntries(int row) const;
    // The copy behind a button or menu entry of the row, by its accessible name or title.
    void trigger(int row, const QString& name);

private:
    void addCopyAction(const QString& name, const QKeySequence& keys);
    void openContextMenu(const QPoint& at);
    void rowsAdded();
    void scrollToLast();

    SessionPtr m_session;
    QPushButton* m_copyAll;
    DebugConsoleModel* m_model;
    DebugConsoleDelegate* m_delegate;
    QListView* m_list;
    bool m_shown = false;
};

// The variables, each with its copy menu.
class VariablesTab : public QWidget {
    Q_OBJECT
public:
    VariablesTab(SessionPtr session, QWidget* parent = nullptr);
    QListView* list() const { return m_list; }
    // The texts of the row's menu entries, by their titles.
    void copyVariable(int row, const QString& entry);

private:
    void reload();

    SessionPtr m_session;
    QStandardItemModel* m_model;
    QListView* m_list;
};

// The stack frames in the order given.
class StackTab : public QWidget {
    Q_OBJECT
public:
    StackTab(SessionPtr session, QWidget* parent = nullptr);
    QListView* list() const { return m_list; }

private:
    void reload();

    SessionPtr m_session;
    QStandardItemModel* m_model;
    QListView* m_list;
};

// The current context (when there is one), the project path and the session's facts.
class ContextTab : public QWidget {
    Q_OBJECT
public:
    ContextTab(SessionPtr session, QWidget* parent = nullptr);
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SessionPtr m_session;
    QWidget* m_contextSection;
    QLabel* m_context;
    QLabel* m_started;
    QLabel* m_duration;
    QLabel* m_commands;
};

} // namespace velmora::debug::views
