#pragma once

#include <QStyledItemDelegate>

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

// What a site row's buttons and domain do.
enum class SiteRowAction { View, Start, Stop, Restart, OpenDomain };

// Draws the sites list: section headers (colour circle, title, "N sites" capsule) and site cards
// (name and run-state badge, domain, port/runtime/organization chips, and the View and Start or
// Stop and Restart buttons). A click on a button or the domain is reported as an action; a click
// elsewhere on a card opens the site.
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
    };
    // The buttons of a card in `rect` for a running or stopped site, right to left laid out.
    static QList<Button> buttons(const QRect& rect, bool running);
    static QRect domainRect(const QRect& rect, const QString& domain);

signals:
    void actionTriggered(velmora::ProjectSite* site, velmora::sites::views::SiteRowAction action);

private:
    void paintSection(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    void paintSite(QPainter* painter, const QRect& rect, const ProjectSite& site) const;
};

} // namespace velmora::sites::views
