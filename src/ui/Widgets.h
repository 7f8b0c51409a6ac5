#pragma once

#include "ui/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <functional>

class QVBoxLayout;
class QLineEdit;

namespace velmora::ui {

// The text styles the screens are described in, mapped to one font size each by the application style.
enum class TextStyle { LargeTitle, Title2, Title3, Headline, Body, Subheadline, Caption, Caption2 };

// The text is shown as it stands (plain text): a label may show outside text (a commit message, a
// server's name), whose markup must not turn into bold, colours or local images.
QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent = nullptr, bool secondary = false);
// For the application's own texts that hold markup; never for outside text.
QLabel* makeRichLabel(const QString& text, TextStyle style, QWidget* parent = nullptr, bool secondary = false);
void setTextStyle(QLabel* label, TextStyle style, bool secondary = false);
// A caption beside the value it names ("Adapter" beside "SQLite"): a screen reader reads the value
// by its own text and hears the caption as its label (the caption's buddy relation), so the value
// must not carry the caption as its accessible name. Both must have the same parent widget.
void labelValue(QLabel* caption, QWidget* value);

enum class ButtonKind { Bordered, Prominent, Plain, Destructive };
// A push button whose accessible name is its text.
QPushButton* makeButton(const QString& text, ButtonKind kind, QWidget* parent = nullptr);
void setButtonKind(QPushButton* button, ButtonKind kind);
void setSmallControl(QWidget* widget);

// For colours a widget takes into a style sheet or a palette of its own, which a switch of the
// light or dark look (or of the accent) does not reach by itself: runs `apply` now and again after
// each such switch, for as long as the widget lives.
void followLook(QWidget* widget, std::function<void()> apply);
// A style sheet built from the look's colours, built again after each switch of the look.
void setLookStyleSheet(QWidget* widget, std::function<QString()> sheet);
// The widget is filled with the control background of the look in force (a header or tab bar).
void fillWithControlBackground(QWidget* widget);

// A rounded box on the control background; content goes into layout().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
};

// A count in a capsule of the given colour (white bold text), as on the sidebar's inbox item.
class Badge : public QWidget {
    Q_OBJECT
public:
    Badge(qint64 count, const QColor& color, QWidget* parent = nullptr);
    void setCount(qint64 count);
    void setColor(const QColor& color);
    qint64 count() const { return m_count; }
    QSize sizeHint() const override;

    // The capsule drawn into a rectangle, for delegates that paint rows.
    static void paint(QPainter& painter, const QRect& rect, const QString& text, const QColor& background,
                      const QColor& foreground);
    static QSize sizeFor(const QString& text, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
    QColor m_color;
};

// A filled circle in one colour.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(const QColor& color, int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A list section's title in upper case, small, semibold and secondary.
class SectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

// A screen's "nothing here" state: a symbol, a title, a description and an optional action.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const QString& description,
               QWidget* parent = nullptr);
    // Adds a prominent button below the description; returns it for connecting.
    QPushButton* addAction(const QString& text, ButtonKind kind = ButtonKind::Prominent);
    QString title() const;
    // The whole description; a long one (a tool's error output) shows its first line, with the
    // rest behind "Show Details", scrollable and selectable.
    QString description() const;

private:
    QLabel* m_title;
    QLabel* m_description;
    QString m_fullDescription;
    QVBoxLayout* m_layout;
};

// A toolbar button with a symbol and a text; the text is its accessible name (or `accessibleName`
// for an icon-only button).
class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);
};

// A horizontal rule in the separator colour.
QFrame* makeDivider(QWidget* parent = nullptr);

} // namespace velmora::ui
