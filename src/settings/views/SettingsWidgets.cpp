/*
 * Small building blocks shared by the settings cards: caption labels, status marks, text helpers
 * for paths and names, and a button that paints itself as a pull-down menu. The functions keep no
 * state; the labels they return belong to the parent passed in. A mark starts blank from newMark()
 * and gets its picture and spoken name from setMark(), which can be called again whenever the
 * result changes.
 */
#include "settings/views/SettingsWidgets.h"

#include "platform/views/SymbolIcons.h"
#include "ui/AccessibleRole.h"

#include <QDir>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace velmora::settingsui {

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Scaled from the label's own font, so captions follow the application's text size: 10 pt
    // becomes 9 pt.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    // Short captions sit in rows beside other controls and must not break; hints may wrap.
    label->setWordWrap(text.size() > 40);
    label->setAccessibleName(text);
    return label;
}

QLabel* newMark(QWidget* parent) {
    auto* mark = new QLabel(parent);
    mark->setFixedSize(16, 16);
    return mark;
}

// Picture, "valid" property and accessible name all carry the same outcome, so they have to change
// together.
void setMark(QLabel* mark, bool ok) {
    const QIcon icon =
        ok ? SymbolIcons::icon(QStringLiteral("checkmark.circle.fill"), QColor(0x34, 0xC7, 0x59))
           : SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), QColor(0xFF, 0x3B, 0x30));
    mark->setPixmap(icon.pixmap(14, 14));
    mark->setProperty("valid", ok);
    mark->setAccessibleName(ok ? QStringLiteral("Valid") : QStringLiteral("Invalid"));
}

// The slash in the prefix test keeps sibling folders apart: with the home "/home/ann",
// "/home/ann/sites/" gives "~/sites", but "/home/anna" is no match. A path outside the home comes
// back exactly as given, not in its cleaned form.
QString abbreviateHome(const QString& path, const HomePaths& home) {
    const QString clean = QDir::cleanPath(path);
    if (clean == home.home())
        return QStringLiteral("~");
    if (clean.startsWith(home.home() + QLatin1Char('/')))
        return QLatin1Char('~') + clean.mid(home.home().size());
    return path;
}

QString capitalized(const QString& text) {
    QString result = text.toLower();
    bool startOfWord = true;
    for (QChar& c : result) {
        if (startOfWord && c.isLetter())
            c = c.toUpper();
        // Digits do not start a new word, so "php8x" becomes "Php8x", while "linux-mint" becomes
        // "Linux-Mint".
        startOfWord = !c.isLetterOrNumber();
    }
    return result;
}

MenuFaceButton::MenuFaceButton(QWidget* parent)
    : QPushButton(parent) {
    ui::exposeMenuButton(this);
}

void MenuFaceButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // Without this the style could draw its own menu arrow beside the chevron painted below.
    option.features &= ~QStyleOptionButton::HasMenu;
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect inner = rect().adjusted(8, 4, -8, -4);
    // In a 120 by 28 button the inner area ends at x = 111, so the chevron starts at 101 and the
    // text stops 14 pixels short of the inner edge.
    const QRect chevron(inner.right() - 10, inner.center().y() - 5, 10, 10);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(inner.adjusted(0, 0, -chevron.width() - 4, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    SymbolIcons::icon(QStringLiteral("chevron.down"), palette().color(QPalette::PlaceholderText))
        .paint(&painter, chevron);
}

} // namespace velmora::settingsui
