/*
 * Shows the organizations as a list with site counts and lets the user add, edit and delete them.
 * The list model keeps a snapshot of the organizations and their counts, rebuilt as a whole when
 * the context or a listed record reports a change. A rebuild is a model reset, which the view
 * answers by choosing between the empty page and the list and by making new Edit buttons.
 * Additions and deletions change the context, save it and reload the model at once instead of
 * waiting for the queued reload.
 */
#include "app/views/OrganizationsView.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "app/views/OrganizationSheets.h"
#include "app/views/SidebarModel.h"
#include "models/ModelContext.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

OrganizationListModel::OrganizationListModel(ModelContext& context, QObject* parent)
    : QAbstractListModel(parent)
    , m_context(context) {
    connect(&m_context, &ModelContext::objectsChanged, this, &OrganizationListModel::queueReload);
    reload();
}

// Folds a burst of changes into one reload: ten signals before control returns to the event loop
// start one timer. The flag is cleared before reload runs, so a change reported during it can
// queue another.
void OrganizationListModel::queueReload() {
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        reload();
    });
}

void OrganizationListModel::reload() {
    beginResetModel();
    // Old connections go first; otherwise each reload would add another one per record, and
    // records no longer listed would still trigger reloads.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_organizations.clear();
    m_counts.clear();
    const QList<Organization*> organizations = sortedOrganizations(m_context);
    const QList<ProjectSite*> sites = m_context.fetch<ProjectSite>();
    for (Organization* organization : organizations) {
        m_organizations.append(organization);
        // Every site is tested against each organization alone, so 3 organizations and 10 sites
        // take 30 lookups. m_counts must get one entry per organization, in the same order,
        // because data indexes both lists by the same row.
        m_counts.append(static_cast<int>(std::count_if(sites.begin(), sites.end(), [&](const ProjectSite* s) {
            return organizationForIdText({organization}, s->organizationId()) != nullptr;
        })));
        m_connections.append(
            connect(organization, &PersistentModel::changed, this, &OrganizationListModel::queueReload));
    }
    // A site's change can move it to another organization, which alters two counts.
    for (ProjectSite* site : sites)
        m_connections.append(
            connect(site, &PersistentModel::changed, this, &OrganizationListModel::queueReload));
    endResetModel();
}

int OrganizationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_organizations.size());
}

Organization* OrganizationListModel::organizationAt(int row) const {
    // Null for a row out of range, and also for an organization destroyed since the last reload,
    // because the list holds QPointers.
    return row >= 0 && row < m_organizations.size() ? m_organizations.at(row).data() : nullptr;
}

// The locale sets the digits and grouping, so 1200 reads "1,200 sites" in US English; only exactly
// 1 drops the "s".
QString OrganizationListModel::countText(int count) {
    return QString(QLocale().toString(count) + tr(" site") + (count == 1 ? QString() : tr("s")));
}

QVariant OrganizationListModel::data(const QModelIndex& index, int role) const {
    Organization* organization = index.isValid() ? organizationAt(index.row()) : nullptr;
    if (!organization)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return organization->name();
    case Qt::AccessibleTextRole:
        return QString(organization->name() + QStringLiteral(", ") + countText(m_counts.at(index.row())));
    case ColorRole:
        return ui::colorFromHex(organization->color()).value_or(ui::currentColors().accent);
    case CountRole:
        return m_counts.at(index.row());
    case CountTextRole:
        return countText(m_counts.at(index.row()));
    case OrganizationRole:
        return QVariant::fromValue<QObject*>(organization);
    default:
        return {};
    }
}

// For a row 400 wide and 52 high at the origin, right() is 399 and center().y() is 25, so the
// button starts at x 323, y 14 and its last pixel column is 374.
QRect OrganizationRowDelegate::editButtonRect(const QRect& row) {
    return {row.right() - 76, row.center().y() - 11, 52, 22};
}

QSize OrganizationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height of 52 is two 4-pixel margins and two 22-pixel halves, one for the name and one
    // for the count, as paint divides them.
    return {option.rect.width(), 52};
}

void OrganizationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(12, 4, -12, -4);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.15));
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(OrganizationListModel::ColorRole).value<QColor>());
    painter->drawEllipse(QRect(r.left(), r.center().y() - 8, 16, 16));
    QFont name = option.font;
    name.setPixelSize(13);
    name.setWeight(QFont::DemiBold);
    painter->setFont(name);
    painter->setPen(colors.text);
    // In a 400-pixel row r is 376 wide, so the text covers x 38 to 303 and ends before the Edit
    // button at 323. The 110 has to grow if the button gets wider.
    const QRect text(r.left() + 26, r.top(), r.width() - 110, r.height() / 2);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
    QFont caption = option.font;
    caption.setPixelSize(11);
    painter->setFont(caption);
    painter->setPen(colors.secondaryText);
    painter->drawText(text.translated(0, text.height() + 4), Qt::AlignLeft | Qt::AlignTop,
                      index.data(OrganizationListModel::CountTextRole).toString());
    painter->restore();
}

// The row's Edit button is a real button (an index widget), placed at the row's trailing end.
void OrganizationRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const {
    editor->setGeometry(editButtonRect(option.rect));
}

OrganizationManagementView::OrganizationManagementView(ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(context)
    , m_body(new QStackedWidget(this))
    , m_list(new QListView(this))
    , m_newColor(organizationPalette().first()) {
    setObjectName(QStringLiteral("OrganizationManagementView"));
    setWindowTitle(tr("Organizations"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(ui::makeLabel(tr("Organizations"), ui::TextStyle::Title2, header));
    titleRow->addStretch();
    QPushButton* add = ui::makeButton(tr("Add Organization"), ui::ButtonKind::Prominent, header);
    connect(add, &QPushButton::clicked, this, &OrganizationManagementView::showAddSheet);
    titleRow->addWidget(add);
    headerLayout->addLayout(titleRow);
    headerLayout->addWidget(ui::makeLabel(tr("Organize your sites into groups for better management"),
                                          ui::TextStyle::Subheadline, header, true));
    root->addWidget(header);
    root->addWidget(ui::makeDivider(this));

    auto* empty = new ui::EmptyState(QStringLiteral("folder"), tr("No Organizations"),
                                     tr("Create organizations to group your sites"), m_body);
    connect(empty->addAction(tr("Create First Organization")), &QPushButton::clicked, this,
            &OrganizationManagementView::showAddSheet);
    m_list->setModel(&m_model);
    // The list is made first, but Tab reaches the header's button before the rows.
    QWidget::setTabOrder(add, m_list);
    m_list->setAccessibleName(tr("Organizations"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setItemDelegate(new OrganizationRowDelegate(m_list));
    connect(m_list, &QListView::customContextMenuRequested, this,
            &OrganizationManagementView::showContextMenu);
    // Return on the current row opens its sheet too, as its Edit button does.
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { showEditSheet(index.row()); });
    auto* deleteAction = new QAction(tr("Delete"), m_list);
    deleteAction->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // The shortcut works only while the list itself has focus, so Backspace elsewhere, such as in
    // a sheet's name field, deletes no rows.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAction, &QAction::triggered, this, [this] {
        QList<int> rows;
        for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
            rows.append(index.row());
        deleteOrganizations(rows);
    });
    m_list->addAction(deleteAction);
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    root->addWidget(m_body, 1);
    // Connected after setModel, so the list has handled the reset and dropped its old index
    // widgets by the time updateBody adds new ones. The other way round, the new buttons would be
    // lost.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &OrganizationManagementView::updateBody);
    updateBody();
}

void OrganizationManagementView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    createDefaultOrganizationsIfNeeded();
}

void OrganizationManagementView::updateBody() {
    m_body->setCurrentIndex(m_model.rowCount() == 0 ? 0 : 1);
    // Each row's Edit button, reached by Tab and read out with the organization's name.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QModelIndex index = m_model.index(row);
        QPushButton* edit = ui::makeButton(tr("Edit"), ui::ButtonKind::Bordered);
        ui::setSmallControl(edit);
        edit->setAccessibleName(tr("Edit %1").arg(index.data().toString()));
        // The captured row stays right because a change of rows comes as a reset, which replaces
        // these buttons.
        connect(edit, &QPushButton::clicked, this, [this, row] { showEditSheet(row); });
        // The list takes ownership of the button, which is made without a parent, and places it
        // through the delegate's updateEditorGeometry.
        m_list->setIndexWidget(index, edit);
    }
}

