/*
 * Builds the Node.js packages tab and works out which project its commands act on. The constructor
 * stacks a header, a warning banner and a TabContent, and the build functions keep the widgets
 * that refresh() later updates. Clicks, search, filter and row changes lead to the flows, which
 * change the view's state and call refresh() to show it. Showing the tab starts a read, so
 * construction itself reads no packages. The order of construction matters, because refresh()
 * needs the complete set of widgets.
 */
#include "packages/views/SitePackagesView.h"
#include "ui/AccessibleRole.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "packages/views/PackageRows.h"
#include "packages/views/TabKit.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmora::packages::views {

// The project path is copied at the start, so it stays usable even if the site goes away before
// the view does.
SitePackagesView::SitePackagesView(ProjectSite& site, const PackagesScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_services(services)
    , m_model(new PackageListModel(this)) {
    QVBoxLayout* layout = makeTabColumn(this, site.name() + QStringLiteral(" Packages"));
    layout->addWidget(buildHeader());
    layout->addWidget(buildBanner());
    layout->addWidget(ui::makeDivider(this));
    // The callback is what the error page's Retry button runs. It reads the packages again even
    // when the error came from an install or update, and that read clears the message.
    m_content = new TabContent(QStringLiteral("Loading packages..."), QStringLiteral("Error Loading Packages"),
                               [this] { loadPackages(); }, this);
    // TabContent already holds its loading page at index 0, so the three pages added here get 1, 2
    // and 3. Error pages are added behind them later, so replacing one doesn't shift these
    // indexes.
    m_noPackagesPage = m_content->addPage(new ui::EmptyState(QStringLiteral("shippingbox"), QStringLiteral("No Packages Found"),
                                                             QStringLiteral("No package.json found in the project directory"),
                                                             m_content));
    m_noMatchPage = m_content->addPage(new ui::EmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("No Matching Packages"),
                                                          QStringLiteral("No packages match your current filters"), m_content));
    // buildListPage() uses m_content as the parent of the page, so m_content has to exist by now.
    m_listPage = m_content->addPage(buildListPage());
    layout->addWidget(m_content, 1);
    // Sets the first texts and enabled states. With nothing read yet, state() gives NoPackages
    // until showEvent() starts the first read.
    refresh();
}

QWidget* SitePackagesView::buildHeader() {
    // The empty title keeps makeHeaderBar() from adding its own label, since this tab puts two
    // lines of title there instead.
    const HeaderBar bar = makeHeaderBar(this, QString());
    QFrame* header = bar.frame;
    QVBoxLayout* column = bar.column;
    QHBoxLayout* top = bar.top;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(m_site->name(), ui::TextStyle::Title2, header));
    titles->addWidget(ui::makeLabel(QStringLiteral("Node.js Packages"), ui::TextStyle::Headline, header, true));
    top->addLayout(titles);
    // Pushes the buttons and the filter box to the right edge; makeHeaderBar() adds no stretch of
    // its own.
    top->addStretch();
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &SitePackagesView::loadPackages);
    // Made without text because the label depends on the package manager; refresh() fills it in,
    // along with the accessible name.
    m_install = ui::makeButton(QString(), ui::ButtonKind::Prominent, header);
    connect(m_install, &QPushButton::clicked, this, &SitePackagesView::installPackages);
    m_outdatedCheck = ui::makeButton(QStringLiteral("Check Outdated"), ui::ButtonKind::Bordered, header);
    connect(m_outdatedCheck, &QPushButton::clicked, this, &SitePackagesView::checkOutdated);
    for (QPushButton* button : {m_refresh, m_install, m_outdatedCheck})
        top->addWidget(button);
    m_filterBox = new ui::ComboBox(header);
    m_filterBox->setAccessibleName(QStringLiteral("Filter"));
    m_filterBox->setMinimumWidth(120);
    for (PackageFilter filter : allPackageFilters())
        m_filterBox->addItem(label(filter), rawValue(filter));
    // Connected only after the items are in. Adding the first item moves the index from -1 to 0
    // and emits this signal, which would run refresh() while m_searchBar, m_content and other
    // widgets are still null. An index outside the list, such as -1, falls back to All.
    connect(m_filterBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setFilter(allPackageFilters().value(index, PackageFilter::All)); });
    top->addWidget(m_filterBox);
    auto* middle = new QHBoxLayout;
    m_searchBar = new ui::SearchBar(QStringLiteral("Search packages..."), header);
    m_searchBar->setMaximumWidth(300);
    connect(m_searchBar, &ui::SearchBar::textChanged, this, &SitePackagesView::setSearchText);
    middle->addWidget(m_searchBar, 1);
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("cube.box.fill"), ui::namedColor(ui::NamedColor::Green)).pixmap(14, 14));
    middle->addWidget(icon);
    m_manager = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    middle->addWidget(m_manager);
    middle->addStretch();
    column->addLayout(middle);
    column->addWidget(makeSelectableCaption(QStringLiteral("Project: ") + m_projectPath, header));
    return header;
}

