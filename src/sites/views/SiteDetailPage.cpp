/*
 * Builds a site's page, a header with state, badges and buttons above the tabs, and holds helpers
 * for running a site and reporting the outcome. The header's widgets are created mostly blank, and
 * refresh fills them from the site, once at the end of construction and again at each change
 * signal. Stop and Restart go through runSiteAction, while Start goes through SiteActions because
 * it may have to ask for a script. Both paths use showSiteFailure for their warnings. When the
 * site is removed, dismiss moves the application back to the site list.
 */
#include "sites/views/SiteDetailPage.h"

#include "ui/Widgets.h"
#include "ui/SharedViews.h"
#include "models/AppState.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteRunner.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Dialogs.h"
#include "sites/views/PopupMenuButton.h"
#include "sites/views/SiteActions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

// "Ruby 3.4.4", but a name that already says what it is ("System Ruby 3.1.2", "Ruby 3.1.2",
// "Node.js 22") stands alone rather than as "Ruby System Ruby 3.1.2".
QString kindAndName(const QString& kind, const QString& name) {
    // Static, so each pattern is compiled once. The word boundaries make "Node.js 22" match, as
    // the dot ends the word, while "JRuby 9.4" does not and becomes "Ruby JRuby 9.4".
    static const QRegularExpression ruby(QStringLiteral("\\bRuby\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression node(QStringLiteral("\\bNode\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Any kind other than "Ruby" is checked against the Node pattern, so a third kind would need
    // its own pattern here.
    const QRegularExpression& word = kind == QStringLiteral("Ruby") ? ruby : node;
    return name.contains(word) ? name : kind + u' ' + name;
}

} // namespace

QString rowRuntimeText(const ProjectSite& site) {
    // Ruby wins when a site has both runtimes. Its version is shown here rather than its name,
    // unlike in runtimeText, which gives the name for both kinds.
    if (const RuntimeEnvironment* ruby = site.rubyRuntime())
        return QStringLiteral("Ruby ") + ruby->version();
    if (const RuntimeEnvironment* node = site.nodeRuntime())
        return kindAndName(QStringLiteral("Node"), node->name());
    return QStringLiteral("No Environment");
}

QString runtimeText(const ProjectSite& site) {
    if (const RuntimeEnvironment* ruby = site.rubyRuntime())
        return kindAndName(QStringLiteral("Ruby"), ruby->name());
    if (const RuntimeEnvironment* node = site.nodeRuntime())
        return kindAndName(QStringLiteral("Node"), node->name());
    return QStringLiteral("No Environment");
}

void logSiteOutcome(const QString& verb, const QString& pastTense, const QString& name, const QString& error,
                    bool ok) {
    // Success uses the past tense and failure the plain verb: "Successfully started site: blog" or
    // "Failed to start site blog: " and the error. Passing the values to arg together fills the
    // places in one pass, so a "%1" inside a site name is left as it is.
    if (ok)
        qInfo().noquote() << QStringLiteral("Successfully %1 site: %2").arg(pastTense, name);
    else
        qWarning().noquote() << QStringLiteral("Failed to %1 site %2: %3").arg(verb, name, error);
}

SiteDetailPage::SiteDetailPage(ProjectSite& site, SiteDetailTab initialTab, const SiteTabRegistry& tabs,
                               SiteScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_services(std::move(services)) {
    setAccessibleName(site.name());
    // Created before the header, because buildTools connects the Rehash button to it and takes its
    // menu. It keeps a reference to the services, so it gets the page's member and not the
    // constructor's parameter, which is gone when the constructor returns.
    m_actions = new SiteActions(m_site, m_services, this);
    connect(m_actions, &SiteActions::removed, this, &SiteDetailPage::dismiss);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_tabs = new SiteTabHost(site, tabs, initialTab, this);
    layout->addWidget(m_tabs, 1);
    connect(&m_site, &PersistentModel::changed, this, &SiteDetailPage::refresh);
    // A tab asked for while the page is on screen is selected, even over the user's own choice.
    AppState& appState = m_services.appState;
    connect(&appState, &AppState::siteDetailInitialTabChanged, this, [this, &appState] {
        // The application state and the tab host use separate types for a tab, so the value
        // crosses over in its raw form. One that the page does not know selects Overview.
        m_tabs->select(siteDetailTabFromRaw(AppState::rawValue(appState.siteDetailInitialTab()))
                           .value_or(SiteDetailTab::Overview));
    });
    // Needs the header and its tools in place, since it writes to their labels and buttons without
    // null checks.
    refresh();
}

QLabel* SiteDetailPage::badge(const QString& objectName) {
    auto* label = ui::makeLabel(QString(), ui::TextStyle::Caption, this);
    label->setObjectName(objectName);
    return label;
}

QWidget* SiteDetailPage::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("siteHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(20);

    auto* left = new QVBoxLayout;
    auto* titleLine = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    m_name = ui::makeLabel(QString(), ui::TextStyle::Title2, header);
    m_domain = ui::makeLabel(QString(), ui::TextStyle::Subheadline, header, true);
    m_domain->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_name);
    names->addWidget(m_domain);
    titleLine->addLayout(names);
    // Takes the current status at creation; refresh keeps it up to date from then on.
    m_status = new StatusIndicator(m_site.status(), header);
    titleLine->addWidget(m_status);
    titleLine->addStretch(1);
    auto* badges = new QHBoxLayout;
    m_port = badge(QStringLiteral("portBadge"));
    m_ssl = badge(QStringLiteral("sslBadge"));
    m_runtime = badge(QStringLiteral("runtimeBadge"));
    for (QLabel* label : {m_port, m_ssl, m_runtime})
        badges->addWidget(label);
    badges->addStretch(1);
    left->addLayout(titleLine);
    left->addLayout(badges);

    auto* actions = new QHBoxLayout;
    // All three buttons exist throughout. refresh shows either Start alone or Stop and Restart
    // together, so no widget is created or deleted when the state changes.
    m_stop = ui::makeButton(QStringLiteral("Stop"), ui::ButtonKind::Destructive, header);
    m_restart = ui::makeButton(QStringLiteral("Restart"), ui::ButtonKind::Bordered, header);
    m_start = ui::makeButton(QStringLiteral("Start"), ui::ButtonKind::Prominent, header);
    connect(m_start, &QPushButton::clicked, this, &SiteDetailPage::startSite);
    connect(m_stop, &QPushButton::clicked, this, &SiteDetailPage::stopSite);
    connect(m_restart, &QPushButton::clicked, this, &SiteDetailPage::restartSite);
    for (QPushButton* button : {m_stop, m_restart, m_start})
        actions->addWidget(button);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addLayout(actions);
    right->addLayout(buildTools(header));

    row->addLayout(left, 1);
    row->addLayout(right);
    return header;
}

void SiteDetailPage::refresh() {
    m_name->setText(m_site.name());
    m_domain->setText(m_site.domain());
    m_status->setStatus(m_site.status());
    m_port->setText(QStringLiteral("Port %1").arg(m_site.httpPort()));
    // The text is fixed; whether the site has SSL is told by the badge being visible.
    m_ssl->setText(QStringLiteral("SSL Enabled"));
    m_ssl->setVisible(m_site.hasSSL());
    m_runtime->setText(runtimeText(m_site));
    // One flag drives all three buttons, so Start can never be shown beside Stop.
    const bool running = m_site.isRunning();
    m_start->setVisible(!running);
    m_stop->setVisible(running);
    m_restart->setVisible(running);
    const ProjectTypeLook look = projectTypeLook(m_site.projectTypeRawValue());
    const QColor tint = ui::namedColor(look.color);
    m_type->setText(look.title);
    m_type->setAccessibleName(look.title);
    m_type->setIcon(SymbolIcons::icon(look.symbol, tint));
    // HexArgb keeps the opacity in the colour text; the plain name() used for the text colour
    // leaves it out, and the background and border would come out solid.
    m_type->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 4px 12px; font-weight: 600; }")
            .arg(tint.name(), ui::withOpacity(tint, 0.12).name(QColor::HexArgb),
                 ui::withOpacity(tint, 0.2).name(QColor::HexArgb)));
}

