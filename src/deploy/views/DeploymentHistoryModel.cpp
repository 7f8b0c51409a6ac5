/*
 * Holds deployment records as a flat list and draws each one as a card, without a widget per row.
 * The model offers plain texts through data(), while the delegate takes the whole record from
 * recordAt() when it paints, so it draws only rows of a DeploymentHistoryModel. Painting and mouse
 * handling share openButtonRect() and hasUrl(), which keeps the spot where "Open" is drawn and the
 * spot where it is hit the same. A hit leaves the delegate as openRequested(); opening the address
 * is up to the receiver.
 */
#include "deploy/views/DeploymentHistoryModel.h"

#include "deploy/views/DeployPresentation.h"
#include "ui/DisplayText.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace velmora::deploy::views {

namespace {

// Height of the card alone. sizeHint() adds the gap, so a row is 78 + 4 = 82 pixels high, and
// cardRect() takes the 4 off again, 2 at the top and 2 at the bottom.
constexpr int kRowHeight = 78;
constexpr int kGap = 4;

QList<ui::RowButton> openButton() {
    return {ui::RowButton{DeploymentHistoryDelegate::kOpenButton, QStringLiteral("Open"), true}};
}

bool hasUrl(const DeploymentRecord& record) {
    return record.result && record.result->deploymentURL;
}

// Gives an empty string while the deployment has no end time. The difference is divided as a
// double, so 90500 ms reaches formatDuration() as 90.5 seconds and not as 90.
QString durationOf(const DeploymentRecord& record) {
    if (!record.completedAt)
        return {};
    return formatDuration(double(record.startedAt.msecsTo(*record.completedAt)) / 1000.0);
}

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QList<DeploymentRecord> filteredHistory(const QList<DeploymentRecord>& history,
                                        const std::optional<GitRepository>& repository) {
    if (!repository)
        return history;
    QList<DeploymentRecord> kept;
    for (const DeploymentRecord& record : history)
        if (record.repository && record.repository->path() == repository->path())
            kept.append(record);
    return kept;
}

void DeploymentHistoryModel::setRecords(QList<DeploymentRecord> records) {
    // The reset makes attached views drop their current index and selection. Pointers handed out
    // earlier by recordAt() no longer hold once the list is replaced.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

const DeploymentRecord* DeploymentHistoryModel::recordAt(const QModelIndex& index) const {
    // An invalid index, one of another model and a row past the end all give null, so callers test
    // the result instead of the row. The pointer leads into m_records and must not be kept across
    // setRecords().
    if (!index.isValid() || index.model() != this || index.row() >= m_records.size())
        return nullptr;
    return &m_records[index.row()];
}

int DeploymentHistoryModel::rowCount(const QModelIndex& parent) const {
    // Rows exist only under the invalid root index; a count for a valid parent would make the list
    // look like a tree.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant DeploymentHistoryModel::data(const QModelIndex& index, int role) const {
    // checkIndex() also compares the row with rowCount() and the index's model with this one,
    // which keeps the list access below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeploymentRecord& record = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return record.target.name;
    // The card is painted and has no child labels to read out, so its parts are joined here into
    // one text for screen readers.
    case Qt::AccessibleTextRole: {
        QString text = record.target.name + QStringLiteral(", ") + statusLook(record.status).word +
                       QStringLiteral(", ") + record.commit.shortHash() + u' ' + record.commit.message();
        if (record.completedAt)
            text += QStringLiteral(", ") + durationOf(record);
        return text;
    }
    case Qt::ToolTipRole:
        return record.commit.message();
    default:
        return {};
    }
}

QRect DeploymentHistoryDelegate::cardRect(const QRect& row) {
    return row.adjusted(0, kGap / 2, 0, -kGap / 2);
}

QRect DeploymentHistoryDelegate::openButtonRect(const QRect& row) {
    const QRect card = cardRect(row);
    // For a row at y 0 the card spans 2 to 79, so this strip starts at 79 - 26 = 53 and ends at
    // 74. The third text line in paint() starts at 2 + 8 + 44 = 54, which puts the button level
    // with the status line.
    const QRect lastLine(card.left(), card.bottom() - 26, card.width(), 22);
    return ui::RowButtons::layout(lastLine, openButton(), 36).value(0);
}

QSize DeploymentHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight + kGap};
}

