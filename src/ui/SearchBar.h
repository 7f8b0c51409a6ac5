#pragma once

#include <QColor>
#include <QFrame>

class QLineEdit;
class QPushButton;

namespace velmora::ui {

// The search field above searchable lists: a magnifier, a borderless field and, while the text is
// not empty, a "Clear" button. The text belongs to the embedding screen, which listens to
// textChanged().
class SearchBar : public QFrame {
    Q_OBJECT
public:
    explicit SearchBar(const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return m_field; }
    QPushButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* m_field;
    QPushButton* m_clear;
    QColor m_clearColor; // of the look in force when the bar was made
};

} // namespace velmora::ui
