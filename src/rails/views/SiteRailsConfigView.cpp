/*
 * Reads a project's Rails configuration for one environment in the background and lays it out as
 * titled sections of label and value rows. load marks the view as loading and starts a job; its
 * result comes back through postTo, is stored in m_info and drawn by rebuild. rebuild picks one of
 * three stacked pages from m_loading and m_info, so both must be set before it is called.
 * addSections builds the sections afresh for each result, and shownSections reads them back from
 * the live widgets.
 */
#include "rails/views/SiteRailsConfigView.h"
#include "ui/AccessibleRole.h"

#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "rails/views/ConfigParts.h"
#include "sites/rails/Inflection.h"
#include "sites/rails/RailsConfigParser.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::rails::views {

namespace {

// These are the indexes of the pages in m_pages, so their order must match the order in which the
// constructor adds them.
enum ConfigPage { ConfigLoadingPage, ConfigSectionsPage, ConfigEmptyPage };
// This list fills the picker and also decides which names setSelectedEnvironment accepts. It must
// contain the initial value of m_environment, or rebuild would find index -1 and leave the picker
// blank.
const QStringList kEnvironments{QStringLiteral("development"), QStringLiteral("test"),
                                QStringLiteral("production"), QStringLiteral("staging")};

// A missing value leaves the row out altogether, while an empty string that is present still gets
// a row.
void addRow(ConfigSection* section, const QString& label, const std::optional<QString>& value) {
    if (value)
        section->content()->addWidget(new ConfigRow(label, *value, section));
}

std::optional<QString> capitalizedValue(const std::optional<QString>& value) {
    return value ? std::optional<QString>(inflection::capitalized(*value)) : std::nullopt;
}

// The suffix is joined without a space, so 5000 with "ms" becomes "5000ms"; a missing number stays
// missing and addRow then skips it.
std::optional<QString> number(const std::optional<int64_t>& value, const QString& suffix = {}) {
    return value ? std::optional<QString>(QString::number(*value) + suffix) : std::nullopt;
}

} // namespace

// The project path is copied once here, and load passes that copy to its job, so a path that
// changes on the site later is not picked up by this view.
SiteRailsConfigView::SiteRailsConfigView(ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath()) {
    setWindowTitle(site.name() + QStringLiteral(" Rails Config"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->addWidget(ui::makeLabel(site.name(), ui::TextStyle::Title2, header));
    names->addWidget(
        ui::makeLabel(QStringLiteral("Rails Configuration"), ui::TextStyle::Headline, header, true));
    top->addLayout(names);
    top->addStretch();
    m_picker = new ui::ComboBox(header);
    m_picker->setAccessibleName(QStringLiteral("Environment"));
    m_picker->setToolTip(QStringLiteral("Environment"));
    m_picker->setFixedWidth(120);
    // The capitalized name is only for display. The raw name travels as item data, and the handler
    // below reads that, because it is what kEnvironments and the parser work with.
    for (const QString& environment : kEnvironments)
        m_picker->addItem(inflection::capitalized(environment), environment);
    // activated fires only for a choice made by the user, so the setCurrentIndex in rebuild does
    // not start another load.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setSelectedEnvironment(m_picker->itemData(index).toString()); });
    top->addWidget(m_picker);
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &SiteRailsConfigView::load);
    top->addWidget(m_refresh);
    column->addLayout(top);
    auto* project =
        ui::makeLabel(QStringLiteral("Project: ") + m_projectPath, ui::TextStyle::Caption, header, true);
    project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(project);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(ui::makeLoadingPage(QStringLiteral("Loading Rails configuration..."), m_pages));
    // An empty widget holds the place of the sections page until the first result, so that the
    // empty page gets its proper index 2.
    m_sections = new QWidget(m_pages);
    m_pages->addWidget(m_sections);
    m_pages->addWidget(new ui::EmptyState(
        QStringLiteral("doc.text.fill"), QStringLiteral("No Rails Configuration"),
        QStringLiteral("Click 'Refresh' to load Rails configuration for this project"), m_pages));
    layout->addWidget(m_pages, 1);
    // Nothing has been loaded yet, so this selects the empty page; the first show event starts the
    // load.
    rebuild();
}

void SiteRailsConfigView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. They do not reload; only a show from within the application does.
    if (!event->spontaneous())
        load();
}

