/*
 * Builds a site's overview page and keeps it current while its data is loaded in parts. A load
 * cycle has three deliveries: the Rails reading, the code facts (statistics and notes together)
 * and the outdated-gem count. Each one stores its result in members on the main thread, clears its
 * loading flags and calls finishPart, which builds the whole page anew and emits `loaded` once no
 * flag is left. The section builders read just the members and the site, so a rebuild may happen
 * at any moment, also halfway through a load. Worker jobs never touch the widgets; they hand their
 * results back with postTo.
 */
#include "sites/views/SiteOverviewTab.h"

#include "ui/Widgets.h"
#include "mail/RailsMailSettings.h"
#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "settings/SettingsActions.h"
#include "settings/SimplifiedAppSettings.h"
#include "sites/rails/RailsConfigParser.h"
#include "sites/views/SiteActions.h"
#include "sites/views/SiteOverviewCards.h"
#include "ui/OverviewCards.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

const QString kNoMailCapture =
    QStringLiteral("Mail capture is not set up: the application does not load Action Mailer, so "
                   "config/environments/development.rb is left as it is");

// The layout is returned without a parent; the caller has to add it to a page or section, which
// then owns it.
QGridLayout* grid(int columns, int rowSpacing) {
    auto* layout = new QGridLayout;
    layout->setVerticalSpacing(rowSpacing);
    layout->setHorizontalSpacing(12);
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    return layout;
}

// Fills the grid row by row, taking the number of items so far as the next index: with 4 items in
// 3 columns the next one goes to row 1, column 1. This holds as long as each item takes one cell
// and the same `columns` is passed every time.
void place(QGridLayout* layout, int columns, QWidget* widget) {
    const int index = layout->count();
    layout->addWidget(widget, index / columns, index % columns);
}

QLabel* headline(const QString& text, QWidget* parent) {
    return ui::makeLabel(text, ui::TextStyle::Headline, parent);
}

} // namespace

// `site` and `services` are kept by reference and must outlive the tab. Construction draws a first
// page from what the site already knows; the project's files are not read until the tab is shown.
SiteOverviewTab::SiteOverviewTab(ProjectSite& site, const SiteScreenServices& services, QWidget* parent,
                                 OverviewCodeFactsSource codeFacts)
    : QWidget(parent)
    , m_site(site)
    , m_services(services)
    , m_codeFacts(std::move(codeFacts)) {
    setObjectName(QStringLiteral("siteOverview"));
    setAccessibleName(QStringLiteral("Overview"));
    // rebuild finds the scroll area by this object name, so the area must exist before the first
    // rebuild and both names must stay the same.
    addScrollArea(this)->setObjectName(QStringLiteral("overviewScroll"));
    connect(&m_site, &PersistentModel::changed, this, &SiteOverviewTab::rebuild);
    if (SimplifiedAppSettings* settings = m_services.tools.settings)
        connect(settings, &SimplifiedAppSettings::preferredCodeEditorChanged, this,
                &SiteOverviewTab::rebuild);
    rebuild();
}

bool SiteOverviewTab::isLoading() const {
    return m_loadingRails || m_loadingStats || m_loadingNotes || m_loadingGems;
}

void SiteOverviewTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They do not start a new load; being shown by the program does.
    if (!event->spontaneous())
        refreshAll();
}

// Starts a new cycle over whatever is still running. Earlier results are kept on screen until
// their replacements arrive, and the flags are all raised first so that no single delivery can end
// the cycle early.
void SiteOverviewTab::refreshAll() {
    m_loadingRails = m_loadingStats = m_loadingNotes = m_loadingGems = true;
    const JobTracker::Ticket cycle = m_cycles.start();
    // Copied here so that the worker gets its own string and does not read the site from another
    // thread.
    const QString projectPath = m_site.projectPath();
    QPointer<SiteOverviewTab> self(this);
    m_work.async([self, cycle, projectPath] {
        RailsAppInfo info = RailsConfigParser::readAppInfo(projectPath, QStringLiteral("development"));
        // A start leaves such an application's environment files alone; the person learns it here.
        if (QFile::exists(projectPath + QStringLiteral("/config/application.rb")) &&
            !mail::rails_mail::loadsActionMailer(projectPath))
            info.errors.append(kNoMailCapture);
        postTo(self, [cycle, info = std::move(info)](SiteOverviewTab& tab) {
            // Checked on delivery, not when the job starts: a slow older reading could otherwise
            // overwrite a newer one and clear the flag the newer cycle is still waiting on.
            if (cycle.isStale())
                return;
            tab.m_railsInfo = info;
            tab.m_loadingRails = false;
            tab.finishPart();
        });
    });
    loadCodeFacts(cycle);
    // Nothing feeds the outdated-gem count yet: it settles at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // This runs from the event loop after refreshAll has returned, so `loaded` is not
            // emitted from inside the call that started the cycle.
            m_outdatedGems = 0;
            m_loadingGems = false;
            finishPart();
        },
        Qt::QueuedConnection);
    // Shows the loading state: the spinner appears and "Refresh All" is disabled until the last
    // part arrives.
    rebuild();
}

