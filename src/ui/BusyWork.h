#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace velmora::ui {

// Work a person started on a screen (a migration, a task, an install) runs to its end even when
// they leave the screen: the screen marks itself, or any widget inside it, busy while the work
// runs, and the page that would drop the screen keeps it, hidden, and shows that same screen
// again when its tab comes back, with the result in it. Cancelling stays the person's choice.
// `what` says it in a few words for the question at quit ("A migration is running.").
void setBusyWork(QWidget* widget, bool busy, const QString& what = {});
// Whether `screen` or a widget inside it has work running.
bool hasBusyWork(const QWidget* screen);
// What runs anywhere in the application, kept screens included, one line each.
QStringList runningWork();

// A screen whose work the person must decide on when they leave it (an open transaction) gives
// what to do then; the page that keeps the screen away calls screenLeft with a way back to it.
using WhenLeft = std::function<void(std::function<void()> goBack)>;
void setWhenLeft(QWidget* widget, WhenLeft whenLeft);
// Runs the WhenLeft of `screen` and of the widgets inside it.
void screenLeft(QWidget* screen, const std::function<void()>& goBack);

// Quitting while work runs asks first, naming it; `quit` runs at once when nothing runs, or when
// the person confirms.
void confirmQuit(QWidget* parent, std::function<void()> quit);

// Opens `dialog` (a sheet with its result) now when `owner` is on screen, else the next time
// `owner` is shown, so a result that arrives while its screen is kept away waits for the person.
void openWhenShown(QDialog* dialog, QWidget* owner);

} // namespace velmora::ui
