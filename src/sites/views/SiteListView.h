#pragma once

#include <QListView>

namespace velmora::sites::views {

enum class SiteRowAction;

// The sites list. To assistive technology each row is an item of its own, named by its site (or
// section) and described by its run-state badge; a site row's actions are the buttons painted on
// it that are enabled now ("View Site", "Start" or "Stop" and "Restart", "Show Menu"), each doing
// what a click on the button does. No widget is made per row: the rows' interfaces are made when
// asked for.
class SiteListView : public QListView {
    Q_OBJECT
public:
    explicit SiteListView(QWidget* parent = nullptr);
};

// The accessible action name of a row button ("View Site", "Start", "Show Menu", ...).
QString accessibleActionName(SiteRowAction action);

} // namespace velmora::sites::views
