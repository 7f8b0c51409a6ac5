#pragma once

#include <QListView>


namespace velmora::git::views {

class LinesModel;

// A long read-only text shown as a list of monospaced lines: only the visible lines are laid out,
// so a diff of many megabytes opens at once. Lines can be selected and copied (Ctrl+C).
class LinesView : public QListView {
    Q_OBJECT
public:
    explicit LinesView(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QStringList lines() const;
    // The selected lines joined by line feeds, in text order.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LinesModel* m_model;
};

} // namespace velmora::git::views
