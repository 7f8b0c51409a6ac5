/*
 * Keeps the inbox messages in m_emails and draws each as a row of two or three lines. Data goes in
 * through setEmails(), comes out of data() as a whole Email under EmailRole, and is unpacked by
 * both sizeHint() and paint(). Those two have to agree on the layout: the margins, line height and
 * gaps that sizeHint() adds up are the space paint() fills, so a change to one needs a matching
 * change in the other.
 */
#include "mail/views/EmailListModel.h"

#include "mail/EmailExport.h"
#include "ui/Theme.h"

#include <QPainter>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
constexpr int kMargin = 4;
constexpr int kSpacing = 4;
const QColor kBlue(0x1f, 0x6f, 0xeb);
} // namespace

// The full reset makes views drop their selection and persistent indexes, so a caller that wants
// the same message selected afterwards has to find its new row with rowOf().
void EmailListModel::setEmails(QList<Email> emails) {
    beginResetModel();
    m_emails = std::move(emails);
    endResetModel();
}

// A linear scan that stops at the first match; -1 means the id is not in the current list.
int EmailListModel::rowOf(const QUuid& id) const {
    for (int i = 0; i < m_emails.size(); ++i)
        if (m_emails[i].id == id)
            return i;
    return -1;
}

// A valid parent is itself a row, and the rows of a flat list have no children.
int EmailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_emails.size());
}

QVariant EmailListModel::data(const QModelIndex& index, int role) const {
    // Refuses invalid, foreign and out-of-range indexes, which keeps the m_emails lookup below
    // within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Email& e = m_emails[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return e.subject;
    case Qt::AccessibleTextRole:
        // Puts into words what the row shows by dot and font weight, for example "Unread. Hello,
        // From: Ann, shop"; for a read message the prefix is left out.
        return QString((e.isRead ? QString() : u"Unread. "_s) + e.subject + u", "_s +
                       EmailRowDelegate::senderText(e) + u", "_s + e.siteId);
    case Qt::ToolTipRole:
        return e.from.displayName();
    case EmailRole:
        return QVariant::fromValue(e);
    case IdRole:
        return e.id;
    default:
        return {};
    }
}

QString EmailRowDelegate::senderText(const Email& e) {
    return u"From: "_s + (e.from.name ? *e.from.name : e.from.email);
}

QSize EmailRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = option.fontMetrics.height();
    const Email e = index.data(EmailListModel::EmailRole).value<Email>();
    const int lines = e.attachments.isEmpty() ? 2 : 3;
    // With a 16 pixel line, two lines give 8 + 6 + 32 + 4 + 4 = 54 and three give 8 + 6 + 48 + 8 +
    // 4 = 74.
    return {300, 2 * kMargin + 6 + lines * line + (lines - 1) * kSpacing + 4};
}

void EmailRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The selected row is tinted with the accent colour rather than filled with it.
    if (option.state & QStyle::State_Selected) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlphaF(0.12f);
        p->fillRect(option.rect, tint);
    }
    const Email e = index.data(EmailListModel::EmailRole).value<Email>();
    const QRect r = option.rect.adjusted(8, kMargin + 3, -8, -kMargin);
    const int line = option.fontMetrics.height();
    const QColor secondary = option.palette.color(QPalette::PlaceholderText);
    // The view uses the same painter for its other rows, so the pen, brush, font and render hint
    // changed below are put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Line 1: unread dot, subject, age.
    QRect l1(r.left(), r.top(), r.width(), line);
    p->setPen(Qt::NoPen);
    // A read message gets a transparent dot; the subject starts 14 pixels in either way, so
    // subjects stay aligned.
    p->setBrush(e.isRead ? QColor(Qt::transparent) : kBlue);
    p->drawEllipse(QRect(l1.left(), l1.center().y() - 4, 8, 8));
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QString age = email_text::relativeAge(e.timestamp, QDateTime::currentDateTimeUtc());
    const int ageWidth = QFontMetrics(small).horizontalAdvance(age);
    p->setFont(small);
    p->setPen(secondary);
    p->drawText(QRect(l1.right() - ageWidth, l1.top(), ageWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                age);
    QFont subjectFont = option.font;
    subjectFont.setWeight(e.isRead ? QFont::Normal : QFont::DemiBold);
    p->setFont(subjectFont);
    p->setPen(option.palette.color(QPalette::Text));
    // The age is measured first because the subject gets what is left: with a width of 284 and an
    // age 30 wide, 284 - 14 - 30 - 8 = 232 pixels, and longer text is elided.
    const QRect subjectRect(l1.left() + 14, l1.top(), l1.width() - 14 - ageWidth - 8, line);
    p->drawText(subjectRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(subjectFont).elidedText(e.subject, Qt::ElideRight, subjectRect.width()));
    // Line 2: sender and site badge.
    QRect l2(r.left(), l1.bottom() + kSpacing, r.width(), line);
    p->setFont(small);
    const QFontMetrics sm(small);
    const int badgeWidth = sm.horizontalAdvance(e.siteId) + 12;
    const QRect badge(l2.right() - badgeWidth, l2.top(), badgeWidth, line);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 26));
    p->drawRoundedRect(badge, 4, 4);
    p->setPen(kBlue);
    p->drawText(badge, Qt::AlignCenter, e.siteId);
    p->setPen(secondary);
    const QRect fromRect(l2.left(), l2.top(), l2.width() - badgeWidth - 8, line);
    p->drawText(fromRect, Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(senderText(e), Qt::ElideRight, fromRect.width()));
    // Line 3: attachments.
    if (!e.attachments.isEmpty()) {
        QRect l3(r.left(), l2.bottom() + kSpacing, r.width(), line);
        ui::paletteIcon(u"paperclip"_s).paint(p, QRect(l3.left(), l3.top() + (line - 12) / 2, 12, 12));
        p->drawText(l3.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    email_text::attachmentCount(int(e.attachments.size())));
    }
    p->restore();
}

} // namespace velmora::mail