QLayout* SiteDetailPage::buildTools(QWidget* header) {
    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_rehash = ui::makeButton(QStringLiteral("Rehash"), ui::ButtonKind::Bordered, header);
    m_rehash->setToolTip(QStringLiteral("Update command shims to include newly installed gems"));
    connect(m_rehash, &QPushButton::clicked, m_actions, &SiteActions::rehashShims);
    // A tool button is used for its icon beside text, but it serves as a label: it takes no
    // keyboard focus and lets mouse events through, so it cannot be pressed.
    m_type = new QToolButton(header);
    m_type->setObjectName(QStringLiteral("projectTypeBadge"));
    m_type->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_type->setFocusPolicy(Qt::NoFocus);
    m_type->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menuButton = new PopupMenuButton(m_actions->menu(), header);
    m_menuButton->setObjectName(QStringLiteral("siteActionsButton"));
    m_menuButton->setAccessibleName(QStringLiteral("Site Actions"));
    m_menuButton->setToolTip(QStringLiteral("Site Actions"));
    m_menuButton->setIconSize(QSize(20, 20));
    m_menuButton->setAutoRaise(true);
    tools->addWidget(m_rehash);
    tools->addWidget(m_type);
    tools->addWidget(m_menuButton);
    // Comes after both buttons are created, because tintTools sets an icon on each of them.
    tintTools();
    return tools;
}

