/*
 * Draws a list row as a card straight onto the view's painter, without a widget per row. The
 * environment comes from the model index and its running task from the lookup given to the
 * constructor. sizeHint and paint both go through taskFor and use the same inset and padding
 * constants, so a change to the layout in one needs the matching change in the other. Within paint
 * the badges come before the name, as they settle how much width it gets.
 */
#include "runtimes/views/EnvironmentCardDelegate.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/InstallationTask.h"
#include "models/RuntimeEnvironment.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/EnvironmentListModel.h"
#include "runtimes/views/EnvironmentPresentation.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora::runtimes::views {

namespace {
constexpr int kInsetX = 16, kInsetY = 4, kPadding = 16, kIcon = 40, kSpacing = 12;

QColor colorOf(int named) {
    return ui::namedColor(static_cast<ui::NamedColor>(named));
}

// Null when the role holds no object or one of another class, so callers test the result before
// use.
const RuntimeEnvironment* environmentOf(const QModelIndex& index) {
    return qobject_cast<const RuntimeEnvironment*>(
        index.data(EnvironmentListModel::EnvironmentRole).value<QObject*>());
}

// A tinted label with a symbol, right-aligned at `right`; returns its left edge.
int paintStatusBadge(QPainter& p, const Presentation& badge, int right, int centerY, const QFont& font) {
    const QFontMetrics metrics(font);
    // Padding of 6 on each side, 14 for the symbol and 4 for spacing. For text 40 wide the badge
    // is 70: the symbol starts at 6, the text at 22, and the text's rectangle is 42 wide.
    const int width = metrics.horizontalAdvance(badge.text) + 12 + 14 + 4;
    const QRect rect(right - width, centerY - metrics.height() / 2 - 2, width, metrics.height() + 4);
    const QColor color = colorOf(badge.color);
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    p.fillPath(path, ui::withOpacity(color, 0.1));
    SymbolIcons::icon(badge.symbol, color).paint(&p, QRect(rect.left() + 6, rect.center().y() - 6, 12, 12));
    p.setPen(color);
    p.setFont(font);
    p.drawText(rect.adjusted(6 + 14 + 2, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, badge.text);
    return rect.left();
}
} // namespace

EnvironmentCardDelegate::EnvironmentCardDelegate(TaskLookup activeTask, QObject* parent)
    : QStyledItemDelegate(parent),
      m_activeTask(std::move(activeTask)) {}

// Null unless the environment is installing, a lookup was supplied and it finds a task. The lookup
// is tested because calling an empty std::function throws.
InstallationTask* EnvironmentCardDelegate::taskFor(const QModelIndex& index) const {
    const RuntimeEnvironment* environment = environmentOf(index);
    if (!environment || !environment->isInstalling() || !m_activeTask)
        return nullptr;
    return m_activeTask(environment->id());
}

QSize EnvironmentCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    // Padding, the name line, a gap of 4 and two summary lines. With a font height of 16 that is
    // 32 + 16 + 4 + 32 = 84; a task adds 4 + 6 + 4 + 16 = 30 and the insets 8, giving 92 or 122 in
    // total.
    int height = kPadding * 2 + metrics.height() + 4 + metrics.height() * 2;
    if (taskFor(index))
        height += 4 + 6 + 4 + metrics.height();
    // The icon sets the floor at 32 + 40 = 72 before the insets, which without a task matters only
    // for font heights below 12.
    return {280, std::max(height, kPadding * 2 + kIcon) + kInsetY * 2};
}

void EnvironmentCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RuntimeEnvironment* environment = environmentOf(index);
    if (!environment)
        return;
    // Placed after the null return so that save and restore stay paired; the view goes on to use
    // the same painter for other rows.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const ui::ThemeColors colors = ui::currentColors();
    const QRect card = option.rect.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    QPainterPath shape;
    // Half a pixel inwards puts the 1 px outline on whole pixels, which keeps its straight edges
    // sharp under antialiasing.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p->fillPath(shape, colors.controlBackground);
    const bool selected = option.state & QStyle::State_Selected;
    p->setPen(QPen(selected ? colors.accent : ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.2),
                   selected ? 2 : 1));
    p->drawPath(shape);

    const Presentation runtime = runtimePresentation(environment->runtimeType());
    const QRect content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRect circle(content.left(), card.center().y() - kIcon / 2, kIcon, kIcon);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::withOpacity(colorOf(runtime.color), 0.1));
    p->drawEllipse(circle);
    SymbolIcons::icon(runtime.symbol, colorOf(runtime.color)).paint(p, circle.adjusted(11, 11, -11, -11));

    QRect text = content.adjusted(kIcon + kSpacing, 0, 0, 0);
    QFont headline = option.font;
    headline.setWeight(QFont::DemiBold);
    const QFontMetrics hm(headline);
    QFont caption = option.font;
    caption.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 2));
    const int lineY = text.top() + hm.height() / 2;
    // The right limit still free for the name. A badge moves it to its own left edge less 6: from
    // 300, a pill 50 wide starts at 250 and leaves 244.
    int right = text.right();
    if (environment->isActive() && environment->isInstalled()) {
        QFont bold = caption;
        bold.setWeight(QFont::Medium);
        const int width = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Active")) + 16;
        const QRect pill(right - width, lineY - QFontMetrics(bold).height() / 2 - 3, width,
                         QFontMetrics(bold).height() + 6);
        p->setFont(bold);
        ui::Badge::paint(*p, pill, QStringLiteral("Active"), ui::namedColor(ui::NamedColor::Green), Qt::white);
        right = pill.left() - 6;
    }
    if (const auto badge = statusBadge(environment->installationStatus()))
        right = paintStatusBadge(*p, *badge, right, lineY, caption) - 6;
    // paintStatusBadge leaves its own font and pen on the painter, so both are set again for the
    // name.
    p->setFont(headline);
    p->setPen(colors.text);
    p->drawText(QRect(text.left(), text.top(), right - text.left(), hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                hm.elidedText(environment->name(), Qt::ElideRight, right - text.left()));

    p->setFont(option.font);
    p->setPen(colors.secondaryText);
    const QFontMetrics fm(option.font);
    // The box is two lines high and drawText clips to it, so a longer summary can't run into the
    // progress bar.
    const QRect summary(text.left(), text.top() + hm.height() + 4, text.width(), fm.height() * 2);
    p->drawText(summary, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                index.data(EnvironmentListModel::SummaryRole).toString());

    if (const InstallationTask* task = taskFor(index)) {
        const QRect bar(text.left(), summary.bottom() + 4, text.width(), 6);
        QPainterPath track;
        track.addRoundedRect(bar, 3, 3);
        p->fillPath(track, ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.2));
        QPainterPath done;
        // Clamped so that a value outside 0 to 1 can't draw beyond the track: on a bar 200 wide,
        // 0.25 fills 50 and 1.3 fills 200.
        done.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp(task->progress(), 0.0, 1.0), 6), 3,
                            3);
        p->fillPath(done, colors.accent);
        p->setPen(colors.secondaryText);
        p->drawText(QRect(text.left(), bar.bottom() + 4, text.width(), fm.height()), Qt::AlignLeft,
                    fm.elidedText(task->currentMessage(), Qt::ElideRight, text.width()));
    }
    p->restore();
}

} // namespace velmora::runtimes::views
