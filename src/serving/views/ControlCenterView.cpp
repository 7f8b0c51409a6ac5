/*
 * Joins the service board to a sidebar list and a detail pane. Board updates arrive through
 * followBoard(), which fills the list model and then passes the fresh record of the selected
 * service to select(). A click in the list takes the same select() path. A button pressed in the
 * pane comes back as an action, which handleAction() hands to the board, after a question when it
 * stops or restarts something. The selection is kept as a copy of the record, so the pane can go
 * on showing a service that the board no longer lists.
 */
#include "serving/views/ControlCenterView.h"

#include "platform/views/SymbolIcons.h"
#include "serving/ServiceStatusManager.h"
#include "serving/views/ServiceDetailView.h"
#include "serving/views/ServiceListModel.h"
#include "ui/Dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::serving::views {

namespace {
// Page 0 of the detail stack, shown until a service is selected. The stretches above and below
// hold the icon and texts in the vertical middle.
QWidget* placeholder(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* icon = new QLabel(page);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("control")).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("control"));
    column->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Select a Service"), page);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto* description =
        new QLabel(QStringLiteral("Choose a service from the sidebar to view its status and controls"), page);
    description->setAlignment(Qt::AlignCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    description->setAccessibleName(description->text());
    column->addWidget(description);
    column->addStretch();
    return page;
}
} // namespace

ControlCenterView::ControlCenterView(ServiceStatusManager& board, std::function<int()> smtpPort,
                                     QWidget* parent)
    : QWidget(parent)
    , m_board(board) {
    setWindowTitle(QStringLiteral("Control Center"));
    setAccessibleName(QStringLiteral("Control Center"));
    auto* splitter = new QSplitter(this);
    // buildSidebar() has to run before the end of this constructor, because it creates the model
    // and the time label that the last lines fill.
    splitter->addWidget(buildSidebar());
    m_detail = new QStackedWidget(splitter);
    // The order of the two addWidget() calls matters: select() switches by index, 0 for the
    // placeholder and 1 for the service.
    m_detail->addWidget(placeholder(m_detail));
    m_detailView = new ServiceDetailView(std::move(smtpPort), m_detail);
    m_detail->addWidget(m_detailView);
    splitter->addWidget(m_detail);
    // Extra width goes to the detail pane at index 1, while the sidebar keeps its own.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The pane reports only the action, so the service id is taken from the selection at the
    // moment of the press.
    connect(m_detailView, &ServiceDetailView::actionTapped, this, [this](const ServiceAction& action) {
        if (m_selected)
            handleAction(action, m_selected->id);
    });
    connect(&m_board, &ServiceStatusManager::servicesChanged, this, &ControlCenterView::followBoard);
    // A failed start, stop or restart says why over the board where it was pressed.
    connect(&m_board, &ServiceStatusManager::actionFailed, this,
            [this](const QString& serviceId, const QString& actionTitle, const QString& reason) {
                // The id stands in for the name when the board does not list the service.
                QString name = serviceId;
                for (const ServiceStatus& s : m_board.services())
                    if (s.id == serviceId)
                        name = s.name;
                ui::MessageBox::warn(this, QStringLiteral("Could Not %1 %2").arg(actionTitle, name), reason);
            });
    connect(&m_board, &ServiceStatusManager::lastUpdatedChanged, this, [this] {
        // A medium time style: hours, minutes and seconds, without the zone.
        QString format = QLocale().timeFormat(QLocale::LongFormat);
        // The first removal takes the zone with the space before it, the second a zone without
        // one: "h:mm:ss AP t" becomes "h:mm:ss AP".
        format.remove(QStringLiteral(" t")).remove(QStringLiteral("t"));
        m_lastUpdated->setText(QStringLiteral("Last updated: ") +
                               QLocale().toString(m_board.lastUpdated().time(), format.trimmed()));
    });
    m_model->setServices(m_board.services());
    // Emitting the board's own signal runs the handler above once, so the label has a text from
    // the start. Other receivers connected to that signal are called as well.
    emit m_board.lastUpdatedChanged();
}

