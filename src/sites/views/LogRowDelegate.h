#pragma once

#include <QStyledItemDelegate>

namespace velmora::sites::views {

// Draws one log line as the terminal pane shows it: time (80 wide, gray), "[process]" (60 wide, in
// the process's colour) and the message in its colour, monospaced at caption size, 8 apart.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRowDelegate(QObject* parent = nullptr);
    static QFont rowFont();
    static int timeColumnWidth();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int timeWidth = 80;
    static constexpr int processWidth = 60;
    static constexpr int spacing = 8;
};

} // namespace velmora::sites::views
