/*
 * Builds two small widgets for the mail screens out of plain labels: a centred placeholder and a
 * coloured badge. Both are created under the given parent, which then owns them; with a null
 * parent the caller does.
 */
#include "mail/views/MailPlaceholder.h"

#include "ui/Theme.h"

#include <QColor>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
}

QWidget* makePlaceholder(const QString& symbol, const QString& title, const QString& description,
                         QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"placeholder"_s);
    box->setAccessibleName(title);
    auto* layout = new QVBoxLayout(box);
    // This stretch and the equal one after the labels share the spare height, which centres the
    // group vertically.
    layout->addStretch();
    auto* icon = new QLabel(box);
    icon->setPixmap(ui::paletteIcon(symbol).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(u"placeholderTitle"_s);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(description, box);
    text->setObjectName(u"placeholderDescription"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // A palette role instead of a fixed colour lets the text follow a palette change.
    text->setForegroundRole(QPalette::PlaceholderText);
    for (QWidget* w :
         {static_cast<QWidget*>(icon), static_cast<QWidget*>(heading), static_cast<QWidget*>(text)})
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

QWidget* makeBadge(const QString& text, const QString& color, bool bold, QWidget* parent) {
    auto* badge = new QLabel(text, parent);
    badge->setAccessibleName(text);
    // The colour string is used twice, as it stands for the text and through QColor for the paler
    // background, so it has to be a form both style sheets and QColor read, such as "#1f6feb".
    badge->setStyleSheet(
        u"QLabel { color: %1; background: %2; border-radius: 5px; padding: 2px 7px; font-weight: %3; }"_s.arg(
            color, QColor(color).lighter(185).name(), bold ? u"bold"_s : u"normal"_s));
    return badge;
}

} // namespace velmora::mail
