/*
 * Draws the application's look over Qt's Fusion style. Widgets choose their look through dynamic
 * properties such as "kind", "segment" and "textStyle" and through object names. Fonts and text
 * colours are put on the widget by polish() and taken back by unpolish(), with the earlier values
 * kept as properties of the widget itself. Shapes are described by Box values: for push buttons
 * and line edits one helper feeds painting, size and contents rectangle alike, so these stay in
 * step. What matches no case goes on to the base style.
 */
#include "ui/AppStyle.h"

#include "ui/DeferredStyleIcon.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace velmora::ui {

namespace {

// A rounded box: the padding around the contents, a border of `border` pixels and a background.
struct Box {
    // Space between the inner edge of the border and the contents; the border's own width is added
    // by boxMargins().
    QMargins padding;
    int border = 0;
    qreal radius = 0;
    QColor background; // invalid: none
    QColor borderColor;
    QColor text; // invalid: the palette's
};

// The full distance from the outer edge to the contents. Padding of 12 and 4 with a border of 1
// gives 13 at the sides and 5 above and below.
QMargins boxMargins(const Box& box) {
    return box.padding + QMargins(box.border, box.border, box.border, box.border);
}

void paintBox(QPainter* painter, const QRect& rect, const Box& box) {
    // With neither border nor background there is nothing to draw, as for a plain button or a
    // field in a search bar.
    if (!box.background.isValid() && box.border == 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (box.border > 0) {
        painter->setPen(QPen(box.borderColor, box.border));
        painter->setBrush(box.background.isValid() ? QBrush(box.background) : QBrush());
        // A pen is centred on its path, so the path moves in by half the border to keep the stroke
        // inside the rectangle. For a border of 1 and a radius of 6, the path is inset by 0.5 with
        // a radius of 5.5, and the outer edge still curves at 6.
        const qreal half = box.border / 2.0;
        painter->drawRoundedRect(QRectF(rect).adjusted(half, half, -half, -half), box.radius - half,
                                 box.radius - half);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(box.background);
        painter->drawRoundedRect(QRectF(rect), box.radius, box.radius);
    }
    painter->restore();
}

QString stringProperty(const QWidget* widget, const char* name) {
    return widget->property(name).toString();
}

bool isSegment(const QWidget* widget) {
    return widget->property("segment").toBool();
}

bool hasName(const QWidget* widget, QLatin1StringView name) {
    return widget && widget->objectName() == name;
}

// Both the name and the class must match, so another kind of widget with the same object name
// keeps the base look.
bool isToolbarButton(const QWidget* widget) {
    return hasName(widget, QLatin1StringView("ToolbarButton")) && qobject_cast<const QToolButton*>(widget);
}

// The field of a search bar: no frame and no background of its own.
bool inSearchBar(const QWidget* widget) {
    // Walks up through all ancestors, so the field may sit inside further containers within the
    // bar.
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (hasName(parent, QLatin1StringView("SearchBar")) && qobject_cast<const QFrame*>(parent))
            return true;
    }
    return false;
}

// The pixel size and weight (0: the font's own) of a label's text style; size 0 for none.
struct TextFont {
    int pixelSize = 0;
    int weight = 0;
};

// An unknown or empty style name gives zeros, which polishFont() takes as no font of its own. A
// weight of 0, as in "title3", changes the size alone.
TextFont textFont(const QString& style) {
    static const std::pair<QLatin1StringView, TextFont> styles[] = {
        {QLatin1StringView("largeTitle"), {26, 700}}, {QLatin1StringView("title2"), {18, 600}},
        {QLatin1StringView("title3"), {15, 0}},        {QLatin1StringView("headline"), {13, 600}},
        {QLatin1StringView("subheadline"), {12, 0}},   {QLatin1StringView("caption"), {11, 0}},
        {QLatin1StringView("caption2"), {10, 0}},
    };
    for (const auto& [name, font] : styles) {
        if (style == name)
            return font;
    }
    return {};
}

// The font a widget's look asks for over its own: a label's text style, a prominent or small
// button's weight and size.
TextFont styledFont(const QWidget* widget) {
    if (qobject_cast<const QLabel*>(widget))
        return textFont(stringProperty(widget, "textStyle"));
    if (qobject_cast<const QPushButton*>(widget)) {
        // The two properties are independent: a button that is both prominent and small gets
        // weight 600 and 11 pixels, while one that is neither gets zeros and keeps its font.
        TextFont font;
        if (stringProperty(widget, "kind") == u"prominent")
            font.weight = 600;
        if (stringProperty(widget, "controlSize") == u"small")
            font.pixelSize = 11;
        return font;
    }
    return {};
}

// The text colour a widget's look asks for: a secondary label's, a prominent or destructive button's.
struct TextColor {
    QColor color; // invalid: the palette's
    // False leaves the palette's disabled colours alone, so a disabled widget does not keep the
    // styled colour.
    bool whenDisabled = true;
};

TextColor styledTextColor(const ThemeColors& c, const QWidget* widget) {
    if (qobject_cast<const QLabel*>(widget) && widget->property("secondary").toBool())
        return {c.secondaryText};
    if (qobject_cast<const QPushButton*>(widget)) {
        const QString kind = stringProperty(widget, "kind");
        if (kind == u"prominent")
            return {Qt::white, false}; // disabled keeps the palette's secondary text
        if (kind == u"destructive")
            return {QColor(0xFF3B30)};
    }
    return {};
}

// What polish changed on a widget, so unpolish can put it back.
constexpr char kSavedFont[] = "_velmora_style_font";
// Its presence also tells polishColor() that the original palette is already saved.
constexpr char kSavedPalette[] = "_velmora_style_palette";
// The font as the last polish left it, compared on the next polish to see whether something else
// has changed it since.
constexpr char kStyledFont[] = "_velmora_style_styled_font";

} // namespace

