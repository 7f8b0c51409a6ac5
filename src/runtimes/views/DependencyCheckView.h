#pragma once

#include "runtimes/SystemDependencyChecker.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace velmora::runtimes::views {

// The outcome of one prerequisite check for building Ruby: a card per prerequisite, the missing
// ones with how to install them, the warnings, and the host's actions. It runs nothing itself.
class DependencyCheckView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using Result = SystemDependencyChecker::DependencyCheckResult;

    // An absent optional action hides its button.
    DependencyCheckView(const Result& result, Action onRetryCheck, Action onContinueAnyway = {},
                        Action onInstallDependencies = {}, QWidget* parent = nullptr);

    QPushButton* button(const QString& text) const;
    QStringList texts() const; // every label's text, in order, for tests

private:
    QWidget* statusCard(const QString& icon, const QString& title, bool installed, const std::optional<QString>& version,
                        const QString& description);
    QWidget* missingBox(const Result& result);
    QWidget* warningsBox(const QStringList& warnings);
};

} // namespace velmora::runtimes::views
