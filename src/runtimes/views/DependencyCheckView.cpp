/*
 * Builds a screen that reports whether the tools for compiling Ruby are present and offers the
 * host's actions as buttons. The constructor lays out everything from one check result: a status
 * card for the build tools and one for the package manager, then boxes for what is missing and for
 * warnings. textsOf() supplies the wording for the cards and the missing box, with separate texts
 * for macOS and for other systems. The report is not updated afterwards, so a new check result
 * needs a new view.
 */
#include "runtimes/views/DependencyCheckView.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::runtimes::views {

namespace {
using Dependency = SystemDependencyChecker::SystemDependency;

// The status text goes on the dependency's card; install and hint appear only in the box of
// missing dependencies.
struct Texts {
    QString icon, name, status, install, hint;
};

// Any dependency other than the command line tools gets the package manager's texts, so a further
// enum value needs a branch in both platform parts. The check result affects the wording only
// outside macOS, where the hint names the missing packages.
Texts textsOf(Dependency dependency, const SystemDependencyChecker::DependencyCheckResult& result) {
    const QString name = SystemDependencyChecker::displayName(dependency);
#ifdef Q_OS_MACOS
    (void)result;
    if (dependency == Dependency::XcodeCommandLineTools)
        return {QStringLiteral("hammer.fill"), name,
                QStringLiteral("Essential build tools for compiling Ruby from source"),
                QStringLiteral("Required for compiling Ruby from source. Includes essential build tools like gcc, make, "
                               "and system headers."),
                QStringLiteral("Run 'xcode-select --install' in Terminal, or install Xcode from the App Store.")};
    return {QStringLiteral("mug.fill"), name,
            QStringLiteral("Package manager for installing packages and dependencies"),
            QStringLiteral("Package manager for macOS. Used to install Ruby dependencies, and development tools."),
            QStringLiteral("Visit https://brew.sh and follow the installation instructions, or run the install script "
                           "in Terminal.")};
#else
    // The hint's command lists the packages found missing. When the result names none,
    // build-essential takes their place, so the command always has a package to install.
    if (dependency == Dependency::XcodeCommandLineTools)
        return {QStringLiteral("hammer.fill"), name,
                QStringLiteral("Essential build tools for compiling Ruby from source"),
                QStringLiteral("Required for compiling Ruby from source: gcc, make and the headers of OpenSSL, "
                               "libyaml, zlib, libffi and readline."),
                QStringLiteral("Run '") +
                    SystemDependencyChecker::packageInstallCommand(
                        result.missingPackages.isEmpty() ? QStringList{QStringLiteral("build-essential")}
                                                         : result.missingPackages) +
                    QStringLiteral("' in a terminal, or choose Install Missing Dependencies.")};
    return {QStringLiteral("mug.fill"), name,
            QStringLiteral("Package manager for installing packages and dependencies"),
            QStringLiteral("The system's package manager. Used to install Ruby's build dependencies and development "
                           "tools."),
            QStringLiteral("apt comes with Debian and Ubuntu. Run 'sudo apt-get update' in a terminal if it reports "
                           "missing package lists.")};
#endif
}

// Such a label holds a picture and no text, which is why texts() passes over it.
QLabel* icon(const QString& symbol, ui::NamedColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(size, size));
    return label;
}

QWidget* tinted(QWidget* parent, ui::NamedColor color, int radius) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("tinted"));
    // The #tinted selector limits the rule to the box; a bare background rule would also apply to
    // the widgets inside it. The colour is written with its alpha, since the plain name() form
    // would drop the 0.1 opacity and paint the box solid.
    box->setStyleSheet(QStringLiteral("#tinted { background: %1; border-radius: %2px; }")
                           .arg(ui::withOpacity(ui::namedColor(color), 0.1).name(QColor::HexArgb))
                           .arg(radius));
    return box;
}
} // namespace

