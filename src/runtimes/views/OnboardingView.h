#pragma once

#include "runtimes/views/OnboardingViewModel.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QScrollArea;

namespace velmora::runtimes::views {

// The first-run onboarding screen: the same header on every step and, under a divider, the page of
// the current step, rebuilt from the model's state whenever it changes. Return presses the page's
// default button ("Get Started", "Start Using Velmora") where it has one.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingView(OnboardingServices services, OnboardingDelays delays = {},
                            QWidget* parent = nullptr);

    OnboardingViewModel& model() { return *m_model; }
    QWidget* page() const { return m_page; }
    QPushButton* defaultButton() const { return m_defaultButton; }
    // The enabled or disabled button with this accessible name on the current page, or null.
    QPushButton* button(const QString& name) const;
    // The texts of the current page's labels, in order.
    QStringList pageTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHeader();
    void rebuild();
    void fadeIn();

    OnboardingViewModel* m_model;
    QWidget* m_area; // holds the current step's page
    QScrollArea* m_scroll; // around m_area
    QPointer<QWidget> m_page;
    QPointer<QPushButton> m_defaultButton;
};

} // namespace velmora::runtimes::views
