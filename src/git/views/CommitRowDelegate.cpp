/*
 * Paints one commit as a row of fixed height, reading what it shows from the model's roles. The
 * hash badge and date are laid out from the top, the subject hangs below the badge, and the author
 * line is placed from the bottom edge up. Text sizes come from the metrics of the font set on the
 * painter, so each font must be set before its part is measured.
 */
#include "git/views/CommitRowDelegate.h"

#include "git/views/CommitListModel.h"
#include "git/views/RowPainting.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QPainter>
#include <QTextLayout>

namespace velmora::git::views {

namespace {

constexpr int kRowHeight = 92;

// The subject in at most two lines, the second elided.
void drawSubject(QPainter& painter, const QRect& rect, const QString& text) {
    const QFontMetrics metrics(painter.font());
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QStringList lines;
    // At most two lines are laid out; createLine gives an invalid line once the text is used up,
    // so a short subject ends the loop early.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength is read, as it decides where the line breaks.
        line.setLineWidth(rect.width());
        // The first line takes only its own characters, while the second takes all the remaining
        // text (length -1), so that elidedText can end it with an ellipsis when more is left than
        // fits.
        const QString part = text.mid(line.textStart(), i == 1 ? -1 : line.textLength());
        lines.append(i == 1 ? metrics.elidedText(part, Qt::ElideRight, rect.width()) : part.trimmed());
    }
    layout.endLayout();
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(rect.left(), rect.top() + i * metrics.lineSpacing(), rect.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}

} // namespace

QSize CommitRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The same height for every row, whatever the length of the subject, as the list's uniform
    // item sizes require.
    return {320, kRowHeight};
}

void CommitRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    // A row of 400 by 92 leaves 392 by 88 for the selection background, and 368 by 72 for the
    // content once the inner margins are taken off.
    const QRect rect = option.rect.adjusted(4, 2, -4, -2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::withOpacity(colors.accent, 0.2));
        painter->drawRoundedRect(rect, 8, 8);
    }
    const QRect inner = rect.adjusted(12, 8, -12, -8);
    // Hash badge and date.
    painter->setFont(rowFont(0.85, QFont::DemiBold, true));
    const QFontMetrics hashMetrics(painter->font());
    const QString hash = index.data(CommitListModel::ShortHashRole).toString();
    // The extra 16 and 8 become 8 pixels on each side and 4 above and below, since the hash is
    // drawn centred.
    const QRect badge(inner.left(), inner.top(), hashMetrics.horizontalAdvance(hash) + 16, hashMetrics.height() + 8);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::withOpacity(colors.accent, 0.2));
    painter->drawRoundedRect(badge, 6, 6);
    painter->setPen(colors.accent);
    painter->drawText(badge, Qt::AlignCenter, hash);
    painter->setFont(rowFont(0.85));
    painter->setPen(colors.secondaryText);
    painter->drawText(QRect(badge.right() + 8, badge.top(), inner.right() - badge.right() - 8, badge.height()),
                      Qt::AlignRight | Qt::AlignVCenter,
                      relativeDate(index.data(CommitListModel::DateRole).toDateTime(),
                                   QDateTime::currentDateTimeUtc()));
    // Subject.
    painter->setFont(rowFont(1.0, QFont::Medium));
    painter->setPen(colors.text);
    const QFontMetrics subject(painter->font());
    // Room for two lines is set aside even when the subject fills one, and the author's place does
    // not depend on it.
    drawSubject(*painter, QRect(inner.left(), badge.bottom() + 6, inner.width(), subject.lineSpacing() * 2),
                index.data().toString());
    // Author.
    painter->setFont(rowFont(0.85));
    painter->setPen(colors.secondaryText);
    const QFontMetrics author(painter->font());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with a bottom of 71 and
    // a height of 15 the line starts at 57 and covers 57 to 71.
    const QRect authorRow(inner.left(), inner.bottom() - author.height() + 1, inner.width(), author.height());
    paintSymbol(*painter, authorRow.left(), authorRow.center().y(), author.height(), QStringLiteral("person.circle"),
                colors.secondaryText);
    painter->drawText(authorRow.adjusted(author.height() + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(CommitListModel::AuthorRole).toString());
    painter->restore();
}

} // namespace velmora::git::views
