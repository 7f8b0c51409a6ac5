#pragma once

#include "ui/Theme.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QListView;

// The rounded cards and small coloured labels the schema and database manager screens list their
// columns, indexes and foreign keys with: one model of plain card values and one delegate that
// paints them, so a long list costs only its visible rows.
namespace velmora::database::views {

struct Tag {
    QString text;
    ui::NamedColor color = ui::NamedColor::Gray;
    friend bool operator==(const Tag&, const Tag&) = default;
};

struct CardLine {
    QString label;             // drawn secondary before the value; may be empty
    QString value;
    bool monospace = false;
    std::optional<ui::NamedColor> color; // the value's colour; secondary text when none and `dim`
    bool dim = false;
    friend bool operator==(const CardLine&, const CardLine&) = default;
};

struct Card {
    QString title;
    bool heading = false;    // a section heading between cards: the title alone, no box
    std::vector<Tag> badges = {}; // drawn at the trailing edge of the title line
    std::vector<CardLine> lines = {};
    friend bool operator==(const Card&, const Card&) = default;
};

// Font and painting of a tag: bold small white text on its colour in a rounded rectangle.
QFont tagFont(const QFont& base);
QSize tagSize(const QString& text, const QFont& font, int radius = 4);
void paintTag(QPainter& painter, const QRect& rect, const Tag& tag, int radius = 4);

class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CardListModel(QObject* parent = nullptr);
    void setCards(std::vector<Card> cards);
    const std::vector<Card>& cards() const { return m_cards; }
    const Card* card(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Card> m_cards;
};

class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list view of cards: spaced, no selection, keyboard-scrollable.
QListView* makeCardList(CardListModel* model, const QString& accessibleName, QWidget* parent);

// One tag as a widget (the header badges of the detail screens).
class TagLabel : public QWidget {
    Q_OBJECT
public:
    TagLabel(Tag tag, int radius, QWidget* parent = nullptr);
    const Tag& tag() const { return m_tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tag m_tag;
    int m_radius;
};

} // namespace velmora::database::views
