/*
 * Builds the About window's content once, in the constructor, as a single column inside a scroll
 * area. AboutInfo::current() gathers the version and machine strings, while the view shows
 * whatever AboutInfo it is handed. Each section method returns a finished widget that the
 * constructor places in the column; entering a layout gives a widget its final parent, so nothing
 * here is deleted by hand. After construction, the code here runs again only when a link button is
 * clicked. That click goes to the Workspace, which the view holds by reference and which must
 * therefore outlive it.
 */
#include "app/views/AboutView.h"

#include "app/BuildInfo.h"
#include "ui/Widgets.h"
#include "platform/Workspace.h"
#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/utsname.h>

namespace velmora {

// The Documentation and GitHub buttons both use kRepositoryUrl, so changing it moves both links.
const char* const AboutView::kRepositoryUrl = "https://github.com/velmora/velmora";
const char* const AboutView::kIssuesUrl = "https://github.com/velmora/velmora/issues";
const char* const AboutView::kDeveloperUrl = "https://velmora.app";

// The comparisons are exact and case-sensitive: "aarch64" gets the ARM label, while "i386" comes
// back as "i386". An empty name would come back empty, which is why current() tests for that
// before calling.
QString architectureLabel(const QString& machine) {
    if (machine == u"arm64" || machine == u"arm64e" || machine == u"aarch64")
        return QStringLiteral("Apple Silicon (ARM64)");
    if (machine == u"x86_64")
        return QStringLiteral("Intel (x86_64)");
    return machine;
}

// The application version must already be set on QCoreApplication when this runs, otherwise the
// "1.0.0" fallback is what the window shows. The values are a snapshot and do not follow later
// changes.
AboutInfo AboutInfo::current() {
    AboutInfo info;
    const QString version = QCoreApplication::applicationVersion();
    info.appVersion = version.isEmpty() ? QStringLiteral("1.0.0") : version;
    info.buildNumber = velmora::buildNumber();
    info.systemVersion = QSysInfo::prettyProductName();
    utsname names{};
    // uname() returns 0 on success. A failed call gives an empty name, which becomes "Unknown"
    // below instead of leaving the row blank.
    const QString machine = uname(&names) == 0 ? QString::fromUtf8(names.machine) : QString();
    info.architecture = machine.isEmpty() ? QStringLiteral("Unknown") : architectureLabel(machine);
    return info;
}

namespace {

// Stacks the widgets in list order in a new box without margins. The parent each widget was
// created with is provisional, because addWidget() makes the box its parent, so deleting the box
// deletes them all.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w); // full width; the labels centre their own text
    return box;
}

// Word wrap lets a long line break in a narrow window instead of forcing the column to be as wide
// as its text.
QLabel* centredLabel(const QString& text, ui::TextStyle style, QWidget* parent, bool secondary = false) {
    QLabel* label = ui::makeLabel(text, style, parent, secondary);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutView::AboutView(const AboutInfo& info, Workspace& workspace, QWidget* parent)
    : QScrollArea(parent)
    , m_workspace(workspace) {
    setObjectName(QStringLiteral("AboutView"));
    // The content follows the viewport's width. Without this it would keep its own size, and the
    // centred sections would not stay in the middle of a wide window.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // A scroll bar that is permanently present keeps the usable width the same whether or not the
    // content overflows, so the text does not rewrap when it starts to.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(40);
    layout->addWidget(header());
    layout->addWidget(infoCard(info));
    layout->addWidget(features());
    layout->addWidget(technologies());
    layout->addWidget(resources());
    auto* footer = centred(
        content,
        {centredLabel(tr("© 2026 The Velmora developers"), ui::TextStyle::Caption, content, true),
         centredLabel(tr("Made with ❤️ for Ruby developers"), ui::TextStyle::Caption, content, true)},
        8);
    // This margin belongs to the box itself and adds to the zero margins of its layout. With the
    // column's spacing of 40, the footer text starts 60 below the resources.
    footer->setContentsMargins(0, 20, 0, 0);
    layout->addWidget(footer);
    setWidget(content);
}

QWidget* AboutView::header() {
    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the cube symbol stands in.
    icon->setPixmap(
        appIcon.isNull()
            ? SymbolIcons::icon(QStringLiteral("cube.box.fill"), ui::currentColors().accent).pixmap(96, 96)
            : appIcon.pixmap(120, 120));
    // The picture is 96 high for the symbol and up to 120 for the application icon. Fixing the
    // height gives the title below the same position in both cases.
    icon->setFixedHeight(120);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(tr("Velmora icon"));
    auto* names =
        centred(this,
                {centredLabel(tr("Velmora"), ui::TextStyle::LargeTitle, this),
                 centredLabel(tr("Ruby Development Environment Manager"), ui::TextStyle::Title3, this, true)},
                8);
    // The name and tagline form an inner group with a gap of 8, so they read as a pair, 20 away
    // from the icon.
    return centred(this, {icon, names}, 20);
}

QWidget* AboutView::infoCard(const AboutInfo& info) {
    auto* card = new ui::Card(this);
    // The first row joins version and build: "1.0.0" and "1" become "1.0.0 (1)". Row order also
    // decides the object names given below.
    const QList<std::pair<QString, QString>> rows = {
        {tr("Version:"), info.appVersion + QStringLiteral(" (") + info.buildNumber + QStringLiteral(")")},
        {tr("System:"), info.systemVersion},
        {tr("Architecture:"), info.architecture}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two dividers and none at
        // the card's edges.
        if (i > 0)
            card->contentLayout()->addWidget(ui::makeDivider(card));
        auto* row = new QHBoxLayout;
        QLabel* label = ui::makeLabel(rows.at(i).first, ui::TextStyle::Body, card);
        label->setStyleSheet(QStringLiteral("font-weight: 500;"));
        row->addWidget(label);
        row->addStretch();
        QLabel* value = ui::makeLabel(rows.at(i).second, ui::TextStyle::Body, card, true);
        // Names the values aboutValue0 to aboutValue2 by row, so they can be found with
        // findChild(). Inserting a row shifts the names of those after it.
        value->setObjectName(QStringLiteral("aboutValue%1").arg(i));
        row->addWidget(value);
        // The row has no parent until this call; the card's layout then owns it, and its labels
        // stay children of the card.
        card->contentLayout()->addLayout(row);
    }
    return card;
}

QWidget* AboutView::features() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ui::makeLabel(tr("Features"), ui::TextStyle::Headline, box));
    auto* grid = new QGridLayout;
    grid->setSpacing(20);
    // Each entry holds symbol name, title and description, in that order; the loop reads them by
    // index. The symbol name is not translated because it is a lookup key.
    const QList<std::array<QString, 3>> cards = {
        {QStringLiteral("cube.box.fill"), tr("Ruby Environments"),
         tr("Manage multiple Ruby versions with ease")},
        {QStringLiteral("globe"), tr("Local Sites"), tr("Run and manage local development sites")},
        {QStringLiteral("envelope.fill"), tr("Email Capture"), tr("Capture and view development emails")},
        {QStringLiteral("lock.shield.fill"), tr("SSL Support"), tr("Automatic SSL certificate generation")}};
    for (qsizetype i = 0; i < cards.size(); ++i) {
        auto* card = new ui::Card(box);
        // The shared minimum height keeps cards even when one description wraps to more lines than
        // another.
        card->setMinimumHeight(120);
        auto* icon = new QLabel(card);
        icon->setPixmap(SymbolIcons::icon(cards.at(i)[0], ui::currentColors().accent).pixmap(28, 28));
        icon->setAlignment(Qt::AlignCenter);
        card->contentLayout()->addWidget(icon);
        QLabel* title = centredLabel(cards.at(i)[1], ui::TextStyle::Subheadline, card);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        card->contentLayout()->addWidget(title);
        card->contentLayout()->addWidget(centredLabel(cards.at(i)[2], ui::TextStyle::Caption, card, true));
        // Fills a grid two columns wide from left to right: index 2 goes to row 1, column 0, and
        // index 3 to row 1, column 1. A fifth card would start row 2.
        grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    layout->addLayout(grid);
    return box;
}

QWidget* AboutView::technologies() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(ui::makeLabel(tr("Built With"), ui::TextStyle::Headline, box));
    // The names are shown as they are, and only the descriptions go through tr().
    const QList<std::pair<QString, QString>> items = {
        {QStringLiteral("Qt"), tr("Modern declarative UI framework")},
        {QStringLiteral("Caddy"), tr("High-performance web server with automatic HTTPS")},
        {QStringLiteral("Ruby"), tr("Dynamic programming language")},
        {QStringLiteral("SMTP Server"), tr("Built-in email capture and viewing")}};
    for (const auto& [name, description] : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new ui::StatusDot(ui::currentColors().accent, 8, box));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* nameLabel = ui::makeLabel(name, ui::TextStyle::Subheadline, box);
        nameLabel->setStyleSheet(QStringLiteral("font-weight: 500;"));
        texts->addWidget(nameLabel);
        texts->addWidget(ui::makeLabel(description, ui::TextStyle::Caption, box, true));
        row->addLayout(texts);
        // The stretch takes the spare width, which holds the dot and its texts together at the
        // left edge.
        row->addStretch();
        layout->addLayout(row);
    }
    return box;
}

