#pragma once

#include "platform/HomePaths.h"

#include <QPushButton>
#include <QString>

class QLabel;
class QWidget;

namespace velmora::settingsui {

// A caption: small text in the secondary colour, used for most field labels and hints.
QLabel* captionLabel(const QString& text, QWidget* parent);
// A status mark: "checkmark.circle.fill" in green or "xmark.circle.fill" in red.
void setMark(QLabel* mark, bool ok);
QLabel* newMark(QWidget* parent);
// A path inside the home folder with its home part replaced by "~" (the home itself is "~").
QString abbreviateHome(const QString& path, const HomePaths& home);
// The first letter of each word upper case, the rest lower case ("mint" -> "Mint").
QString capitalized(const QString& text);

// A pull-down menu's face: its text (the current value) at the leading edge and a small downward
// chevron in the secondary colour at the trailing edge.
class MenuFaceButton : public QPushButton {
public:
    explicit MenuFaceButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora::settingsui
