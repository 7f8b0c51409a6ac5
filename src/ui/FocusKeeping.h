#pragma once

class QWidget;

namespace velmora::ui {

// When the control holding the keyboard focus hides or disables itself while it works (a Next
// button during a page load, a Run button turned into a spinner), Qt hands the focus to the next
// widget of the whole window, which may be the sidebar or another screen. A page calls this from
// its focusNextPrevChild: it moves the focus to the next control that can take it inside `page`
// (or to `page` itself) and returns true; it returns false, doing nothing, for an ordinary Tab
// press or when `page` is not on screen.
bool keepFocusWithin(QWidget* page, bool next);

} // namespace velmora::ui
