/*
 * Builds the small widgets and labels that screens share, and keeps their colours in step with the
 * look in force. Text, button and size variants are stored as dynamic properties followed by a
 * repolish, which leaves their appearance to the style. Colours held in a widget's own style sheet
 * or palette can go through followLook, whose event filter reruns a callback on palette notices.
 * Badge and StatusDot paint themselves from stored values, and larger pieces such as EmptyState
 * are assembled from these helpers.
 */
#include "ui/Widgets.h"

#include "platform/views/SymbolIcons.h"
#include "ui/ErrorDetails.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

const char* styleName(TextStyle style) {
    switch (style) {
    case TextStyle::LargeTitle:
        return "largeTitle";
    case TextStyle::Title2:
        return "title2";
    case TextStyle::Title3:
        return "title3";
    case TextStyle::Headline:
        return "headline";
    case TextStyle::Body:
        return "body";
    case TextStyle::Subheadline:
        return "subheadline";
    case TextStyle::Caption:
        return "caption";
    case TextStyle::Caption2:
        return "caption2";
    }
    return "body";
}

// A changed dynamic property does not restyle a widget by itself; unpolish and polish make the
// style look at it again. Call this after setting the property.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Watches its parent for the palette notices a switch of the look sends (the application's to
// every widget, the inherited one to widgets without a palette of their own).
class LookFollower : public QObject {
public:
    // The follower is the widget's child and is destroyed with it, so a callback may hold the bare
    // widget pointer.
    LookFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget)
        , m_apply(std::move(apply)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == parent() && !m_applying &&
            (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange)) {
            m_applying = true; // what `apply` sets may send a notice of its own
            m_apply();
            m_applying = false;
        }
        // The notice is not consumed: the widget still handles it after `apply` has run.
        return false;
    }

private:
    std::function<void()> m_apply;
    bool m_applying = false;
};

} // namespace

void followLook(QWidget* widget, std::function<void()> apply) {
    // The first run comes before the filter exists, so notices it causes are not answered. It must
    // also precede the move that hands `apply` over.
    apply();
    new LookFollower(widget, std::move(apply));
}

void setLookStyleSheet(QWidget* widget, std::function<QString()> sheet) {
    followLook(widget, [widget, sheet = std::move(sheet)] {
        const QString text = sheet();
        // Setting a style sheet restyles the widget even when the text is the same, so an
        // unchanged sheet is left alone.
        if (widget->styleSheet() != text)
            widget->setStyleSheet(text);
    });
}

void fillWithControlBackground(QWidget* widget) {
    widget->setAutoFillBackground(true);
    followLook(widget, [widget] {
        // Starts from the widget's present palette so that just Window, the role the automatic
        // fill paints with, is replaced. The notice setPalette causes is ignored through the
        // follower's m_applying flag.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, currentColors().controlBackground);
        widget->setPalette(palette);
    });
}

void setTextStyle(QLabel* label, TextStyle style, bool secondary) {
    label->setProperty("textStyle", QString::fromLatin1(styleName(style)));
    label->setProperty("secondary", secondary);
    repolish(label);
}

QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary) {
    auto* label = new QLabel(parent);
    // Set before the text: a new label guesses the format from the content and could take outside
    // text for markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTextStyle(label, style, secondary);
    return label;
}

void labelValue(QLabel* caption, QWidget* value) {
    caption->setBuddy(value);
    value->setAccessibleName({});
}

QLabel* makeRichLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary) {
    QLabel* label = makeLabel(text, style, parent, secondary);
    label->setTextFormat(Qt::RichText);
    return label;
}

void setButtonKind(QPushButton* button, ButtonKind kind) {
    // Indexed by the enumeration's value, so the order must match ButtonKind: Destructive is 3 and
    // gives "destructive".
    static const char* names[] = {"bordered", "prominent", "plain", "destructive"};
    button->setProperty("kind", QString::fromLatin1(names[static_cast<int>(kind)]));
    repolish(button);
}

QPushButton* makeButton(const QString& text, ButtonKind kind, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // An explicit name does not follow the text, so a later setText leaves it as it is.
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    setButtonKind(button, kind);
    return button;
}

