/*
 * Lists cards in a Qt list view by keeping plain values in a model and painting them in a
 * delegate. setCards() replaces the values; for a row, the delegate fetches its card through the
 * model, first to measure it and then to draw it. sizeHint() and the painting helpers repeat the
 * same sums over margins, gaps and font heights, so a change to one has to be made in the other.
 * Tags are measured and painted by shared functions, which serve both the badges on a card and the
 * standalone TagLabel.
 */
#include "database/views/schema/CardList.h"

#include <QFontDatabase>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace velmora::database::views {

namespace {

// Pixels, shared by measuring and painting: the inset inside a card, the space above each line,
// the label column's width and the free strip below a card.
constexpr int kMargin = 12;
constexpr int kLineGap = 6;
constexpr int kLabelWidth = 80;
constexpr int kCardGap = 8;

// Takes just the families from the system's fixed font, so the size and weight of the given font
// stay.
QFont monospaced(QFont font) {
    font.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    return font;
}

QFont lineFont(const QFont& base, bool mono) {
    QFont font = mono ? monospaced(base) : base;
    font.setPointSizeF(base.pointSizeF() * 0.9);
    return font;
}

QFont titleFont(const QFont& base) {
    QFont font = monospaced(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QFont tagFont(const QFont& base) {
    QFont font = base;
    // The floor of 7 points keeps tags legible: a 12 point base gives 9, while an 8 point base
    // would give 6 and is raised to 7.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.75));
    font.setBold(true);
    return font;
}

QSize tagSize(const QString& text, const QFont& font, int radius) {
    const QFontMetrics metrics(font);
    // Rounder corners get more padding. Text measuring 30 by 10 becomes 42 by 14 at radius 4 and
    // 38 by 12 at radius 3.
    const int hpad = radius >= 4 ? 6 : 4;
    const int vpad = radius >= 4 ? 2 : 1;
    return {metrics.horizontalAdvance(text) + 2 * hpad, metrics.height() + 2 * vpad};
}

// Draws with the font already set on the painter, so a caller sets tagFont() first or the text
// will not match the size from tagSize(). The save and restore keep the pen, brush and render hint
// from leaking into what is drawn next.
void paintTag(QPainter& painter, const QRect& rect, const Tag& tag, int radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::namedColor(tag.color));
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, tag.text);
    painter.restore();
}

CardListModel::CardListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void CardListModel::setCards(std::vector<Card> cards) {
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

// Indexes of another model are refused as well as invalid or outdated ones. The pointer is good
// until the next setCards() replaces the vector.
const Card* CardListModel::card(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= int(m_cards.size()))
        return nullptr;
    return &m_cards[size_t(index.row())];
}

int CardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    const Card* c = card(index);
    if (!c)
        return {};
    if (role == Qt::DisplayRole)
        return c->title;
    // Joins everything drawn on the card into one phrase: title "id", badge "PK" and a line "Type"
    // with value "integer" read "id, PK, Type integer".
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        QStringList parts{c->title};
        for (const Tag& tag : c->badges)
            parts << tag.text;
        for (const CardLine& line : c->lines)
            parts << (line.label.isEmpty() ? line.value : line.label + u' ' + line.value);
        return parts.join(QStringLiteral(", "));
    }
    return {};
}

