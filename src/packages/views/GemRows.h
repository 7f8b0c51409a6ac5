#pragma once

#include "packages/GemList.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>

namespace velmora::packages::views {

// The gems the Gems tab shows (already filtered), with which are updating, which are fetching
// their metadata and which rows have their links strip open.
class GemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Keeps the rows when the same records (by id) come again, so open strips stay open.
    void setGems(const QList<GemInfo>& gems, const QSet<QString>& updating, const QSet<QString>& loadingMetadata);
    const GemInfo* gemAt(const QModelIndex& index) const;
    bool isUpdating(const GemInfo& gem) const { return m_updating.contains(gem.name); }
    bool isLoadingMetadata(const GemInfo& gem) const { return m_loadingMetadata.contains(gem.name); }
    bool showsLinks(const GemInfo& gem) const { return m_showingLinks.contains(gem.id); }
    void toggleLinks(const QModelIndex& index);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<GemInfo> m_gems;
    QSet<QString> m_updating;
    QSet<QString> m_loadingMetadata;
    QSet<QUuid> m_showingLinks;
};

// What a row's buttons do.
enum class GemRowAction { Update = 1, ToggleLinks, Changelog, Homepage, Source };

// The buttons a gem's row shows (the link buttons only while its strip is open).
struct GemRowButtons {
    bool update = false;
    bool updateEnabled = false;
    QString updateTitle;
    QString updateHelp;
    bool toggle = false;
    QString toggleTitle;
    QList<GemRowAction> links;
};
GemRowButtons gemRowButtons(const GemInfo& gem, bool updating, bool showingLinks);
QString linkTitle(GemRowAction link);
std::optional<QString> linkUrl(const GemInfo& gem, GemRowAction link);

// Paints one gem: badges, versions, summary, the line, the update button, the links toggle and,
// when open, the links strip.
class GemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void actionClicked(const QModelIndex& index, GemRowAction action);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace velmora::packages::views