// The proxy style takes ownership of the Fusion style created here.
AppStyle::AppStyle(const ThemeColors& colors)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , m_colors(colors) {}

// The base style goes first, so the look's font and colours are applied on top of whatever it
// sets.
void AppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QPushButton*>(widget) || isToolbarButton(widget))
        widget->setAttribute(Qt::WA_Hover); // hover changes the border or the background
    polishFont(widget);
    polishColor(widget);
    // The overflow buttons Qt makes for a menu bar or tool bar too narrow for its items have no
    // name of their own for assistive technology.
    if (widget->accessibleName().isEmpty() && (widget->objectName() == QLatin1String("qt_toolbar_ext_button") ||
                                               widget->objectName() == QLatin1String("qt_menubar_ext_button")))
        widget->setAccessibleName(QStringLiteral("More items"));
}

// The look's font applies over the font the widget had before its first polish, also when it is
// polished again without unpolish in between (once explicitly, again when shown), as a style
// sheet's font does.
void AppStyle::polishFont(QWidget* widget) const {
    const TextFont font = styledFont(widget);
    if (font.pixelSize == 0 && font.weight == 0)
        return;
    const QVariant saved = widget->property(kSavedFont);
    if (saved.isValid()) {
        // Only a font that differs from the last styled one is redone, and then from the saved
        // original. Starting from the current font instead would carry over whatever had been set
        // in between.
        if (widget->font() == widget->property(kStyledFont).value<QFont>())
            return; // as the last polish left it
        widget->setFont(saved.value<QFont>());
    } else {
        // A widget that had no font of its own saves a default QFont. Setting that back later
        // makes it inherit again, whereas saving the inherited font would pin it for good.
        widget->setProperty(kSavedFont, widget->testAttribute(Qt::WA_SetFont) ? widget->font() : QFont());
    }
    QFont styled = widget->font();
    if (font.pixelSize > 0)
        styled.setPixelSize(font.pixelSize);
    if (font.weight > 0)
        styled.setWeight(static_cast<QFont::Weight>(font.weight));
    widget->setFont(styled);
    // Read back from the widget rather than taken from the local copy, because setFont() fills in
    // unset attributes from the inherited font and the later comparison must see that result.
    widget->setProperty(kStyledFont, widget->font());
}

void AppStyle::polishColor(QWidget* widget) const {
    const TextColor color = styledTextColor(m_colors, widget);
    if (color.color.isValid()) {
        // Saved only once: on a second polish the palette already holds the styled colour, and
        // saving it would lose the original. As with the font, a default palette stands for one
        // that was merely inherited.
        if (!widget->property(kSavedPalette).isValid())
            widget->setProperty(kSavedPalette,
                                widget->testAttribute(Qt::WA_SetPalette) ? widget->palette() : QPalette());
        QPalette palette = widget->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (group == QPalette::Disabled && !color.whenDisabled)
                continue;
            // Labels and buttons take their text from different palette roles, so all three text
            // roles get the colour.
            palette.setColor(group, QPalette::WindowText, color.color);
            palette.setColor(group, QPalette::Text, color.color);
            palette.setColor(group, QPalette::ButtonText, color.color);
        }
        widget->setPalette(palette);
    }
}

