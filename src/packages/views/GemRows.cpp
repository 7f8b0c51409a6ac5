/*
 * Shows the gems as rows with badges, versions, buttons and an optional strip of links below. The
 * model keeps the gems, the updating and loading sets, and which strips are open. gemRowButtons
 * decides which buttons a gem gets, and layoutFor turns that into rectangles that painting, clicks
 * and tooltips share. A click goes out as a signal with its action; toggleLinks is what opens or
 * closes a strip, and the row height follows from it.
 */
#include "packages/views/GemRows.h"

#include "packages/views/TabKit.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace velmora::packages::views {

void GemListModel::setGems(const QList<GemInfo>& gems, const QSet<QString>& updating,
                           const QSet<QString>& loadingMetadata) {
    // Equal ids in equal order count as the same rows, even if versions or metadata changed. Those
    // rows are refreshed in place, so a view keeps its selection and scroll position while
    // metadata arrives.
    bool sameRows = gems.size() == m_gems.size();
    for (qsizetype i = 0; sameRows && i < gems.size(); ++i)
        sameRows = gems[i].id == m_gems[i].id;
    // Stored before either notification below, because views read the new state in response to it.
    m_updating = updating;
    m_loadingMetadata = loadingMetadata;
    if (sameRows) {
        m_gems = gems;
        if (!m_gems.isEmpty())
            emit dataChanged(index(0), index(int(m_gems.size() - 1)));
        return;
    }
    beginResetModel();
    m_gems = gems;
    QSet<QUuid> ids;
    for (const GemInfo& gem : gems)
        ids.insert(gem.id);
    // Forgets open strips of gems that left the list. The branch above needs no such step, as its
    // ids are unchanged.
    m_showingLinks.intersect(ids);
    endResetModel();
}

// The pointer leads into m_gems and must not be kept past the next setGems. An invalid index or
// one of another model gives null.
const GemInfo* GemListModel::gemAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= m_gems.size())
        return nullptr;
    return &m_gems[index.row()];
}

void GemListModel::toggleLinks(const QModelIndex& index) {
    const GemInfo* gem = gemAt(index);
    if (!gem)
        return;
    emit layoutAboutToBeChanged(); // the row's height changes
    // remove returns false when the id was not in the set, which means the strip was closed and
    // has to be opened.
    if (!m_showingLinks.remove(gem->id))
        m_showingLinks.insert(gem->id);
    emit layoutChanged();
}

int GemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_gems.size());
}

QVariant GemListModel::data(const QModelIndex& index, int role) const {
    const GemInfo* gem = gemAt(index);
    if (!gem)
        return {};
    if (role == Qt::DisplayRole)
        return gem->name;
    // Reads, for example, "rails 7.0.1, outdated"; a gem without an installed version has "Not
    // installed" in place of the number.
    if (role == Qt::AccessibleTextRole)
        return QString(gem->name + QStringLiteral(" ") + gem->installedVersion.value_or(QStringLiteral("Not installed")) +
                       (gem->isOutdated ? QStringLiteral(", outdated") : QString()) +
                       (gem->isTransitiveDependency ? QStringLiteral(", transitive") : QString()));
    return {};
}

// Works from its arguments alone. The update button exists only for an outdated gem. A transitive
// one still gets it, but disabled, with a help text that says why.
GemRowButtons gemRowButtons(const GemInfo& gem, bool updating, bool showingLinks) {
    GemRowButtons buttons;
    buttons.update = gem.isOutdated;
    buttons.updateEnabled = !updating && !gem.isTransitiveDependency;
    buttons.updateTitle = updating ? QStringLiteral("Updating...") : QStringLiteral("Update");
    buttons.updateHelp = gem.isTransitiveDependency
                             ? QStringLiteral("Cannot update transitive dependencies directly. Update the parent gem instead.")
                             : QStringLiteral("Update this gem");
    // Tests whether a link is present, not whether its text is filled, the same test that picks
    // the link buttons below.
    buttons.toggle = gem.links.changelogURL || gem.links.homepageURL || gem.links.sourceCodeURL;
    buttons.toggleTitle = showingLinks ? QStringLiteral("Hide Links") : QStringLiteral("Show Links");
    // A closed strip leaves the list empty, so layoutFor makes no link buttons and nothing there
    // can be clicked. An open one keeps the fixed order: a gem with only a source and a homepage
    // link gets Homepage, then Source.
    if (showingLinks)
        for (GemRowAction link : {GemRowAction::Changelog, GemRowAction::Homepage, GemRowAction::Source})
            if (linkUrl(gem, link))
                buttons.links.append(link);
    return buttons;
}

