/*
 * Builds the Gems tab and turns the view's state into what is on screen. The loading and Bundler
 * methods change the gem list, the outdated entries, the busy flags and the sets of names in
 * progress, then call refresh(), which works out the model's rows, banner, buttons and visible
 * page from those members. Showing the tab starts a read. Clicks in a row and clicks on the
 * buttons of the list page meet in rowAction(), which either starts an update, toggles the links
 * or opens a link.
 */
#include "packages/views/SiteGemsView.h"
#include "ui/AccessibleRole.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "packages/GemMetadataCache.h"
#include "packages/views/TabKit.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QListView>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::packages::views {

namespace {

// Indexes into m_pages, so the order must match the order in which the constructor appends the
// pages: TransitivePage is 2 and picks the third page added.
enum Page { NoGemsPage, DirectPage, TransitivePage, OutdatedPage, GemListPage };

// Makes the page shown when a filter leaves no gems. Symbol and description depend on the filter,
// and the title is built from its label.
ui::EmptyState* emptyFilterState(GemFilter filter, QWidget* parent) {
    struct Entry {
        const char* symbol;
        const char* description;
    };
    // A filter other than Direct or Transitive takes the last entry; the constructor passes
    // Outdated as the only such case.
    const Entry entry = filter == GemFilter::Direct       ? Entry{"cube.box.fill", "No direct dependencies found"}
                        : filter == GemFilter::Transitive ? Entry{"cube.transparent", "No transitive dependencies found"}
                                                          : Entry{"checkmark.circle.fill", "All gems are up to date!"};
    auto* state = new ui::EmptyState(QString::fromLatin1(entry.symbol), QStringLiteral("No ") + label(filter),
                                     QString::fromLatin1(entry.description), parent);
    // No outdated gems is good news, so this page is coloured green unlike the other two.
    if (filter == GemFilter::Outdated)
        state->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::namedColor(ui::NamedColor::Green).name()));
    return state;
}

} // namespace

// Puts the tab together from top to bottom. The content area must exist before the pages, which
// take it as parent, and the model before buildListPage().
SiteGemsView::SiteGemsView(ProjectSite& site, const PackagesScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_services(services)
    , m_model(new GemListModel(this)) {
    QVBoxLayout* layout = makeTabColumn(this, site.name() + QStringLiteral(" Gems"));
    layout->addWidget(buildHeader());
    layout->addWidget(buildBanner());
    layout->addWidget(ui::makeDivider(this));
    m_content = new TabContent(QStringLiteral("Loading gems..."), QStringLiteral("Error Loading Gems"),
                               [this] { loadGems(); }, this);
    m_pages.append(m_content->addPage(new ui::EmptyState(QStringLiteral("cube.box"), QStringLiteral("No Gems Found"),
                                                         QStringLiteral("No Gemfile found in the project directory"),
                                                         m_content)));
    // Keep this sequence in step with the Page enum, as the pages are found by position alone.
    for (GemFilter filter : {GemFilter::Direct, GemFilter::Transitive, GemFilter::Outdated})
        m_pages.append(m_content->addPage(emptyFilterState(filter, m_content)));
    m_pages.append(m_content->addPage(buildListPage()));
    layout->addWidget(m_content, 1);
    // Comes last because it writes to the header, the banner, the list's model and the pages,
    // which must all exist by then.
    refresh();
}

QWidget* SiteGemsView::buildHeader() {
    const HeaderBar bar = makeHeaderBar(this, QStringLiteral("Ruby Gems"));
    QFrame* header = bar.frame;
    QHBoxLayout* top = bar.top;
    top->addStretch();
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &SiteGemsView::loadGems);
    m_install = ui::makeButton(QStringLiteral("Bundle Install"), ui::ButtonKind::Prominent, header);
    connect(m_install, &QPushButton::clicked, this, &SiteGemsView::installGems);
    m_outdatedCheck = ui::makeButton(QStringLiteral("Bundle Outdated"), ui::ButtonKind::Bordered, header);
    connect(m_outdatedCheck, &QPushButton::clicked, this, &SiteGemsView::checkOutdatedGems);
    for (QPushButton* button : {m_refresh, m_install, m_outdatedCheck})
        top->addWidget(button);
    // A container for the spinner and its label, so that refresh() can show or hide both with one
    // call.
    m_metadataNote = new QWidget(header);
    auto* note = new QHBoxLayout(m_metadataNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(4);
    auto* spinner = new QProgressBar(m_metadataNote);
    spinner->setRange(0, 0);
    spinner->setMaximumSize(40, 10);
    spinner->setAccessibleName(QStringLiteral("Loading metadata"));
    note->addWidget(spinner);
    note->addWidget(ui::makeLabel(QStringLiteral("Loading metadata..."), ui::TextStyle::Caption, m_metadataNote, true));
    top->addWidget(m_metadataNote);
    m_filterBox = new ui::ComboBox(header);
    m_filterBox->setAccessibleName(QStringLiteral("Filter"));
    m_filterBox->setMinimumWidth(120);
    // Filled before the signal is connected: adding the first item to an empty combo box moves its
    // index from -1 to 0, and setFilter() would then call refresh() while the banner and the pages
    // do not exist yet.
    for (GemFilter filter : allGemFilters())
        m_filterBox->addItem(label(filter), rawValue(filter));
    // Items and filters share the order of allGemFilters(), so the position identifies the filter.
    // An index out of range, such as -1 for no selection, falls back to All.
    connect(m_filterBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setFilter(allGemFilters().value(index, GemFilter::All)); });
    top->addWidget(m_filterBox);
    bar.column->addWidget(
        makeSelectableCaption(QStringLiteral("Gemfile: ") + QDir(m_projectPath).filePath(QStringLiteral("Gemfile")), header));
    // Starts empty and hidden; refresh() fills and shows it while m_lockProblem holds text.
    m_lockNote = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    m_lockNote->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    m_lockNote->setAccessibleName(QStringLiteral("Lock file problem"));
    m_lockNote->hide();
    bar.column->addWidget(m_lockNote);
    return header;
}

