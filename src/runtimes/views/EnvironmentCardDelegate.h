#pragma once

#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>

namespace velmora {
class InstallationTask;
}

namespace velmora::runtimes::views {

// Paints one environment as a card: the runtime icon in a tinted circle, the name with the status
// and "Active" badges, the summary (two lines at most) and, while installing with a running task,
// the task's progress bar and message.
class EnvironmentCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TaskLookup = std::function<InstallationTask*(const QUuid&)>;
    explicit EnvironmentCardDelegate(TaskLookup activeTask, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    InstallationTask* taskFor(const QModelIndex& index) const;

    TaskLookup m_activeTask;
};

} // namespace velmora::runtimes::views
