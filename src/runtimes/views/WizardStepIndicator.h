#pragma once

#include <QWidget>

namespace velmora::runtimes::views {

// The add-environment wizard's progress: three circles joined by two bars, in the accent colour up
// to the current step and grey after it. It carries no text; its accessible name tells the step.
class WizardStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WizardStepIndicator(QWidget* parent = nullptr);

    static constexpr int stepCount = 3;
    void setCurrentStep(int step);
    int currentStep() const { return m_step; }
    QSize sizeHint() const override { return {400, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_step = 0;
};

} // namespace velmora::runtimes::views
