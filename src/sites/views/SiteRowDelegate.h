#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

// What a site row's buttons and domain do.
enum class SiteRowAction { View, Start, Stop, Restart, OpenDomain, Menu, Edit, ShowInFolder, Remove };

// A row's own busy state: a start or restart, or a stop, it asked for and that has not answered.
struct SiteRowBusy {
    bool starting = false;
    bool stopping = false;
};

// Draws the sites list: section headers (colour circle, title, "N sites" capsule) and site cards
// (name and, at the trailing edge, the run-state badge; domain; project-type, port, runtime and
// organization chips; the View and Start or Stop and Restart buttons and the actions menu button).
// A click on an enabled button or the domain is reported as an action; a click elsewhere on a card
// opens the site.
class SiteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SiteRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    struct Button {
        SiteRowAction action;
        QString text;
        QRect rect;
        bool enabled = true;
    };
    // The buttons of a card in `rect` for a running or stopped site, right to left laid out; the
    // last one is the actions menu's.
    static QList<Button> buttons(const QRect& rect, bool running, SiteRowBusy busy = {});
    static QRect domainRect(const QRect& rect, const QString& domain);
    // The run-state badge's text: "RUNNING" or "STOPPED".
    static QString stateText(const ProjectSite& site);
    // The row's buttons as they stand now, enabled or busy (their places left empty).
    QList<Button> currentButtons(const ProjectSite& site) const { return buttons({}, isRunning(site), busyOf(site)); }
    // What a click on the row's button does: reported when the button is there and enabled.
    bool press(ProjectSite* site, SiteRowAction action);

    // Where the row's busy state comes from (the sites list keeps it); none: never busy.
    void setBusyLookup(std::function<SiteRowBusy(const ProjectSite&)> lookup) { m_busy = std::move(lookup); }

signals:
    void actionTriggered(velmora::ProjectSite* site, velmora::sites::views::SiteRowAction action);

private:
    void paintSection(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    void paintSite(QPainter* painter, const QRect& rect, const ProjectSite& site) const;
    void paintChips(QPainter* painter, QPoint bottomLeft, const ProjectSite& site) const;
    void paintButtons(QPainter* painter, const QList<Button>& buttons) const;
    SiteRowBusy busyOf(const ProjectSite& site) const { return m_busy ? m_busy(site) : SiteRowBusy{}; }
    static bool isRunning(const ProjectSite& site);

    std::function<SiteRowBusy(const ProjectSite&)> m_busy;
};

} // namespace velmora::sites::views