// Makes a button that opens the given address through the Workspace. It starts as a child of the
// view and moves to the section's box once its row is added there.
QWidget* AboutView::linkButton(const QString& title, const QString& symbol, const QString& url) {
    auto* button = new QToolButton(this);
    const QColor accent = ui::currentColors().accent;
    button->setIcon(SymbolIcons::icon(symbol, accent));
    button->setIconSize(QSize(20, 20));
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCursor(Qt::PointingHandCursor);
    // The background is the accent colour at a tenth of its opacity. It has to be written as
    // HexArgb, because the default name() leaves out the alpha and the button would be filled with
    // the solid accent, hiding its text.
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                       " padding: 12px 16px; font-size: 11px; font-weight: 500; }")
            .arg(accent.name(), ui::withOpacity(accent, 0.1).name(QColor::HexArgb)));
    // The address is captured by value, since the parameter is a reference that is gone by the
    // time of a click. Using the view as context ends the connection when the view is destroyed.
    connect(button, &QToolButton::clicked, this, [this, url] {
        // Strict parsing rejects a malformed address instead of repairing it, and an invalid one
        // never reaches the Workspace.
        const QUrl address(url, QUrl::StrictMode);
        if (address.isValid())
            m_workspace.openUrl(address); // a link that cannot be opened does nothing
    });
    return button;
}

QWidget* AboutView::resources() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ui::makeLabel(tr("Resources"), ui::TextStyle::Headline, box), 0, Qt::AlignHCenter);
    auto* first = new QHBoxLayout;
    first->setSpacing(20);
    // This stretch and the one after the last button share the spare width equally, which centres
    // the three buttons.
    first->addStretch();
    first->addWidget(
        linkButton(tr("Documentation"), QStringLiteral("book.fill"), QString::fromLatin1(kRepositoryUrl)));
    first->addWidget(linkButton(tr("GitHub"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                QString::fromLatin1(kRepositoryUrl)));
    first->addWidget(linkButton(tr("Support"), QStringLiteral("questionmark.circle.fill"),
                                QString::fromLatin1(kIssuesUrl)));
    first->addStretch();
    auto* second = new QHBoxLayout;
    second->setSpacing(20);
    second->addWidget(linkButton(tr("Meet the Developer"), QStringLiteral("person.circle.fill"),
                                 QString::fromLatin1(kDeveloperUrl)));
    second->addStretch();
    // The rows were filled while they had no parent widget. Adding them here moves their buttons
    // into the box and gives the rows to its layout.
    layout->addLayout(first);
    layout->addLayout(second);
    return box;
}

} // namespace velmora
