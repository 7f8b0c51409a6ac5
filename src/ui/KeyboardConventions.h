#pragma once

class QApplication;

namespace velmora::ui {

// The keyboard habits every window and sheet of the application keeps, installed once on the
// application (an event filter; a second call does nothing):
// - Return or Enter on a focused button presses it (Qt leaves that to Space outside dialogs); where
//   no button has focus and the focused control leaves Return alone, the window's default button is
//   pressed.
// - A sheet (a dialog other than a prompt or a file panel) opens with the focus on its first field
//   when it would otherwise open on a button or on nothing; so does each new step of a sheet (a
//   page of a stacked widget that comes into view).
// - The quit shortcut while a sheet is open closes the sheet as Cancel and then quits, through the
//   quit action of the window the sheet belongs to.
// - Shift+F10 opens the focused control's context menu, as the Menu key does.
void installKeyboardConventions(QApplication& app);

} // namespace velmora::ui
