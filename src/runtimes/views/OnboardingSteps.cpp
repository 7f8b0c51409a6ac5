/*
 * Builds the widgets of the onboarding pages. makeStepPage reads the model's current step and
 * hands over to that step's page builder, which reads the model's state once and lays out a new
 * page from it. These functions do not alter a page after returning it, so a change in the model
 * shows when the page is built again. Button clicks go the other way: their lambdas hold the model
 * by reference and call it, so the model must outlive the pages. The small helpers at the top give
 * the pages a common look.
 */
#include "runtimes/views/OnboardingSteps.h"

#include "ui/ErrorDetails.h"
#include "ui/SharedViews.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/DependencyCheckView.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::runtimes::views {

namespace {
using OnboardingStep = OnboardingViewModel::Step;

// Draws the icon into a pixmap once, in the given colour. Centring matters where a caller fixes a
// wider label, such as 30 px around a 22 px icon.
QLabel* symbol(const QString& name, ui::NamedColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(name, ui::namedColor(color)).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Word wrap lets a long text go on to further lines instead of demanding a wider page.
QLabel* centred(const QString& text, ui::TextStyle style, bool secondary, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent, secondary);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A step page: a centred column. The window is a fixed 600 x 500, so the pages keep their side
// margins and spend less height between their parts.
QVBoxLayout* pageLayout(QWidget* page, int sideMargin, int spacing = 20) {
    // Constructing the layout on the page installs it there, so the page must not have a layout
    // yet.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(sideMargin, 16, sideMargin, 16);
    column->setSpacing(spacing);
    return column;
}

// A title and a description under it, with side margins so long lines wrap centred.
QWidget* titleBlock(const QString& title, const QString& description, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    // The page around the block already has margins; the layout's default ones would add to them.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(centred(title, ui::TextStyle::Title2, false, block));
    QLabel* text = centred(description, ui::TextStyle::Body, true, block);
    // On a page with side margins of 40 in the 600 px window, this leaves 600 - 2 * 40 - 2 * 20 =
    // 480 px for a line.
    text->setContentsMargins(20, 0, 20, 0);
    column->addWidget(text);
    return block;
}

// An indeterminate progress bar `scale` times the usual width.
QProgressBar* busyIndicator(double scale, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // A minimum and maximum that are both 0 put QProgressBar into its busy mode, which needs no
    // value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    // The casts drop fractions: a scale of 1.5 gives 180 x 9, and 1.2 gives 144 x 7 (from 7.2).
    bar->setFixedSize(static_cast<int>(120 * scale), static_cast<int>(6 * scale));
    bar->setAccessibleName(QStringLiteral("Progress"));
    return bar;
}

// Adds the leading stretch and leaves the trailing one to the caller, who must call addStretch()
// after the last button. The two equal stretches centre the buttons; without the second they would
// sit at the right edge.
QHBoxLayout* buttonRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch();
    column->addLayout(row);
    return row;
}

// The parent is also the context of the connection, so the action is disconnected when the page is
// destroyed. The connection keeps its own copy of the action, which lets callers pass a temporary
// lambda, but what the lambda captures by reference must live as long as the page.
QPushButton* button(const QString& text, ui::ButtonKind kind, QWidget* parent,
                    const std::function<void()>& action) {
    QPushButton* b = ui::makeButton(text, kind, parent);
    QObject::connect(b, &QPushButton::clicked, parent, action);
    return b;
}

QWidget* welcomePage(OnboardingViewModel& model, QPushButton*& defaultButton, QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 24, 16);
    auto* intro = new QVBoxLayout;
    intro->setSpacing(16);
    intro->addWidget(centred(QStringLiteral("Velmora makes Ruby development simple"), ui::TextStyle::Headline,
                             false, page));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    for (const OnboardingActionItem& item : welcomeItems())
        rows->addWidget(makeActionItemRow(item, page));
    intro->addLayout(rows);
    column->addLayout(intro);
    column->addStretch();
    // Handed back through the reference parameter so that OnboardingView can press it on Return.
    defaultButton = button(QStringLiteral("Get Started"), ui::ButtonKind::Prominent, page,
                           [&model] { model.goTo(OnboardingStep::Permissions); });
    column->addWidget(defaultButton, 0, Qt::AlignHCenter);
    return page;
}

