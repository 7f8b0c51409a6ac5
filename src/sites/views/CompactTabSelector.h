#pragma once

#include "models/SiteDetailTab.h"

#include <QColor>
#include <QList>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QMenu;

namespace velmora::sites::views {

// The selector's button: the selected tab's title and a chevron. A click, Space, Return or
// Alt+Down opens the menu of all tabs; to assistive technology it is a menu button named
// "Site Tab" whose value is the selected tab, whose actions open the menu and whose child is the menu.
class TabMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit TabMenuButton(QMenu* tabMenu, QWidget* parent = nullptr);
    QMenu* tabMenu() const { return m_tabMenu; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMenu* m_tabMenu;
};

// The tab bar's compact form, for a page too narrow for the row of tabs: the selected tab's
// symbol and title over a tinted rounded rectangle, and a menu of every tab in list order.
class CompactTabSelector : public QWidget {
    Q_OBJECT
public:
    explicit CompactTabSelector(QWidget* parent = nullptr);

    void setTabs(const QList<SiteDetailTab>& tabs, SiteDetailTab selected);
    void setSelected(SiteDetailTab tab);
    TabMenuButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    // Opens the menu below the button without waiting for it, the selected tab highlighted.
    void showMenu();

signals:
    void tabChosen(velmora::SiteDetailTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    QMenu* m_menu;
    QWidget* m_frame;
    QLabel* m_icon;
    TabMenuButton* m_button;
    SiteDetailTab m_selected = SiteDetailTab::Overview;
    QColor m_tintAccent;
    QColor m_tintSecondary;
};

// Whether a bar `width` wide shows the compact form for `tabCount` tabs: below 90 per tab and 30.
bool wantsCompactTabBar(int width, qsizetype tabCount);

} // namespace velmora::sites::views
