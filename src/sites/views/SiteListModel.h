#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>

#include <optional>

#include "models/ProjectSite.h"

namespace velmora {
class ModelContext;
class ProjectSite;
} // namespace velmora

namespace velmora::sites::views {

// The run-state filter above the sites list; the raw value is the segment's label.
enum class SiteTab { All, Running, Stopped };
QString rawValue(SiteTab tab); // "All Sites", "Running", "Stopped"
const QList<SiteTab>& allSiteTabs();
// The tab whose text is exactly `text` (same case and spacing), or none.
std::optional<SiteTab> siteTabFromRaw(const QString& text);

// The sites list as one column of section headers and site rows: one section per organization
// (name order) that has sites under the filter, then "Uncategorized". A site's status change that
// keeps the grouping repaints only its row; anything else regroups.
class SiteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SiteRole, SectionColorRole, SectionCountRole };
    enum class Kind { Section, Site };

    explicit SiteListModel(ModelContext& context, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    SiteTab filter() const { return m_filter; }
    void setFilter(SiteTab filter);
    ProjectSite* siteAt(int row) const;
    int rowOf(const ProjectSite* site) const;
    // Every site under the filter, in name order; and whether any site exists at all.
    QList<ProjectSite*> filteredSites() const;
    QList<ProjectSite*> runningSites() const;
    bool hasAnySite() const;

signals:
    void sitesChanged(); // the set of sites, a grouping or a run state changed

private:
    struct Item {
        Kind kind = Kind::Site;
        QPointer<ProjectSite> site;
        QString title;
        QColor color;
        int count = 0;
        bool operator==(const Item& other) const {
            return kind == other.kind && site == other.site && title == other.title && color == other.color &&
                   count == other.count;
        }
    };
    QList<Item> buildItems() const;
    void rebuild();
    void siteChanged(ProjectSite* site);
    void watchRecords();

    ModelContext& m_context;
    SiteTab m_filter = SiteTab::All;
    QList<Item> m_items;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace velmora::sites::views