QString linkTitle(GemRowAction link) {
    switch (link) {
    case GemRowAction::Changelog: return QStringLiteral("Changelog");
    case GemRowAction::Homepage: return QStringLiteral("Homepage");
    case GemRowAction::Source: return QStringLiteral("Source");
    default: return {};
    }
}

std::optional<QString> linkUrl(const GemInfo& gem, GemRowAction link) {
    switch (link) {
    case GemRowAction::Changelog: return gem.links.changelogURL;
    case GemRowAction::Homepage: return gem.links.homepageURL;
    case GemRowAction::Source: return gem.links.sourceCodeURL;
    // Actions that are not links end here, so callers can pass any action.
    default: return std::nullopt;
    }
}

namespace {

// Pixel heights of the part that is always there and of the link strip. sizeHint, layoutFor and
// paint all build on them, so the offsets in those methods must be checked when either changes.
constexpr int kMainHeight = 92;
constexpr int kStripHeight = 56;

// The lists go in pairs: rightRects[i] belongs to right[i], and linkRects[i] to links[i].
struct Layout {
    QList<ui::RowButton> right; // update and toggle, bottom-right of the main part
    QList<QRect> rightRects;
    QList<ui::RowButton> links;
    QList<QRect> linkRects;
};

// The single source of button positions. Callers must pass the item's rectangle inset by 4 on each
// side, as paint does, or clicks and tooltips miss the drawn buttons.
Layout layoutFor(const QRect& row, const GemInfo& gem, const GemListModel* model) {
    Layout layout;
    const bool open = model->showsLinks(gem);
    const GemRowButtons buttons = gemRowButtons(gem, model->isUpdating(gem), open);
    if (buttons.update)
        layout.right.append({int(GemRowAction::Update), buttons.updateTitle, buttons.updateEnabled});
    if (buttons.toggle)
        layout.right.append({int(GemRowAction::ToggleLinks), buttons.toggleTitle, true});
    const QRect main(row.left(), row.top(), row.width(), kMainHeight);
    // Cuts 44 of the 92 pixels off the top, so the buttons are placed within the lower 48, below
    // the first texts of the right column.
    layout.rightRects = ui::RowButtons::layout(main.adjusted(0, 44, 0, 0), layout.right, 12);
    for (GemRowAction link : buttons.links)
        layout.links.append({int(link), linkTitle(link), true});
    // main.bottom() is row.top() + 91, so the strip's buttons start at row.top() + 113 and are 28
    // high. That is the band paint uses for the "Links:" label. The left edges are replaced below,
    // so the zero width does not matter.
    QList<QRect> rects = ui::RowButtons::layout(QRect(row.left(), main.bottom() + 22, 0, 28), layout.links, 0);
    // Leaves room for the label, which starts at 10 and is 50 wide. With buttons 80 and 70 wide,
    // the left edges are 64, 156 and 238 from the row's left.
    int left = row.left() + 64;
    for (QRect& rect : rects) { // left-aligned, 12 apart
        rect.moveLeft(left);
        left += rect.width() + 12;
    }
    layout.linkRects = rects;
    return layout;
}

// Transitive gems are drawn fainter, so that the gems listed directly stand out.
QColor dimmed(QColor color, bool transitive) {
    return transitive ? ui::withOpacity(color, 0.7) : color;
}

// The name line: the name, then the "TRANSITIVE" and "OUTDATED" badges; returns its height.
int paintNameLine(QPainter& p, const QRect& area, const GemInfo& gem) {
    const ui::ThemeColors colors = ui::currentColors();
    const bool transitive = gem.isTransitiveDependency;
    const QFont name = scaledFont(1.0, transitive ? QFont::Medium : QFont::DemiBold, true);
    const int height = QFontMetrics(name).height() + 4;
    p.setFont(name);
    p.setPen(transitive ? colors.secondaryText : colors.text);
    p.drawText(QRect(area.left(), area.top(), area.width(), height), Qt::AlignLeft | Qt::AlignVCenter, gem.name);
    int x = area.left() + QFontMetrics(name).horizontalAdvance(gem.name) + 8;
    const int centre = area.top() + height / 2;
    // The capsule call's return value moves x on, so "OUTDATED" follows 6 pixels behind this
    // badge, or takes its place when the gem is not transitive.
    if (transitive)
        x += paintCapsule(p, x, centre, QStringLiteral("TRANSITIVE"),
                          ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.7), scaledFont(0.7, QFont::Medium)) + 6;
    if (gem.isOutdated)
        paintCapsule(p, x, centre, QStringLiteral("OUTDATED"), dimmed(ui::namedColor(ui::NamedColor::Orange), transitive),
                     scaledFont(0.7, QFont::Bold));
    return height;
}

