#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velmora::rails::views {

// A titled group of the Rails configuration page: the title in the headline style above the
// content, 12 points apart, with no frame of its own.
class ConfigSection : public QWidget {
    Q_OBJECT
public:
    ConfigSection(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QString title() const;

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
};

// One line of a label in a 140-point column and its value, which can be selected and copied.
class ConfigRow : public QWidget {
    Q_OBJECT
public:
    ConfigRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QString label() const;
    QString value() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

} // namespace velmora::rails::views