// Only creates the parts of the outdated banner. The two count labels start empty and get their
// text, like the banner its visibility, from refresh().
QWidget* SiteGemsView::buildBanner() {
    const WarningBanner banner = makeWarningBanner(this, false);
    m_banner = banner.frame;
    m_bannerCount = ui::makeLabel(QString(), ui::TextStyle::Subheadline, m_banner);
    m_bannerCount->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    m_bannerSplit = ui::makeLabel(QString(), ui::TextStyle::Caption, m_banner, true);
    banner.texts->addWidget(m_bannerCount);
    banner.texts->addWidget(m_bannerSplit);
    m_updateAll = makeSmallButton(QStringLiteral("Update All Direct"), ui::ButtonKind::Bordered, m_banner);
    m_updateAll->setToolTip(
        QStringLiteral("Update all outdated direct dependencies. Transitive dependencies will be updated automatically."));
    connect(m_updateAll, &QPushButton::clicked, this, &SiteGemsView::updateAllDirectGems);
    banner.row->addWidget(m_updateAll);
    return m_banner;
}

// Offers each row action twice, through the delegate inside the row and as a button of the page
// that works on the current row. Both look the gem up in the model first and do nothing when there
// is none.
QWidget* SiteGemsView::buildListPage() {
    const ListPage page = makeListPage(m_content, m_model, QStringLiteral("Gems"));
    m_list = page.list;
    auto* delegate = new GemRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &GemRowDelegate::actionClicked, this, [this](const QModelIndex& index, GemRowAction action) {
        if (const GemInfo* gem = m_model->gemAt(index))
            rowAction(*gem, action);
    });
    for (GemRowAction action : {GemRowAction::ToggleLinks, GemRowAction::Changelog, GemRowAction::Homepage,
                                GemRowAction::Source, GemRowAction::Update}) {
        // Starting titles only; refreshButtons() replaces those of Update and ToggleLinks to suit
        // the current gem, while the link buttons keep theirs.
        auto* button = makeSmallButton(action == GemRowAction::Update        ? QStringLiteral("Update")
                                       : action == GemRowAction::ToggleLinks ? QStringLiteral("Show Links")
                                                                             : linkTitle(action),
                                       ui::ButtonKind::Bordered, page.page);
        // refreshButtons() reads this back to learn which action the button stands for, so the
        // name must be the same in both places.
        button->setProperty("gemAction", int(action));
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (const GemInfo* gem = m_model->gemAt(m_list->currentIndex()))
                rowAction(*gem, action);
        });
        page.actions->addWidget(button);
        m_rowButtons.append(button);
    }
    // Moving to another row changes nothing but what the buttons may do, so the full refresh(),
    // which would hand the model its gems again, is not needed.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &SiteGemsView::refreshButtons);
    return page.page;
}

