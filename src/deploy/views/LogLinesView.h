#pragma once

#include <QListView>

namespace velmora::deploy::views {

class LiveLogModel;

// Output lines in a monospaced list: only the visible lines are laid out, new lines keep the view
// at the end while it was there, and selected lines copy with Ctrl+C.
class LogLinesView : public QListView {
    Q_OBJECT
public:
    explicit LogLinesView(QWidget* parent = nullptr);

    LiveLogModel& logModel() const { return *m_model; }
    void setLines(const QStringList& lines);
    void appendLines(const QStringList& lines);
    QStringList lines() const;
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LiveLogModel* m_model;
};

} // namespace velmora::deploy::views