// Two flags of the model give three looks: an orange shield with an enabled button at first,
// "Requesting..." on a disabled button during the request, and a green shield with the button
// still disabled once granted. Skip stays enabled in all three; leaving the step this way makes
// the model drop its own delayed move to the dependency check.
QWidget* permissionsPage(OnboardingViewModel& model, QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 40);
    const bool granted = model.permissionsGranted();
    column->addWidget(symbol(QStringLiteral("shield.checkered"),
                             granted ? ui::NamedColor::Green : ui::NamedColor::Orange, 64, page));
    column->addWidget(
        titleBlock(QStringLiteral("Admin Permissions Required"),
                   QStringLiteral("Velmora needs administrator privileges to install Ruby versions and "
                                  "manage system configurations. This is a one-time setup."),
                   page));
    column->addStretch();
    QHBoxLayout* row = buttonRow(column);
    row->addWidget(button(QStringLiteral("Skip for Now"), ui::ButtonKind::Bordered, page,
                          [&model] { model.goTo(OnboardingStep::DependencyCheck); }));
    QPushButton* grant = button(model.isRequestingPermissions() ? QStringLiteral("Requesting...")
                                                                : QStringLiteral("Grant Permissions"),
                                ui::ButtonKind::Prominent, page, [&model] { model.requestPermissions(); });
    // Matches the guard in requestPermissions(), which ignores a call while a request runs or
    // after the grant.
    grant->setEnabled(!model.isRequestingPermissions() && !granted);
    row->addWidget(grant);
    row->addStretch();
    return page;
}

// Has no button and needs no model: the page goes away when the check finishes and the model
// reports the change. The stretches above and below keep the content in the middle of the height.
QWidget* checkingPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 40);
    column->addStretch();
    column->addWidget(busyIndicator(1.5, page), 0, Qt::AlignHCenter);
    column->addWidget(
        centred(QStringLiteral("Checking System Dependencies..."), ui::TextStyle::Title2, false, page));
    QLabel* text =
        centred(QStringLiteral("Verifying that your system has the required tools for Ruby installation"),
                ui::TextStyle::Subheadline, true, page);
    text->setContentsMargins(20, 0, 20, 0);
    column->addWidget(text);
    column->addStretch();
    return page;
}

// Stands in while there is neither a result nor a running check. On entering the step, goTo()
// reports the change before it starts the check, so this page is built first and the checking page
// replaces it as soon as the check sets its flag.
QWidget* checkRequiredPage(OnboardingViewModel& model, QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 40);
    column->addWidget(
        symbol(QStringLiteral("exclamationmark.triangle.fill"), ui::NamedColor::Orange, 64, page));
    column->addWidget(centred(QStringLiteral("System Check Required"), ui::TextStyle::Title2, false, page));
    QLabel* text =
        centred(QStringLiteral("We need to verify your system has the required dependencies for Ruby "
                               "installation"),
                ui::TextStyle::Subheadline, true, page);
    text->setContentsMargins(20, 0, 20, 0);
    column->addWidget(text);
    column->addWidget(button(QStringLiteral("Check System Dependencies"), ui::ButtonKind::Prominent, page,
                             [&model] { model.checkDependencies(); }),
                      0, Qt::AlignHCenter);
    return page;
}

QWidget* dependencyPage(OnboardingViewModel& model, QWidget* parent) {
    // Tested before the result, because a repeated check leaves the earlier result in the model
    // until the new one arrives. In the other order the old result would stay on screen during the
    // check.
    if (model.isCheckingDependencies())
        return checkingPage(parent);
    // Also guards the dereference below, since the result is empty until a check has finished.
    if (!model.dependencyCheckResult())
        return checkRequiredPage(model, parent);
    const auto& result = *model.dependencyCheckResult();
    // Both actions stay empty when nothing is missing. The model then goes to the environment step
    // by itself after a delay, if the user is still on this step and no newer check has begun.
    DependencyCheckView::Action continueAnyway, install;
    if (!result.missingDependencies.isEmpty()) {
        continueAnyway = [&model] { model.goTo(OnboardingStep::Environment); };
        // Ends in a fresh check whatever the attempts returned, so the page passes through the
        // checking state again.
        install = [&model] { model.installMissingDependencies(); };
    }
    // The result with its cards and hints is taller than the window: it scrolls.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The view follows the width of the area, so just the height needs scrolling.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new DependencyCheckView(
        result, [&model] { model.checkDependencies(); }, continueAnyway, install, area);
    // Relies on the view having set its layout in its constructor; layout() would be null
    // otherwise.
    view->layout()->setContentsMargins(24, 16, 24, 16);
    area->setWidget(view);
    return area;
}

