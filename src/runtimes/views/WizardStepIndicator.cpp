/*
 * Paints the wizard's progress as circles and bars laid out afresh from the widget's width at each
 * paint. setCurrentStep stores the step, renews the accessible name and asks for a repaint;
 * paintEvent only reads the stored step.
 */
#include "runtimes/views/WizardStepIndicator.h"

#include "ui/Theme.h"

#include <QPainter>

namespace velmora::runtimes::views {

namespace {
constexpr int circle = 12;
constexpr int padding = 12;
constexpr int gap = 8;
} // namespace

WizardStepIndicator::WizardStepIndicator(QWidget* parent)
    : QWidget(parent) {
    // 12 + 2 * 12 gives 36, the height that sizeHint also reports and the Fixed vertical policy
    // holds.
    setMinimumHeight(circle + 2 * padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_step is 0 already; the call is needed for the accessible name.
    setCurrentStep(0);
}

void WizardStepIndicator::setCurrentStep(int step) {
    m_step = step;
    // Steps count from 0 up to stepCount - 1, so step 1 is announced as "Step 2 of 3".
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(step + 1).arg(stepCount));
    update();
}

void WizardStepIndicator::paintEvent(QPaintEvent*) {
    const ui::ThemeColors colors = ui::currentColors();
    const QColor done = colors.accent;
    const QColor ahead = ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.3);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.controlBackground);
    painter.setPen(Qt::NoPen);
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    // The bars share what the circles and the gaps on both sides of each bar leave: a width of 400
    // gives 376 inside the padding, less 36 and 32, so 308 / 2 = 154 a bar.
    const int bar = (inner.width() - stepCount * circle - 2 * (stepCount - 1) * gap) / (stepCount - 1);
    int x = inner.left();
    const int middle = inner.center().y();
    for (int i = 0; i < stepCount; ++i) {
        painter.setBrush(i <= m_step ? done : ahead);
        painter.drawEllipse(QRect(x, middle - circle / 2, circle, circle));
        x += circle + gap;
        if (i + 1 < stepCount) {
            // Bar i leads on to circle i + 1, hence < where the circles use <=: at step 1, circles
            // 0 and 1 and only bar 0 are coloured.
            painter.setBrush(i < m_step ? done : ahead);
            // In a narrow widget `bar` turns negative; taking 0 keeps x from moving backwards.
            painter.drawRect(QRect(x, middle - 1, std::max(bar, 0), 2));
            x += std::max(bar, 0) + gap;
        }
    }
}

} // namespace velmora::runtimes::views
