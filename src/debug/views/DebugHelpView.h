#pragma once

#include <QDialog>

namespace velmora::debug::views {

// The help sheet of the Debug screen: the supported debuggers, frequent commands, variable
// inspection and tips. A fixed 600 by 500 sheet whose content scrolls; "Done" closes it.
class DebugHelpView : public QDialog {
    Q_OBJECT
public:
    explicit DebugHelpView(QWidget* parent = nullptr);
    // Opens a new sheet over `parent`, deleted when it closes.
    static DebugHelpView* present(QWidget* parent);
};

} // namespace velmora::debug::views
