#pragma once

#include "models/SiteDetailTab.h"
#include "sites/views/PopupMenuButton.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QMenu;

namespace velmora::sites::views {

// The tab bar's compact form, for a page too narrow for the row of tabs: the selected tab's
// symbol and title over a tinted rounded rectangle, and a menu of every tab in list order.
class CompactTabSelector : public QWidget {
    Q_OBJECT
public:
    explicit CompactTabSelector(QWidget* parent = nullptr);

    void setTabs(const QList<SiteDetailTab>& tabs, SiteDetailTab selected);
    void setSelected(SiteDetailTab tab);
    // The selector's button, named "Site Tab", its value the selected tab's title.
    PopupMenuButton* button() const { return m_button; }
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
    PopupMenuButton* m_button;
    SiteDetailTab m_selected = SiteDetailTab::Overview;
    QColor m_tintAccent;
    QColor m_tintSecondary;
};

// Whether a bar `width` wide shows the compact form for `tabCount` tabs: below 90 per tab and 30.
bool wantsCompactTabBar(int width, qsizetype tabCount);

} // namespace velmora::sites::views