namespace {

// Line 1: the target's name, its environment badge, and the start time at the right.
void paintTitleLine(QPainter* painter, const DeploymentRecord& record, const QRect& line, const QFont& base,
                    const ui::ThemeColors& colors) {
    painter->setFont(sized(base, 12, QFont::Medium));
    painter->setPen(colors.text);
    // The name gets at most half the line, so a long one still leaves room for the badge and the
    // time.
    const QString name =
        painter->fontMetrics().elidedText(record.target.name, Qt::ElideRight, line.width() / 2);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured before the font changes for the badge. With the line at 44 and a name 100 wide, the
    // badge starts at 44 + 100 + 8 = 152.
    const int x = line.left() + painter->fontMetrics().horizontalAdvance(name) + 8;
    if (const auto environment = configText(record.target.configuration, QStringLiteral("environment"))) {
        const QColor color = ui::namedColor(environmentColor(*environment));
        painter->setFont(sized(base, 10, QFont::Bold));
        const QString badge = environment->toUpper();
        const QRect badgeRect(x, line.top() + 1, painter->fontMetrics().horizontalAdvance(badge) + 10, 16);
        QPainterPath capsule;
        capsule.addRoundedRect(badgeRect, 4, 4);
        painter->fillPath(capsule, ui::withOpacity(color, 0.2));
        painter->setPen(color);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
    }
    // Font and pen are set again because drawing a badge changes both.
    painter->setFont(sized(base, 11));
    painter->setPen(colors.secondaryText);
    painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                      ui::relativeDate(record.startedAt, QDateTime::currentDateTimeUtc()));
}

// Line 2: the short hash, then the message on one line, cut off at the end.
void paintCommitLine(QPainter* painter, const DeploymentRecord& record, const QRect& line,
                     const QFont& base) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    painter->setFont(mono);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, record.commit.shortHash());
    // The advance has to be taken while the monospaced font is still set, or the message would
    // start at the wrong place.
    const int afterHash =
        line.left() + painter->fontMetrics().horizontalAdvance(record.commit.shortHash()) + 6;
    painter->setFont(sized(base, 11));
    const QRect messageRect(afterHash, line.top(), line.right() - afterHash, line.height());
    painter->drawText(messageRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(QStringLiteral("• ") + record.commit.message(),
                                                        Qt::ElideRight, messageRect.width()));
}

// Line 3: the status word, and the duration once the deployment has ended.
void paintStatusLine(QPainter* painter, const DeploymentRecord& record, const QRect& line, const QFont& base,
                     const ui::ThemeColors& colors) {
    const StatusLook look = statusLook(record.status);
    painter->setFont(sized(base, 11, QFont::Medium));
    painter->setPen(ui::namedColor(look.color));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, look.word);
    if (!record.completedAt)
        return;
    const int afterWord = line.left() + painter->fontMetrics().horizontalAdvance(look.word) + 6;
    painter->setFont(sized(base, 11));
    painter->setPen(colors.secondaryText);
    painter->drawText(QRect(afterWord, line.top(), line.right() - afterWord, line.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("• ") + durationOf(record));
}

} // namespace

void DeploymentHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = qobject_cast<const DeploymentHistoryModel*>(index.model());
    const DeploymentRecord* record = model ? model->recordAt(index) : nullptr;
    // Leaves before save(), so that save() and restore() stay paired.
    if (!record)
        return;
    const ui::ThemeColors colors = ui::currentColors();
    const StatusLook look = statusLook(record->status);
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    const bool current = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected;
    painter->fillPath(shape, current ? ui::withOpacity(colors.accent, 0.12) : colors.controlBackground);
    SymbolIcons::icon(look.symbol, ui::namedColor(look.color))
        .paint(painter, QRect(card.left() + 12, card.center().y() - 10, 20, 20));
    const int left = card.left() + 44;
    // With a card 400 wide at x 0, the right edge is 399 and the line is 399 - 30 - 44 = 325 wide.
    // It ends at 368, short of the chevron, which starts at 377.
    QRect line(left, card.top() + 8, card.right() - 30 - left, 18);
    // Has to run before the commit line, which sets no pen of its own and is drawn in the
    // secondary colour left behind here.
    paintTitleLine(painter, *record, line, option.font, colors);
    paintCommitLine(painter, *record, line.translated(0, 22), option.font);
    paintStatusLine(painter, *record, line.translated(0, 44), option.font, colors);
    if (hasUrl(*record))
        ui::RowButtons::paint(*painter, option, openButton(), {openButtonRect(option.rect)});
    SymbolIcons::icon(QStringLiteral("chevron.right"), colors.secondaryText)
        .paint(painter, QRect(card.right() - 22, card.center().y() - 6, 12, 12));
    painter->restore();
}

bool DeploymentHistoryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* history = qobject_cast<const DeploymentHistoryModel*>(model);
    const DeploymentRecord* record = history ? history->recordAt(index) : nullptr;
    // Rows without an address draw no button, so a click in that spot must count as one on the
    // row. Returning true marks the event as handled, but it does not keep the list view from
    // emitting clicked() as well.
    if (record && hasUrl(*record) &&
        ui::RowButtons::hit(event, openButton(), {openButtonRect(option.rect)}) == kOpenButton) {
        emit openRequested(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::deploy::views