// Shows one of four states: ready, creating, failed or not yet tried. They do not overlap, because
// the model clears the creating flag when an attempt ends and clears the old error before a new
// attempt.
QWidget* environmentPage(OnboardingViewModel& model, QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 40);
    const bool ready = model.environmentCreated(), creating = model.isCreatingEnvironment();
    column->addWidget(ready ? symbol(QStringLiteral("checkmark.circle.fill"), ui::NamedColor::Green, 64, page)
                            : symbol(QStringLiteral("diamond.fill"), ui::NamedColor::Red, 64, page));
    // The version is written out in these texts, in the labels below and in welcomeItems(), while
    // the model creates the environment from its own environmentVersion(). A new version has to be
    // changed in all of these places.
    column->addWidget(
        ready ? titleBlock(QStringLiteral("Ruby 3.4.4 Ready!"),
                           QStringLiteral("Ruby 3.4.4 has been successfully installed and is ready to use."),
                           page)
              : titleBlock(QStringLiteral("Install Ruby 3.4.4"),
                           QStringLiteral(
                               "We'll download and install Ruby 3.4.4, the latest stable version. This may "
                               "take a few minutes."),
                           page));
    if (creating) {
        auto* busy = new QVBoxLayout;
        busy->setSpacing(16);
        busy->addWidget(busyIndicator(1.2, page), 0, Qt::AlignHCenter);
        busy->addWidget(
            centred(QStringLiteral("Installing Ruby 3.4.4..."), ui::TextStyle::Subheadline, true, page));
        // Null at first: createFirstEnvironment() sets the creating flag and queues the actual
        // start. The page then has the bar alone, and the model reports another change after the
        // start, which builds the page again with the task.
        if (InstallationTask* task = model.installationTask()) // the current step and the minutes
            busy->addWidget(new InstallationProgressIndicator(*task, page));
        column->addLayout(busy);
    } else if (const auto error = model.installationError()) {
        // The reason in one line; what the tool said behind Show Details.
        column->addWidget(new ui::ErrorDetails(QStringLiteral("Installation failed: ") + *error, page));
    }
    column->addStretch();
    QHBoxLayout* row = buttonRow(column);
    QPushButton* skip = button(QStringLiteral("Skip"), ui::ButtonKind::Bordered, page,
                               [&model] { model.goTo(OnboardingStep::Complete); });
    // Keeps the user from leaving through this row while the installation runs.
    skip->setEnabled(!creating);
    row->addWidget(skip);
    if (ready) {
        row->addWidget(button(QStringLiteral("Continue"), ui::ButtonKind::Prominent, page,
                              [&model] { model.goTo(OnboardingStep::Complete); }));
    } else {
        // After a failure the button is enabled again under its first label, and the model retries
        // with the same environment record instead of adding a second one.
        QPushButton* install =
            button(creating ? QStringLiteral("Installing...") : QStringLiteral("Install Ruby 3.4.4"),
                   ui::ButtonKind::Prominent, page, [&model] { model.createFirstEnvironment(); });
        install->setEnabled(!creating);
        row->addWidget(install);
    }
    row->addStretch();
    return page;
}

