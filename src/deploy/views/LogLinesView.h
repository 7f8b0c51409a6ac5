#pragma once

#include <QListView>
#include <QTimer>

namespace velmora::deploy::views {

class LiveLogModel;

// Output lines in a monospaced list: only the visible lines are laid out, new lines keep the view
// at the end while it was there, and selected lines copy with Ctrl+C.
class LogLinesView : public QListView {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 50;
    static constexpr qsizetype kFlushBatch = 500;

    explicit LogLinesView(QWidget* parent = nullptr);

    LiveLogModel& logModel() const { return *m_model; }
    void setLines(const QStringList& lines);
    // Lines that arrive quickly are gathered and shown together a few times a second, so a flood
    // of output costs the main thread a little per batch instead of a little per line.
    void appendLines(const QStringList& lines);
    // Shows the gathered lines now.
    void flush();
    QStringList lines() const;
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LiveLogModel* m_model;
    QStringList m_pending;
    QTimer m_flush;
};

} // namespace velmora::deploy::views
