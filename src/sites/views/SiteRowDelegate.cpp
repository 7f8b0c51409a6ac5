/*
 * Paints the rows of the site list, section headings and site cards, and turns clicks on them into
 * `actionTriggered` signals. A row has no child widgets: buttons and domain are drawn at
 * rectangles computed by `buttons` and `domainRect`, and editorEvent computes the same rectangles
 * again to find what was hit. Painting and hit testing therefore agree as long as both pass the
 * same row rectangle, running state and busy state. `press` triggers an action without a mouse
 * position, under the same enabled rule.
 */
#include "sites/views/SiteRowDelegate.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "platform/views/SymbolIcons.h"
#include "sites/views/SiteActions.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteListModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora::sites::views {

namespace {

constexpr int sectionHeight = 40;
// Leaves a card of 96 pixels after the 4 pixel gaps above and below. The domain line has a fixed
// offset from the row's top, so a change here must keep title, domain and chips apart.
constexpr int cardHeight = 104;
// Used by the card, the action bar and domainRect alike; they move together when it changes.
constexpr int sideMargin = 20;

// Scales the point size, so the font passed in must be sized in points and not in pixels.
QFont scaled(QFont font, double factor, QFont::Weight weight) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// A rounded capsule with an optional icon and text; returns its width.
int drawChip(QPainter* painter, QPoint at, const QString& text, const QColor& fill, const QColor& textColor,
             const QIcon& icon = {}, const QColor& outline = Qt::transparent) {
    // Measures with the painter's current font, so the caller sets the font first. A text 50
    // pixels wide gives a chip of 50 + 16 = 66 pixels, or 84 with an icon (12 for the icon, 6 for
    // the gap). Pen and brush are left changed.
    const QFontMetrics metrics(painter->font());
    const int iconSize = icon.isNull() ? 0 : 12;
    const int iconSpace = iconSize ? iconSize + 6 : 0;
    const QRect rect(at, QSize(metrics.horizontalAdvance(text) + 16 + iconSpace, metrics.height() + 8));
    // A fully transparent outline, the default, means no border at all.
    painter->setPen(outline.alpha() ? QPen(outline, 1) : QPen(Qt::NoPen));
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, 6, 6);
    if (iconSize)
        icon.paint(painter, QRect(rect.left() + 8, rect.center().y() - iconSize / 2, iconSize, iconSize));
    painter->setPen(textColor);
    painter->drawText(rect.adjusted(8 + iconSpace, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    return rect.width();
}

// Null when the row carries no site, as the cast then fails; paint and editorEvent both rely on
// that test.
ProjectSite* siteOf(const QModelIndex& index) {
    return qobject_cast<ProjectSite*>(index.data(SiteListModel::SiteRole).value<QObject*>());
}

} // namespace

SiteRowDelegate::SiteRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// The height alone depends on the kind of row. The painting code uses offsets that fit these
// heights.
QSize SiteRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const bool section = index.data(SiteListModel::KindRole).toInt() == int(SiteListModel::Kind::Section);
    return {600, section ? sectionHeight : cardHeight};
}

// Lists the buttons from left to right, then places them from the right edge inwards. View must
// stay first, since paintSite ends its text column at the first button.
QList<SiteRowDelegate::Button> SiteRowDelegate::buttons(const QRect& rect, bool running, SiteRowBusy busy) {
    QList<Button> list{{SiteRowAction::View, QStringLiteral("View"), {}}};
    if (running) {
        // A running site offers Stop and Restart, any other one Start. The button of a pending
        // action keeps its place with a changed label and is disabled; Restart is also blocked
        // while either action is pending.
        list.append({SiteRowAction::Stop, busy.stopping ? QStringLiteral("Stopping...") : QStringLiteral("Stop"), {},
                     !busy.stopping});
        list.append({SiteRowAction::Restart, QStringLiteral("Restart"), {}, !busy.starting && !busy.stopping});
    } else {
        list.append({SiteRowAction::Start, busy.starting ? QStringLiteral("Starting...") : QStringLiteral("Start"),
                     {}, !busy.starting});
    }
    list.append({SiteRowAction::Menu, QStringLiteral("Actions"), {}});
    // For a stopped site in a row 800 wide at x 0, `right` starts at 799 - 20 - 16 = 763. Actions
    // begins at 735, Start at 725 - 84 = 641 and View at 547. A running site has one button more,
    // which moves View to 453.
    int right = rect.right() - sideMargin - 16;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const int width = it->action == SiteRowAction::Menu ? 28 : 84;
        it->rect = QRect(right - width, rect.center().y() - 14, width, 28);
        right -= width + 10;
    }
    return list;
}

// Measures with the default font, the one paintSite draws the domain in; changing one of them
// alone would shift the clickable area away from the text. The left offset of 36 equals the card's
// margin plus its padding.
QRect SiteRowDelegate::domainRect(const QRect& rect, const QString& domain) {
    const QFontMetrics metrics(QFont{});
    return {rect.left() + sideMargin + 16, rect.top() + 44, metrics.horizontalAdvance(domain) + 4,
            metrics.height()};
}

void SiteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The painter is shared between rows, so font, pen, brush and opacity changes must not leak
    // into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The base class is not called, so the style draws no background or selection of its own. A
    // row that is neither a section nor has a site stays empty.
    if (index.data(SiteListModel::KindRole).toInt() == int(SiteListModel::Kind::Section))
        paintSection(painter, option.rect, index);
    else if (const ProjectSite* site = siteOf(index))
        paintSite(painter, option.rect, *site);
    painter->restore();
}

void SiteRowDelegate::paintSection(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QColor color = index.data(SiteListModel::SectionColorRole).value<QColor>();
    const int count = index.data(SiteListModel::SectionCountRole).toInt();
    const QRect line = rect.adjusted(sideMargin, 8, -sideMargin, 0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(QRect(line.left(), line.center().y() - 8, 16, 16));
    painter->setFont(scaled(painter->font(), 1.25, QFont::DemiBold));
    painter->setPen(colors.text);
    painter->drawText(line.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    // Starts from the default font again; scaling the painter's font would multiply with the 1.25
    // of the title.
    painter->setFont(scaled(QFont{}, 0.85, QFont::DemiBold));
    const QString text =
        QString::number(count) + (count == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
    const QFontMetrics metrics(painter->font());
    // drawChip adds 16 to the text width and this adds 20, which keeps the chip about 4 pixels off
    // the right edge. The metrics must come from the font set just above, because drawChip
    // measures with it too.
    const int width = metrics.horizontalAdvance(text) + 20;
    drawChip(painter, QPoint(line.right() - width, line.center().y() - (metrics.height() + 8) / 2), text,
             color, Qt::white);
}

void SiteRowDelegate::paintSite(QPainter* painter, const QRect& rect, const ProjectSite& site) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QRect card = rect.adjusted(sideMargin, 4, -sideMargin, -4);
    painter->setPen(QPen(colors.separator, 1));
    painter->setBrush(colors.controlBackground);
    painter->drawRoundedRect(card, 8, 8);
    const bool running = site.isRunning();
    // Takes the whole row's rectangle, not the card's, exactly as editorEvent does.
    const QList<Button> bar = buttons(rect, running, busyOf(site));
    // The information column ends where the action bar begins.
    QRect content = card.adjusted(16, 12, -16, -12);
    // In the 800 wide row above, a stopped site's text column ends at 547 - 16 = 531, a running
    // one's at 437.
    content.setRight(bar.first().rect.left() - 16);

    QFont base;
    painter->setFont(scaled(base, 1.15, QFont::DemiBold));
    painter->setPen(colors.text);
    const QFontMetrics titleMetrics(painter->font());
    // The run-state badge sits at the trailing edge of the title line; the name takes what is left.
    const QColor stateColor =
        running ? ui::namedColor(ui::NamedColor::Green) : ui::namedColor(ui::NamedColor::Gray);
    const QString state = stateText(site);
    const QFont badgeFont = scaled(base, 0.8, QFont::Bold);
    // The leading blanks leave room for the dot drawn over the capsule.
    const QString badgeText = QStringLiteral("   ") + state;
    // The badge is measured before the name is drawn, because the name gets what remains; the 16
    // matches the padding drawChip adds without an icon. With the column from 36 to 531 and a
    // badge of 80, the badge starts at 451 and the name has 451 - 36 - 12 = 403 pixels before it
    // is elided.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText) + 16;
    const int badgeLeft = content.right() - badgeWidth;
    painter->drawText(QRect(content.left(), content.top(), badgeLeft - content.left() - 12, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(site.name(), Qt::ElideRight, badgeLeft - content.left() - 12));
    painter->setFont(badgeFont);
    drawChip(painter, QPoint(badgeLeft, content.top()), badgeText, ui::withOpacity(stateColor, 0.1),
             running ? stateColor : colors.secondaryText);
    painter->setPen(Qt::NoPen);
    painter->setBrush(stateColor);
    // Drawn after the capsule, which would cover it otherwise. For a text height of 14 the capsule
    // is 22 high and the dot spans 7 to 15, so both are centred on 11.
    painter->drawEllipse(QRect(badgeLeft + 8, content.top() + QFontMetrics(badgeFont).height() / 2, 8, 8));

    // editorEvent has the same condition, so a site without a domain has no invisible link area.
    if (!site.domain().isEmpty()) {
        painter->setFont(base);
        painter->setPen(ui::namedColor(ui::NamedColor::Blue));
        painter->drawText(domainRect(rect, site.domain()), Qt::AlignLeft | Qt::AlignVCenter, site.domain());
    }
    paintChips(painter, QPoint(content.left(), content.bottom()), site);
    paintButtons(painter, bar);
}

void SiteRowDelegate::paintChips(QPainter* painter, QPoint bottomLeft, const ProjectSite& site) const {
    const ui::ThemeColors colors = ui::currentColors();
    painter->setFont(scaled(QFont{}, 0.85, QFont::Medium));
    // Turns the bottom edge into the chip's top: drawChip makes chips 8 pixels taller than the
    // text. The font has to be set before this line.
    QPoint chip(bottomLeft.x(), bottomLeft.y() - QFontMetrics(painter->font()).height() - 8);
    const ProjectTypeLook look = projectTypeLook(site.projectTypeRawValue());
    const QColor typeColor = ui::namedColor(look.color);
    // Each chip moves the start of the next by its own width plus a gap of 12: one of 66 pixels at
    // x 36 puts the next at 114.
    chip.rx() += drawChip(painter, chip, look.title, ui::withOpacity(typeColor, 0.12), typeColor,
                          SymbolIcons::icon(look.symbol, typeColor), ui::withOpacity(typeColor, 0.2)) +
                 12;
    const QColor blue = ui::namedColor(ui::NamedColor::Blue);
    const QColor purple = ui::namedColor(ui::NamedColor::Purple);
    chip.rx() += drawChip(painter, chip, QStringLiteral("Port %1").arg(site.httpPort()), ui::withOpacity(blue, 0.1),
                          colors.text, SymbolIcons::icon(QStringLiteral("network"), blue)) +
                 12;
    chip.rx() += drawChip(painter, chip, rowRuntimeText(site), ui::withOpacity(purple, 0.1), colors.text,
                          SymbolIcons::icon(QStringLiteral("cube.box.fill"), purple)) +
                 12;
    // Both the context and the organisation may be absent, and then the row ends with the runtime
    // chip. A colour that cannot be read falls back to the accent colour.
    if (const Organization* organization = site.context() ? site.context()->organizationOf(site) : nullptr) {
        const QColor color = ui::colorFromHex(organization->color()).value_or(colors.accent);
        drawChip(painter, chip, organization->name(), ui::withOpacity(color, 0.1), color);
    }
}

void SiteRowDelegate::paintButtons(QPainter* painter, const QList<Button>& bar) const {
    const ui::ThemeColors colors = ui::currentColors();
    painter->setFont(scaled(QFont{}, 0.95, QFont::Medium));
    for (const Button& button : bar) {
        // Set for every button, so a disabled one does not dim those after it; the reset after the
        // loop does the same for later drawing.
        painter->setOpacity(button.enabled ? 1.0 : 0.5);
        // The menu button is a circle with an icon, and its "Actions" text is not painted.
        if (button.action == SiteRowAction::Menu) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui::withOpacity(colors.secondaryText, 0.1));
            painter->drawEllipse(button.rect);
            SymbolIcons::icon(QStringLiteral("ellipsis.circle.fill"), colors.secondaryText)
                .paint(painter, button.rect.adjusted(6, 6, -6, -6));
            continue;
        }
        // Start and Stop are filled as the main action of their state; the others get an outline
        // and the normal text colour.
        const bool filled = button.action == SiteRowAction::Start || button.action == SiteRowAction::Stop;
        const QColor fill =
            button.action == SiteRowAction::Stop ? ui::namedColor(ui::NamedColor::Red) : colors.accent;
        painter->setPen(filled ? QPen(Qt::NoPen) : QPen(ui::withOpacity(colors.text, 0.3), 1));
        painter->setBrush(filled ? QBrush(fill) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(button.rect, 6, 6);
        painter->setPen(filled ? QColor(Qt::white) : colors.text);
        painter->drawText(button.rect, Qt::AlignCenter, button.text);
    }
    painter->setOpacity(1.0);
}

// The error state is tested first and wins over RUNNING and STOPPED.
QString SiteRowDelegate::stateText(const ProjectSite& site) {
    if (site.status() == SiteStatus::Error)
        return QStringLiteral("ERROR"); // as the page's header and Status card say
    return site.isRunning() ? QStringLiteral("RUNNING") : QStringLiteral("STOPPED");
}

bool SiteRowDelegate::isRunning(const ProjectSite& site) {
    return site.isRunning();
}

// Goes through the site's current buttons, so an action that is not offered or is disabled returns
// false and emits nothing. A null site is accepted and gives false.
bool SiteRowDelegate::press(ProjectSite* site, SiteRowAction action) {
    if (!site)
        return false;
    for (const Button& button : currentButtons(*site)) {
        if (button.action == action && button.enabled) {
            emit actionTriggered(site, action);
            return true;
        }
    }
    return false;
}

bool SiteRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    // Acts on release alone; other events are returned as unhandled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    ProjectSite* site = siteOf(index);
    if (!site || mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    // Hits are tested in a fixed order: buttons, then the domain, then the row as a whole. The
    // rectangles are recomputed from the site's present state, not remembered from the last paint.
    for (const Button& button : buttons(option.rect, site->isRunning(), busyOf(*site))) {
        if (button.rect.contains(at)) {
            if (button.enabled) // a busy button takes the click and does nothing
                emit actionTriggered(site, button.action);
            return true;
        }
    }
    if (!site->domain().isEmpty() && domainRect(option.rect, site->domain()).contains(at)) {
        emit actionTriggered(site, SiteRowAction::OpenDomain);
        return true;
    }
    // Anywhere else opens the site, including the 10 pixel gaps between buttons.
    emit actionTriggered(site, SiteRowAction::View);
    return true;
}

} // namespace velmora::sites::views