// The banner's text is left empty here; refresh() writes the count and hides the whole frame when
// the report is empty.
QWidget* SitePackagesView::buildBanner() {
    const WarningBanner banner = makeWarningBanner(this, false);
    m_banner = banner.frame;
    m_bannerCount = ui::makeLabel(QString(), ui::TextStyle::Subheadline, m_banner);
    m_bannerCount->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    banner.texts->addWidget(m_bannerCount);
    m_updateAll = makeSmallButton(QStringLiteral("Update All"), ui::ButtonKind::Bordered, m_banner);
    connect(m_updateAll, &QPushButton::clicked, this, &SitePackagesView::updateAllOutdated);
    banner.row->addWidget(m_updateAll);
    return m_banner;
}

QWidget* SitePackagesView::buildListPage() {
    const ListPage page = makeListPage(m_content, m_model, QStringLiteral("Packages"));
    m_list = page.list;
    auto* delegate = new PackageRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // A click on the button painted in a row arrives here with that row's index, which need not be
    // the current row. packageAt() can give null, so the result is tested.
    connect(delegate, &PackageRowDelegate::updateClicked, this, [this](const QModelIndex& index) {
        if (const PackageInfo* package = m_model->packageAt(index))
            updatePackage(package->name);
    });
    // Offers the same update for the current row as a real button, which the keyboard can reach.
    // Its handler tests isOutdated again rather than relying on the button being disabled.
    m_rowUpdate = makeSmallButton(QStringLiteral("Update"), ui::ButtonKind::Bordered, page.page);
    connect(m_rowUpdate, &QPushButton::clicked, this, [this] {
        if (const PackageInfo* package = m_model->packageAt(m_list->currentIndex()); package && package->isOutdated)
            updatePackage(package->name);
    });
    // Moving to another row must run refresh(), since the button's text and enabled state depend
    // on the current package. The selection model belongs to the model set in makeListPage(), so
    // the connection has to come after that.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &SitePackagesView::refresh);
    page.actions->addWidget(m_rowUpdate);
    return page.page;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Only shows caused by the application, such as switching to this tab, read the packages
// again.
void SitePackagesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadPackages();
}

// Describes the project for a command at the moment of the call. When the site is gone or has no
// Node runtime, the result is npm with no Node path; npm is also used when the runtime names no
// package manager.
NodeProject SitePackagesView::nodeProject() const {
    NodeProject project{m_projectPath, PackageManager::Npm, std::nullopt};
    if (const RuntimeEnvironment* node = m_site ? m_site->nodeRuntime() : nullptr) {
        const RuntimeSnapshot snapshot = RuntimeSnapshot::of(*node, m_services.runtimeInstallRoot());
        project.manager = snapshot.packageManager.value_or(PackageManager::Npm);
        project.nodeBinPath = snapshot.nodeBinPath;
    }
    return project;
}

} // namespace velmora::packages::views
