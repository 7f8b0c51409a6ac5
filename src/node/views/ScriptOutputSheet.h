#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace velmora::node::views {

// "Script Output": the name of the script and the text its last run left, selectable; "Done"
// closes it. An open sheet switches to the output of the run that ended last.
class ScriptOutputSheet : public QDialog {
    Q_OBJECT
public:
    explicit ScriptOutputSheet(QWidget* parent = nullptr);

    void setOutput(const QString& scriptName, const QString& output);
    QString scriptName() const { return m_name; }
    QString output() const;

private:
    QString m_name;
    QLabel* m_title;
    QPlainTextEdit* m_text;
};

} // namespace velmora::node::views