void setSmallControl(QWidget* widget) {
    widget->setProperty("controlSize", QStringLiteral("small"));
    repolish(widget);
}

Card::Card(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("Card"));
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
}

Badge::Badge(qint64 count, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_color(color) {
    // Fixed in both directions, so layouts keep the capsule at sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(count));
}

void Badge::setCount(qint64 count) {
    if (m_count == count)
        return;
    m_count = count;
    setAccessibleName(QString::number(count));
    // More digits may need a wider capsule: this makes the layout ask sizeHint() again, while
    // update() repaints even if the size stays the same.
    updateGeometry();
    update();
}

void Badge::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize Badge::sizeFor(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 4;
    // The width never falls below the height, so short text gives a circle. With a font height of
    // 14 the capsule is 18 high; text 5 wide gives max(18, 17) = 18, text 20 wide gives 32.
    return {std::max(height, metrics.horizontalAdvance(text) + 12), height};
}

QSize Badge::sizeHint() const {
    // Must match the font set in paintEvent, or the capsule is measured for a different text width
    // than it draws.
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    return sizeFor(QString::number(m_count), f);
}

void Badge::paint(QPainter& painter, const QRect& rect, const QString& text, const QColor& background,
                  const QColor& foreground) {
    // The painter may belong to a delegate that goes on drawing, so its state is put back at the
    // end. The text uses the font the painter already holds, which the caller sets first.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    // The pen was switched off to give the capsule no outline; without one the text would not
    // appear.
    painter.setPen(foreground);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    paint(painter, rect(), QString::number(m_count), m_color, Qt::white);
}

StatusDot::StatusDot(const QColor& color, int diameter, QWidget* parent)
    : QWidget(parent)
    , m_color(color) {
    setFixedSize(diameter, diameter);
}

void StatusDot::setColor(const QColor& color) {
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // A circle, because the constructor fixes both sides to the same length.
    painter.drawEllipse(rect());
}

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : QLabel(title.toUpper(), parent) {
    setTextStyle(this, TextStyle::Caption2, true);
    setStyleSheet(QStringLiteral("font-weight: 600; padding-top: 8px;"));
}

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent)
    : QWidget(parent)
    , m_title(makeLabel(title, TextStyle::Title2, this))
    , m_description(makeLabel(ErrorDetails::firstLine(description), TextStyle::Body, this, true))
    , m_fullDescription(description)
    , m_layout(new QVBoxLayout(this)) {
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(symbol, currentColors().secondaryText).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setMinimumWidth(360);
    m_layout->addStretch();
    m_layout->addWidget(icon);
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_description);
    // Trimming first keeps a trailing line break from counting: a single line that ends in one
    // gets no details.
    if (description.trimmed().contains(u'\n')) {
        auto* details = new ErrorDetails(description, this);
        // The first line already stands in m_description.
        details->setSummaryVisible(false);
        details->setMinimumWidth(480);
        details->setMaximumWidth(640);
        m_layout->addWidget(details, 0, Qt::AlignHCenter);
    }
    // The stretches above and below centre the content; addAction relies on this one being the
    // last item.
    m_layout->addStretch();
    m_layout->setAlignment(Qt::AlignCenter);
    setAccessibleName(title);
}

QPushButton* EmptyState::addAction(const QString& text, ButtonKind kind) {
    auto* button = makeButton(text, kind, this);
    // Inserts before the closing stretch. Without details the layout starts with five items, so
    // the first button goes to index 4, under the description, and a second to 5, below the first.
    m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

QString EmptyState::title() const {
    return m_title->text();
}
QString EmptyState::description() const {
    return m_fullDescription;
}

ToolbarButton::ToolbarButton(const QString& symbol, const QString& text, QWidget* parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("ToolbarButton"));
    setIcon(paletteIcon(symbol)); // follows the look: visible on light and dark
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
}

// The colour is named by palette role rather than by value, so the line needs no followLook.
QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);")); // the separator colour of the look in force
    line->setFixedHeight(1);
    return line;
}

} // namespace velmora::ui
