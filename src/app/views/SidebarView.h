#pragma once

#include "app/views/SidebarModel.h"

#include <QStyledItemDelegate>
#include <QTreeView>

namespace velmora {

class AppState;

// Paints the sidebar's rows: section headers, navigation items with tinted symbols and badges,
// organization groups with a coloured dot and a count, and site rows with their run marker.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SidebarDelegate(AppState& appState, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintSite(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QIcon icon(const QString& symbol, const QColor& tint) const;

    AppState& m_appState;
    mutable QHash<QString, QIcon> m_icons;
};

// The main window's sidebar. Its selection is AppState::selectedTab both ways; a click on a site
// row opens the site's page. Organization groups open and close with the organization's
// isExpanded; "Uncategorized" starts closed and keeps its state while it is shown.
class SidebarView : public QTreeView {
    Q_OBJECT
public:
    SidebarView(ModelContext& context, AppState& appState, SidebarBadges& badges, QWidget* parent = nullptr);

    SidebarModel& sidebarModel() { return m_model; }
    void selectSite(ProjectSite* site);
    bool isSelected(const ProjectSite* site) const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();
    void syncSelectionFromState();
    void restoreExpansion();
    void onClicked(const QModelIndex& index);
    void onExpansionChanged(const QModelIndex& index, bool expanded);

    ModelContext& m_context;
    AppState& m_appState;
    SidebarModel m_model;
    bool m_uncategorizedExpanded = false;
    bool m_restoring = false;
};

} // namespace velmora
