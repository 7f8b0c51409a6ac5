#pragma once

#include "debug/DebugManager.h"

#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QStackedWidget;

namespace velmora {
class NotificationCenter;
}

namespace velmora::debug {
class DebugSessionListModel;
}

namespace velmora::debug::views {

class DebugSessionView;

// One sidebar row: the state dot, process name and PID badge; the site; the start time and the
// number of commands.
class DebugSessionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The Debug screen: the live sessions beside the selected session's screen, or a page on how to
// start debugging; the help sheet; and the session a breakpoint notification names gets selected.
class DebugOverviewView : public QWidget {
    Q_OBJECT
public:
    DebugOverviewView(DebugManager& manager, NotificationCenter& notifications, QWidget* parent = nullptr);

    QListView* sessionList() const { return m_list; }
    const SessionPtr& selectedSession() const { return m_selected; }
    DebugSessionView* sessionView() const { return m_detail; }
    bool showsEmptyList() const;

    void select(const SessionPtr& session);
    void showHelp();
    // The row's menu: "End Session" and "Copy PID".
    void endSessionAt(int row);
    void copyPidAt(int row);

private:
    QWidget* buildSidebar();
    QWidget* buildHelpPage();
    void sessionsChanged();
    void rowSelected();

    DebugManager& m_manager;
    DebugSessionListModel* m_model;
    QStackedWidget* m_sidebar = nullptr;
    QListView* m_list = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    DebugSessionView* m_detail = nullptr;
    SessionPtr m_selected;
};

} // namespace velmora::debug::views
