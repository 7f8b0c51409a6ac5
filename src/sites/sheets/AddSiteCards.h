#pragma once

#include "sites/sheets/AddSiteOptions.h"

#include <QAbstractButton>

class QLabel;

namespace velmora::sites::sheets {

QColor colorOf(OptionColor color);

// A selectable card of the wizard without button chrome: a rounded box, tinted with the accent
// colour and bordered when selected. Its content is laid out by the caller into layout().
class OptionCard : public QAbstractButton {
    Q_OBJECT
public:
    OptionCard(const QString& accessibleName, int radius, int borderWidth, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Unselected fill: the control background at this opacity (0 for a clear row).
    void setIdleOpacity(double opacity) { m_idleOpacity = opacity; }
    void setSelectedOpacity(double fill, double border) {
        m_fillOpacity = fill;
        m_borderOpacity = border;
    }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    int m_radius;
    int m_borderWidth;
    double m_idleOpacity = 1.0;
    double m_fillOpacity = 0.22; // plain to see on the dark look's background too
    double m_borderOpacity = 1.0;
};

// A symbol label drawn at `size` points in `color`.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent);

} // namespace velmora::sites::sheets
