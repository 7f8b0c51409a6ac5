/*
 * Holds the sidebar's copy of the service records and paints their rows. setServices() compares
 * ids to decide between a full reset and an in-place refresh. The delegate lets the style draw the
 * row's background and then paints the texts and icons itself, straight from the model's records
 * rather than through data().
 */
#include "serving/views/ServiceListModel.h"

#include "serving/views/ServicePresentation.h"

#include <QApplication>
#include <QPainter>

namespace velmora::serving::views {

void ServiceListModel::setServices(const QList<ServiceStatus>& services) {
    const bool sameIds =
        std::equal(services.cbegin(), services.cend(), m_services.cbegin(), m_services.cend(),
                   [](const auto& a, const auto& b) { return a.id == b.id; });
    // Added, removed or reordered ids reset the model, which drops the view's current index and
    // selection; the owner has to restore them.
    if (!sameIds) {
        beginResetModel();
        m_services = services;
        endResetModel();
        return;
    }
    m_services = services;
    // An empty list has no last row to name, so nothing is announced.
    if (!m_services.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

// Returns -1 for an unknown id. With duplicates, the first match wins.
int ServiceListModel::rowOf(const QString& id) const {
    for (qsizetype i = 0; i < m_services.size(); ++i)
        if (m_services[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The list is flat: a valid parent is a row, and rows have no children.
int ServiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_services.size());
}

QVariant ServiceListModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid, out-of-range and foreign indexes, so the row access below stays within
    // the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ServiceStatus& s = m_services[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return s.name;
    case Qt::AccessibleTextRole:
        return QString(s.name + QStringLiteral(", ") + rowStateText(s.status));
    case Qt::DecorationRole:
        return typeIcon(s.type);
    case IdRole:
        return s.id;
    case StateTextRole:
        return rowStateText(s.status);
    case PortTextRole:
        return s.port ? QString(QStringLiteral(":") + identifierText(*s.port)) : QString();
    case StateColorRole:
        return stateColor(s.status);
    default:
        return {};
    }
}

void ServiceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // initStyleOption() has just filled in text and icon. They are cleared so that the style draws
    // only background, selection and focus, and nothing appears twice.
    base.text.clear();
    base.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
    // The cast requires the view to use this model directly; a proxy model in between would break
    // it.
    const auto* model = static_cast<const ServiceListModel*>(index.model());
    const ServiceStatus& s = model->services()[index.row()];
    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    // On the selection colour every text takes the selection's own text colour.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor selectedText = option.palette.color(QPalette::HighlightedText);
    painter->save();
    typeIcon(s.type).paint(painter, QRect(r.left(), r.center().y() - 10, 20, 20));
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(selected ? selectedText : option.palette.color(QPalette::Text));
    // The text starts 32 px in, after the 20 px icon and a 12 px gap. The 52 px taken off the
    // width also leave 20 px for the dot at the right. A 280 px row gives 264 px inside the
    // margins and 212 px for the text.
    const int textLeft = r.left() + 32;
    painter->drawText(QRect(textLeft, r.top(), r.width() - 52, r.height() / 2),
                      Qt::AlignLeft | Qt::AlignBottom,
                      QFontMetrics(bold).elidedText(s.name, Qt::ElideRight, r.width() - 52));
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    painter->setFont(small);
    const QRect second(textLeft, r.top() + r.height() / 2, r.width() - 52, r.height() / 2);
    stateIcon(s.status).paint(painter, QRect(second.left(), second.top() + 2, 12, 12));
    painter->setPen(selected ? selectedText : stateColor(s.status));
    const QString stateLabel = rowStateText(s.status);
    painter->drawText(second.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, stateLabel);
    if (s.port) {
        painter->setPen(selected ? selectedText : option.palette.color(QPalette::PlaceholderText));
        // The port follows the state text: 16 px for the icon and its gap, the text's width, then
        // 8 px. A 50 px text puts it at 74.
        const int offset = 16 + QFontMetrics(small).horizontalAdvance(stateLabel) + 8;
        painter->drawText(second.adjusted(offset, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          QStringLiteral(":") + identifierText(*s.port));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(stateColor(s.status));
    painter->drawEllipse(QRect(r.right() - 8, r.center().y() - 4, 8, 8));
    painter->restore();
}

QSize ServiceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Two lines of the row font plus 16 px; a font height of 17 gives 50.
    return {200, QFontMetrics(option.font).height() * 2 + 16}; // never wider than the sidebar
}

} // namespace velmora::serving::views