// Puts back what polish() saved and nothing else, so a widget that was given no font or colour is
// left untouched. Setting an invalid QVariant removes the property, and the next polish then saves
// the widget's font and palette afresh.
void AppStyle::unpolish(QWidget* widget) {
    const QVariant font = widget->property(kSavedFont);
    if (font.isValid()) {
        widget->setFont(font.value<QFont>());
        widget->setProperty(kSavedFont, QVariant());
        widget->setProperty(kStyledFont, QVariant());
    }
    const QVariant palette = widget->property(kSavedPalette);
    if (palette.isValid()) {
        widget->setPalette(palette.value<QPalette>());
        widget->setProperty(kSavedPalette, QVariant());
    }
    QProxyStyle::unpolish(widget);
}

namespace {

// Later steps override earlier ones, so their order counts. Hover and focus change colours only,
// while padding and border width depend on the properties alone; the size therefore stays the same
// as the pointer or focus moves.
Box pushButtonBox(const ThemeColors& c, const QStyleOption* option, const QWidget* widget) {
    const QString kind = stringProperty(widget, "kind");
    const QStyle::State state = option->state;
    Box box{QMargins(12, 4, 12, 4), 1, 6, c.controlBackground, c.separator, {}};
    if (state & QStyle::State_MouseOver)
        box.borderColor = c.accent;
    if (kind == u"prominent") {
        // Fill and border share one colour, so no outline shows. The disabled case comes second
        // and replaces the accent with a faint grey, made from the secondary text colour at 0.15
        // opacity.
        box.background = box.borderColor = c.accent;
        if (!(state & QStyle::State_Enabled))
            box.background = box.borderColor = withOpacity(c.secondaryText, 0.15);
    }
    if (isSegment(widget) && (state & QStyle::State_On))
        box.background = box.borderColor = c.accent;
    if (state & QStyle::State_HasFocus)
        box.borderColor = c.accent;
    // Comes after the state steps so that nothing they set is seen: with a border of 0 the border
    // colour goes unused, and the background is cleared.
    if (kind == u"plain") {
        box.border = 0;
        box.background = QColor();
        box.padding = QMargins(4, 2, 4, 2);
    }
    // Comes last, so it also replaces the padding of a plain button: one that is small and plain
    // has 8 and 2 with no border.
    if (stringProperty(widget, "controlSize") == u"small")
        box.padding = QMargins(8, 2, 8, 2);
    return box;
}

// The white text set here for a checked segment reaches the label through setTextColor().
Box segmentToolButtonBox(const ThemeColors& c, const QStyleOption* option) {
    Box box{QMargins(6, 2, 6, 2), 1, 5, c.controlBackground, c.separator, {}};
    if (option->state & QStyle::State_On) {
        box.background = box.borderColor = c.accent;
        box.text = Qt::white;
    }
    return box;
}

Box lineEditBox(const ThemeColors& c, const QStyleOption* option, const QWidget* widget) {
    // The bar draws the box around the field, so the field draws none. Its padding is the usual
    // one, but without a border it is 2 pixels smaller each way.
    if (inSearchBar(widget))
        return Box{QMargins(6, 4, 6, 4), 0, 6, {}, {}, {}};
    Box box{QMargins(6, 4, 6, 4), 1, 6, c.controlBackground, c.separator, {}};
    if (option->state & QStyle::State_HasFocus)
        box.borderColor = c.accent;
    return box;
}

// The frames the look draws itself: a card and a search bar (a rounded bordered box).
std::optional<Box> frameBox(const ThemeColors& c, const QWidget* widget) {
    // Returning nothing tells the callers to go on to their other cases. The name alone is not
    // enough: the widget must be a QFrame.
    if (!widget || !qobject_cast<const QFrame*>(widget))
        return std::nullopt;
    const QString name = widget->objectName();
    if (name == u"Card")
        return Box{{}, 1, 12, c.controlBackground, c.separator, {}};
    if (name == u"SearchBar")
        return Box{{}, 1, 8, c.controlBackground, c.separator, {}};
    return std::nullopt;
}

// A header bar keeps its frame and gets the control background below it.
bool isHeaderBar(const QWidget* widget) {
    return hasName(widget, QLatin1StringView("HeaderBar")) && qobject_cast<const QFrame*>(widget);
}

bool isSwatch(const QWidget* widget) {
    return hasName(widget, QLatin1StringView("Swatch")) && qobject_cast<const QToolButton*>(widget);
}

// Tool buttons with the segment property are told apart from push buttons with the same property,
// which pushButtonBox() handles.
bool isSegmentToolButton(const QWidget* widget) {
    return qobject_cast<const QToolButton*>(widget) && isSegment(widget);
}

template <typename Option>
void setTextColor(Option& option, const Box& box) {
    // A box without a text colour leaves the option's palette as it came. Otherwise the disabled
    // group is set too, so the text stays readable on the accent in that state.
    if (!box.text.isValid())
        return;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::ButtonText, box.text);
        option.palette.setColor(group, QPalette::WindowText, box.text);
    }
}

} // namespace

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    case PE_PanelLineEdit:
        // The panel paints background and border together, which is why PE_FrameLineEdit below
        // draws nothing for the same widget. Line edit panels of other widgets go to the base
        // style.
        if (qobject_cast<const QLineEdit*>(widget)) {
            paintBox(painter, option->rect, lineEditBox(m_colors, option, widget));
            return;
        }
        break;
    case PE_FrameLineEdit:
        if (qobject_cast<const QLineEdit*>(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// A push button is drawn in parts: CE_PushButton asks for the bevel, the label and perhaps a focus
// rectangle through proxy(), and the first two come back to the cases below.
void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    switch (element) {
    case CE_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && qobject_cast<const QPushButton*>(widget)) {
            proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
            QStyleOptionButton label(*button);
            label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
            proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
            // The extra rectangle appears only when focus is being moved by keyboard. With a mouse
            // click the accent border from pushButtonBox() is the only sign of focus.
            if ((button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange)) {
                QStyleOptionFocusRect focus;
                // Copies the part shared by all style options, such as state and palette; the
                // rectangle is replaced on the next line.
                focus.QStyleOption::operator=(*button);
                focus.rect = proxy()->subElementRect(SE_PushButtonFocusRect, button, widget);
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && qobject_cast<const QPushButton*>(widget)) {
            const Box box = pushButtonBox(m_colors, option, widget);
            paintBox(painter, option->rect, box);
            if (button->features & QStyleOptionButton::HasMenu) {
                // The menu arrow sits in the bottom right corner inside the border.
                const int indicator = proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget);
                const QRect inside = option->rect.adjusted(box.border, box.border, -box.border, -box.border);
                QStyleOption arrow(*button);
                // QRect::right() is the last pixel inside, hence the + 1. With a right edge of 98
                // and an indicator of 12, the arrow starts at 87 and covers 87 to 98.
                arrow.rect = QRect(inside.right() - indicator + 1, inside.bottom() - indicator + 1, indicator,
                                   indicator);
                proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            }
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && qobject_cast<const QPushButton*>(widget)) {
            QStyleOptionButton label(*button);
            // The bevel has drawn the arrow and SE_PushButtonContents has already given up its
            // width, so the flag is cleared to keep the base style from allowing for the menu
            // again.
            label.features &= ~QStyleOptionButton::HasMenu;
            if (isSegment(widget) && (button->state & State_On)) {
                // Works on a copy of the option, so white text on the accent applies to this
                // drawing only and not to the widget's palette.
                for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    label.palette.setColor(group, QPalette::ButtonText, Qt::white);
            }
            // Calls the base class directly, as going through proxy() with the same element would
            // come straight back here.
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        // A frame with a box is complete once painted. A list view gets no frame at all, matching
        // SE_ShapedFrameContents, which hands it the whole rectangle.
        if (const std::optional<Box> box = frameBox(m_colors, widget)) {
            paintBox(painter, option->rect, *box);
            return;
        }
        if (qobject_cast<const QListView*>(widget))
            return;
        // Does not return: the fill goes down first and the base style then draws the frame over
        // it.
        if (isHeaderBar(widget))
            painter->fillRect(option->rect, m_colors.controlBackground);
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Takes over three kinds of tool button: segments, toolbar buttons and swatches. Each is painted
// as a box with the label inside it, and everything else goes to the base style.
void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (control != CC_ToolButton || !tool || !widget) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    Box box;
    if (isSegmentToolButton(widget)) {
        box = segmentToolButtonBox(m_colors, option);
    } else if (isToolbarButton(widget)) {
        // Has no background until the pointer is over an enabled button. The margins must equal
        // those added in sizeFromContents(), or the label would not fit the space reserved for it.
        box = Box{QMargins(8, 4, 8, 4), 0, 6, {}, {}, {}};
        if ((option->state & State_MouseOver) && (option->state & State_Enabled))
            box.background = withOpacity(m_colors.secondaryText, 0.15);
    } else if (!isSwatch(widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    paintBox(painter, option->rect, box);
    QStyleOptionToolButton label(*tool);
    label.rect = option->rect.marginsRemoved(boxMargins(box));
    // The box already shows the checked state, so the label is drawn without the pressed, checked
    // and raised flags and the base style does not vary it for them.
    label.state &= ~(State_Sunken | State_On | State_Raised);
    setTextColor(label, box);
    proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);
}

// Adds the same margins that subElementRect() takes off. A normal push button with contents of 60
// by 16 becomes 86 by 26: 24 and 8 of padding plus 2 of border each way.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    switch (type) {
    case CT_PushButton:
        if (qobject_cast<const QPushButton*>(widget))
            return size.grownBy(boxMargins(pushButtonBox(m_colors, option, widget)));
        break;
    case CT_LineEdit:
        if (qobject_cast<const QLineEdit*>(widget))
            return size.grownBy(boxMargins(lineEditBox(m_colors, option, widget)));
        break;
    case CT_ToolButton: {
        // A boxed tool button is 3 pixels larger each way than its contents and box.
        const QSize contents = size + QSize(3, 3);
        // A segment with contents of 40 by 16 becomes 43 by 19, then 57 by 25 with padding of 6
        // and 2 and a border of 1.
        if (isSegmentToolButton(widget))
            return contents.grownBy(boxMargins(segmentToolButtonBox(m_colors, option)));
        // Contents of 16 by 16 become 19 by 19, then 35 by 27 with these margins.
        if (isToolbarButton(widget))
            return contents.grownBy(QMargins(8, 4, 8, 4));
        if (isSwatch(widget))
            return contents;
        break;
    }
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    switch (element) {
    case SE_LineEditContents:
        if (qobject_cast<const QLineEdit*>(widget))
            return option->rect.marginsRemoved(boxMargins(lineEditBox(m_colors, option, widget)));
        break;
    case SE_PushButtonContents:
    case SE_PushButtonFocusRect:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && qobject_cast<const QPushButton*>(widget)) {
            QRect contents = option->rect.marginsRemoved(boxMargins(pushButtonBox(m_colors, option, widget)));
            // Only the contents make room for the menu arrow; the focus rectangle still goes
            // around both. The arrow is taken off the right edge whatever the layout direction, as
            // the bevel draws it there.
            if (element == SE_PushButtonContents && (button->features & QStyleOptionButton::HasMenu))
                contents.setRight(contents.right() - proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget));
            return contents;
        }
        break;
    case SE_FrameContents:
    case SE_ShapedFrameContents:
        // Keeps a card's or search bar's contents inside its one pixel border, since their boxes
        // have no padding of their own.
        if (const std::optional<Box> box = frameBox(m_colors, widget))
            return option->rect.marginsRemoved(boxMargins(*box));
        if (qobject_cast<const QListView*>(widget))
            return option->rect;
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_PopupFrameStyle)
        return QFrame::NoFrame; // the list fills the popup, as borderless as every list
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// For the two overflow arrows the base style is handed on to load the image later, and the
// direction is read now from the option, or from the application when there is none.
QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    // Every menu bar and tool bar asks for its overflow arrow when it is made; the arrow shows only
    // on a bar too narrow for its items, so its images are read when it is first drawn.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return deferredStandardIcon(*baseStyle(), which,
                                    option ? option->direction : QGuiApplication::layoutDirection());
    return QProxyStyle::standardIcon(which, option, widget);
}

// Repeats the default box of pushButtonBox() as style sheet text: padding of 12 and 4, a border of
// 1 and a radius of 6, so a change there must be made here too. arg() fills in every %1, and the
// state suffixes follow it directly, so pass a single selector: with "A, B" the hover rule would
// cover B in that state but A in all states.
QString pushButtonRules(const QString& selector) {
    // Palette colours (button: the control background, mid: the separator, highlight: the accent)
    // follow later changes of the look, as the application style's own do.
    return QStringLiteral("%1 { padding: 4px 12px; border-radius: 6px; border: 1px solid palette(mid); "
                          "background: palette(button); } %1:hover, %1:focus { border-color: palette(highlight); } ")
        .arg(selector);
}

} // namespace velmora::ui