// Where the gem comes from: its constraint, the requested version or "Transitive dependency".
void paintOrigin(QPainter& p, const QRect& row, const GemInfo& gem) {
    const QColor secondary = ui::currentColors().secondaryText;
    if (!gem.isTransitiveDependency) {
        // A direct gem without a constraint draws nothing here, but paintLeftColumn still moves
        // down a line, so the versions stay at the same height in such rows.
        if (gem.versionConstraint) {
            p.setPen(secondary);
            p.drawText(row, Qt::AlignLeft, QStringLiteral("Constraint: ") + *gem.versionConstraint);
        }
        return;
    }
    QFont font = p.font();
    font.setItalic(!gem.requestedVersion);
    // Keeps the italic font and fainter pen from leaking into the version line, which is drawn
    // next with the caller's font.
    p.save();
    p.setFont(font);
    p.setPen(ui::withOpacity(secondary, 0.8));
    p.drawText(row, Qt::AlignLeft, gem.requestedVersion ? QStringLiteral("Requested: ") + *gem.requestedVersion
                                                        : QStringLiteral("Transitive dependency"));
    p.restore();
}

void paintLeftColumn(QPainter& p, const QRect& area, const GemInfo& gem) {
    const bool transitive = gem.isTransitiveDependency;
    const int nameHeight = paintNameLine(p, area, gem);
    const QFont caption = scaledFont(0.85);
    const int line = QFontMetrics(caption).lineSpacing();
    QRect row(area.left(), area.top() + nameHeight + 2, area.width(), line);
    p.setFont(caption);
    paintOrigin(p, row, gem);
    row.translate(0, line + 2);
    // Where the next text starts. It moves past the installed version and a gap of 10; without an
    // installed version, the latest one starts at the left edge.
    int vx = row.left();
    if (gem.installedVersion) {
        const QString text = QStringLiteral("Installed: ") + *gem.installedVersion;
        p.setPen(dimmed(ui::namedColor(gem.isOutdated ? ui::NamedColor::Orange : ui::NamedColor::Blue), transitive));
        p.drawText(row, Qt::AlignLeft, text);
        vx += QFontMetrics(caption).horizontalAdvance(text) + 10;
    }
    if (gem.latestVersion) {
        p.setFont(scaledFont(0.85, QFont::Medium));
        p.setPen(dimmed(ui::namedColor(ui::NamedColor::Green), transitive));
        p.drawText(row.adjusted(vx - row.left(), 0, 0, 0), Qt::AlignLeft, QStringLiteral("Latest: ") + *gem.latestVersion);
        // The latest version is drawn in a heavier font; the summary below is measured and drawn
        // with the caption font again.
        p.setFont(caption);
    }
    if (gem.links.summary && !gem.links.summary->isEmpty()) {
        p.setPen(dimmed(ui::currentColors().secondaryText, transitive));
        const QRect summary(row.left(), row.bottom() + 4, area.width(), line * 2);
        // Elides for two wrapped lines at once. The 20 pixels held back allow for space lost where
        // the first line breaks: an area 300 wide gives a limit of 580.
        const QString shown = QFontMetrics(caption).elidedText(*gem.links.summary, Qt::ElideRight, area.width() * 2 - 20);
        p.drawText(summary, Qt::AlignLeft | Qt::TextWordWrap, shown);
    }
}

void paintRightColumn(QPainter& p, const QRect& area, const GemInfo& gem, bool loadingMetadata) {
    const ui::ThemeColors colors = ui::currentColors();
    const bool transitive = gem.isTransitiveDependency;
    const QFont caption = scaledFont(0.85);
    const int line = QFontMetrics(caption).lineSpacing();
    p.setFont(caption);
    p.setPen(dimmed(colors.secondaryText, transitive));
    p.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignRight, QStringLiteral("Line ") +
                                                                                     QString::number(gem.lineNumber));
    QString status;
    // A missing installation comes first, so such a gem is never labelled as having an update,
    // even if it is marked outdated.
    if (!gem.installedVersion)
        status = QStringLiteral("Not installed");
    else if (gem.isOutdated)
        status = QStringLiteral("Update available");
    if (!status.isEmpty()) {
        p.setFont(scaledFont(0.85, gem.installedVersion ? QFont::Medium : QFont::Normal));
        p.setPen(dimmed(ui::namedColor(ui::NamedColor::Orange), transitive));
        p.drawText(QRect(area.left(), area.top() + line, area.width(), line), Qt::AlignRight, status);
    }
    if (loadingMetadata) {
        p.setFont(scaledFont(0.75));
        p.setPen(dimmed(colors.secondaryText, transitive));
        // Has its own third line, so it does not move when the status line above is empty.
        p.drawText(QRect(area.left(), area.top() + 2 * line, area.width(), line), Qt::AlignRight,
                   QStringLiteral("Loading..."));
    }
}

} // namespace

