/*
 * Builds small widgets shared by the schema screens and empties layouts whose content is to be
 * replaced.
 */
#include "database/views/schema/SchemaWidgets.h"

#include "platform/views/SymbolIcons.h"

#include <QLayout>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

// The button can be checked but is not exclusive; unchecking the other tabs is left to whoever
// groups them.
QToolButton* makeTabButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

QLabel* makeSemiboldLabel(const QString& text, ui::TextStyle style, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent);
    // Changes a copy of the label's own font, so the size given by the text style is kept.
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QWidget* makeLoadingView(const QString& text, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* bar = new QProgressBar(view);
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    bar->setAccessibleName(text);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(ui::makeLabel(text, ui::TextStyle::Subheadline, view, true), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// takeAt() passes ownership of the item to the caller, so both widget and item are deleted here.
// Spacers have a null widget, which delete ignores. The widgets are gone at once, so pointers kept
// to them must be replaced.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace velmora::database::views
