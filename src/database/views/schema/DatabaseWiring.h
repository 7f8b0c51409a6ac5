#pragma once

#include "database/views/schema/DatabaseManagerView.h"

#include <QWidget>

namespace velmora::database::views {

// What the site's Database tab needs from the application: the screens it hosts from elsewhere.
struct DatabaseAreaServices {
    DatabaseManagerHosts hosts;
    // Starts the site (the "Start Site" button of a table's data preview); none leaves it inert.
    std::function<void(ProjectSite&)> startSite;
    // The query builder page of the site; none leaves its sub-tab empty.
    std::function<QWidget*(ProjectSite&, QWidget*)> queryBuilder;
    // Where Velmora's Ruby versions live, for the database commands' environment.
    std::function<QString()> installRoot;
};

} // namespace velmora::database::views
