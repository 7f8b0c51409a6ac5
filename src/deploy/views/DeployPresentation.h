#pragma once

#include "deploy/DeploymentRecords.h"
#include "ui/Theme.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLabel;
class QWidget;

namespace velmora::deploy::views {

// How a deployment status is shown: its symbol, colour and word.
struct StatusLook {
    QString symbol;
    ui::NamedColor color;
    QString word;
};
StatusLook statusLook(DeploymentStatus status);

// The named colour of a target kind ("indigo" for Hatchbox, gray for an unknown kind).
ui::NamedColor typeColor(const DeploymentType& type);

// The colour of an environment name: production/prod red, staging/stage orange, development/dev
// blue, in any letter case; gray for anything else.
ui::NamedColor environmentColor(const QString& environment);

// Every word with an upper-case first letter and the rest in lower case ("stAGING qa" -> "Staging Qa").
QString capitalizedWords(const QString& text);

// "42s" below a minute, else "2m 5s": whole seconds, the fraction dropped. A duration that is
// negative or not finite reads "0s".
QString formatDuration(double seconds);

// The "servers" entry split at every comma, empty pieces dropped, pieces not trimmed.
QStringList serverList(const QVariantMap& configuration);

// A link from a server's reply, as the browser may open it: only a valid http or https address.
std::optional<QUrl> browsableUrl(const QString& text);

// A label showing a symbol in a colour at the given pixel size.
QLabel* makeSymbol(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);
// A caption-sized capsule: the text in `color` on the same colour at 20 % opacity.
QLabel* makeTintedCapsule(const QString& text, const QColor& color, int radius, QWidget* parent = nullptr);
// A label in a monospaced font of the given pixel size.
QLabel* makeMonospaced(const QString& text, int pixelSize, QWidget* parent = nullptr);
// Makes a label's text selectable with the mouse and the keyboard.
void makeSelectable(QLabel* label);
// A label in a colour (and optionally medium weight).
void setColor(QLabel* label, const QColor& color, bool medium = false);

} // namespace velmora::deploy::views

namespace velmora::ui {
class Card;
}
class QHBoxLayout;
class QLayout;

namespace velmora::deploy::views {

// A card whose first line is its title in the headline style, with `spacing` between its items.
ui::Card* makeTitledCard(const QString& title, int spacing, QWidget* parent = nullptr);
// A row of a label in the secondary colour and a value widget, then flexible space.
QHBoxLayout* makeValueRow(const QString& label, QWidget* value, int labelWidth = 0);
// A label at medium weight.
QLabel* makeValue(const QString& text, QWidget* parent = nullptr);
// Removes and deletes every item of a layout, nested layouts included.
void clearLayout(QLayout* layout);

} // namespace velmora::deploy::views
