#pragma once

#include "ui/Theme.h"
#include "ui/Widgets.h"

class QLabel;

namespace velmora::ui {

// The small cards that overview screens place in grids: a title and a value, full width, rounded
// by 8 rather than the plain card's 12. They show what they are given and keep no state.

// A title over a value of at most two lines.
class InfoCard : public ui::Card {
    Q_OBJECT
public:
    InfoCard(const QString& title, const QString& value, QWidget* parent = nullptr);
    QString value() const;

private:
    QLabel* m_value;
};

// A symbol, a title and a value in the card's colour.
class StatusCard : public ui::Card {
    Q_OBJECT
public:
    StatusCard(const QString& title, const QString& value, ui::NamedColor color, const QString& symbol,
               QWidget* parent = nullptr);
    QString value() const;

private:
    QLabel* m_value;
};

// A title over a large number in the card's colour.
class StatCard : public ui::Card {
    Q_OBJECT
public:
    StatCard(const QString& title, const QString& value, ui::NamedColor color, QWidget* parent = nullptr);
    QString value() const;

private:
    QLabel* m_value;
};

} // namespace velmora::ui
