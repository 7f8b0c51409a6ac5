#pragma once

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/ProjectType.h"

#include <QFrame>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace velmora::sites::views {

// The cards and rows the site tabs place in grids and lists, beside the UI kit's overview cards
// (ui/OverviewCards.h). They show what they are given and keep no state; the quick-action card and
// the address row's Open button are the only actions.

// A card that is itself the button: tinted while enabled, plain and inert while not.
class QuickActionCard : public QToolButton {
    Q_OBJECT
public:
    QuickActionCard(const QString& title, const QString& symbol, ui::NamedColor color, bool enabled,
                    std::function<void()> action, QWidget* parent = nullptr);
    void setCardEnabled(bool enabled);

private:
    void restyle();
    QString m_symbol;
    ui::NamedColor m_color;
};

// One process of a site: name, command, and its port and process id when known.
class ProcessRow : public QWidget {
    Q_OBJECT
public:
    explicit ProcessRow(const ProjectProcess& process, QWidget* parent = nullptr);
};

// One address of a site, with an Open button while the site runs.
class URLRow : public QWidget {
    Q_OBJECT
public:
    URLRow(const QString& label, const QString& url, bool isRunning, const std::optional<QString>& domain,
           std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);
};

// A label in the secondary colour and italics, for the tabs' "nothing here" lines.
QLabel* secondaryItalic(const QString& text, ui::TextStyle style, QWidget* parent);
// Fills `owner` with a vertically scrolling area (scroll bar always shown) and returns it.
QScrollArea* addScrollArea(QWidget* owner);

// The address a text makes, when it is a valid absolute address without spaces.
std::optional<QUrl> parsedAddress(const QString& text);

} // namespace velmora::sites::views
