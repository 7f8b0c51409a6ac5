/*
 * Loads the project's routing table on a worker, filters it by text, controller and HTTP method,
 * and shows the first matches in a table whose cells are worked out on demand. A load replaces
 * m_routes and m_controllers. refreshContent() then turns the filters into row positions through
 * matchingRows(), keeps the first kRowLimit of them in m_shown and hands the model a snapshot of
 * both. A row number of the table is therefore an index into m_shown, and the value found there an
 * index into m_routes. The two must change together, or openRoute() and the button would look at
 * the wrong route.
 */
#include "rails/views/SiteRoutesView.h"

#include "models/AppState.h"
#include "models/ProjectSite.h"
#include "models/SiteDetailTab.h"
#include "platform/SystemLog.h"
#include "rails/RouteUrls.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsTableSetup.h"
#include "rails/views/RouteParameterPrompt.h"
#include "ui/RowButtons.h"
#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStringTokenizer>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace velmora::rails::views {

namespace {

// matchingRows() takes a choice equal to one of these texts as "no filter". The members in the
// header start with the same words, so a change here has to be made there too.
const QString kAllControllers = QStringLiteral("All Controllers");
const QString kAllMethods = QStringLiteral("All Methods");

// The method is upper-cased first, so "get" and "GET" share a color. A method outside the five
// named here, such as HEAD, is gray.
ui::NamedColor methodColor(const QString& method) {
    const QString upper = method.toUpper();
    if (upper == QStringLiteral("GET"))
        return ui::NamedColor::Blue;
    if (upper == QStringLiteral("POST"))
        return ui::NamedColor::Green;
    if (upper == QStringLiteral("PUT") || upper == QStringLiteral("PATCH"))
        return ui::NamedColor::Orange;
    return upper == QStringLiteral("DELETE") ? ui::NamedColor::Red : ui::NamedColor::Gray;
}

// "params: " and the route's parameter names, for a path with dynamic segments; else nothing.
QString paramsBadgeText(const QString& path) {
    const QStringList names = routeParameters(path);
    if (!path.contains(QLatin1Char(':')) && names.isEmpty())
        return {};
    return QStringLiteral("params: ") + names.join(QStringLiteral(", "));
}

// What the table shows of route `row` in `column` for `role`.
QVariant routeCell(const RouteTable& routes, qsizetype row, int column, int role) {
    // The methods of a route come as one text split by '|': "GET|POST" gives a blue badge and a
    // green one.
    if (column == 0 && role == BadgeColumnDelegate::BadgesRole) {
        QVariantList badges;
        for (QStringView method : qTokenize(routes.methods(row), u'|'))
            badges.append(QVariant::fromValue(
                Badge{method.toString(), ui::namedColor(methodColor(method.toString()))}));
        return badges;
    }
    // The path's parameters are drawn as a badge, which is not part of the cell's text, so the
    // accessible text adds them in words: "/posts/:id, params: id". The inner calls ask for
    // DisplayRole, which does not enter this branch, so the recursion is one level deep.
    if (column == 2 && (role == TrailingBadgeDelegate::TrailingBadgeRole || role == Qt::AccessibleTextRole)) {
        const QString text = paramsBadgeText(routes.path(row).toString());
        if (role == Qt::AccessibleTextRole)
            return text.isEmpty() ? routeCell(routes, row, column, Qt::DisplayRole)
                                  : QVariant(routeCell(routes, row, column, Qt::DisplayRole).toString() +
                                             QStringLiteral(", ") + text);
        return text.isEmpty() ? QVariant()
                              : QVariant::fromValue(Badge{text, ui::namedColor(ui::NamedColor::Orange)});
    }
    // The tool tip has the same text as the cell, which helps where a narrow column cuts it off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case 0:
        return routes.methods(row).toString().replace(QLatin1Char('|'), QLatin1Char(' '));
    case 1:
        return routes.name(row).toString();
    case 2:
        // Requirements, when the route has them, follow the path after a space.
        return routes.requirements(row).isEmpty()
                   ? routes.path(row).toString()
                   : QString(routes.path(row) + QLatin1Char(' ') + routes.requirements(row));
    default:
        return QString(routes.controller(row) + QLatin1Char('#') + routes.action(row));
    }
}

