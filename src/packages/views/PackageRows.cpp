/*
 * Holds the package list and draws each package as a row with an optional update button. The
 * delegate casts the index's model to PackageListModel, fetches the package behind the row and
 * measures, paints or hit-tests it; an index from another model paints nothing and falls through
 * to the base class on events. Painting and clicking both derive their buttons and row rectangle
 * afresh, so the two calculations have to stay identical. A click ends in updateClicked; the model
 * changes only through setPackages.
 */
#include "packages/views/PackageRows.h"

#include "packages/views/TabKit.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"

#include <QPainter>

namespace velmora::packages::views {

// Compares ids position by position, so the same packages in another order count as different
// rows. Matching rows are refreshed in place, which lets a view keep its selection and scroll
// position; otherwise the model resets. Pointers handed out by packageAt must not be kept across
// this call.
void PackageListModel::setPackages(const QList<PackageInfo>& packages, const QSet<QString>& updating) {
    bool sameRows = packages.size() == m_packages.size();
    for (qsizetype i = 0; sameRows && i < packages.size(); ++i)
        sameRows = packages[i].id == m_packages[i].id;
    // Stored before either signal goes out, because views answer by reading the model again.
    m_updating = updating;
    if (sameRows) {
        m_packages = packages;
        if (!m_packages.isEmpty())
            emit dataChanged(index(0), index(int(m_packages.size() - 1)));
        return;
    }
    beginResetModel();
    m_packages = packages;
    endResetModel();
}

// An index from another model, or a row past the end, gives null, so callers must test the result.
const PackageInfo* PackageListModel::packageAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= m_packages.size())
        return nullptr;
    return &m_packages[index.row()];
}

int PackageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_packages.size());
}

QVariant PackageListModel::data(const QModelIndex& index, int role) const {
    const PackageInfo* package = packageAt(index);
    if (!package)
        return {};
    if (role == Qt::DisplayRole)
        return package->name;
    // Builds a spoken form such as "left-pad 1.2.0, dev, outdated", since the badges exist only as
    // painted shapes.
    if (role == Qt::AccessibleTextRole)
        return QString(package->name + QStringLiteral(" ") + package->version +
                       (package->isDevDependency ? QStringLiteral(", dev") : QString()) +
                       (package->isOutdated ? QStringLiteral(", outdated") : QString()));
    return {};
}

namespace {

// Shared by paint and editorEvent so that what is drawn is what can be hit. The id 1 matters:
// editorEvent takes a result above zero as a click.
QList<ui::RowButton> buttonsFor(const PackageListModel& model, const PackageInfo& package) {
    if (!package.isOutdated)
        return {};
    const bool updating = model.isUpdating(package);
    return {{1, updating ? QStringLiteral("Updating...") : QStringLiteral("Update"), !updating}};
}

} // namespace

// Adds up the same parts paintPackageText lays out. With a name height of 18 and a line spacing of
// 14, a row without a description needs 18 + 4 + 14 + 16 = 52 pixels; a description adds 14 * 2 +
// 2 = 30, making 82. A change to the spacing there has to be made here too.
QSize PackageRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PackageListModel*>(index.model());
    const PackageInfo* package = model ? model->packageAt(index) : nullptr;
    const int line = QFontMetrics(scaledFont(0.85)).lineSpacing();
    const int described = package && !package->description.isEmpty() ? line * 2 + 2 : 0;
    return {420, QFontMetrics(scaledFont(1.0, QFont::DemiBold, true)).height() + 4 + line + described + 16};
}

