#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velmora::database::sitetab::views {

// The sheet that shows what a database command printed, or why it failed; "Done" closes it.
class MigrationOutputSheet : public QDialog {
    Q_OBJECT
public:
    MigrationOutputSheet(const QString& output, QWidget* parent = nullptr);

    QString output() const;
    QPushButton* doneButton() const { return m_done; }

private:
    QPlainTextEdit* m_output;
    QPushButton* m_done;
};

} // namespace velmora::database::sitetab::views
