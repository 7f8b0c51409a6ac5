/*
 * Turns the context's sites and organizations into a flat list of rows. buildItems() works the
 * rows out from scratch, and rebuild() puts them in place under a model reset, reconnects to the
 * records, then emits sitesChanged(). A change to the set of objects, to an organization or to the
 * filter goes straight to rebuild(); a change to one site goes through siteChanged(), which first
 * tries whether the rows would differ.
 */
#include "sites/views/SiteListModel.h"

#include "ui/Theme.h"
#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"

#include <QSet>
#include <QUuid>

namespace velmora::sites::views {

QString rawValue(SiteTab tab) {
    // All leaves the switch and shares the last return, so a value outside the enum reads as "All
    // Sites" too.
    switch (tab) {
    case SiteTab::Running:
        return QStringLiteral("Running");
    case SiteTab::Stopped:
        return QStringLiteral("Stopped");
    case SiteTab::All:
        break;
    }
    return QStringLiteral("All Sites");
}

std::optional<SiteTab> siteTabFromRaw(const QString& text) {
    for (SiteTab tab : allSiteTabs())
        if (rawValue(tab) == text)
            return tab;
    return std::nullopt;
}

const QList<SiteTab>& allSiteTabs() {
    static const QList<SiteTab> tabs{SiteTab::All, SiteTab::Running, SiteTab::Stopped};
    return tabs;
}

SiteListModel::SiteListModel(ModelContext& context, QObject* parent)
    : QAbstractListModel(parent)
    , m_context(context) {
    // Connected for the model's lifetime, unlike the per-record connections, which watchRecords()
    // renews.
    connect(&m_context, &ModelContext::objectsChanged, this, &SiteListModel::rebuild);
    rebuild();
}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (item.kind == Kind::Section)
            return item.title;
        // The site is held by a QPointer, so a row whose site was destroyed before the next
        // rebuild gives an empty name.
        return item.site ? item.site->name() : QString();
    case KindRole:
        return int(item.kind);
    case SiteRole:
        // Null for a section header, which is how SiteRows::site() tells headers from sites.
        return QVariant::fromValue(static_cast<QObject*>(item.site.data()));
    case SectionColorRole:
        return item.color;
    case SectionCountRole:
        return item.count;
    default:
        return {};
    }
}

QList<ProjectSite*> SiteListModel::filteredSites() const {
    QList<ProjectSite*> sites = m_context.fetch<ProjectSite>(
        {[this](const ProjectSite& site) {
             // Under Running the left side is true and keeps running sites; under Stopped it is
             // false and keeps those whose isRunning() is false.
             return m_filter == SiteTab::All || (m_filter == SiteTab::Running) == site.isRunning();
         },
         [](const ProjectSite& a, const ProjectSite& b) { return a.name() < b.name(); }});
    return sites;
}

// Ignores the filter: under Stopped it still returns the running sites.
QList<ProjectSite*> SiteListModel::runningSites() const {
    return m_context.fetch<ProjectSite>(
        {[](const ProjectSite& site) { return site.isRunning(); },
         [](const ProjectSite& a, const ProjectSite& b) { return a.name() < b.name(); }});
}

bool SiteListModel::hasAnySite() const {
    return !m_context.fetch<ProjectSite>().isEmpty();
}

QList<SiteListModel::Item> SiteListModel::buildItems() const {
    const QList<ProjectSite*> sites = filteredSites();
    const QList<Organization*> organizations = m_context.fetch<Organization>(
        {{}, [](const Organization& a, const Organization& b) { return a.name() < b.name(); }});
    QList<Item> items;
    auto addSection = [&items](const QString& title, const QColor& color,
                               const QList<ProjectSite*>& members) {
        if (members.isEmpty())
            return;
        // Three members make four rows: a header with count 3, then three site rows with count 0
        // that share its colour.
        items.append({Kind::Section, nullptr, title, color, int(members.size())});
        for (ProjectSite* site : members)
            items.append({Kind::Site, site, {}, color, 0});
    };
    // Each organization's id text is made once: with a thousand sites, making it for every
    // comparison was most of the cost of a press of the filter.
    QSet<QString> organizationIds;
    for (Organization* organization : organizations) {
        const QString id = organization->uuidString();
        organizationIds.insert(id);
        QList<ProjectSite*> members;
        for (ProjectSite* site : sites)
            if (site->organizationId() == id)
                members.append(site);
        addSection(organization->name(),
                   ui::colorFromHex(organization->color()).value_or(ui::currentColors().accent), members);
    }
    // The same test as ModelContext::organizationOf: an organization whose id text is the site's.
    QList<ProjectSite*> uncategorized;
    // A site whose organization no longer exists lands here as well as one without any, so no site
    // under the filter drops out of the list.
    for (ProjectSite* site : sites)
        if (!site->organizationId() || !organizationIds.contains(*site->organizationId()))
            uncategorized.append(site);
    addSection(QStringLiteral("Uncategorized"), ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.6),
               uncategorized);
    return items;
}

void SiteListModel::rebuild() {
    beginResetModel();
    m_items = buildItems();
    // The reset ends before sitesChanged() goes out, so listeners that ask for rows get the new
    // ones.
    endResetModel();
    watchRecords();
    emit sitesChanged();
}

// Old connections go first, or each rebuild would add another and one change would be handled
// several times. All sites are watched, not just those shown: under Running, a hidden stopped site
// must be noticed when it starts.
void SiteListModel::watchRecords() {
    for (const auto& watch : m_watches)
        disconnect(watch);
    m_watches.clear();
    for (ProjectSite* site : m_context.fetch<ProjectSite>())
        m_watches.append(connect(site, &PersistentModel::changed, this, [this, site] { siteChanged(site); }));
    for (Organization* organization : m_context.fetch<Organization>())
        m_watches.append(connect(organization, &PersistentModel::changed, this, &SiteListModel::rebuild));
}

void SiteListModel::siteChanged(ProjectSite* site) {
    QList<Item> items = buildItems();
    // Under All, a start or stop leaves the items equal; under Running, a stop removes a row and
    // they differ. Items hold no site name, so a rename counts as a difference only when it
    // changes the order.
    if (items != m_items) {
        rebuild();
        return;
    }
    // Same rows in the same places: only this site's row needs drawing again.
    if (const int row = rowOf(site); row >= 0)
        emit dataChanged(index(row), index(row));
    // Sent even when the filter hides the site and no row was repainted.
    emit sitesChanged();
}

void SiteListModel::setFilter(SiteTab filter) {
    // A needless reset would make attached views drop their selection.
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

// Null for a section header, a row out of range such as -1, or a destroyed site.
ProjectSite* SiteListModel::siteAt(int row) const {
    return row >= 0 && row < m_items.size() ? m_items.at(row).site.data() : nullptr;
}

int SiteListModel::rowOf(const ProjectSite* site) const {
    // The kind test keeps a null `site` from matching a header, whose own site is null.
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items.at(row).kind == Kind::Site && m_items.at(row).site == site)
            return row;
    return -1;
}

} // namespace velmora::sites::views
