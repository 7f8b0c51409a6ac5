#pragma once

#include "ui/Theme.h"
#include "models/AppState.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace velmora {

class ModelContext;
class PersistentModel;
class Organization;
class ProjectSite;

// The counts the sidebar shows as badges, fed by the mail store and the debug manager.
class SidebarBadges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    qint64 unreadEmails() const { return m_unreadEmails; }
    bool isDebugging() const { return m_isDebugging; }
    qint64 debugSessions() const { return m_debugSessions; }
    void setUnreadEmails(qint64 count);
    void setDebugging(bool on, qint64 sessions);

signals:
    void changed();

private:
    qint64 m_unreadEmails = 0;
    bool m_isDebugging = false;
    qint64 m_debugSessions = 0;
};

// The sidebar's rows: four sections of navigation items, and in "Site Management" one group per
// organization that has sites, then "Uncategorized". Organizations come sorted by name; sites in
// store order. A site belongs to an organization when its organizationId parses to that
// organization's id (either letter case); a site whose id is missing, unreadable or names no
// organization is uncategorized.
class SidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { Header, Item, Organization, Uncategorized, Site };
    enum Role {
        KindRole = Qt::UserRole + 1,
        TabRole,        // Item: the AppState::AppTab as int
        SymbolRole,     // Item: the symbol name
        TintRole,       // Item: the icon's tint (QColor)
        BadgeRole,      // Item: the badge count, or invalid when none is shown
        BadgeColorRole, // Item: the badge colour
        ColorRole,      // Organization: the dot's colour
        CountRole,      // Organization: number of its sites
        RunningRole,    // Site: the site runs
        SiteRole,       // Site: ProjectSite* as QObject*
        OrganizationRole,
    };

    SidebarModel(ModelContext& context, SidebarBadges& badges, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex indexOfTab(AppState::AppTab tab) const;
    QModelIndex indexOfSite(const ProjectSite* site) const;
    // Groups of the current rows, for restoring their open state after a rebuild.
    QList<QModelIndex> groupIndexes() const;

    // The membership rules, shared with the organizations screen.
    QList<ProjectSite*> sites(const Organization& organization) const;
    QList<ProjectSite*> uncategorizedSites() const;

    void rebuild();

signals:
    void rebuilt();

private:
    struct Node {
        Kind kind;
        int parent = -1; // index into m_nodes, -1 at the top
        QList<int> children;
        QString title;
        QString symbol;
        ui::NamedColor tint = ui::NamedColor::Gray;
        AppState::AppTab tab = AppState::AppTab::Environments;
        QPointer<Organization> organization;
        QPointer<ProjectSite> site;
    };

    void queueRebuild();
    int addNode(Node node);
    void addItem(const QString& title, const QString& symbol, ui::NamedColor tint, AppState::AppTab tab);
    void addSiteGroups();
    void recordChanged(PersistentModel* record);
    void siteChanged(ProjectSite* site);
    QVariant itemData(const Node& node, int role) const;
    QVariant groupData(const Node& node, int role) const;
    QVariant siteData(const Node& node, int role) const;
    int nodeId(const QModelIndex& index) const;

    ModelContext& m_context;
    SidebarBadges& m_badges;
    QList<Node> m_nodes;
    QList<int> m_top;
    // Each site of the last build: its row's node, and its organizationId then.
    struct SiteRow {
        int node = -1;
        QString groupKey;
    };
    QHash<const ProjectSite*, SiteRow> m_sites;
    bool m_rebuildQueued = false;
};

// Every organization, sorted by name.
QList<Organization*> sortedOrganizations(const ModelContext& context);

// The organization an id text names: it parses as a UUID (either letter case) equal to an id.
Organization* organizationForIdText(const QList<Organization*>& organizations,
                                    const std::optional<QString>& text);

} // namespace velmora
