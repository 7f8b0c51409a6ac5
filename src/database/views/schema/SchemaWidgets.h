#pragma once

#include "ui/Widgets.h"

class QLayout;
class QToolButton;

// Small widgets the database screens build alike.
namespace velmora::database::views {

// A checkable, flat button of a tab or mode bar: symbol and text, the text its accessible name.
QToolButton* makeTabButton(const QString& symbol, const QString& text, QWidget* parent);
// A label in the given style at semibold weight.
QLabel* makeSemiboldLabel(const QString& text, ui::TextStyle style, QWidget* parent);
// An indeterminate progress bar over a line of text, centred.
QWidget* makeLoadingView(const QString& text, QWidget* parent);
// Removes and deletes every widget of the layout.
void clearLayout(QLayout* layout);

} // namespace velmora::database::views
