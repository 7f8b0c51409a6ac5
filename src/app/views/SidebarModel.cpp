/*
 * Flattens the store's sites and organizations into a two-level tree that Qt views can read. Nodes
 * sit in one list and refer to each other by position, and a model index carries that position as
 * its internal id. Such ids hold only until the next rebuild, which clears the list and numbers
 * the nodes again. Inserts, deletes and organization edits queue a rebuild. A site edit refreshes
 * one row unless the site's organization id changed, and a badge change refreshes two rows.
 */
#include "app/views/SidebarModel.h"

#include "models/ModelContext.h"

#include <QTimer>

namespace velmora {

using ui::NamedColor;
using Tab = AppState::AppTab;

void SidebarBadges::setUnreadEmails(qint64 count) {
    // Setting the same count again emits nothing, so the model does not refresh its rows for it.
    if (m_unreadEmails == count)
        return;
    m_unreadEmails = count;
    emit changed();
}

void SidebarBadges::setDebugging(bool on, qint64 sessions) {
    if (m_isDebugging == on && m_debugSessions == sessions)
        return;
    // Both fields are stored before the signal goes out, so a listener never reads a new flag with
    // an old session count.
    m_isDebugging = on;
    m_debugSessions = sessions;
    emit changed();
}

// Goes through the list in order and returns the first match. Missing text and text that does not
// parse as a UUID both give nullptr, which callers read as "no organization".
Organization* organizationForIdText(const QList<Organization*>& organizations,
                                    const std::optional<QString>& text) {
    if (!text)
        return nullptr;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull())
        return nullptr;
    for (Organization* organization : organizations)
        if (organization->id() == id)
            return organization;
    return nullptr;
}

QList<Organization*> sortedOrganizations(const ModelContext& context) {
    // The names are compared by character code, not by locale, so "Zoo" comes before "apple".
    return context.fetch<Organization>(
        {{}, [](const Organization& a, const Organization& b) { return a.name() < b.name(); }});
}

SidebarModel::SidebarModel(ModelContext& context, SidebarBadges& badges, QObject* parent)
    : QAbstractItemModel(parent)
    , m_context(context)
    , m_badges(badges) {
    connect(&m_context, &ModelContext::objectsChanged, this, &SidebarModel::queueRebuild);
    connect(&m_context, &ModelContext::recordChanged, this, &SidebarModel::recordChanged);
    // The signal does not say which count changed, so both badge rows are refreshed.
    connect(&m_badges, &SidebarBadges::changed, this, [this] {
        for (Tab tab : {Tab::Emails, Tab::Debug}) {
            const QModelIndex i = indexOfTab(tab);
            emit dataChanged(i, i);
        }
    });
    // The rebuilt signal of this first run goes out before anyone can connect to it, so a view has
    // to set up its initial state itself.
    rebuild();
}

// Returns the new node's position in m_nodes, which serves as its id. A parent must be added
// before its children, because the child's id is written into the parent's list here. In a rebuild
// the first header gets 0, "Environments" 1 and "Control Center" 2.
int SidebarModel::addNode(Node node) {
    const int id = static_cast<int>(m_nodes.size());
    if (node.parent < 0)
        m_top.append(id);
    else
        m_nodes[node.parent].children.append(id);
    m_nodes.append(std::move(node));
    return id;
}

void SidebarModel::addItem(const QString& title, const QString& symbol, NamedColor tint, Tab tab) {
    // The parent stays at -1, so an item is a top-level row beside its section header, not a child
    // of it.
    Node node{Kind::Item};
    node.title = title;
    node.symbol = symbol;
    node.tint = tint;
    node.tab = tab;
    addNode(node);
}

// Clears and refills the whole tree between the reset calls, so indexes held from before are
// invalid afterwards. The order of the calls below is the order of the rows.
void SidebarModel::rebuild() {
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_sites.clear();
    // The 16 covers the fixed rows: four headers, seven items and at most one "Uncategorized"
    // group make 12.
    m_nodes.reserve(m_context.fetch<ProjectSite>().size() + m_context.fetch<Organization>().size() + 16);
    const auto header = [this](const QString& title) {
        addNode(Node{Kind::Header, -1, {}, title.toUpper()});
    };
    header(tr("Runtime Management"));
    addItem(tr("Environments"), QStringLiteral("cube.box"), NamedColor::Blue, Tab::Environments);
    addItem(tr("Control Center"), QStringLiteral("control"), NamedColor::Indigo, Tab::ControlCenter);
    header(tr("Site Management"));
    addItem(tr("Manage Sites"), QStringLiteral("globe"), NamedColor::Green, Tab::Sites);
    addItem(tr("Organizations"), QStringLiteral("folder"), NamedColor::Orange, Tab::Organizations);
    addSiteGroups();
    header(tr("Development Tools"));
    addItem(tr("Email Inbox"), QStringLiteral("envelope"), NamedColor::Purple, Tab::Emails);
    addItem(tr("Debug Sessions"), QStringLiteral("ladybug"), NamedColor::Orange, Tab::Debug);
    header(tr("Configuration"));
    addItem(tr("Settings"), QStringLiteral("gear"), NamedColor::Gray, Tab::Settings);
    endResetModel();
    // Sent after the reset has ended, so listeners can already ask for indexes of the new rows.
    emit rebuilt();
}