// The statistics and notes come from the area that runs the project's tools; without one they
// settle at once at zero and none.
void SiteOverviewTab::loadCodeFacts(JobTracker::Ticket cycle) {
    // Shared end of both paths below. It captures `this` unguarded and changes members the page
    // reads, so it has to run on the main thread while the tab exists: as a queued call bound to
    // the tab, or through postTo with a QPointer.
    const auto apply = [this, cycle](OverviewCodeFacts facts) {
        if (cycle.isStale())
            return;
        // A job that returns no statistics still ends with zeros, so `m_stats` is set after any
        // completed cycle and the statistics section appears.
        m_stats = facts.stats.value_or(QuickStats{});
        m_notes = std::move(facts.notes);
        m_loadingStats = m_loadingNotes = false;
        finishPart();
    };
    const ProjectType type = m_site.projectType();
    // Without a source, or for a project that is neither Rails nor Mixed, empty facts are applied.
    // The call is queued so that both paths finish after refreshAll has returned.
    if (!m_codeFacts || (type != ProjectType::Rails && type != ProjectType::Mixed)) {
        QMetaObject::invokeMethod(this, [apply] { apply({}); }, Qt::QueuedConnection);
        return;
    }
    QPointer<SiteOverviewTab> self(this);
    // The captures are evaluated here on the main thread, so `m_codeFacts` may read the site while
    // it makes the job. The worker receives the finished job and the cancel flag, not the site.
    m_work.async([self, apply, job = m_codeFacts(m_site), cancelled = m_work.cancelledFlag()] {
        OverviewCodeFacts facts = job(cancelled);
        postTo(self, [apply, facts = std::move(facts)](SiteOverviewTab&) { apply(facts); });
    });
}

// Called once per delivery, so the page is filled in step by step. `loaded` follows the rebuild,
// which means that its receivers find the complete page in place.
void SiteOverviewTab::finishPart() {
    rebuild();
    if (!isLoading())
        emit loaded();
}

// Replaces the page instead of updating it. `m_content` must be assigned before the section
// builders run, as they use it as parent for their widgets. Pointers to widgets of the previous
// page are invalid afterwards, so code that handles a signal from one of them must not rebuild
// directly.
void SiteOverviewTab::rebuild() {
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("overviewScroll"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("overviewContent"));
    m_pageLayout = new QVBoxLayout(m_content);
    m_pageLayout->setContentsMargins(20, 20, 20, 20);
    m_pageLayout->setSpacing(20);
    addStatusCards(m_pageLayout);
    addQuickActions(m_pageLayout);
    addRailsSection(m_pageLayout);
    addStatistics(m_pageLayout);
    addNotes(m_pageLayout);
    addUrls(m_pageLayout);
    addProcesses(m_pageLayout);
    m_pageLayout->addStretch(1);
    // Installed last because QScrollArea expects the widget's layout to be set beforehand.
    scroll->setWidget(m_content); // the previous content goes
}

// A given `header` takes the place of the title, and `title` is then ignored. The section belongs
// to `page`; callers add their rows to the returned layout.
QVBoxLayout* SiteOverviewTab::addSection(QVBoxLayout* page, const QString& title, QLayout* header) {
    auto* section = new QVBoxLayout;
    section->setSpacing(12);
    if (header)
        section->addLayout(header);
    else
        section->addWidget(headline(title, m_content));
    page->addLayout(section);
    return section;
}

void SiteOverviewTab::addStatusCards(QVBoxLayout* page) {
    QGridLayout* cards = grid(4, 16);
    for (const StatusCardSpec& card : statusCardsFor(m_site))
        place(cards, 4, new ui::StatusCard(card.title, card.value, card.color, card.symbol, m_content));
    page->addLayout(cards);
}

// The actions capture the services and the site, not the tab, and read domain and path when
// clicked. Whether a card is enabled and which editor it names are fixed at build time and renewed
// by the rebuilds connected in the constructor.
void SiteOverviewTab::addQuickActions(QVBoxLayout* page) {
    QVBoxLayout* section = addSection(page, QStringLiteral("Quick Actions"));
    QGridLayout* cards = grid(3, 12);
    const SiteScreenServices& services = m_services;
    ProjectSite& site = m_site;
    place(cards, 3,
          new QuickActionCard(
              QStringLiteral("Open in Browser"), QStringLiteral("safari.fill"), ui::NamedColor::Blue,
              site.isRunning(),
              [&services, &site] {
                  // Nothing happens when the domain yields no address or no `openUrl` function is
                  // set.
                  if (const auto url = siteAddress(site.domain(), false); url && services.openUrl)
                      services.openUrl(*url);
              },
              m_content));
    const QString editor =
        services.tools.settings ? services.tools.settings->preferredCodeEditor() : QString();
    place(cards, 3,
          new QuickActionCard(
              QStringLiteral("Open in ") + editor, QStringLiteral("chevron.left.forwardslash.chevron.right"),
              ui::NamedColor::Indigo, true,
              [&services, &site] {
                  if (services.tools.opener)
                      services.tools.opener->openInCodeEditor(site.projectPath());
              },
              m_content));
    place(cards, 3,
          new QuickActionCard(QStringLiteral("View Logs"), QStringLiteral("list.bullet.rectangle"),
                              ui::NamedColor::Orange, true, {}, m_content));
    section->addLayout(cards);
}