namespace {

// The name with its badges, the versions and the description, in `area`.
void paintPackageText(QPainter& painter, const QRect& area, const PackageInfo& package) {
    const ui::ThemeColors colors = ui::currentColors();
    const QFont nameFont = scaledFont(1.0, QFont::DemiBold, true);
    const QRect nameRect(area.left(), area.top(), area.width(), QFontMetrics(nameFont).height() + 4);
    painter.setFont(nameFont);
    painter.setPen(colors.text);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, package.name);
    // The badges follow the name's measured width; DEV moves x on, so OUTDATED starts at the same
    // place as DEV would when there is no DEV badge.
    int x = area.left() + QFontMetrics(nameFont).horizontalAdvance(package.name) + 8;
    if (package.isDevDependency)
        x += paintCapsule(painter, x, nameRect.center().y(), QStringLiteral("DEV"),
                          ui::withOpacity(ui::namedColor(ui::NamedColor::Blue), 0.7), scaledFont(0.7, QFont::Medium)) + 6;
    if (package.isOutdated)
        paintCapsule(painter, x, nameRect.center().y(), QStringLiteral("OUTDATED"),
                     ui::namedColor(ui::NamedColor::Orange), scaledFont(0.7, QFont::Bold));
    const QFont caption = scaledFont(0.85);
    const int line = QFontMetrics(caption).lineSpacing();
    const QRect versions(area.left(), nameRect.bottom() + 4, area.width(), line);
    const QString current = QStringLiteral("Current: ") + package.version;
    painter.setFont(caption);
    painter.setPen(ui::namedColor(package.isOutdated ? ui::NamedColor::Orange : ui::NamedColor::Blue));
    painter.drawText(versions, Qt::AlignLeft, current);
    if (package.latestVersion) {
        painter.setFont(scaledFont(0.85, QFont::Medium));
        painter.setPen(ui::namedColor(ui::NamedColor::Green));
        // The offset is measured in the caption font because "Current: " was drawn with it,
        // although the painter has already switched to the medium weight.
        painter.drawText(versions.adjusted(QFontMetrics(caption).horizontalAdvance(current) + 10, 0, 0, 0),
                         Qt::AlignLeft, QStringLiteral("Latest: ") + *package.latestVersion);
    }
    if (!package.description.isEmpty()) {
        painter.setFont(caption);
        painter.setPen(colors.secondaryText);
        // Two lines high, the same as sizeHint reserves for a description of whatever length.
        painter.drawText(QRect(area.left(), versions.bottom() + 3, area.width(), line * 2),
                         Qt::AlignLeft | Qt::TextWordWrap, package.description);
    }
}

} // namespace

void PackageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PackageListModel*>(index.model());
    const PackageInfo* package = model ? model->packageAt(index) : nullptr;
    if (!package)
        return;
    const QColor orange = ui::namedColor(ui::NamedColor::Orange);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // editorEvent repeats this inset; if they differ, clicks land beside the painted button.
    const QRect row = option.rect.adjusted(4, 2, -4, -2);
    if (package->isOutdated) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::withOpacity(orange, 0.05));
        painter->drawRoundedRect(row, 6, 6);
    }
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(ui::currentColors().accent, 0.15));
    int left = row.left() + 10;
    if (package->isOutdated) {
        // Centres the 14 pixel icon on the name line: with a name height of 18 the top is 6 + 22 /
        // 2 - 7 = 10 pixels below the row's top.
        const int iconTop = row.top() + 6 + (QFontMetrics(scaledFont(1.0, QFont::DemiBold, true)).height() + 4) / 2 - 7;
        SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), orange).paint(painter, QRect(left, iconTop, 14, 14));
        left += 20;
    }
    const QList<ui::RowButton> buttons = buttonsFor(*model, *package);
    // The text area ends where the buttons begin, so a long description wraps before them.
    const int right = row.right() - ui::RowButtons::width(buttons);
    paintPackageText(*painter, QRect(left, row.top() + 6, right - left, row.height() - 6), *package);
    ui::RowButtons::paint(*painter, option, buttons, ui::RowButtons::layout(row, buttons));
    painter->restore();
}

bool PackageRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const auto* packages = qobject_cast<const PackageListModel*>(index.model());
    if (const PackageInfo* package = packages ? packages->packageAt(index) : nullptr) {
        const QList<ui::RowButton> buttons = buttonsFor(*packages, *package);
        const QRect row = option.rect.adjusted(4, 2, -4, -2);
        if (ui::RowButtons::hit(event, buttons, ui::RowButtons::layout(row, buttons)) > 0) {
            emit updateClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::packages::views
