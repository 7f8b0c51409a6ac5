#pragma once

#include "git/GitFileStatus.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace velmora::git::views {

// The colour of a kind of change: green, blue, red, orange, purple, gray, secondary.
QColor statusColor(GitFileStatus::Status status);

QFont rowFont(double scale, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// A section row's title, small, semibold and secondary, at the left of `rect`.
void paintSectionRow(QPainter& painter, const QRect& rect, const QString& title);
// A capsule "text" on the colour at 0.2 opacity, in that colour, its right edge at `right`;
// returns its left edge.
int paintBadge(QPainter& painter, int right, int centerY, const QString& text, const QColor& color);
// The symbol in `color`, `size` square, centred vertically at `left`.
void paintSymbol(QPainter& painter, int left, int centerY, int size, const QString& symbol, const QColor& color);

} // namespace velmora::git::views
