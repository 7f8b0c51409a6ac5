#pragma once

#include <QStyledItemDelegate>

namespace velmora::debug::views {

// Paints one console entry (a row of `DebugConsoleModel`): the prompt, the command, the time and
// its copy button; the response with its two copy buttons, or "Executing..." while there is none;
// and the "Copied to Clipboard" notice with "OK" while it is shown. A row's height follows from
// its number of shown lines alone, so sizing a row never lays out its text.
class DebugConsoleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What a press at a spot of an entry does.
    enum class Target { None, CopyCommand, CopyResponse, CopyBoth, CloseAlert };

    explicit DebugConsoleDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The spots of the entry drawn in `rect`, with their accessible names ("Copy command", ...,
    // "OK"); only those the entry offers now.
    QList<std::pair<Target, QRect>> targets(const QRect& rect, const QModelIndex& index) const;
    static QString targetName(Target target);
    static const QPixmap& icon(Target target);
    // The entry whose buttons are real controls placed over it: it paints none of its own.
    void setLiveIndex(const QModelIndex& index);

signals:
    void pressed(const QModelIndex& index, velmora::debug::views::DebugConsoleDelegate::Target target);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct Metrics;
    const Metrics& metrics() const;
    void paintCommandLine(QPainter* painter, QRect line, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const;
    void paintResponse(QPainter* painter, const QRect& area, const QModelIndex& index) const;
    void paintAlert(QPainter* painter, const QRect& area, bool withButton) const;

    QPersistentModelIndex m_live;
};

} // namespace velmora::debug::views
