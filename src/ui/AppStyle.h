#pragma once

#include "ui/Theme.h"

#include <QProxyStyle>

namespace velmora::ui {

// The application's look over Fusion: rounded bordered push buttons, fields and cards, the text
// styles of labels and the accent on hover, focus and checked segments. Widgets ask for a look
// through dynamic properties and object names, read when the widget is polished:
//   QLabel      textStyle (largeTitle, title2, title3, headline, subheadline, caption, caption2),
//               secondary (true: the secondary text colour)
//   QPushButton kind (prominent, plain, destructive), segment (true: checked is accent-filled),
//               controlSize (small)
//   QToolButton segment (true), object name ToolbarButton or Swatch
//   QFrame      object name Card, HeaderBar or SearchBar (whose fields have no frame)
// A widget's own style sheet is drawn over this style and takes precedence where it says something.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit AppStyle(const ThemeColors& colors);

    const ThemeColors& colors() const { return m_colors; }

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    void polishFont(QWidget* widget) const;
    void polishColor(QWidget* widget) const;

    ThemeColors m_colors;
};

// The style sheet rules of the bordered push button for `selector`: padding, border, background and
// the accent border on hover and focus, in the colours of the look in force. A push button whose own
// style sheet draws part of the button draws all of it, so that sheet starts with these and changes
// what differs.
QString pushButtonRules(const QString& selector = QStringLiteral("QPushButton"));

} // namespace velmora::ui
