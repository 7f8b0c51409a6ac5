#pragma once

#include "runtimes/views/OnboardingViewModel.h"

#include <QList>
#include <QString>

class QPushButton;
class QWidget;

namespace velmora::runtimes::views {

// A row of the welcome page: what the onboarding will do.
struct OnboardingActionItem {
    QString icon;
    QString title;
    QString description;
    bool isCompleted = false;
};

// A row of the closing page: what to do next.
struct NextStepItem {
    QString icon;
    QString text;
};

QList<OnboardingActionItem> welcomeItems();
QList<NextStepItem> nextStepItems();

QWidget* makeActionItemRow(const OnboardingActionItem& item, QWidget* parent);
QWidget* makeNextStepRow(const NextStepItem& item, QWidget* parent);

// The page of the model's current step, built from its state. `defaultButton` receives the button
// that Return presses on this page, or null.
QWidget* makeStepPage(OnboardingViewModel& model, QPushButton*& defaultButton, QWidget* parent);

} // namespace velmora::runtimes::views
