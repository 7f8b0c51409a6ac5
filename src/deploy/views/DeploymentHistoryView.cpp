/*
 * Shows deployment records as a list of cards with a count, or an empty page when there are none.
 * The manager's change signal and direct callers both go through setHistory(), which filters by
 * repository, fills the model and then brings the count, the page and the "Open" button in line
 * with it. Mouse and keyboard actions end in showDetails() or openUrl(), which look the row up in
 * the model and do nothing when there is no such row.
 */
#include "deploy/views/DeploymentHistoryView.h"

#include "deploy/DeploymentManager.h"
#include "deploy/views/DeployPresentation.h"
#include "deploy/views/DeploymentDetailsSheet.h"
#include "deploy/views/DeploymentHistoryModel.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::deploy::views {

DeploymentHistoryView::DeploymentHistoryView(const DeployScreenServices& services,
                                             std::optional<GitRepository> repository, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_repository(std::move(repository))
    , m_model(new DeploymentHistoryModel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(
        makeSymbol(QStringLiteral("clock.arrow.circlepath"), ui::namedColor(ui::NamedColor::Blue), 20, this));
    header->addWidget(ui::makeLabel(tr("Deployment History"), ui::TextStyle::Title2, this));
    header->addStretch(1);
    m_count = ui::makeLabel(QString(), ui::TextStyle::Caption, this, true);
    header->addWidget(m_count);
    column->addLayout(header);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(new ui::EmptyState(
        QStringLiteral("tray"), tr("No Deployments Yet"),
        tr("Your deployment history will appear here once you start deploying."), m_pages));
    auto* listPage = new QWidget(m_pages);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(listPage);
    m_list->setModel(m_model);
    m_list->setAccessibleName(tr("Deployment History"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows are cards on the window's own colour.
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* delegate = new DeploymentHistoryDelegate(m_list);
    m_list->setItemDelegate(delegate);
    listColumn->addWidget(m_list, 1);
    // The keyboard's way to the current row's "Open".
    m_open = ui::makeButton(tr("Open"), ui::ButtonKind::Bordered, listPage);
    ui::setSmallControl(m_open);
    m_open->setAccessibleName(tr("Open deployment address"));
    listColumn->addWidget(m_open, 0, Qt::AlignRight);
    m_pages->addWidget(listPage);
    column->addWidget(m_pages, 1);

    connect(delegate, &DeploymentHistoryDelegate::openRequested, this, [this](const QModelIndex& index) {
        // The list also reports a click on the row's button as a click on the row. This flag makes
        // the handler below swallow that one click, and the exchange there clears it, so the next
        // click opens the details again.
        m_skipClick = true;
        openUrl(index.row());
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!std::exchange(m_skipClick, false))
            showDetails(index.row());
    });
    ui::activateOnReturn(m_list, [this] { showDetails(m_list->currentIndex().row()); });
    connect(m_open, &QPushButton::clicked, this, [this] { openUrl(m_list->currentIndex().row()); });
    // setModel() gives the list a new selection model, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DeploymentHistoryView::refreshCurrentActions);
    connect(&m_services.manager, &DeploymentManager::deploymentHistoryChanged, this,
            [this] { setHistory(m_services.manager.deploymentHistory()); });
    // Touches the count label, the pages and m_open, so it can run only once all of them are
    // built.
    setHistory(m_services.manager.deploymentHistory());
    // The rows' start times are relative ("5 minutes ago"): repainted now and then to stay true.
    auto* clock = new QTimer(this);
    clock->setInterval(std::chrono::seconds(30));
    connect(clock, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    clock->start();
}

void DeploymentHistoryView::setHistory(const QList<DeploymentRecord>& history) {
    m_model->setRecords(filteredHistory(history, m_repository));
    const int count = m_model->rowCount();
    m_count->setText(count > 0 ? tr("%1 deployments").arg(count) : QString());
    m_count->setVisible(count > 0);
    // The numbers follow the order in which the constructor adds the pages: 0 is the empty state,
    // 1 the list.
    m_pages->setCurrentIndex(count > 0 ? 1 : 0);
    // The model reset clears the current index without emitting currentChanged, so the button has
    // to be brought up to date by hand.
    refreshCurrentActions();
}

QString DeploymentHistoryView::countText() const {
    // isVisibleTo() tells whether the label would show if this view did. The text can therefore be
    // read before the view is on screen, when isVisible() would still be false.
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

bool DeploymentHistoryView::showsEmptyState() const {
    return m_pages->currentIndex() == 0;
}

void DeploymentHistoryView::refreshCurrentActions() {
    // Without a current row the index is invalid, recordAt() gives null and the button is hidden.
    const DeploymentRecord* record = m_model->recordAt(m_list->currentIndex());
    m_open->setVisible(record && record->result && record->result->deploymentURL);
}

void DeploymentHistoryView::showDetails(int row) {
    // Return with no current row passes -1 here; index(-1) is invalid, recordAt() gives null and
    // no sheet opens.
    const DeploymentRecord* record = m_model->recordAt(m_model->index(row));
    if (!record)
        return;
    // The sheet shows the record as it was when clicked.
    m_selected = *record;
    // An earlier sheet is closed before m_sheet is pointed at the new one. The QPointer turns null
    // by itself if a sheet is deleted in the meantime.
    if (m_sheet)
        m_sheet->close();
    m_sheet = new DeploymentDetailsSheet(*m_selected, m_services, this);
    m_sheet->open();
}

void DeploymentHistoryView::openUrl(int row) {
    const DeploymentRecord* record = m_model->recordAt(m_model->index(row));
    if (record && record->result && record->result->deploymentURL)
        openInBrowser(m_services, *record->result->deploymentURL);
}

} // namespace velmora::deploy::views
