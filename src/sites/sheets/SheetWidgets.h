#pragma once

#include <QWidget>

class QLabel;

namespace velmora::sites::sheets {

// A sheet's error line: a warning triangle and the text in red. Hidden while the text is empty.
class ErrorRow : public QWidget {
    Q_OBJECT
public:
    explicit ErrorRow(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_text;
};

} // namespace velmora::sites::sheets
