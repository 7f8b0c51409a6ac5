#pragma once

#include "ui/Theme.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

// The application's light look, so that sheets are built and pictured as users see them.
inline void useLightLook() {
    ui::applyAppearance(*qApp, ui::Appearance::Light);
}

// Saves a picture of the widget under VELMORA_SCREENSHOT_DIR, when that is set.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + name);
}

// The texts of the labels that are on screen inside the widget.
inline QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// The push button with this text; fails the test when there is none.
inline QPushButton* buttonNamed(const QWidget& widget, const QString& text) {
    for (QPushButton* button : widget.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace velmora::test
