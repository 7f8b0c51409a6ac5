#pragma once

#include <QIcon>
#include <QStyle>

namespace velmora::ui {

// A standard icon of `style` that is asked of it when it is first drawn or measured, not when it is
// handed out. Qt's common style reads the image files of some standard icons as soon as they are
// asked for (the bars' overflow arrows: three files each, and the image reader set up first), while
// the widgets that ask for them at creation show them only in rare cases. The icon is the style's in
// every way; when the style has gone, the standard icon of a fresh style of the same kind is used.
QIcon deferredStandardIcon(const QStyle& style, QStyle::StandardPixmap which, Qt::LayoutDirection direction);

} // namespace velmora::ui