// "All Controllers" and then each controller once, sorted.
QStringList controllerOptions(const RouteTable& routes) {
    // Sorting and removing repeats work on views into the table's own text, so just the distinct
    // names are copied, at the end. The views are valid only while `routes` lives.
    std::vector<QStringView> names;
    names.reserve(size_t(routes.size()));
    for (qsizetype row = 0; row < routes.size(); ++row)
        names.push_back(routes.controller(row));
    // std::unique drops equal neighbors only, hence the sort before it: posts, users, posts
    // becomes posts, posts, users and then posts, users.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QStringList options{kAllControllers};
    for (QStringView name : names)
        options.append(name.toString());
    return options;
}

} // namespace

SiteRoutesView::SiteRoutesView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent)
    : RailsTabFrame(
          site, services,
          {QStringLiteral("Rails Routes"), QStringLiteral(" Routes"), QStringLiteral("Loading routes..."),
           QStringLiteral("Error Loading Routes"), QStringLiteral("arrow.triangle.branch"),
           QStringLiteral("No Routes Found"), QStringLiteral("No Rails routes found in this project"),
           QStringLiteral("No Matching Routes"), QStringLiteral("No routes match your current filters")},
          parent) {
    // The filters and the content have to exist before refresh(), since refreshContent() uses the
    // pickers, the notice, the table and the button without null checks.
    buildFilters();
    setContent(buildContent());
    // Whether a route can be opened depends on the site running, which can change while the list
    // stays the same.
    connect(&site, &ProjectSite::changed, this, &SiteRoutesView::refreshOpenButton);
    refresh();
}

void SiteRoutesView::buildFilters() {
    m_search = new ui::SearchBar(QStringLiteral("Search routes..."), this);
    m_search->setMaximumWidth(300);
    connect(m_search, &ui::SearchBar::textChanged, this, &SiteRoutesView::setSearchText);
    filterRow()->addWidget(m_search, 1);
    filterRow()->addStretch();
    m_controllerPicker = makePicker(QStringLiteral("Controller"), 150, this);
    // textActivated is sent for a choice by the user, not for changes made in code, so
    // refreshPickers() can refill and set the pickers without calling the setters again.
    connect(m_controllerPicker, &QComboBox::textActivated, this, &SiteRoutesView::setSelectedController);
    filterRow()->addWidget(m_controllerPicker);
    m_methodPicker = makePicker(QStringLiteral("Method"), 120, this);
    // The methods are a fixed list. The controller picker stays empty here and gets its items from
    // refreshPickers().
    m_methodPicker->addItems({kAllMethods, QStringLiteral("GET"), QStringLiteral("POST"),
                              QStringLiteral("PUT"), QStringLiteral("PATCH"), QStringLiteral("DELETE")});
    connect(m_methodPicker, &QComboBox::textActivated, this, &SiteRoutesView::setSelectedMethod);
    filterRow()->addWidget(m_methodPicker);
}