namespace {

// The title and, at its trailing edge, the badges; returns the title line's bottom.
int paintTitle(QPainter& painter, const Card& card, const QRect& inner, const QFont& base) {
    const QFont title = titleFont(base);
    const int titleHeight = QFontMetrics(title).height();
    int right = inner.right();
    const QFont badgeFont = tagFont(base);
    painter.setFont(badgeFont);
    // Placed from the right edge inwards, so walking the badges backwards leaves them in their
    // listed order from left to right.
    for (auto it = card.badges.rbegin(); it != card.badges.rend(); ++it) {
        const QSize size = tagSize(it->text, badgeFont);
        // QRect::right() is the last pixel inside, hence the + 1: with right at 187 and a badge 40
        // wide, the badge covers 148 to 187, and the next one ends at 142.
        const QRect rect(right - size.width() + 1, inner.top() + (titleHeight - size.height()) / 2, size.width(),
                         size.height());
        paintTag(painter, rect, *it);
        right = rect.left() - 6;
    }
    painter.setFont(title);
    painter.setPen(ui::currentColors().text);
    // The title gets what the badges left over and is elided there, so a long name never runs
    // under them.
    const QRect titleRect(inner.left(), inner.top(), right - inner.left(), titleHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(card.title, Qt::ElideRight, titleRect.width()));
    return inner.top() + titleHeight;
}

// Starts at the title's bottom and moves down by gap plus font height per line, the same steps
// sizeHint() adds up.
void paintLines(QPainter& painter, const Card& card, const QRect& inner, int top, const QFont& base) {
    const ui::ThemeColors colors = ui::currentColors();
    int y = top;
    for (const CardLine& line : card.lines) {
        const QFont font = lineFont(base, line.monospace);
        const int height = QFontMetrics(font).height();
        y += kLineGap;
        int x = inner.left();
        if (!line.label.isEmpty()) {
            painter.setFont(lineFont(base, false));
            painter.setPen(colors.secondaryText);
            painter.drawText(QRect(x, y, kLabelWidth, height), Qt::AlignLeft | Qt::AlignVCenter, line.label);
            // Labelled values line up in a column 88 pixels in; a line without a label starts its
            // value at the left edge.
            x += kLabelWidth + 8;
        }
        painter.setFont(font);
        painter.setPen(line.color ? ui::namedColor(*line.color) : line.dim ? colors.secondaryText : colors.text);
        const QRect valueRect(x, y, inner.right() - x, height);
        painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(line.value, Qt::ElideRight, valueRect.width()));
        y += height;
    }
}

} // namespace

CardDelegate::CardDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// Works only when the view's model is a CardListModel itself; behind a proxy the cast fails, and
// the row gets an invalid size and no painting.
QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    const Card* card = model ? model->card(index) : nullptr;
    if (!card)
        return {};
    if (card->heading)
        return {200, QFontMetrics(titleFont(option.font)).height() + 20};
    // With a title 16 high and two lines of 14, this is 24 + 16 + 2 * (6 + 14) = 80, and the gap
    // makes it 88.
    int height = kMargin * 2 + QFontMetrics(titleFont(option.font)).height();
    for (const CardLine& line : card->lines)
        height += kLineGap + QFontMetrics(lineFont(option.font, line.monospace)).height();
    return {200, height + kCardGap};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    const Card* card = model ? model->card(index) : nullptr;
    if (!card)
        return;
    const ui::ThemeColors colors = ui::currentColors();
    // The gap belongs to the row but is left unpainted, which is what separates neighbouring
    // cards.
    const QRect box = option.rect.adjusted(0, 0, 0, -kCardGap);
    painter->save();
    // A heading returns early, so it needs its own restore() to balance the save() above.
    if (card->heading) {
        QFont font = option.font;
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(colors.text);
        painter->drawText(option.rect.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, card->title);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.controlBackground);
    painter->drawRoundedRect(box, 8, 8);

    const QRect inner = box.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int titleBottom = paintTitle(*painter, *card, inner, option.font);
    paintLines(*painter, *card, inner, titleBottom, option.font);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(colors.accent, 1));
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the one-pixel pen on pixel centres and keeps the ring inside
        // the box.
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    painter->restore();
}

QListView* makeCardList(CardListModel* model, const QString& accessibleName, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setModel(model);
    // A view does not take ownership of its delegate or its model: the delegate is parented to the
    // list, while the caller must keep the model alive.
    list->setItemDelegate(new CardDelegate(list));
    // Without selection the view still has a current item, so the arrow keys work and the focus
    // ring shows where they are.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    // Heights vary with the number of lines; uniform sizes would give every row the height of the
    // first.
    list->setUniformItemSizes(false);
    list->setAccessibleName(accessibleName);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    return list;
}

TagLabel::TagLabel(Tag tag, int radius, QWidget* parent)
    : QWidget(parent)
    , m_tag(std::move(tag))
    , m_radius(radius) {
    setAccessibleName(m_tag.text);
    // Fixed both ways, so a layout keeps the tag at its sizeHint() instead of stretching the
    // coloured box.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TagLabel::sizeHint() const {
    return tagSize(m_tag.text, tagFont(font()), m_radius);
}

void TagLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same font as in sizeHint(), and the same radius below, so the text fits the rectangle
    // the hint asked for.
    painter.setFont(tagFont(font()));
    paintTag(painter, rect(), m_tag, m_radius);
}

} // namespace velmora::database::views
