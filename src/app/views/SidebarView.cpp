/*
 * Draws the sidebar and ties it to the application state. The delegate reads what it paints
 * through the model's roles, except for the highlight of a site row, which it takes from AppState.
 * Choosing a navigation item writes the selected tab to AppState, and a change of tab there comes
 * back as the tree's selection. Each model rebuild drops expansion and selection, so the view
 * restores both: the first from the organization records and its own flag, the second from
 * AppState.
 */
#include "app/views/SidebarView.h"

#include "ui/Widgets.h"
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

using Kind = SidebarModel::Kind;

namespace {

// An invalid index yields an empty value that converts to 0, so it counts as a Header.
Kind kindOf(const QModelIndex& index) {
    return static_cast<Kind>(index.data(SidebarModel::KindRole).toInt());
}

// Takes the font by value, so the caller's option font stays as it was.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Fills a path directly, so the painter's current pen and brush are neither used nor changed.
void roundedFill(QPainter* painter, const QRectF& rect, const QColor& color, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
}

} // namespace

SidebarDelegate::SidebarDelegate(AppState& appState, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_appState(appState) {}

QIcon SidebarDelegate::icon(const QString& symbol, const QColor& tint) const {
    // The key joins the symbol with the tint as "#rrggbb", such as "gear#808080", so a tint that
    // changes with the look gets an entry of its own.
    const QString key = symbol + tint.name();
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(key, SymbolIcons::icon(symbol, tint));
    return *it;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    switch (kindOf(index)) {
    case Kind::Header:
        return {option.rect.width(), 30};
    case Kind::Site:
        // A running site needs a second line for its marker, hence 42 pixels and not 30. These
        // heights must fit the arithmetic in paintSite.
        return {option.rect.width(), index.data(SidebarModel::RunningRole).toBool() ? 42 : 30};
    default:
        return {option.rect.width(), 30};
    }
}

// Paints each row entirely by itself and never calls the base class, so no standard highlight or
// focus frame appears. The view hands the same painter to row after row, so its state is saved
// here and restored at the end.
void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ui::ThemeColors colors = ui::currentColors();
    switch (kindOf(index)) {
    case Kind::Header:
        painter->setFont(sized(option.font, 10, QFont::DemiBold));
        painter->setPen(colors.secondaryText);
        // Moving the top down by 8 centres the title in the lower 22 of the row's 30 pixels, which
        // leaves a gap above each section.
        painter->drawText(option.rect.adjusted(4, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
        break;
    case Kind::Item:
        paintItem(painter, option, index);
        break;
    case Kind::Organization:
    case Kind::Uncategorized:
        paintGroup(painter, option, index);
        break;
    case Kind::Site:
        paintSite(painter, option, index);
        break;
    }
    painter->restore();
}

void SidebarDelegate::paintItem(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    // A row 200 wide and 30 high leaves a 194 by 26 area, so the fills of neighbouring rows do not
    // touch.
    const QRect r = option.rect.adjusted(2, 2, -4, -2);
    // Selection comes before hover, so a selected row under the pointer shows only the selection
    // fill.
    if (option.state & QStyle::State_Selected)
        roundedFill(painter, r, ui::withOpacity(colors.accent, 0.25), 6);
    else if (option.state & QStyle::State_MouseOver)
        roundedFill(painter, r, ui::withOpacity(colors.text, 0.05), 6);
    const QColor tint = index.data(SidebarModel::TintRole).value<QColor>();
    icon(index.data(SidebarModel::SymbolRole).toString(), tint)
        .paint(painter, QRect(r.left() + 6, r.center().y() - 8, 16, 16));
    painter->setFont(sized(option.font, 13));
    painter->setPen(colors.text);
    // The 30 pixels are the icon's inset of 6, its width of 16 and a gap of 8.
    const QRect textRect = r.adjusted(30, 0, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    const QVariant badge = index.data(SidebarModel::BadgeRole);
    if (badge.isValid()) {
        const QFont font = sized(option.font, 10, QFont::Bold);
        painter->setFont(font);
        const QString text = QString::number(badge.toLongLong());
        // The title is measured in the 13 pixel font it was drawn with, not in the badge font now
        // set, because the badge follows the title and does not sit at the right edge. With the
        // text starting at 32 and a title 70 wide, the badge begins at 108.
        const int titleWidth =
            QFontMetrics(sized(option.font, 13)).horizontalAdvance(index.data().toString());
        const QSize size = ui::Badge::sizeFor(text, font);
        const QRect badgeRect(textRect.left() + titleWidth + 6, r.center().y() - size.height() / 2,
                              size.width(), size.height());
        ui::Badge::paint(*painter, badgeRect, text, index.data(SidebarModel::BadgeColorRole).value<QColor>(),
                         Qt::white);
    }
}

// Draws both kinds of group. "Uncategorized" gets no dot and no count, and its title starts where
// the dot would have been.
void SidebarDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QRect r = option.rect.adjusted(2, 2, -4, -2);
    int x = r.left() + 4;
    const bool organization = kindOf(index) == Kind::Organization;
    if (organization) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(SidebarModel::ColorRole).value<QColor>());
        painter->drawEllipse(QRect(x, r.center().y() - 5, 10, 10));
        x += 20;
    }
    painter->setFont(sized(option.font, 12, organization ? QFont::DemiBold : QFont::Normal));
    painter->setPen(colors.text);
    // The 40 pixels kept free on the right are for the count pill.
    painter->drawText(QRect(x, r.top(), r.right() - x - 40, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data().toString());
    if (organization) {
        const QFont font = sized(option.font, 11);
        painter->setFont(font);
        const QString count = QString::number(index.data(SidebarModel::CountRole).toInt());
        // The pill grows with its digits: a count 14 pixels wide gives a pill of 26.
        const int width = QFontMetrics(font).horizontalAdvance(count) + 12;
        const int height = QFontMetrics(font).height() + 4;
        const QRect pill(r.right() - width - 4, r.center().y() - height / 2, width, height);
        roundedFill(painter, pill, ui::withOpacity(colors.secondaryText, 0.10), 6);
        painter->setPen(colors.secondaryText);
        painter->drawText(pill, Qt::AlignCenter, count);
    }
}

void SidebarDelegate::paintSite(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QRect r = option.rect.adjusted(4, 2, -4, -2);
    const auto* site = qobject_cast<ProjectSite*>(index.data(SidebarModel::SiteRole).value<QObject*>());
    // Site rows are not selectable in the model, so State_Selected is no help here. The highlight
    // comes from AppState, under the same condition as SidebarView::isSelected. The site is null
    // when its record has been destroyed.
    const bool selected = m_appState.selectedTab() == AppState::AppTab::SiteDetail && site &&
                          m_appState.selectedSite() && m_appState.selectedSite()->id() == site->id();
    if (selected)
        roundedFill(painter, r, ui::withOpacity(colors.accent, 0.15), 6);
    else if (option.state & QStyle::State_MouseOver)
        roundedFill(painter, r, ui::withOpacity(colors.text, 0.05), 6);
    const QRect inner = r.adjusted(6, 4, -6, -4);
    icon(QStringLiteral("server.rack"), colors.secondaryText)
        .paint(painter, QRect(inner.left(), inner.center().y() - 8, 16, 16));
    const bool running = index.data(SidebarModel::RunningRole).toBool();
    const QFont nameFont = sized(option.font, 12);
    painter->setFont(nameFont);
    painter->setPen(colors.text);
    const int textLeft = inner.left() + 26;
    // In a running row of 42 pixels the inner area is 30 high and the name gets 17 of them,
    // leaving the rest to the marker. In a plain row of 30 the name takes the full 18.
    const QRect nameRect(textLeft, inner.top(), inner.right() - textLeft,
                         running ? inner.height() / 2 + 2 : inner.height());
    // Long names are cut with an ellipsis to fit the width.
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    if (running) {
        const int y = nameRect.bottom() + 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::namedColor(ui::NamedColor::Green));
        // The dot is 6 high and starts 4 below y, which centres it on the 14 pixel line of text
        // beside it.
        painter->drawEllipse(QRect(textLeft, y + 4, 6, 6));
        painter->setFont(sized(option.font, 10));
        painter->setPen(colors.secondaryText);
        painter->drawText(QRect(textLeft + 10, y, 200, 14), Qt::AlignLeft | Qt::AlignVCenter, tr("Running"));
    }
}

