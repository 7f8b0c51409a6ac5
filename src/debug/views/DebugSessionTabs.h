#pragma once

#include "debug/DebugManager.h"
#include "debug/views/DebugConsoleTab.h"

#include <QList>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QVBoxLayout;


namespace velmora::debug::views {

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
