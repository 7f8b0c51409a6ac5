#pragma once

#include "rails/RakeTasks.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velmora::rails::views {

// "Task Arguments": one field per argument name of the task, by position; "Run Task" and
// "Cancel" (and the close button) report through signals; the values are read with values().
class TaskArgumentsPrompt : public QDialog {
    Q_OBJECT
public:
    TaskArgumentsPrompt(const RakeTask& task, QStringList values, QWidget* parent = nullptr);

    const RakeTask& task() const { return m_task; }
    QStringList values() const { return m_values; }
    QList<QLineEdit*> fields() const { return m_fields; }

signals:
    void runRequested();
    void cancelRequested();

private:
    RakeTask m_task;
    QStringList m_values;
    QList<QLineEdit*> m_fields;
};

// "Task Output": the task's full name and the text its last run left, selectable; "Done" closes
// it. An open sheet switches to the run that ended last.
class TaskOutputSheet : public QDialog {
    Q_OBJECT
public:
    explicit TaskOutputSheet(QWidget* parent = nullptr);

    void setOutput(const QString& taskName, const QString& output);
    QString taskName() const { return m_name; }
    QString output() const;

private:
    QString m_name;
    QLabel* m_title;
    QPlainTextEdit* m_text;
};

} // namespace velmora::rails::views
