#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace velmora::sites::views {

// A symbol and a text in one colour: the notices of the aliases screen and the verdict under an
// alias field. Hidden while the text is empty.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void show(const QString& symbol, const QColor& color, const QString& text);
    void clear();
    QString text() const;
    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QString m_symbol;
    QColor m_color;
};

// A notice that goes by itself `lifetime` after it appeared. A new text while it is shown keeps
// the timer that is already running.
class TimedNotice : public StatusLine {
    Q_OBJECT
public:
    TimedNotice(const QString& symbol, const QColor& color, std::chrono::milliseconds lifetime,
                QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const { return text(); }
    void setLifetime(std::chrono::milliseconds lifetime) { m_timer.setInterval(lifetime); }

private:
    QString m_noticeSymbol;
    QColor m_noticeColor;
    QTimer m_timer{this};
};

// A symbol drawn in one colour at `size` pixels, named for screen readers.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent);
// A small capsule of bold white text ("PRIMARY", "WILDCARD") on `color`.
QLabel* textBadge(const QString& text, const QColor& color, QWidget* parent);
// "asterisk.circle" for a "*." domain, "globe" otherwise, with their colours (orange, blue).
QString domainSymbol(const QString& domain, bool filled = false);
QColor domainSymbolColor(const QString& domain);
// The monospaced font that domains are shown in.
QFont domainFont(int pixelSize, QFont::Weight weight);

} // namespace velmora::sites::views