// Reloads each time the application shows the tab. Spontaneous events come from the window system,
// for instance when a minimized window is restored, and do not start a read.
void SiteGemsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadGems();
}

// Collects the values a Bundler run needs before the work goes to another thread. If the site is
// gone or has no Ruby runtime, binPath and gemHome stay unset and only the project path is passed.
RubyProject SiteGemsView::rubyProject() const {
    RubyProject project{m_projectPath, std::nullopt, std::nullopt};
    if (const RuntimeEnvironment* ruby = m_site ? m_site->rubyRuntime() : nullptr) {
        const RuntimeSnapshot snapshot = RuntimeSnapshot::of(*ruby, m_services.runtimeInstallRoot());
        project.binPath = snapshot.binPath;
        project.gemHome = snapshot.gemHome;
    }
    return project;
}

// Carries out an action on a gem, whichever kind of button it came from, and checks again that the
// action applies instead of relying on the button's state.
void SiteGemsView::rowAction(const GemInfo& gem, GemRowAction action) {
    if (action == GemRowAction::Update) {
        // Applies the updateEnabled rule that refreshButtons() uses too, and also requires the gem
        // to be outdated.
        if (gemRowButtons(gem, m_updating.contains(gem.name), false).updateEnabled && gem.isOutdated)
            updateGem(gem.name);
    } else if (action == GemRowAction::ToggleLinks) {
        // The caller passes a gem and not an index, so its row is found again by id.
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->gemAt(m_model->index(row))->id == gem.id)
                m_model->toggleLinks(m_model->index(row));
        // The toggle button's title depends on whether the links are showing, which has just
        // changed.
        refreshButtons();
    } else if (const auto url = linkUrl(gem, action); url && isWebLink(*url) && m_services.openLink) {
        // Reached only when the gem has this link, isWebLink() accepts it and a handler for
        // opening links is set; otherwise the click does nothing.
        m_services.openLink(QUrl(*url));
    }
}

// Works the list out anew on each call and keeps the order of m_gems, so no filtered copy can fall
// behind the gems or the filter.
QList<GemInfo> SiteGemsView::filteredGems() const {
    QList<GemInfo> shown;
    for (const GemInfo& gem : m_gems)
        if (passes(gem, m_filter))
            shown.append(gem);
    return shown;
}

// The order of the checks is the order of precedence: a reload hides an old error, and an error
// hides gems read earlier.
SiteGemsView::State SiteGemsView::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    if (m_gems.isEmpty())
        return State::NoGems;
    // With five gems and none outdated, the Outdated filter gives EmptyFilter while All gives
    // List.
    return filteredGems().isEmpty() && m_filter != GemFilter::All ? State::EmptyFilter : State::List;
}

// Serves both the combo box and callers in code, and keeps the two in step.
void SiteGemsView::setFilter(GemFilter filter) {
    m_filter = filter;
    // Changing the index emits the signal and enters this method a second time; that call finds
    // the index already right, so it goes no deeper. m_filter is set beforehand so that both calls
    // agree.
    if (m_filterBox->currentIndex() != allGemFilters().indexOf(filter))
        m_filterBox->setCurrentIndex(int(allGemFilters().indexOf(filter)));
    refresh();
}