QPushButton* OrganizationManagementView::editButton(int row) const {
    return qobject_cast<QPushButton*>(m_list->indexWidget(m_model.index(row)));
}

void OrganizationManagementView::reportSaveError(const QString& what, const QString& error) {
    ui::MessageBox::warn(this, tr("Organizations"), what + error);
}

// Runs each time the view is shown, so a user who deletes everything gets the two defaults again
// on the next showing. A single existing organization is enough to stop it.
void OrganizationManagementView::createDefaultOrganizationsIfNeeded() {
    if (!m_context.fetch<Organization>().isEmpty())
        return;
    m_context.insert(new Organization(QStringLiteral("Personal"), QStringLiteral("#007AFF")));
    m_context.insert(new Organization(QStringLiteral("Work"), QStringLiteral("#FF9500")));
    if (auto saved = m_context.save(); !saved)
        reportSaveError(tr("The default organizations could not be saved: "), saved.error().message);
    m_model.reload();
}

// On failure the message goes back to the sheet, which shows it and stays open, and the draft name
// and colour are kept. On success the draft is reset, so the next Add sheet starts with an empty
// name and the first palette colour.
Result<void, QString> OrganizationManagementView::addOrganization(const QString& name, const QString& color) {
    m_context.insert(new Organization(name, color));
    if (auto saved = m_context.save(); !saved)
        return Result<void, QString>::failure(tr("The organization could not be saved: ") +
                                              saved.error().message);
    m_newName.clear();
    m_newColor = organizationPalette().first();
    m_model.reload();
    return {};
}

void OrganizationManagementView::deleteOrganizations(QList<int> rows) {
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // Rows are turned into pointers before anything is removed, as row numbers are valid only for
    // the current snapshot. Rows out of range are skipped, and one save covers the whole batch.
    QList<Organization*> doomed;
    for (int row : rows)
        if (Organization* organization = m_model.organizationAt(row))
            doomed.append(organization);
    for (Organization* organization : doomed)
        removeOrganization(m_context, *organization);
    if (auto saved = m_context.save(); !saved)
        reportSaveError(tr("The deletion could not be saved: "), saved.error().message);
    m_model.reload();
}

void OrganizationManagementView::showAddSheet() {
    auto* sheet = new AddOrganizationSheet(
        m_newName, m_newColor, [this](const QString& n, const QString& c) { return addOrganization(n, c); },
        this);
    // What was typed survives a Cancel: the next sheet opens with it.
    connect(sheet, &OrganizationSheet::nameEdited, this, [this](const QString& n) { m_newName = n; });
    connect(sheet, &OrganizationSheet::colorChosen, this, [this](const QString& c) { m_newColor = c; });
    sheet->open();
}

void OrganizationManagementView::showEditSheet(int row) {
    Organization* organization = m_model.organizationAt(row);
    if (!organization)
        return;
    auto* sheet = new EditOrganizationSheet(*organization, m_context, this);
    // finished follows Save, Delete and Cancel alike, so the list is rebuilt even when nothing has
    // changed.
    connect(sheet, &QDialog::finished, &m_model, &OrganizationListModel::reload);
    sheet->open();
}

void OrganizationManagementView::showContextMenu(const QPoint& position) {
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Edit"), this, [this, row = index.row()] { showEditSheet(row); });
    // Deletes the clicked row alone, even when more rows are selected.
    menu->addAction(tr("Delete"), this, [this, row = index.row()] { deleteOrganizations({row}); });
    // popup does not wait for a choice, so the menu lives on the heap and deletes itself once
    // closed.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

} // namespace velmora