QWidget* ControlCenterView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setMinimumWidth(280);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QFrame(sidebar);
    head->setAutoFillBackground(true);
    head->setBackgroundRole(QPalette::AlternateBase);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setSpacing(8);
    auto* titleLine = new QHBoxLayout;
    auto* icon = new QLabel(head);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("control"), QColor(0x0a, 0x84, 0xff)).pixmap(24, 24));
    icon->setAccessibleName(QStringLiteral("control"));
    titleLine->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Control Center"), head);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setAccessibleName(title->text());
    titleLine->addWidget(title);
    titleLine->addStretch();
    auto* refresh = new QToolButton(head);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise")));
    refresh->setAutoRaise(true);
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    connect(refresh, &QToolButton::clicked, &m_board, &ServiceStatusManager::refreshServices);
    titleLine->addWidget(refresh);
    headColumn->addLayout(titleLine);
    m_lastUpdated = new QLabel(head);
    m_lastUpdated->setObjectName(QStringLiteral("lastUpdated"));
    m_lastUpdated->setForegroundRole(QPalette::PlaceholderText);
    headColumn->addWidget(m_lastUpdated);
    column->addWidget(head);
    auto* divider = new QFrame(sidebar);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_model = new ServiceListModel(this);
    m_list = new QListView(sidebar);
    m_list->setAccessibleName(QStringLiteral("Services"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ServiceRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // rows elide their texts
    // The connection must come after setModel(), which gives the view a new selection model; one
    // made earlier would stay on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index means that nothing is current. It is ignored, so the pane keeps
                // the record it shows.
                if (current.isValid())
                    select(m_model->services()[current.row()]);
            });
    column->addWidget(m_list, 1);
    return sidebar;
}

// Picks the first service when the view appears with nothing selected. Going through the list's
// current index highlights the row and, by currentChanged, also fills the pane. A later show keeps
// the existing selection.
void ControlCenterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shown = true;
    if (!m_selected && !m_model->services().isEmpty())
        m_list->setCurrentIndex(m_model->index(0));
}

// Brings the list up to date, then the pane. Before the first show, or with nothing selected, only
// the list changes.
void ControlCenterView::followBoard() {
    m_model->setServices(m_board.services());
    if (!m_selected || !m_shown)
        return;
    const int row = m_model->rowOf(m_selected->id);
    if (row < 0)
        return; // the last record stays shown
    // An in-place update of the model does not move the current index, so currentChanged stays
    // silent and the pane has to be refreshed here.
    select(m_model->services()[row]);
    // A changed set of ids resets the model and clears the current index, and a service may also
    // have moved to another row. Setting the index again restores the highlight and runs select()
    // once more with the same record.
    if (m_list->currentIndex().row() != row)
        m_list->setCurrentIndex(m_model->index(row));
}

// Stores the record and turns the stack to the matching page; an empty optional leads back to the
// placeholder.
void ControlCenterView::select(const std::optional<ServiceStatus>& service) {
    m_selected = service;
    if (!service) {
        m_detail->setCurrentIndex(0);
        return;
    }
    // The pane is filled before it is brought to the front, so the previous service does not show
    // through.
    m_detailView->setService(*service);
    m_detail->setCurrentIndex(1);
}

// Stop and restart go through confirm(); other action types reach the board at once.
void ControlCenterView::handleAction(const ServiceAction& action, const QString& serviceId) {
    if (action.type == ServiceAction::ActionType::Stop || action.type == ServiceAction::ActionType::Restart)
        return confirm(action, serviceId);
    m_board.performAction(action, serviceId);
}

void ControlCenterView::confirm(const ServiceAction& action, const QString& serviceId) {
    QString question;
    for (const ServiceStatus& s : m_board.services())
        if (s.id == serviceId) {
            // An action titled "Stop" on a service named "Caddy" asks "Are you sure you want to
            // stop Caddy?".
            question = QStringLiteral("Are you sure you want to ") + action.title.toLower() + QLatin1Char(' ') +
                       s.name + QLatin1Char('?');
            break;
        }
    // The answer may come after this view is gone. The guarded pointer turns null then, and the
    // action and id are captured by value because the references would no longer hold.
    QPointer<ControlCenterView> self(this);
    ui::MessageBox::confirm(this, QStringLiteral("Confirm Action"), question, action.title,
                            action.type == ServiceAction::ActionType::Stop, [self, action, serviceId](bool go) {
                                if (go && self)
                                    self->m_board.performAction(action, serviceId);
                            });
}

} // namespace velmora::serving::views