void SiteRailsConfigView::setSelectedEnvironment(const QString& environment) {
    // An unknown name is ignored, and choosing the current environment again does not reload; load
    // itself, as used by Refresh, has no such check.
    if (!kEnvironments.contains(environment) || environment == m_environment)
        return;
    m_environment = environment;
    load();
}

void SiteRailsConfigView::load() {
    m_loading = true;
    // Each load takes a new ticket, which is how the result of an earlier one is recognized as
    // stale when it arrives late.
    const JobTracker::Ticket job = m_loadJobs.start();
    rebuild();
    QPointer<SiteRailsConfigView> guard(this);
    // Path and environment are captured by value, so the job reads no member of the view and a
    // later change of environment cannot alter a running read.
    m_work.async([guard, job, path = m_projectPath, environment = m_environment] {
        RailsAppInfo info = RailsConfigParser::readAppInfo(path, environment);
        postTo(guard, [job, info = std::move(info)](SiteRailsConfigView& view) {
            // A stale result leaves m_loading set, since the newer load is still under way and
            // will clear it.
            if (job.isStale())
                return; // a newer load (another environment) decides what is shown
            view.m_info = info;
            view.m_loading = false;
            view.rebuild();
            // Emitted last, so a listener already finds the new info and the finished page.
            emit view.loaded();
        });
    });
}

void SiteRailsConfigView::rebuild() {
    m_refresh->setEnabled(!m_loading);
    // This also puts the picker right when the environment was changed from code.
    m_picker->setCurrentIndex(int(kEnvironments.indexOf(m_environment)));
    if (m_loading) {
        m_pages->setCurrentIndex(ConfigLoadingPage);
        return;
    }
    if (!m_info) {
        m_pages->setCurrentIndex(ConfigEmptyPage);
        return;
    }
    // The sections are built from scratch in a new scroll area, so no row of an earlier result can
    // remain.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(20);
    addSections(layout, *m_info);
    layout->addStretch();
    scroll->setWidget(page);
    // The new page goes in at index 1, which pushes the old one to 2 and the empty page to 3;
    // removing the old one brings the empty page back to 2. removeWidget does not delete the
    // widget, hence the deleteLater.
    m_pages->insertWidget(ConfigSectionsPage, scroll);
    m_pages->removeWidget(m_sections);
    m_sections->deleteLater();
    m_sections = scroll;
    m_pages->setCurrentIndex(ConfigSectionsPage);
}

