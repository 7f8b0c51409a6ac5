#pragma once

#include "rails/RoutesListing.h"
#include "rails/views/RailsTabFrame.h"
#include "rails/views/RouteParameterPrompt.h"

#include <QHash>
#include <QUuid>

class QComboBox;
class QTableView;

namespace velmora::ui {
class SearchBar;
}

namespace velmora::rails::views {

class ListingModel;
class RouteParameterPrompt;

// The Routes tab: the routing table with a search, a controller and a method filter, at most 200
// rows, and "Open in Browser" for a GET route of the running site (through the parameter prompt
// when the path has parameters). A failure that calls for `bundle install` offers the Gems tab.
class SiteRoutesView : public RailsTabFrame {
    Q_OBJECT
public:
    static constexpr int kRowLimit = 200;

    SiteRoutesView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    void setSelectedController(const QString& controller);
    void setSelectedMethod(const QString& method);
    void openRoute(int row);

    QStringList controllers() const;
    QList<RailsRoute> filteredRoutes() const;
    // The positions in routes() of the routes that pass the filters, in order.
    QList<qsizetype> matchingRows() const;
    const RouteTable& routes() const { return m_routes; }
    int totalRouteCount() const { return m_totalRouteCount; }
    QTableView* table() const { return m_table; }
    ListingModel* model() const { return m_model; }
    QComboBox* controllerPicker() const { return m_controllerPicker; }
    QComboBox* methodPicker() const { return m_methodPicker; }
    ui::SearchBar* searchBar() const { return m_search; }
    QPushButton* openButton() const { return m_open; }
    QLabel* notice() const { return m_notice; }
    RouteParameterPrompt* prompt() const { return m_prompt.data(); }

protected:
    void startLoad() override;
    bool hasData() const override { return !m_routes.isEmpty(); }
    bool hasMatches() const override { return m_matchCount > 0; }
    void addErrorActions(QWidget* errorState) override;
    void refreshContent() override;

private:
    QWidget* buildContent();
    void buildFilters();
    void refreshPickers();
    void refreshOpenButton();

    RouteTable m_routes;
    int m_totalRouteCount = 0;
    QString m_searchText;
    QString m_selectedController = QStringLiteral("All Controllers");
    QString m_selectedMethod = QStringLiteral("All Methods");
    QList<qsizetype> m_shown; // the rows of m_routes in the table, at most kRowLimit
    qsizetype m_matchCount = 0;
    QStringList m_controllers; // the controller options, made when routes arrive
    QHash<QUuid, QHash<QString, QString>> m_parameterValues; // per route, kept while the tab lives

    ui::SearchBar* m_search = nullptr;
    QComboBox* m_controllerPicker = nullptr;
    QComboBox* m_methodPicker = nullptr;
    QLabel* m_notice = nullptr;
    QTableView* m_table = nullptr;
    ListingModel* m_model = nullptr;
    QPushButton* m_open = nullptr;
    QPointer<RouteParameterPrompt> m_prompt;
};

} // namespace velmora::rails::views