QSize GemRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const GemListModel*>(index.model());
    const GemInfo* gem = model ? model->gemAt(index) : nullptr;
    // 92 for a closed row and 148 with the strip open. This is why toggleLinks has to report a
    // layout change and not just new data.
    return {480, kMainHeight + (gem && model->showsLinks(*gem) ? kStripHeight : 0)};
}

void GemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const GemListModel*>(index.model());
    const GemInfo* gem = model ? model->gemAt(index) : nullptr;
    if (!gem)
        return;
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(4, 4, -4, -4);
    if (gem->isOutdated) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::withOpacity(ui::namedColor(ui::NamedColor::Orange), gem->isTransitiveDependency ? 0.03 : 0.05));
        painter->drawRoundedRect(row, 6, 6);
    }
    // Painted after the orange tint and over the full item rectangle, but before icon and texts,
    // which stay on top of it.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.15));
    int left = row.left() + 10;
    if (gem->isOutdated) {
        const QColor orange = ui::namedColor(ui::NamedColor::Orange);
        SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"),
                          gem->isTransitiveDependency ? ui::withOpacity(orange, 0.6) : orange)
            .paint(painter, QRect(left, row.top() + 6, 14, 14));
        // The icon's 14 pixels and a gap of 6. Rows without the icon start their text further
        // left.
        left += 20;
    }
    const Layout layout = layoutFor(row, *gem, model);
    // At least 130, so the status texts have room when there are few or no buttons. For an item
    // 600 wide starting at 0, row.right() is 595; an outdated gem's text starts at 34, which
    // leaves the left column 595 - 130 - 34 = 431 pixels.
    const int rightWidth = std::max(ui::RowButtons::width(layout.right, 12), 130);
    paintLeftColumn(*painter, QRect(left, row.top() + 4, row.right() - rightWidth - left, kMainHeight - 8), *gem);
    paintRightColumn(*painter, QRect(row.right() - rightWidth, row.top() + 4, rightWidth - 12, kMainHeight - 8), *gem,
                     model->isLoadingMetadata(*gem));
    ui::RowButtons::paint(*painter, option, layout.right, layout.rightRects);
    // Needed for the line and the label, which would otherwise be drawn outside a closed row.
    if (model->showsLinks(*gem)) {
        const int top = row.top() + kMainHeight;
        painter->setPen(colors.separator);
        painter->drawLine(row.left() + 10, top + 4, row.right() - 10, top + 4);
        painter->setFont(scaledFont(0.85, QFont::Medium));
        painter->setPen(colors.secondaryText);
        painter->drawText(QRect(row.left() + 10, top + 21, 50, 28), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("Links:"));
        ui::RowButtons::paint(*painter, option, layout.links, layout.linkRects);
    }
    painter->restore();
}

bool GemRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto* gems = qobject_cast<const GemListModel*>(index.model());
    const GemInfo* gem = gems ? gems->gemAt(index) : nullptr;
    if (gem) {
        const Layout layout = layoutFor(option.rect.adjusted(4, 4, -4, -4), *gem, gems);
        int id = ui::RowButtons::hit(event, layout.right, layout.rightRects);
        // Link buttons are asked only when the first group reports a miss. With a closed strip
        // both link lists are empty.
        if (id < 0)
            id = ui::RowButtons::hit(event, layout.links, layout.linkRects);
        if (id > 0) {
            emit actionClicked(index, GemRowAction(id));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool GemRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const auto* gems = qobject_cast<const GemListModel*>(index.model());
    const GemInfo* gem = gems ? gems->gemAt(index) : nullptr;
    if (gem && event->type() == QEvent::ToolTip) {
        const Layout layout = layoutFor(option.rect.adjusted(4, 4, -4, -4), *gem, gems);
        // Looks for the button by its id, as the first entry is the toggle when the gem is not
        // outdated. Whether the button is enabled is not asked, so a transitive gem's disabled
        // button can still explain itself.
        for (qsizetype i = 0; i < layout.right.size(); ++i)
            if (layout.right[i].id == int(GemRowAction::Update) && layout.rightRects[i].contains(event->pos())) {
                // The last argument is false because the help text does not depend on whether the
                // strip is open.
                QToolTip::showText(event->globalPos(), gemRowButtons(*gem, gems->isUpdating(*gem), false).updateHelp, view);
                return true;
            }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace velmora::packages::views