// Sections are created without a parent and get one when the page's layout takes them. The
// database and issues sections appear only when there is something to show, the others always.
void SiteRailsConfigView::addSections(QVBoxLayout* page, const RailsAppInfo& info) {
    auto* app = new ConfigSection(QStringLiteral("Application Information"));
    addRow(app, QStringLiteral("Application Name"), info.applicationName);
    addRow(app, QStringLiteral("Rails Version"), info.railsVersion);
    addRow(app, QStringLiteral("Ruby Version"), info.rubyVersion);
    // The environment comes from the view, not from the info. The two agree because load drops
    // results of an earlier environment.
    addRow(app, QStringLiteral("Environment"), inflection::capitalized(m_environment));
    page->addWidget(app);
    if (const auto& db = info.databaseConfig) {
        auto* section = new ConfigSection(QStringLiteral("Database Configuration"));
        addRow(section, QStringLiteral("Adapter"), db->adapterDisplayName());
        addRow(section, QStringLiteral("Database"), db->database);
        addRow(section, QStringLiteral("Host"), db->host);
        addRow(section, QStringLiteral("Port"), number(db->port));
        addRow(section, QStringLiteral("Username"), db->username);
        addRow(section, QStringLiteral("Connection Pool"), number(db->pool));
        addRow(section, QStringLiteral("Timeout"), number(db->timeout, QStringLiteral("ms")));
        addRow(section, QStringLiteral("Encoding"), db->encoding);
        addRow(section, QStringLiteral("Connection String"), db->connectionString());
        page->addWidget(section);
        if (!db->additionalDatabases.isEmpty()) {
            auto* more = new ConfigSection(QStringLiteral("Additional Databases"));
            for (auto it = db->additionalDatabases.cbegin(); it != db->additionalDatabases.cend(); ++it) {
                // A copy of the key is needed because remove changes the string in place:
                // "cache_database" becomes "cache" before it is capitalized.
                QString name = it.key();
                more->content()->addWidget(
                    ui::makeLabel(inflection::capitalized(name.remove(QStringLiteral("_database"))),
                                  ui::TextStyle::Subheadline, more));
                addRow(more, QStringLiteral("Adapter:"), it->adapter);
                addRow(more, QStringLiteral("Database:"), it->database);
            }
            page->addWidget(more);
        }
    }
    auto* config = new ConfigSection(QStringLiteral("Application Configuration"));
    addRow(config, QStringLiteral("Cache Store"), capitalizedValue(info.cacheStore));
    addRow(config, QStringLiteral("Session Store"), capitalizedValue(info.sessionStore));
    addRow(config, QStringLiteral("Active Job Adapter"), capitalizedValue(info.activeJobAdapter));
    addRow(config, QStringLiteral("Mailer Delivery"), capitalizedValue(info.actionMailerDeliveryMethod));
    addRow(config, QStringLiteral("Assets Pipeline"), info.assetsPipeline);
    page->addWidget(config);
    auto* frontend = new ConfigSection(QStringLiteral("Frontend Stack"));
    const auto installed = [](bool on) {
        return on ? QStringLiteral("Installed") : QStringLiteral("Not installed");
    };
    addRow(frontend, QStringLiteral("Webpacker"), installed(info.webpackerInstalled));
    addRow(frontend, QStringLiteral("Import Maps"), installed(info.importmapInstalled));
    addRow(frontend, QStringLiteral("Hotwire"), installed(info.hotwireInstalled));
    page->addWidget(frontend);
    if (!info.errors.isEmpty()) {
        auto* issues = new ConfigSection(QStringLiteral("Configuration Issues"));
        for (const QString& message : info.errors) {
            auto* line = ui::makeLabel(message, ui::TextStyle::Caption, issues, true);
            // shownSections finds the issue lines by this object name, so both places must use the
            // same one.
            line->setObjectName(QStringLiteral("issue"));
            auto* row = new QHBoxLayout;
            auto* icon = new QLabel(issues);
            icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle"),
                                              ui::namedColor(ui::NamedColor::Orange))
                                .pixmap(12, 12));
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(line, 1);
            issues->content()->addLayout(row);
        }
        page->addWidget(issues);
    }
}

QMap<QString, QStringList> SiteRailsConfigView::shownSections() const {
    QMap<QString, QStringList> shown;
    // The search is recursive, which is needed because the sections sit inside the scroll area's
    // page. m_sections already points to the newest page, so one waiting for deletion is not read.
    for (const ConfigSection* section : m_sections->findChildren<ConfigSection*>()) {
        QStringList rows;
        for (const ConfigRow* row : section->findChildren<ConfigRow*>())
            rows.append(row->label() + QStringLiteral(" ") + row->value());
        for (const QLabel* issue : section->findChildren<QLabel*>(QStringLiteral("issue")))
            rows.append(issue->text());
        // The title is the key, so two sections with the same title would leave only the later one
        // in the map.
        shown.insert(section->title(), rows);
    }
    return shown;
}

} // namespace velmora::rails::views