// The icons are drawn in the theme's text colour at this moment and do not follow it later, so
// they must be made again whenever the palette changes.
void SiteDetailPage::tintTools() {
    const QColor text = ui::currentColors().text;
    m_rehash->setIcon(SymbolIcons::icon(QStringLiteral("arrow.triangle.2.circlepath"), text));
    m_menuButton->setIcon(SymbolIcons::icon(QStringLiteral("ellipsis.circle.fill"), text));
}

void SiteDetailPage::changeEvent(QEvent* event) {
    // The base class handles the event first, so the widget's own reaction to the change is done
    // before the icons are replaced.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        tintTools(); // the light or dark look changed
}

// A removal can finish after the user has selected another site; that selection is then kept,
// though the tab still switches to Sites. Of m_site just the address is compared, so nothing is
// read from a record that may already be deleted.
void SiteDetailPage::dismiss() {
    // The page goes with the record: the main window falls back to the sites list.
    if (m_services.appState.selectedSite() == nullptr || m_services.appState.selectedSite() == &m_site)
        m_services.appState.setSelectedSite(nullptr);
    m_services.appState.setSelectedTab(AppState::AppTab::Sites);
}

void showSiteFailure(QWidget* where, const QString& verb, const QString& name, const QString& error) {
    if (!where)
        return;
    // The warning is posted rather than opened here, so the caller's callback can finish first.
    // The widget may be destroyed in between, hence the guarded copy and the second check. The
    // verb goes into the title, as in "Could Not Start “blog”", so callers pass it capitalised.
    postToMain(QPointer<QWidget>(where), [where = QPointer<QWidget>(where), verb, name, error] {
        if (where)
            ui::MessageBox::warn(where, QStringLiteral("Could Not %1 “%2”").arg(verb, name), error);
    });
}

void runSiteAction(const SiteScreenServices& services, ProjectSite& site, SiteRunAction action,
                   std::function<void()> finished, QWidget* shownOver) {
    const QString name = site.name();
    QPointer<QWidget> where(shownOver);
    // A factory for the completion callback: given the two verb forms, it returns a function that
    // logs, warns on failure and then calls finished. All captures are copies or guarded pointers,
    // since the result can arrive long after runSiteAction has returned.
    auto outcome = [name, finished, where](const QString& verb, const QString& past) {
        return [name, verb, past, finished, where](const Result<void, QString>& result) {
            logSiteOutcome(verb, past, name, result ? QString() : result.error(), result.ok());
            // The log wants the verb in lower case and the dialog title wants a capital, so
            // "restart" becomes "Restart" here.
            if (!result)
                showSiteFailure(where.data(), verb.left(1).toUpper() + verb.mid(1), name, result.error());
            // Runs after success and failure alike, so a caller can use it to end a busy state. An
            // empty function is allowed and skipped.
            if (finished)
                finished();
        };
    };
    // An injected act replaces the runner completely: each case returns, so the switch on the
    // runner below is reached just when no act is set.
    if (services.act) {
        switch (action) {
        case SiteRunAction::Start:
            return services.act(site, action, outcome(QStringLiteral("start"), QStringLiteral("started")));
        case SiteRunAction::Stop:
            return services.act(site, action, outcome(QStringLiteral("stop"), QStringLiteral("stopped")));
        case SiteRunAction::Restart:
            return services.act(site, action,
                                outcome(QStringLiteral("restart"), QStringLiteral("restarted")));
        }
    }
    SiteRunner& runner = services.runner;
    switch (action) {
    case SiteRunAction::Start:
        runner.start(site, outcome(QStringLiteral("start"), QStringLiteral("started")));
        break;
    case SiteRunAction::Stop:
        runner.stop(site, outcome(QStringLiteral("stop"), QStringLiteral("stopped")));
        break;
    case SiteRunAction::Restart:
        runner.restart(site, outcome(QStringLiteral("restart"), QStringLiteral("restarted")));
        break;
    }
}

void SiteDetailPage::startSite() {
    // Not sent through runSiteAction, which would show the request for a Node.js script as a plain
    // failure instead of offering the choice.
    m_actions->startSite();
}
void SiteDetailPage::stopSite() {
    // No finished callback is passed: the buttons follow the site's change signal through refresh,
    // not the end of this call. The page itself is the widget that a failure warning is shown
    // over.
    runSiteAction(m_services, m_site, SiteRunAction::Stop, {}, this);
}
void SiteDetailPage::restartSite() {
    runSiteAction(m_services, m_site, SiteRunAction::Restart, {}, this);
}

} // namespace velmora::sites::views
