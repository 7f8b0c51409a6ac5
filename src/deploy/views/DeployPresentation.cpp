/*
 * Turns deployment data into what the deploy screens show, and builds the small labels, rows and
 * cards they share. The first functions are plain conversions from a status, name, number or text
 * to a symbol, colour, word or link, with a neutral fallback for input they do not know. The rest
 * create widgets or layouts; the caller places them, and Qt's parent and layout ownership then
 * decides when they are deleted.
 */
#include "deploy/views/DeployPresentation.h"

#include "platform/views/SymbolIcons.h"

#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace velmora::deploy::views {

using ui::NamedColor;

// There is no default case, so a compiler that checks enum switches can point out a status added
// later. The last return covers a value outside the enum with a gray clock and no word.
StatusLook statusLook(DeploymentStatus status) {
    switch (status) {
    case DeploymentStatus::Pending:
        return {QStringLiteral("clock"), NamedColor::Orange, QStringLiteral("Pending")};
    case DeploymentStatus::Running:
        return {QStringLiteral("arrow.clockwise"), NamedColor::Blue, QStringLiteral("Running")};
    case DeploymentStatus::Success:
        return {QStringLiteral("checkmark.circle.fill"), NamedColor::Green, QStringLiteral("Success")};
    case DeploymentStatus::Failed:
        return {QStringLiteral("xmark.circle.fill"), NamedColor::Red, QStringLiteral("Failed")};
    case DeploymentStatus::Cancelled:
        return {QStringLiteral("stop.circle.fill"), NamedColor::Gray, QStringLiteral("Cancelled")};
    }
    return {QStringLiteral("clock"), NamedColor::Gray, QString()};
}

// The table is built once, on the first call, and is looked up by the text colorName gives, case
// included.
NamedColor typeColor(const DeploymentType& type) {
    static const QHash<QString, NamedColor> colors{
        {QStringLiteral("purple"), NamedColor::Purple}, {QStringLiteral("blue"), NamedColor::Blue},
        {QStringLiteral("orange"), NamedColor::Orange}, {QStringLiteral("green"), NamedColor::Green},
        {QStringLiteral("red"), NamedColor::Red},       {QStringLiteral("indigo"), NamedColor::Indigo}};
    return colors.value(colorName(type), NamedColor::Gray);
}

NamedColor environmentColor(const QString& environment) {
    const QString name = environment.toLower();
    if (name == u"production" || name == u"prod")
        return NamedColor::Red;
    if (name == u"staging" || name == u"stage")
        return NamedColor::Orange;
    if (name == u"development" || name == u"dev")
        return NamedColor::Blue;
    return NamedColor::Gray;
}

// Anything that is neither a letter nor a digit starts a new word, so "pre-PROD_eu" becomes
// "Pre-Prod_Eu". A digit counts as part of a word: "web2APP" becomes "Web2app", with no capital
// after the 2.
QString capitalizedWords(const QString& text) {
    QString result = text.toLower();
    bool atWordStart = true;
    for (QChar& c : result) {
        if (c.isLetterOrNumber()) {
            if (atWordStart)
                c = c.toUpper();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return result;
}

QString formatDuration(double seconds) {
    // Converting a double outside the range of qint64 is undefined, so the bound is tested first.
    // The maximum rounds up to 2^63 as a double, which is why the test is >= and not >. Such a
    // huge value also reads "0s".
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("0s");
    const auto whole = static_cast<qint64>(seconds);
    if (whole < 60)
        return QString::number(whole) + u's';
    // Minutes are not folded into hours: 3725.9 becomes 3725, which gives "62m 5s".
    return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
}

// A missing entry gives an empty list. "a, b,,c" gives "a", " b" and "c", the space before b kept.
QStringList serverList(const QVariantMap& configuration) {
    const auto servers = configText(configuration, QStringLiteral("servers"));
    return servers ? servers->split(u',', Qt::SkipEmptyParts) : QStringList();
}

std::optional<QUrl> browsableUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // The host test turns away text that parses but names no server, such as "example.com/app",
    // which is a relative path without a scheme.
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

QLabel* makeSymbol(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    label->setAccessibleName(symbol);
    return label;
}

QLabel* makeTintedCapsule(const QString& text, const QColor& color, int radius, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // environment and status names come from outside
    label->setText(text);
    // HexArgb keeps the alpha in the background colour; the plain name() would drop it and paint
    // the capsule solid.
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: 2px 8px;"
                                        " font-size: 11px; font-weight: 600;")
                             .arg(color.name(), ui::withOpacity(color, 0.2).name(QColor::HexArgb))
                             .arg(radius));
    return label;
}

QLabel* makeMonospaced(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // hashes, paths and log text from outside
    label->setText(text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void setColor(QLabel* label, const QColor& color, bool medium) {
    // This replaces the label's whole style sheet, so calling it on a capsule would remove the
    // capsule's background and padding.
    label->setStyleSheet(QStringLiteral("color: %1;%2")
                             .arg(color.name(), medium ? QStringLiteral(" font-weight: 500;") : QString()));
}

ui::Card* makeTitledCard(const QString& title, int spacing, QWidget* parent) {
    auto* card = new ui::Card(parent);
    card->contentLayout()->setSpacing(spacing);
    card->contentLayout()->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, card));
    return card;
}

// With a label width, the names line up in a column and the value takes the rest of the row, which
// gives wrapped text its room. With 0, both keep their natural width and the stretch pushes them
// left. The name label has no parent until the row is added to a widget's layout.
QHBoxLayout* makeValueRow(const QString& label, QWidget* value, int labelWidth) {
    auto* row = new QHBoxLayout;
    auto* name = ui::makeLabel(label, ui::TextStyle::Subheadline, nullptr, true);
    if (labelWidth > 0)
        name->setFixedWidth(labelWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setBuddy(value); // read as the value's label
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(value, labelWidth > 0 ? 1 : 0);
    if (labelWidth == 0)
        row->addStretch(1);
    return row;
}

QLabel* makeValue(const QString& text, QWidget* parent) {
    auto* label = ui::makeLabel(text, ui::TextStyle::Subheadline, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// Widgets are deleted at once, not on a later turn of the event loop, so this must not run from a
// signal of a widget inside the layout.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For a widget the item is a separate wrapper, but for a nested layout the item is the
        // layout itself, so this line deletes the inner layout once the recursion has emptied it.
        delete item;
    }
}

} // namespace velmora::deploy::views
