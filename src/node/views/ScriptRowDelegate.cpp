/*
 * Draws one script row straight from the model's roles and turns a hit on its painted button into
 * runClicked. The button is no widget: paint and editorEvent each work out its place from the row
 * rectangle, so both must use the same insets, first-line height and button list. sizeHint
 * reserves the height that paint fills, and a change to the spacing in one has to be matched in
 * the other.
 */
#include "node/views/ScriptRowDelegate.h"

#include "node/PackageScripts.h"
#include "node/views/ScriptListModel.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

namespace velmora::node::views {

namespace {

// Sizes start from the application font, for the monospaced face too, so the parts of a row keep
// their proportions: at 10 points a factor of 0.85 gives 8.5.
QFont scaled(double factor, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSizeF(QApplication::font().pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Label and third value both follow the run state, so the button changes as soon as the model
// reports a new one. The id is above 0 because editorEvent takes only a hit above 0 as a click.
QList<ui::RowButton> buttonsFor(const QModelIndex& index) {
    const bool running = index.data(ScriptListModel::IsRunningRole).toBool();
    return {{1, running ? QStringLiteral("Running...") : QStringLiteral("Run"), !running}};
}

// "Label:" in medium weight then the value, on one line at `top`; returns the value's left edge.
int drawLabelled(QPainter& painter, const QRect& row, const QString& label, const QString& value, const QColor& color) {
    const ui::ThemeColors colors = ui::currentColors();
    painter.setFont(scaled(0.85, QFont::Medium));
    painter.setPen(colors.secondaryText);
    // Measured after setFont, with the label's own font. A label 60 wide in a row starting at 12
    // puts the value at 12 + 60 + 6 = 78, and wrapped lines start there too, not under the label.
    const int labelWidth = QFontMetrics(painter.font()).horizontalAdvance(label) + 6;
    painter.drawText(row, Qt::AlignLeft | Qt::AlignTop, label);
    painter.setFont(scaled(0.85));
    painter.setPen(color);
    const QRect valueRect = row.adjusted(labelWidth, 0, 0, 0);
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
    return valueRect.left();
}

} // namespace

// Takes an int because the model hands out TypeRole as one. Custom, and a number that matches no
// case, ends up gray.
QColor typeColor(int scriptType) {
    switch (ScriptType(scriptType)) {
    case ScriptType::Development: return ui::namedColor(ui::NamedColor::Blue);
    case ScriptType::Build: return ui::namedColor(ui::NamedColor::Green);
    case ScriptType::Test: return ui::namedColor(ui::NamedColor::Orange);
    case ScriptType::Lint: return ui::namedColor(ui::NamedColor::Purple);
    case ScriptType::Format: return ui::namedColor(ui::NamedColor::Pink);
    case ScriptType::Deploy: return ui::namedColor(ui::NamedColor::Red);
    case ScriptType::Custom: break;
    }
    return ui::namedColor(ui::NamedColor::Gray);
}

QSize ScriptRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const int line = QFontMetrics(scaled(0.85)).lineSpacing();
    // The name line, three small lines (two for the command, one for the command line) and the
    // gaps. With a name height of 20 and a line of 15 this is 16 + 20 + 8 + 45 + 8 = 97; paint
    // uses 88 of it, its insets included.
    return {420, 16 + QFontMetrics(scaled(1.0)).height() + 8 + line * 3 + 8};
}

void ScriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QRect rect = option.rect.adjusted(12, 6, -12, -6);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The highlight covers the full row, not the inset rectangle, and goes first so that the rest
    // is drawn over it.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.15));
    const int type = index.data(ScriptListModel::TypeRole).toInt();
    const QColor color = typeColor(type);
    const int firstHeight = QFontMetrics(scaled(1.0)).height() + 6;
    const QRect first(rect.left(), rect.top(), rect.width(), firstHeight);
    // Badge: the kind's symbol and label in white on its colour.
    painter->setFont(scaled(0.8, QFont::Medium));
    const QString label = rawValue(ScriptType(type));
    const QFontMetrics badgeMetrics(painter->font());
    // Room for a square symbol as high as the text, then the label. With a text height of 14 and a
    // label 40 wide the badge is 70 by 18: the symbol starts 4 from the left, the label at 22, and
    // 44 remain for it before the right margin of 4.
    const QRect badge(first.left(), first.center().y() - badgeMetrics.height() / 2 - 2,
                      badgeMetrics.horizontalAdvance(label) + 12 + badgeMetrics.height() + 4, badgeMetrics.height() + 4);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(badge, 4, 4);
    SymbolIcons::icon(symbol(ScriptType(type)), Qt::white)
        .paint(painter, QRect(badge.left() + 4, badge.top() + 2, badgeMetrics.height(), badgeMetrics.height()));
    painter->setPen(Qt::white);
    painter->drawText(badge.adjusted(badgeMetrics.height() + 8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    // Name.
    painter->setFont(scaled(1.0, QFont::DemiBold, true));
    painter->setPen(colors.text);
    // The right edge stops short by the width of the buttons, so a long name is cut off there and
    // does not run under them.
    painter->drawText(first.adjusted(badge.width() + 8, 0, -ui::RowButtons::width(buttonsFor(index)), 0),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    const QList<ui::RowButton> buttons = buttonsFor(index);
    ui::RowButtons::paint(*painter, option, buttons, ui::RowButtons::layout(first, buttons, 0));
    // Command (two lines at most) and the command line that runs it.
    const int line = QFontMetrics(scaled(0.85)).lineSpacing();
    const QRect command(rect.left(), first.bottom() + 6, rect.width(), line * 2);
    // The rectangle is two lines high and the text is clipped to it, which is what limits a long
    // command.
    drawLabelled(*painter, command, QStringLiteral("Command:"), index.data(ScriptListModel::CommandRole).toString(),
                 colors.secondaryText);
    drawLabelled(*painter, QRect(rect.left(), command.bottom() + 1, rect.width(), line), QStringLiteral("Run with:"),
                 index.data(ScriptListModel::PreviewRole).toString(), ui::namedColor(ui::NamedColor::Blue));
    painter->restore();
}

bool ScriptRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    // The same geometry as in paint; if the two drift apart, clicks miss the button the user sees.
    const QRect rect = option.rect.adjusted(12, 6, -12, -6);
    const QRect first(rect.left(), rect.top(), rect.width(), QFontMetrics(scaled(1.0)).height() + 6);
    const QList<ui::RowButton> buttons = buttonsFor(index);
    if (ui::RowButtons::hit(event, buttons, ui::RowButtons::layout(first, buttons, 0)) > 0) {
        emit runClicked(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::node::views