// Leaving out the install or continue-anyway action leaves out its button. The recheck button is
// there whenever something is missing, and clicking it without an action does nothing.
DependencyCheckView::DependencyCheckView(const Result& result, Action onRetryCheck, Action onContinueAnyway,
                                         Action onInstallDependencies, QWidget* parent)
    : QWidget(parent) {
    // The list of missing dependencies alone decides between the two forms of the screen; the
    // cards further down go by the installed flag of each tool.
    const bool missing = !result.missingDependencies.isEmpty();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addWidget(icon(missing ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.shield.fill"),
                           missing ? ui::NamedColor::Orange : ui::NamedColor::Green, 48, this),
                      0, Qt::AlignHCenter);
    auto* title = ui::makeLabel(missing ? QStringLiteral("Missing Dependencies") : QStringLiteral("System Ready"),
                                ui::TextStyle::Title2, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = ui::makeLabel(missing ? QStringLiteral("Some system dependencies are missing. Ruby installation may "
                                                        "fail without these.")
                                       : QStringLiteral("Your system has all required dependencies for Ruby installation."),
                               ui::TextStyle::Subheadline, this, true);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    const Texts xcode = textsOf(Dependency::XcodeCommandLineTools, result),
                brew = textsOf(Dependency::Homebrew, result);
    column->addWidget(statusCard(xcode.icon, xcode.name, result.isXcodeCommandLineToolsInstalled,
                                 result.xcodeCommandLineToolsVersion, xcode.status));
    column->addWidget(statusCard(brew.icon, brew.name, result.isHomebrewInstalled, result.homebrewVersion, brew.status));
    if (missing)
        column->addWidget(missingBox(result));
    // Warnings do not depend on missing dependencies and can also appear on the screen that
    // reports a ready system.
    if (!result.warnings.isEmpty())
        column->addWidget(warningsBox(result.warnings));
    column->addStretch();

    // Adds a centred button and returns it for further changes. The handler keeps its own copy of
    // the action, because it runs long after the constructor's arguments are gone.
    auto add = [this, column](const QString& label, ui::ButtonKind kind, const Action& action) {
        auto* b = ui::makeButton(label, kind, this);
        column->addWidget(b, 0, Qt::AlignHCenter);
        connect(b, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        return b;
    };
    // With nothing missing, Continue is the only button and runs the same action that Recheck runs
    // otherwise; the host tells the cases apart by its own result.
    if (!missing) {
        add(QStringLiteral("Continue"), ui::ButtonKind::Prominent, onRetryCheck);
        return;
    }
    if (onInstallDependencies) {
        // The empty action makes add() connect a handler that does nothing. The real one is
        // connected below, since it needs the button that add() returns.
        QPushButton* install = add(QStringLiteral("Install Missing Dependencies"), ui::ButtonKind::Prominent, {});
        // Stays "Installing..." until the host replaces the screen with a new result.
        connect(install, &QPushButton::clicked, this, [install, onInstallDependencies] {
            // The button changes before the action runs, so it already reads as busy and takes no
            // second click while the host works. The accessible name is set along with the text to
            // keep the two the same.
            install->setText(QStringLiteral("Installing..."));
            install->setAccessibleName(install->text());
            install->setEnabled(false);
            onInstallDependencies();
        });
    }
    add(QStringLiteral("Recheck Dependencies"), ui::ButtonKind::Bordered, onRetryCheck);
    // The returned button is coloured orange to set this choice apart from the recheck above it.
    if (onContinueAnyway)
        add(QStringLiteral("Continue Anyway (Not Recommended)"), ui::ButtonKind::Bordered, onContinueAnyway)
            ->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
}

// The version line is added only when a version is known, so a card for a missing tool can be one
// line shorter. The badge says its state in words as well as by colour.
QWidget* DependencyCheckView::statusCard(const QString& symbol, const QString& title, bool installed,
                                         const std::optional<QString>& version, const QString& description) {
    auto* card = new ui::Card(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon(symbol, ui::NamedColor::Blue, 24, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, card));
    top->addStretch();
    const ui::NamedColor color = installed ? ui::NamedColor::Green : ui::NamedColor::Red;
    top->addWidget(icon(installed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), color, 12, card));
    auto* badge = ui::makeLabel(installed ? QStringLiteral("Installed") : QStringLiteral("Missing"), ui::TextStyle::Caption, card);
    badge->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(color).name()));
    top->addWidget(badge);
    texts->addLayout(top);
    texts->addWidget(ui::makeLabel(description, ui::TextStyle::Subheadline, card, true));
    if (version)
        texts->addWidget(ui::makeLabel(QStringLiteral("Version: ") + *version, ui::TextStyle::Caption, card, true));
    // The stretch gives the text column all the width the symbol leaves, which lets the badge sit
    // at the card's right edge.
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

// The constructor calls this only when something is missing, so the heading does not stand over an
// empty box. The entries keep the order of the check result.
QWidget* DependencyCheckView::missingBox(const Result& result) {
    QWidget* box = tinted(this, ui::NamedColor::Orange, 12);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addWidget(ui::makeLabel(QStringLiteral("Missing Dependencies:"), ui::TextStyle::Headline, box));
    for (Dependency dependency : result.missingDependencies) {
        const Texts t = textsOf(dependency, result);
        auto* card = new QVBoxLayout;
        card->setSpacing(8);
        // Each entry is set in by 8 and its hint by 8 more, so the hint stands 16 to the right of
        // the box's heading.
        card->setContentsMargins(8, 0, 0, 0);
        auto* name = new QHBoxLayout;
        name->addWidget(icon(QStringLiteral("xmark.circle.fill"), ui::NamedColor::Red, 14, box));
        name->addWidget(ui::makeLabel(t.name, ui::TextStyle::Subheadline, box), 1);
        card->addLayout(name);
        auto* description = ui::makeLabel(t.install, ui::TextStyle::Caption, box, true);
        description->setWordWrap(true);
        card->addWidget(description);
        card->addWidget(ui::makeLabel(QStringLiteral("How to install:"), ui::TextStyle::Caption, box));
        auto* hint = ui::makeLabel(t.hint, ui::TextStyle::Caption, box, true);
        // The hints can be long commands or sentences; wrapping keeps them from forcing the screen
        // wider.
        hint->setWordWrap(true);
        hint->setContentsMargins(8, 0, 0, 0);
        card->addWidget(hint);
        column->addLayout(card);
    }
    return box;
}

// Takes the list without checking it; the constructor leaves the box out when there are no
// warnings.
QWidget* DependencyCheckView::warningsBox(const QStringList& warnings) {
    QWidget* box = tinted(this, ui::NamedColor::Yellow, 8);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    auto* heading = ui::makeLabel(QStringLiteral("Warnings:"), ui::TextStyle::Subheadline, box);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    column->addWidget(heading);
    for (const QString& warning : warnings) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // Aligned to the top so that the symbol stays beside the first line when a long warning
        // wraps.
        line->addWidget(icon(QStringLiteral("exclamationmark.triangle.fill"), ui::NamedColor::Orange, 12, box), 0, Qt::AlignTop);
        auto* text = ui::makeLabel(warning, ui::TextStyle::Caption, box, true);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    return box;
}

// Compares the whole current text and returns the first match, or null when there is none. After a
// click the install button is therefore found as "Installing..." and no longer by its first
// caption.
QPushButton* DependencyCheckView::button(const QString& text) const {
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Collects label texts whether or not the view is on screen. Button captions are not among them,
// because only QLabel children are searched.
QStringList DependencyCheckView::texts() const {
    QStringList out;
    for (auto* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out.append(label->text());
    return out;
}

} // namespace velmora::runtimes::views