// Uses a spacing of 12 instead of the usual 20 to make room for the list of next steps.
QWidget* completePage(OnboardingViewModel& model, QPushButton*& defaultButton, QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = pageLayout(page, 40, 12);
    column->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), ui::NamedColor::Green, 64, page));
    column->addWidget(
        titleBlock(QStringLiteral("You're All Set!"),
                   QStringLiteral("Velmora is ready to help you manage your Ruby development environment. "
                                  "You can always add more Ruby versions or configure settings later."),
                   page));
    auto* next = new QVBoxLayout;
    next->setSpacing(10);
    next->addWidget(centred(QStringLiteral("Next Steps:"), ui::TextStyle::Headline, false, page));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const NextStepItem& item : nextStepItems())
        rows->addWidget(makeNextStepRow(item, page));
    next->addLayout(rows);
    auto* centreRows = new QHBoxLayout; // the leading-aligned rows sit as a block in the middle
    centreRows->addStretch();
    centreRows->addLayout(next);
    centreRows->addStretch();
    column->addLayout(centreRows);
    column->addStretch();
    // completeOnboarding() does not change the step. It marks the onboarding as done and posts a
    // notification, so closing the screen is up to whoever listens.
    defaultButton = button(QStringLiteral("Start Using Velmora"), ui::ButtonKind::Prominent, page,
                           [&model] { model.completeOnboarding(); });
    column->addWidget(defaultButton, 0, Qt::AlignHCenter);
    return page;
}
} // namespace

// isCompleted is left at its default of false, so these rows get blue icons and no trailing
// checkmark.
QList<OnboardingActionItem> welcomeItems() {
    return {{QStringLiteral("shield.checkered"), QStringLiteral("Setup Admin Permissions"),
             QStringLiteral("Required to install Ruby versions and manage system settings")},
            {QStringLiteral("diamond.fill"), QStringLiteral("Install Ruby 3.4.4"),
             QStringLiteral("Download and install the latest stable Ruby version")},
            {QStringLiteral("checkmark.circle.fill"), QStringLiteral("Ready to Code"),
             QStringLiteral("Start building amazing Ruby applications")}};
}

// completePage() makes one row per entry, so a new entry here appears without further changes but
// takes height on that page.
QList<NextStepItem> nextStepItems() {
    return {{QStringLiteral("folder.badge.plus"), QStringLiteral("Add your Ruby projects to get started")},
            {QStringLiteral("globe"), QStringLiteral("Run your Rails applications locally")},
            {QStringLiteral("envelope"), QStringLiteral("Test email functionality with built-in SMTP")}};
}

QWidget* makeActionItemRow(const OnboardingActionItem& item, QWidget* parent) {
    auto* card = new ui::Card(parent);
    card->contentLayout()->setContentsMargins(20, 12, 20, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QLabel* icon =
        symbol(item.icon, item.isCompleted ? ui::NamedColor::Green : ui::NamedColor::Blue, 22, card);
    // One width for the icon column makes the titles of stacked cards start at the same x, however
    // wide the single icons are.
    icon->setFixedWidth(30);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ui::makeLabel(item.title, ui::TextStyle::Headline, card));
    texts->addWidget(ui::makeLabel(item.description, ui::TextStyle::Subheadline, card, true));
    // The stretch factor gives the texts the spare width, which pushes a checkmark added after
    // them to the right end.
    row->addLayout(texts, 1);
    if (item.isCompleted)
        row->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), ui::NamedColor::Green, 16, card));
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget* makeNextStepRow(const NextStepItem& item, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* icon = symbol(item.icon, ui::NamedColor::Blue, 16, line);
    icon->setFixedWidth(20);
    row->addWidget(icon);
    row->addWidget(ui::makeLabel(item.text, ui::TextStyle::Body, line));
    // Takes the spare width, so icon and text stay together at the leading edge.
    row->addStretch();
    return line;
}

QWidget* makeStepPage(OnboardingViewModel& model, QPushButton*& defaultButton, QWidget* parent) {
    // Cleared first because the permissions, dependency and environment pages do not set it; the
    // caller would otherwise keep whatever the pointer held before.
    defaultButton = nullptr;
    switch (model.currentStep()) {
    case OnboardingStep::Welcome:
        return welcomePage(model, defaultButton, parent);
    case OnboardingStep::Permissions:
        return permissionsPage(model, parent);
    case OnboardingStep::DependencyCheck:
        return dependencyPage(model, parent);
    case OnboardingStep::Environment:
        return environmentPage(model, parent);
    // Leaves the switch for the return below, so the function returns a page on every path.
    // Without a default label the compiler can warn when a new step has no case here.
    case OnboardingStep::Complete:
        break;
    }
    return completePage(model, defaultButton, parent);
}

} // namespace velmora::runtimes::views
