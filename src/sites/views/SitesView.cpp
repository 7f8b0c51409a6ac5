#include "sites/views/SitesView.h"

#include "ui/Widgets.h"
#include "models/AppState.h"
#include "models/ProjectSite.h"
#include "models/SiteRunner.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteListModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

struct EmptyText {
    QString title;
    QString message;
};

EmptyText emptyText(SiteTab tab) {
    switch (tab) {
    case SiteTab::Running:
        return {QStringLiteral("No Running Sites"),
                QStringLiteral("No sites are currently running. Start a site to see it here.")};
    case SiteTab::Stopped:
        return {QStringLiteral("No Stopped Sites"),
                QStringLiteral("All sites are currently running. Stop a site to see it here.")};
    case SiteTab::All:
        break;
    }
    return {QStringLiteral("No Project Sites"),
            QStringLiteral("Create your first project site to get started with local development.")};
}

// The sheet a toolbar or empty-state button opens; an unset one leaves the button disabled.
std::function<void(QWidget*)> sheetFor(const SiteSheets& sheets, const QString& label) {
    if (label == QStringLiteral("Add Site"))
        return sheets.addSite;
    if (label == QStringLiteral("Clone Repository"))
        return sheets.cloneRepository;
    if (label == QStringLiteral("Import Config"))
        return sheets.importConfiguration;
    return {};
}

void connectSheet(QPushButton* button, const SiteSheets& sheets, QWidget* over) {
    if (auto open = sheetFor(sheets, button->text())) {
        QObject::connect(button, &QPushButton::clicked, over, [open, over] { open(over); });
        return;
    }
    button->setEnabled(false);
    button->setToolTip(QStringLiteral("Not available in this version"));
}

} // namespace

SitesView::SitesView(SiteScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_model(new SiteListModel(m_services.context, this)) {
    setAccessibleName(QStringLiteral("Project Sites"));
    setWindowTitle(QStringLiteral("Project Sites"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildFilter());

    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Sites"));
    m_list->setModel(m_model);
    auto* delegate = new SiteRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    connect(delegate, &SiteRowDelegate::actionTriggered, this, &SitesView::trigger);
    // The painted buttons have named counterparts in the context menu and Return opens a row, so
    // every action is reachable from the keyboard and by name.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (ProjectSite* site = m_model->siteAt(m_list->indexAt(at).row()))
            rowMenu(site)->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { trigger(m_model->siteAt(index.row()), SiteRowAction::View); });

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);
    connect(m_model, &SiteListModel::sitesChanged, this, &SitesView::refresh);
    refresh();
}

QWidget* SitesView::buildToolbar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(ui::makeLabel(QStringLiteral("Project Sites"), ui::TextStyle::Title2, bar));
    layout->addStretch(1);
    m_stopAll = ui::makeButton(QStringLiteral("Stop All"), ui::ButtonKind::Destructive, bar);
    connect(m_stopAll, &QPushButton::clicked, this, &SitesView::stopAllSites);
    layout->addWidget(m_stopAll);
    // The sheets that create sites, each enabled when the application hands it in.
    for (const QString& text :
         {QStringLiteral("Clone Repository"), QStringLiteral("Import Config"), QStringLiteral("Add Site")}) {
        QPushButton* button = ui::makeButton(text, ui::ButtonKind::Bordered, bar);
        connectSheet(button, m_services.sheets, this);
        layout->addWidget(button);
    }
    return bar;
}

QWidget* SitesView::buildFilter() {
    auto* box = new QWidget(this);
    box->setAccessibleName(QStringLiteral("Site Filter"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_filter = new QButtonGroup(box);
    for (SiteTab tab : allSiteTabs()) {
        QPushButton* segment = ui::makeButton(rawValue(tab), ui::ButtonKind::Bordered, box);
        segment->setCheckable(true);
        segment->setChecked(tab == SiteTab::All);
        m_filter->addButton(segment, int(tab));
        layout->addWidget(segment);
    }
    layout->addStretch(1);
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int id) { m_model->setFilter(SiteTab(id)); });
    return box;
}

void SitesView::refresh() {
    m_stopAll->setVisible(!m_model->runningSites().isEmpty());
    if (m_model->rowCount() > 0) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    const EmptyText text = emptyText(m_model->filter());
    m_empty = new ui::EmptyState(QStringLiteral("globe"), text.title, text.message, m_stack);
    if (!m_model->hasAnySite()) {
        // A button whose sheet is not set says so instead of doing nothing.
        for (const QString& label : {QStringLiteral("Clone Repository"), QStringLiteral("Add Site")}) {
            connectSheet(m_empty->addAction(label), m_services.sheets, this);
        }
    }
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
}

void SitesView::trigger(ProjectSite* site, SiteRowAction action) {
    if (!site)
        return;
    switch (action) {
    case SiteRowAction::View:
        m_services.appState.setSelectedSite(site);
        m_services.appState.setSiteDetailInitialTab(AppState::SiteDetailTab::Overview);
        m_services.appState.setSelectedTab(AppState::AppTab::SiteDetail);
        break;
    case SiteRowAction::Start:
        runSiteAction(m_services, *site, SiteRunAction::Start);
        break;
    case SiteRowAction::Stop:
        runSiteAction(m_services, *site, SiteRunAction::Stop);
        break;
    case SiteRowAction::Restart:
        runSiteAction(m_services, *site, SiteRunAction::Restart);
        break;
    case SiteRowAction::OpenDomain:
        if (const QUrl url(QStringLiteral("http://") + site->domain(), QUrl::StrictMode);
            url.isValid() && m_services.openUrl)
            m_services.openUrl(url);
        break;
    }
}

QMenu* SitesView::rowMenu(ProjectSite* site) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ProjectSite> guarded(site);
    auto add = [this, menu, guarded](const QString& text, SiteRowAction action) {
        QAction* item = menu->addAction(text);
        connect(item, &QAction::triggered, this, [this, guarded, action] { trigger(guarded, action); });
        return item;
    };
    add(QStringLiteral("View"), SiteRowAction::View);
    if (site->isRunning()) {
        add(QStringLiteral("Stop"), SiteRowAction::Stop);
        add(QStringLiteral("Restart"), SiteRowAction::Restart);
    } else {
        add(QStringLiteral("Start"), SiteRowAction::Start);
    }
    add(QStringLiteral("Open in Browser"), SiteRowAction::OpenDomain)->setEnabled(!site->domain().isEmpty());
    return menu;
}

void SitesView::stopAllSites() {
    for (ProjectSite* site : m_model->runningSites())
        trigger(site, SiteRowAction::Stop);
}

} // namespace velmora::sites::views