// Redraws the tab from the members alone and starts no work, so it may be called after any change.
// Code that alters those members has to call it for the change to show.
void SiteGemsView::refresh() {
    // Done first because refreshButtons(), at the end, reads the current gem from the model.
    m_model->setGems(filteredGems(), m_updating, m_metadataLoading);
    int direct = 0;
    for (const OutdatedGemInfo& entry : m_outdated)
        direct += entry.isTransitiveDependency ? 0 : 1;
    const int total = int(m_outdated.size());
    m_banner->setVisible(total > 0);
    m_bannerCount->setText(QString::number(total) + QStringLiteral(" outdated gem") +
                           (total == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" found"));
    // The split is worth showing only when both kinds occur: three outdated gems with one direct
    // read "1 direct, 2 transitive", while three direct ones hide the line.
    m_bannerSplit->setVisible(direct > 0 && total - direct > 0);
    m_bannerSplit->setText(QStringLiteral("%1 direct, %2 transitive").arg(direct).arg(total - direct));
    // Updates of single gems are not counted as busy, so Refresh and Bundle Install stay available
    // during them; Update All Direct checks m_updating separately.
    const bool busy = m_loading || m_installing || m_checking;
    m_updateAll->setEnabled(!busy && m_updating.isEmpty() && direct > 0);
    m_refresh->setEnabled(!busy);
    m_install->setEnabled(!busy);
    m_install->setText(m_installing ? QStringLiteral("Installing...") : QStringLiteral("Bundle Install"));
    m_install->setAccessibleName(m_install->text());
    // Without any gems there is nothing to check, so the button also waits for a list that is not
    // empty.
    m_outdatedCheck->setEnabled(!busy && !m_gems.isEmpty());
    m_outdatedCheck->setText(m_checking ? QStringLiteral("Checking...") : QStringLiteral("Bundle Outdated"));
    // The caption changes with the state, and the accessible name has to follow it.
    m_outdatedCheck->setAccessibleName(m_outdatedCheck->text());
    m_metadataNote->setVisible(!m_metadataLoading.isEmpty());
    m_lockNote->setText(m_lockProblem.isEmpty() ? QString() : m_lockProblem + QStringLiteral(" Gems after that are not listed."));
    m_lockNote->setAccessibleDescription(m_lockNote->text());
    m_lockNote->setVisible(!m_lockProblem.isEmpty());
    switch (state()) {
    case State::Loading: m_content->showLoading(); break;
    // state() returns Error only while m_error holds a value, so it can be dereferenced here.
    case State::Error: m_content->showError(*m_error); break;
    case State::NoGems: m_content->show(m_pages[NoGemsPage]); break;
    case State::EmptyFilter:
        // state() never gives EmptyFilter for All, so the last choice stands for Outdated.
        m_content->show(m_pages[m_filter == GemFilter::Direct       ? DirectPage
                                : m_filter == GemFilter::Transitive ? TransitivePage
                                                                    : OutdatedPage]);
        break;
    case State::List: m_content->show(m_pages[GemListPage]); break;
    }
    refreshButtons();
}

// Sets the page's buttons to suit the current gem. Without one, each enabled test fails on its gem
// check first, and the titles fall back to their defaults.
void SiteGemsView::refreshButtons() {
    const GemInfo* gem = m_model->gemAt(m_list->currentIndex());
    const GemRowButtons buttons = gem ? gemRowButtons(*gem, m_updating.contains(gem->name), m_model->showsLinks(*gem))
                                      : GemRowButtons{};
    for (QPushButton* button : m_rowButtons) {
        const auto action = GemRowAction(button->property("gemAction").toInt());
        if (action == GemRowAction::Update) {
            button->setEnabled(gem && buttons.update && buttons.updateEnabled);
            // m_updating is looked up by name, so the button shows the progress of an update
            // however it was started.
            button->setText(gem && m_updating.contains(gem->name) ? QStringLiteral("Updating...") : QStringLiteral("Update"));
            button->setToolTip(gem ? buttons.updateHelp : QString());
        } else if (action == GemRowAction::ToggleLinks) {
            button->setEnabled(gem && buttons.toggle);
            button->setText(gem && buttons.toggle ? buttons.toggleTitle : QStringLiteral("Show Links"));
        } else {
            // The checks run left to right: the link is dereferenced only after a gem and a link
            // are known to exist. Without an acceptable web link the button stays disabled.
            button->setEnabled(gem && linkUrl(*gem, action) && isWebLink(*linkUrl(*gem, action)));
        }
        button->setAccessibleName(button->text());
    }
}

} // namespace velmora::packages::views