SidebarView::SidebarView(ModelContext& context, AppState& appState, SidebarBadges& badges, QWidget* parent)
    : QTreeView(parent)
    , m_context(context)
    , m_appState(appState)
    , m_model(context, badges) {
    setObjectName(QStringLiteral("Sidebar"));
    setAccessibleName(tr("Sidebar"));
    setModel(&m_model);
    setItemDelegate(new SidebarDelegate(appState, this));
    setHeaderHidden(true);
    // The hidden header's own minimum is the widest glyph of every fallback font, which loads them
    // all; the single column stretches to the view anyway.
    header()->setMinimumSectionSize(0);
    setIndentation(14);
    setMouseTracking(true);
    // Running site rows are taller than the others, so the tree must measure each row separately.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    applyColors();
    // paintEvent fills the background itself, so the viewport must not fill it from the palette.
    viewport()->setAutoFillBackground(false);
    connect(&m_model, &SidebarModel::rebuilt, this, [this] {
        // A model reset leaves the tree collapsed and without a selection, so both are put back
        // after each rebuild.
        restoreExpansion();
        syncSelectionFromState();
    });
    // Only a person's choice opens a screen: a click, the keyboard moving the selection, or an
    // assistive tool's select action, all of which select the entry. The current item alone never
    // navigates: the view makes its first row current when it takes the focus, which happens when
    // a control of the page hides itself, and that must not throw the person off the page.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        // Only newly selected entries arrive here, so clearing the selection does not navigate.
        // When syncSelectionFromState selects an entry, this writes back the tab that AppState
        // already holds.
        for (const QModelIndex& index : selected.indexes())
            if (kindOf(index) == Kind::Item)
                m_appState.setSelectedTab(static_cast<AppState::AppTab>(index.data(SidebarModel::TabRole).toInt()));
    });
    connect(this, &QTreeView::clicked, this, &SidebarView::onClicked);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) { onExpansionChanged(i, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { onExpansionChanged(i, false); });
    connect(&m_appState, &AppState::selectedTabChanged, this, &SidebarView::syncSelectionFromState);
    // The highlight of a site row is worked out while painting, so a repaint is enough when
    // another site is chosen.
    connect(&m_appState, &AppState::selectedSiteChanged, viewport(), qOverload<>(&QWidget::update));
    // The model's first rebuild ran in its constructor, before the connection above existed, so
    // the initial state is set here.
    restoreExpansion();
    syncSelectionFromState();
}