// Shows the last reading if there is one, even while a new one is under way. Without one it shows
// the spinner alone during loading, and the hint otherwise, as on the page built by the
// constructor.
void SiteOverviewTab::addRailsSection(QVBoxLayout* page) {
    auto* header = new QHBoxLayout;
    header->addWidget(headline(QStringLiteral("Rails Application"), m_content));
    if (m_loadingRails) {
        auto* spinner = new QProgressBar(m_content);
        spinner->setObjectName(QStringLiteral("railsSpinner"));
        spinner->setAccessibleName(QStringLiteral("Loading"));
        // An equal minimum and maximum make Qt show a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(48, 8);
        spinner->setTextVisible(false);
        header->addWidget(spinner);
    }
    header->addStretch(1);
    QPushButton* refresh = ui::makeButton(QStringLiteral("Refresh All"), ui::ButtonKind::Bordered, m_content);
    ui::setSmallControl(refresh);
    // Covers all parts, not just the Rails reading; the rebuild after the last delivery creates
    // the button enabled again.
    refresh->setEnabled(!isLoading());
    // Queued: the reload rebuilds the page, this button included.
    connect(refresh, &QPushButton::clicked, this, &SiteOverviewTab::refreshAll, Qt::QueuedConnection);
    header->addWidget(refresh);
    QVBoxLayout* section = addSection(page, {}, header);
    if (m_railsInfo)
        addRailsInfo(section, *m_railsInfo);
    else if (!m_loadingRails)
        section->addWidget(
            secondaryItalic(QStringLiteral("Click 'Refresh All' to load application information"),
                            ui::TextStyle::Subheadline, m_content));
}

void SiteOverviewTab::addRailsInfo(QVBoxLayout* section, const RailsAppInfo& info) {
    QGridLayout* cards = grid(2, 16);
    place(cards, 2,
          new ui::InfoCard(QStringLiteral("Application"), valueOrUnknown(info.applicationName), m_content));
    place(cards, 2,
          new ui::InfoCard(QStringLiteral("Rails Version"), valueOrUnknown(info.railsVersion), m_content));
    place(cards, 2,
          new ui::InfoCard(QStringLiteral("Ruby Version"), valueOrUnknown(info.rubyVersion), m_content));
    // A missing database configuration is turned into an absent value, so the card stays in the
    // grid with the text for unknown values.
    const std::optional<QString> adapter =
        info.databaseConfig ? std::optional(info.databaseConfig->adapterDisplayName()) : std::nullopt;
    place(cards, 2, new ui::InfoCard(QStringLiteral("Database"), valueOrUnknown(adapter), m_content));
    section->addLayout(cards);
    if (const auto stack = frontendStack(info))
        section->addWidget(new ui::InfoCard(QStringLiteral("Frontend Stack"), *stack, m_content));
    if (info.errors.isEmpty())
        return;
    auto* box = new QFrame(m_content);
    box->setObjectName(QStringLiteral("configurationIssues"));
    // The selector names the frame, so background and radius do not spread to the labels inside
    // it. HexArgb is needed to keep the 10 % opacity; the default colour name drops the alpha
    // part.
    box->setStyleSheet(
        QStringLiteral("QFrame#configurationIssues { background: %1; border-radius: 8px; }")
            .arg(ui::withOpacity(ui::namedColor(ui::NamedColor::Orange), 0.1).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"),
                                      ui::namedColor(ui::NamedColor::Orange))
                        .pixmap(14, 14));
    QLabel* text = ui::makeLabel(QStringLiteral("Configuration Issues"), ui::TextStyle::Subheadline, box);
    text->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    title->addWidget(icon);
    title->addWidget(text);
    title->addStretch(1);
    column->addLayout(title);
    const QStringList lines = issueLines(info.errors);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // issueLines returns at most three bullet lines and a summary, so index 3 can only be the
        // summary. Five errors give bullets at 0 to 2 and "... and 2 more" at 3; three errors
        // never reach it.
        const bool more = i == 3;
        QLabel* line = more ? secondaryItalic(lines[i], ui::TextStyle::Caption, box)
                            : ui::makeLabel(lines[i], ui::TextStyle::Caption, box, true);
        line->setObjectName(QStringLiteral("issueLine"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    section->addWidget(box);
}

} // namespace velmora::sites::views
