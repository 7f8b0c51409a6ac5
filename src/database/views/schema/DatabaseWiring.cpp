/*
 * Puts the sub-tabs of a site's Database tab over one stack and registers the tab with the site's
 * tab registry. The manager page is built at once, while the diagram and the query builder are
 * made on their first visit and kept from then on. Each show method sets both the checked button
 * and the current page, so the two agree whether it is called by a click or from code.
 */
#include "database/views/schema/DatabaseWiring.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/views/schema/SchemaDiagramPage.h"
#include "platform/views/SymbolIcons.h"
#include "sites/views/SiteTabHost.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Auto-exclusive buttons exclude each other only among siblings, so all the switch buttons must
// share one parent.
QToolButton* switchButton(const QString& symbol, const QString& text, QWidget* parent) {
    QToolButton* button = makeTabButton(symbol, text, parent);
    button->setAutoExclusive(true);
    return button;
}

} // namespace

DatabaseTabView::DatabaseTabView(ProjectSite& site, const DatabaseAreaServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_startSite(services.startSite)
    , m_makeQueryBuilder(services.queryBuilder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 4, 12, 4);
    m_managerButton = switchButton(QStringLiteral("cylinder.fill"), QStringLiteral("Database Manager"), this);
    m_diagramButton = switchButton(QStringLiteral("link"), QStringLiteral("Schema Diagram"), this);
    m_managerButton->setChecked(true);
    connect(m_managerButton, &QToolButton::clicked, this, &DatabaseTabView::showManager);
    connect(m_diagramButton, &QToolButton::clicked, this, &DatabaseTabView::showDiagram);
    bar->addWidget(m_managerButton);
    bar->addWidget(m_diagramButton);
    // Without a factory the button is not made and m_queryBuilderButton must not be used.
    if (m_makeQueryBuilder) {
        m_queryBuilderButton = switchButton(QStringLiteral("hammer"), QStringLiteral("Query Builder"), this);
        connect(m_queryBuilderButton, &QToolButton::clicked, this, &DatabaseTabView::showQueryBuilder);
        bar->addWidget(m_queryBuilderButton);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(ui::makeDivider(this));
    m_stack = new QStackedWidget(this);
    // As the first widget added, the manager becomes the stack's current page, which matches the
    // button checked above.
    m_manager = new DatabaseManagerView(site, services.hosts, m_stack);
    m_stack->addWidget(m_manager);
    layout->addWidget(m_stack, 1);
}

void DatabaseTabView::showManager() {
    m_managerButton->setChecked(true);
    m_stack->setCurrentWidget(m_manager);
}

void DatabaseTabView::showDiagram() {
    if (!m_diagram) {
        m_diagram = new SchemaDiagramPage(m_site, m_stack);
        // Connected once, together with the page's creation. The callback is tested when the
        // request comes, so without one the request has no effect.
        connect(m_diagram, &SchemaDiagramPage::startSiteRequested, this, [this] {
            if (m_startSite)
                m_startSite(m_site);
        });
        m_stack->addWidget(m_diagram);
    }
    m_diagramButton->setChecked(true);
    m_stack->setCurrentWidget(m_diagram);
}

void DatabaseTabView::showQueryBuilder() {
    // Guards both the empty factory and the button, which exists only when the factory does.
    if (!m_makeQueryBuilder)
        return;
    if (!m_queryBuilder) {
        m_queryBuilder = m_makeQueryBuilder(m_site, m_stack);
        m_stack->addWidget(m_queryBuilder);
    }
    m_queryBuilderButton->setChecked(true);
    m_stack->setCurrentWidget(m_queryBuilder);
}

void wireDatabaseArea(sites::views::SiteTabRegistry& tabs, const DatabaseAreaServices& services) {
    // The services are captured by value, so the factory does not depend on the caller's struct.
    // Each call makes a separate tab view for the given site.
    tabs.add(SiteDetailTab::Database, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new DatabaseTabView(site, services, parent);
    });
}

} // namespace velmora::database::views