void SidebarView::applyColors() {
    // The delegate draws the selection itself; the view paints the sidebar colour and no highlight.
    QPalette colors = QApplication::palette();
    colors.setColor(QPalette::Base, ui::currentColors().sidebar);
    colors.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(colors);
}

void SidebarView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    // Only the application's event is handled. The setPalette call in applyColors raises
    // PaletteChange on this widget, and answering that as well would loop.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColors(); // the light or dark look changed
}

// The sidebar colour of the look in force, painted each time rather than kept in a palette that a
// change of look does not always reach.
void SidebarView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own on the viewport,
        // since a paint device takes only one active painter at a time.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), ui::currentColors().sidebar);
    }
    QTreeView::paintEvent(event);
}

// The tab is switched last, so whoever reacts to that change already finds the new site and its
// initial tab in place.
void SidebarView::selectSite(ProjectSite* site) {
    m_appState.setSelectedSite(site);
    m_appState.setSiteDetailInitialTab(AppState::SiteDetailTab::Overview);
    m_appState.setSelectedTab(AppState::AppTab::SiteDetail);
}

bool SidebarView::isSelected(const ProjectSite* site) const {
    return site && m_appState.selectedSite() && m_appState.selectedSite()->id() == site->id() &&
           m_appState.selectedTab() == AppState::AppTab::SiteDetail;
}

// Carries the state's tab into the tree. The model has no item for the site page, so indexOfTab
// returns an invalid index there. The final repaint also refreshes the site highlight, which is
// not part of the tree's selection.
void SidebarView::syncSelectionFromState() {
    const QModelIndex item = m_model.indexOfTab(m_appState.selectedTab());
    if (item.isValid())
        selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear(); // the site page: no navigation item is selected or current, so
                                   // a click on "Manage Sites" goes back to the list
    viewport()->update();
}

void SidebarView::restoreExpansion() {
    // setExpanded emits expanded and collapsed, and without this flag onExpansionChanged would
    // write the restored values back as if a person had chosen them.
    m_restoring = true;
    bool uncategorizedShown = false;
    for (const QModelIndex& group : m_model.groupIndexes()) {
        uncategorizedShown |= kindOf(group) == Kind::Uncategorized;
        auto* organization =
            qobject_cast<Organization*>(group.data(SidebarModel::OrganizationRole).value<QObject*>());
        // A group without an organization is "Uncategorized", whose state lives in the view
        // because no record holds it.
        setExpanded(group, organization ? organization->isExpanded() : m_uncategorizedExpanded);
    }
    // "Uncategorized" keeps its state only while it is shown; it comes back closed.
    if (!uncategorizedShown)
        m_uncategorizedExpanded = false;
    m_restoring = false;
}

// Clicks on headers match no branch and do nothing.
void SidebarView::onClicked(const QModelIndex& index) {
    const Kind kind = kindOf(index);
    if (kind == Kind::Site) {
        if (auto* site = qobject_cast<ProjectSite*>(index.data(SidebarModel::SiteRole).value<QObject*>()))
            selectSite(site);
    } else if (kind == Kind::Item) {
        // Clicking the entry that is already selected changes no selection, so the handler in the
        // constructor stays silent and the tab is set from here.
        m_appState.setSelectedTab(static_cast<AppState::AppTab>(index.data(SidebarModel::TabRole).toInt()));
    } else if (kind == Kind::Organization || kind == Kind::Uncategorized) {
        // A click anywhere on the row toggles the group. The resulting signal leads to
        // onExpansionChanged, which records the new state.
        setExpanded(index, !isExpanded(index));
    }
}

void SidebarView::onExpansionChanged(const QModelIndex& index, bool expanded) {
    if (m_restoring)
        return;
    // For "Uncategorized" the role holds a null pointer, so the cast fails and the branch below
    // keeps the state in the view.
    if (auto* organization =
            qobject_cast<Organization*>(index.data(SidebarModel::OrganizationRole).value<QObject*>()))
        organization->setIsExpanded(expanded); // kept with the record; saved with the next save
    else if (kindOf(index) == Kind::Uncategorized)
        m_uncategorizedExpanded = expanded;
}

} // namespace velmora
