#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <deque>

namespace velmora::deploy::views {

// Lines of output as a list model: chunks are appended as they arrive, and the oldest lines fall
// off the front beyond a bound, so a command that prints without end keeps the list small.
class LiveLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5000; // as many as a deployment's own log keeps

    explicit LiveLogModel(int maxLines = kMaxLines, QObject* parent = nullptr);

    void setLines(const QStringList& lines);
    void appendLines(const QStringList& lines);
    void clear();
    QStringList lines() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::deque<QString> m_lines;
    int m_maxLines;
};

} // namespace velmora::deploy::views