void SidebarModel::queueRebuild() {
    // Inserts, deletes and saves come in bursts: one rebuild per turn of the event loop.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change reported while it runs can queue another one.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Sorts the sites into groups first and adds nodes afterwards, since a group's row must exist
// before its sites and an empty group gets no row.
void SidebarModel::addSiteGroups() {
    const QList<Organization*> organizations = sortedOrganizations(m_context);
    const QList<ProjectSite*> allSites = m_context.fetch<ProjectSite>();
    QHash<Organization*, QList<ProjectSite*>> members;
    QList<ProjectSite*> uncategorized;
    for (ProjectSite* site : allSites) {
        // The node stays at -1 until the row is added below. The key is the id text as stored,
        // with a missing id kept as an empty string, for siteChanged to compare against.
        m_sites.insert(site, SiteRow{-1, site->organizationId().value_or(QString())});
        if (Organization* organization = organizationForIdText(organizations, site->organizationId()))
            members[organization].append(site);
        else
            uncategorized.append(site);
    }
    const auto addSites = [this](int group, const QList<ProjectSite*>& sites) {
        for (ProjectSite* site : sites) {
            Node node{Kind::Site, group};
            node.title = site->name();
            node.site = site;
            // Links the site to its row so indexOfSite finds it without searching the tree.
            m_sites[site].node = addNode(node);
        }
    };
    for (Organization* organization : organizations) {
        const QList<ProjectSite*> sites = members.value(organization);
        if (sites.isEmpty())
            continue;
        Node node{Kind::Organization};
        node.title = organization->name();
        node.organization = organization;
        // The group is added first, and the id it returns becomes the parent of its sites.
        addSites(addNode(node), sites);
    }
    if (!uncategorized.isEmpty()) {
        Node node{Kind::Uncategorized};
        node.title = tr("Uncategorized");
        addSites(addNode(node), uncategorized);
    }
}

// The sites of the last rebuild, and every organization: a name or colour change may reorder the
// groups.
void SidebarModel::recordChanged(PersistentModel* record) {
    if (auto* site = qobject_cast<ProjectSite*>(record)) {
        // A site that was not in the last rebuild has no row to refresh.
        if (m_sites.contains(site))
            siteChanged(site);
    } else if (qobject_cast<Organization*>(record)) {
        queueRebuild();
    }
}

void SidebarModel::siteChanged(ProjectSite* site) {
    // The raw texts are compared, so a mere change of letter case also rebuilds, although the
    // group stays the same. The rebuild runs at once and is not queued.
    if (m_sites.value(site).groupKey != site->organizationId().value_or(QString())) {
        rebuild();
        return;
    }
    const QModelIndex i = indexOfSite(site);
    if (i.isValid())
        emit dataChanged(i, i);
}

// Reads the store and not the tree, so the answer is current even while a rebuild is still queued.
QList<ProjectSite*> SidebarModel::sites(const Organization& organization) const {
    QList<ProjectSite*> result;
    for (ProjectSite* site : m_context.fetch<ProjectSite>()) {
        const QUuid id = site->organizationId() ? QUuid::fromString(*site->organizationId()) : QUuid();
        if (!id.isNull() && id == organization.id())
            result.append(site);
    }
    return result;
}

QList<ProjectSite*> SidebarModel::uncategorizedSites() const {
    // The order does not matter for a lookup by id, so the unsorted list will do.
    const QList<Organization*> organizations = m_context.fetch<Organization>();
    QList<ProjectSite*> result;
    for (ProjectSite* site : m_context.fetch<ProjectSite>())
        if (!organizationForIdText(organizations, site->organizationId()))
            result.append(site);
    return result;
}

int SidebarModel::nodeId(const QModelIndex& index) const {
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    const QList<int>& list = parent.isValid() ? m_nodes.at(nodeId(parent)).children : m_top;
    if (row >= list.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(list.at(row)));
}

// Nodes do not store their row, so the parent's row is looked up in m_top. This works because a
// parent is always a top-level node.
QModelIndex SidebarModel::parent(const QModelIndex& child) const {
    const int id = nodeId(child);
    if (id < 0)
        return {};
    const int parentId = m_nodes.at(id).parent;
    if (parentId < 0)
        return {};
    return createIndex(static_cast<int>(m_top.indexOf(parentId)), 0, static_cast<quintptr>(parentId));
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention for tree models only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(parent.isValid() ? m_nodes.at(nodeId(parent)).children.size() : m_top.size());
}

int SidebarModel::columnCount(const QModelIndex&) const {
    return 1;
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only navigation items take the list's selection; site rows act on a click.
    const Kind kind = m_nodes.at(nodeId(index)).kind;
    if (kind == Kind::Item)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return kind == Kind::Header ? Qt::NoItemFlags : Qt::ItemIsEnabled;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Node& node = m_nodes.at(nodeId(index));
    if (role == KindRole)
        return static_cast<int>(node.kind);
    // A site's name is read from the live record, so a rename needs only a dataChanged. The stored
    // title steps in once the record is destroyed and the QPointer is null.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return node.kind == Kind::Site && node.site ? node.site->name() : node.title;
    switch (node.kind) {
    case Kind::Item:
        return itemData(node, role);
    case Kind::Organization:
    case Kind::Uncategorized:
        return groupData(node, role);
    case Kind::Site:
        return siteData(node, role);
    case Kind::Header:
        break;
    }
    return {};
}

QVariant SidebarModel::itemData(const Node& node, int role) const {
    switch (role) {
    case TabRole:
        return static_cast<int>(node.tab);
    case SymbolRole:
        return node.symbol;
    case TintRole:
        return ui::namedColor(node.tint);
    case BadgeRole:
        // Zero unread mails show no badge, while a running debugger shows one even with 0
        // sessions. The invalid QVariant below means "no badge".
        if (node.tab == Tab::Emails && m_badges.unreadEmails() >= 1)
            return m_badges.unreadEmails();
        if (node.tab == Tab::Debug && m_badges.isDebugging())
            return m_badges.debugSessions();
        return {};
    case BadgeColorRole:
        return ui::namedColor(node.tab == Tab::Emails ? NamedColor::Red : NamedColor::Orange);
    default:
        return {};
    }
}

QVariant SidebarModel::groupData(const Node& node, int role) const {
    switch (role) {
    case ColorRole:
        // A colour text that does not parse falls back to the accent colour. "Uncategorized" has
        // no organization and returns an invalid value.
        if (node.organization)
            return ui::colorFromHex(node.organization->color()).value_or(ui::currentColors().accent);
        return {};
    case CountRole:
        return static_cast<int>(node.children.size());
    case OrganizationRole:
        // Holds a null pointer for "Uncategorized", which is how the view tells the two kinds of
        // group apart.
        return QVariant::fromValue<QObject*>(node.organization.data());
    default:
        return {};
    }
}

QVariant SidebarModel::siteData(const Node& node, int role) const {
    // The record can be destroyed before the queued rebuild removes its row.
    if (!node.site)
        return {};
    switch (role) {
    case RunningRole:
        return node.site->isRunning();
    case SiteRole:
        return QVariant::fromValue<QObject*>(node.site.data());
    default:
        return {};
    }
}

QModelIndex SidebarModel::indexOfTab(Tab tab) const {
    for (int row = 0; row < m_top.size(); ++row) {
        const Node& node = m_nodes.at(m_top.at(row));
        // The kind must be checked too, because headers and groups carry the default tab,
        // Environments, and the first header would match it.
        if (node.kind == Kind::Item && node.tab == tab)
            return index(row, 0);
    }
    return {};
}

QModelIndex SidebarModel::indexOfSite(const ProjectSite* site) const {
    // The pointer serves only as a key and is not dereferenced. An unknown site, or one without a
    // row yet, gives an invalid index.
    const auto row = m_sites.constFind(site);
    const int id = row == m_sites.cend() ? -1 : row->node;
    if (id < 0)
        return {};
    // Site nodes are always added under a group, so the parent id is never -1 here.
    const int parentId = m_nodes.at(id).parent;
    return createIndex(static_cast<int>(m_nodes.at(parentId).children.indexOf(id)), 0,
                       static_cast<quintptr>(id));
}

QList<QModelIndex> SidebarModel::groupIndexes() const {
    QList<QModelIndex> result;
    for (int row = 0; row < m_top.size(); ++row) {
        const Kind kind = m_nodes.at(m_top.at(row)).kind;
        if (kind == Kind::Organization || kind == Kind::Uncategorized)
            result.append(index(row, 0));
    }
    return result;
}

} // namespace velmora
