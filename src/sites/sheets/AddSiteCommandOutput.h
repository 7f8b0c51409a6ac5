#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace velmora::sites::sheets {

// Shows the output of the Rails generation while the wizard gathers it; closing it stops nothing.
class CommandOutputView : public QDialog {
    Q_OBJECT
public:
    explicit CommandOutputView(const QString& output, QWidget* parent = nullptr);

    // A changed text is shown and scrolled to its end, so the newest line is in view.
    void setOutput(const QString& output);
    QPlainTextEdit* textArea() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};

} // namespace velmora::sites::sheets