QWidget* SiteRoutesView::buildContent() {
    auto* page = new QWidget(contentParent());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_notice = ui::makeRichLabel(QString(), ui::TextStyle::Caption, page);
    m_notice->setObjectName(QStringLiteral("largeRouteSetNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(
        QStringLiteral("background: rgba(255,149,0,26); border-radius: 6px; padding: 8px 12px;"));
    layout->addWidget(m_notice);
    // The order of these headings is the column numbering that routeCell() and the two delegates
    // below rely on.
    m_model = new ListingModel({QStringLiteral("Methods"), QStringLiteral("Name"), QStringLiteral("Path"),
                                QStringLiteral("Controller#Action")},
                               this);
    m_table = makeListingTable(m_model, QStringLiteral("Routes"), {110, 170, 340}, page);
    // A view does not own its delegates, so the table is made their parent to have them freed with
    // it.
    m_table->setItemDelegateForColumn(0, new BadgeColumnDelegate(m_table));
    m_table->setItemDelegateForColumn(2, new TrailingBadgeDelegate(m_table));
    layout->addWidget(m_table, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    m_open = ui::makeButton(QStringLiteral("Open in Browser"), ui::ButtonKind::Bordered, page);
    // With no current row the index is invalid and its row is -1, which openRoute() turns away.
    connect(m_open, &QPushButton::clicked, this, [this] { openRoute(m_table->currentIndex().row()); });
    ui::activateOnReturn(m_table, [this] { openRoute(m_table->currentIndex().row()); });
    // The selection model belongs to the model set on the table. Setting another model later would
    // replace it, and this connection would no longer report the table's current row.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SiteRoutesView::refreshOpenButton);
    actions->addWidget(m_open);
    layout->addLayout(actions);
    return page;
}

void SiteRoutesView::startLoad() {
    if (ProjectSite* s = site()) {
        SystemLog::log(QStringLiteral("[Routes] Starting route loading for site: ") + s->name());
        SystemLog::log(QStringLiteral("[Routes] Project path: ") + s->projectPath());
    }
    // The routes arrive as one compact table and the controller options are made on the worker
    // too; the table a load replaces is let go there.
    struct Loaded {
        RouteTable routes;
        QStringList controllers;
    };
    // The first function runs on the worker and captures nothing of the view; it works from the
    // values it is given. The second one changes the members and the model.
    fetch(
        [](const RailsSiteValues& values, const RunLimits& limits) -> Result<Loaded, RailsCommandError> {
            auto routes = runRoutesCommand(values, limits);
            if (!routes)
                return Result<Loaded, RailsCommandError>::failure(routes.error());
            return Loaded{routes.value(), controllerOptions(routes.value())};
        },
        [this](Loaded loaded) {
            // The count is read before the swap, because after it loaded.routes is the old table.
            m_totalRouteCount = int(loaded.routes.size());
            std::swap(m_routes, loaded.routes);
            m_controllers = std::move(loaded.controllers);
            // The rows on screen hold the old table too: they let go first, so that the worker
            // holds its last reference.
            m_shown.clear();
            m_model->reset(0, {});
            discard([old = std::move(loaded.routes)] {});
        });
}

void SiteRoutesView::addErrorActions(QWidget* errorState) {
    if (!errorMessage() || !errorMessage()->contains(QStringLiteral("bundle install")))
        return;
    // The cast is unchecked, so the caller has to pass a ui::EmptyState.
    auto* state = static_cast<ui::EmptyState*>(errorState);
    QPushButton* gems = state->addAction(QStringLiteral("Go to Gems Tab"));
    ui::setButtonKind(gems, ui::ButtonKind::Bordered);
    connect(gems, &QPushButton::clicked, this, [this] {
        if (services().appState)
            services().appState->setSiteDetailInitialTab(AppState::SiteDetailTab::Gems);
    });
}

QStringList SiteRoutesView::controllers() const {
    return m_controllers.isEmpty() ? QStringList{kAllControllers} : m_controllers;
}

// Builds a full route for each match and is not cut at kRowLimit, unlike the table.
QList<RailsRoute> SiteRoutesView::filteredRoutes() const {
    QList<RailsRoute> shown;
    for (qsizetype row : matchingRows())
        shown.append(m_routes.route(row));
    return shown;
}

QList<qsizetype> SiteRoutesView::matchingRows() const {
    QList<qsizetype> shown;
    const bool anyController = m_selectedController == kAllControllers;
    const bool anyMethod = m_selectedMethod == kAllMethods;
    // Without filters the answer is each position in order, 0, 1, 2 for three routes, and the text
    // search is skipped.
    if (m_searchText.isEmpty() && anyController && anyMethod) {
        shown.resize(m_routes.size());
        std::iota(shown.begin(), shown.end(), qsizetype(0));
        return shown;
    }
    // One flag per row, indexed by the same position as the table. This path also runs with an
    // empty search text, when just a picker filters. A row must pass all three tests.
    const std::vector<bool> found = m_routes.rowsContaining(m_searchText);
    for (qsizetype row = 0; row < m_routes.size(); ++row) {
        if (found[size_t(row)] && (anyController || m_routes.controller(row) == m_selectedController) &&
            (anyMethod || m_routes.hasMethod(row, m_selectedMethod)))
            shown.append(row);
    }
    return shown;
}

void SiteRoutesView::setSearchText(const QString& text) {
    m_searchText = text;
    // When the call comes from typing, the bar already holds this text and is left alone. The
    // member is set first, so a call that comes back from setText() finds both texts equal.
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

void SiteRoutesView::setSelectedController(const QString& controller) {
    m_selectedController = controller;
    refresh();
}

void SiteRoutesView::setSelectedMethod(const QString& method) {
    m_selectedMethod = method;
    refresh();
}

void SiteRoutesView::refreshPickers() {
    const QStringList options = controllers();
    QStringList current;
    for (int i = 0; i < m_controllerPicker->count(); ++i)
        current.append(m_controllerPicker->itemText(i));
    // Refilling only on a difference leaves an unchanged picker untouched. A kept choice counts as
    // a difference: with "users" gone from the options but chosen, the picker lists it last, and
    // the first refresh after another choice removes it.
    if (current != options) {
        m_controllerPicker->clear();
        m_controllerPicker->addItems(options);
    }
    // A choice the new list no longer holds stays chosen until the user picks another.
    if (m_controllerPicker->findText(m_selectedController) < 0)
        m_controllerPicker->addItem(m_selectedController);
    m_controllerPicker->setCurrentText(m_selectedController);
    m_methodPicker->setCurrentText(m_selectedMethod);
}

void SiteRoutesView::refreshContent() {
    infoLabel()->setText(m_totalRouteCount >= 1 ? QStringLiteral("Total: %1 routes").arg(m_totalRouteCount)
                                                : QString());
    refreshPickers();
    const QList<qsizetype> matching = matchingRows();
    m_matchCount = matching.size();
    // The notice appears above the limit, not at it: 200 matches show none, 1250 show "first 200
    // of 1250".
    m_notice->setVisible(m_matchCount > kRowLimit);
    m_notice->setText(
        QStringLiteral("<b>Large Route Set Detected</b><br>Showing first %1 of %2 matching routes for "
                       "better performance. Use filters to narrow results.")
            .arg(kRowLimit)
            .arg(m_matchCount));
    // first() must not be asked for more items than the list has, hence the smaller of the two
    // numbers.
    m_shown = matching.first(std::min<qsizetype>(m_matchCount, kRowLimit));
    // The model keeps its own copies of the table and the positions, so cells it draws later fit
    // together even when the members have changed. With positions 4 and 9 shown, table row 1 reads
    // route 9.
    m_model->reset(int(m_shown.size()), [routes = m_routes, shown = m_shown](int row, int column,
                                                                             int role) -> QVariant {
        return routeCell(routes, shown[row], column, role);
    });
    refreshOpenButton();
}

void SiteRoutesView::refreshOpenButton() {
    const int row = m_table->currentIndex().row();
    const bool running = site() && site()->isRunning();
    // The range check matters because a load empties m_shown before it resets the model, so the
    // current row can briefly lie past its end.
    const bool get = row >= 0 && row < m_shown.size() && m_routes.hasMethod(m_shown[row], u"GET");
    m_open->setEnabled(get && running);
    m_open->setToolTip(running ? QStringLiteral("Open route in browser")
                               : QStringLiteral("Site must be running to open routes"));
}

void SiteRoutesView::openRoute(int row) {
    // The button's conditions are tested again, since Return in the table and outside callers get
    // here without the button.
    if (row < 0 || row >= m_shown.size() || !site() || !site()->isRunning())
        return;
    if (!m_routes.hasMethod(m_shown[row], u"GET"))
        return;
    const RailsRoute route = m_routes.route(m_shown[row]);
    if (routeParameters(route.path).isEmpty()) {
        if (services().openUrl)
            services().openUrl(routeUrl(route.path, {}, site()->domain(), false));
        return;
    }
    QHash<QString, QString>& values = m_parameterValues[route.id];
    // Only missing names get an empty value, so what was entered for this route before is offered
    // again: an "id" of 7 stays 7.
    for (const QString& name : routeParameters(route.path))
        if (!values.contains(name))
            values.insert(name, QString());
    m_prompt = new RouteParameterPrompt(route, *site(), values, this);
    // The prompt deletes itself on closing, and the QPointer then turns null, so prompt() does not
    // return a dead dialog.
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    // The route's id is captured, not the `values` reference, which a later insertion into the
    // hash could leave dangling.
    connect(m_prompt, &RouteParameterPrompt::valuesEdited, this,
            [this, id = route.id](const QHash<QString, QString>& edited) { m_parameterValues[id] = edited; });
    connect(m_prompt, &RouteParameterPrompt::openRequested, this, [this](const QUrl& url) {
        if (services().openUrl && url.isValid())
            services().openUrl(url);
    });
    // open() returns at once, so the results arrive through the signals connected above.
    m_prompt->open();
}

} // namespace velmora::rails::views
