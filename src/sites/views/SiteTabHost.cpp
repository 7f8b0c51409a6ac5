#include "sites/views/SiteTabHost.h"

#include "sites/views/CompactTabSelector.h"
#include "ui/AccessibleRole.h"
#include "ui/BusyWork.h"
#include "ui/FocusKeeping.h"
#include "ui/Widgets.h"
#include "models/ProjectSite.h"
#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace velmora::sites::views {

QWidget* SiteTabRegistry::create(SiteDetailTab tab, ProjectSite& site, QWidget* parent,
                                 std::function<void()> reopen) const {
    if (m_gate)
        if (QWidget* instead = m_gate(site, tab, parent, std::move(reopen)))
            return instead;
    if (const auto it = m_factories.constFind(tab); it != m_factories.cend())
        return it.value()(site, parent);
    return new ui::EmptyState(icon(tab), rawValue(tab),
                              QStringLiteral("This tab is not available in this version."), parent);
}

KeptTabScreens::KeptTabScreens() = default;

KeptTabScreens::~KeptTabScreens() = default; // the holder deletes what is still kept

void KeptTabScreens::keep(ProjectSite& site, SiteDetailTab tab, QWidget* screen) {
    if (!m_holder)
        m_holder = std::make_unique<QWidget>();
    const Key key{site.id(), int(tab)};
    if (QWidget* earlier = take(site, tab); earlier && earlier != screen)
        delete earlier;
    screen->hide();
    screen->setParent(m_holder.get());
    // The screen works on its site; it does not outlive it.
    const auto siteGone = QObject::connect(&site, &QObject::destroyed, screen, [this, key] {
        if (const Kept kept = m_screens.take(key); kept.screen)
            delete kept.screen.data();
    });
    m_screens.insert(key, Kept{screen, siteGone});
}

QWidget* KeptTabScreens::take(const ProjectSite& site, SiteDetailTab tab) {
    const Kept kept = m_screens.take({site.id(), int(tab)});
    QObject::disconnect(kept.siteGone);
    if (kept.screen)
        kept.screen->setParent(nullptr);
    return kept.screen;
}

void KeptTabScreens::wantTab(const ProjectSite& site, SiteDetailTab tab) {
    m_wanted.insert(site.id(), tab);
}

std::optional<SiteDetailTab> KeptTabScreens::takeWantedTab(const ProjectSite& site) {
    const auto wanted = m_wanted.find(site.id());
    if (wanted == m_wanted.end())
        return std::nullopt;
    const SiteDetailTab tab = *wanted;
    m_wanted.erase(wanted);
    return tab;
}

int KeptTabScreens::count() const {
    int kept = 0;
    for (const Kept& entry : m_screens)
        kept += entry.screen ? 1 : 0;
    return kept;
}

SiteTabHost::SiteTabHost(ProjectSite& site, const SiteTabRegistry& registry, SiteDetailTab initialTab,
                         QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_registry(registry)
    , m_selected(registry.keptScreens().takeWantedTab(site).value_or(initialTab))
    , m_bar(new QHBoxLayout)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_bar->setContentsMargins(12, 8, 12, 8);
    m_bar->setSpacing(4);
    // A site with many tabs scrolls its bar sideways instead of cutting the titles short.
    auto* barContent = new QWidget;
    barContent->setLayout(m_bar);
    auto* barScroll = new QScrollArea(this);
    barScroll->setObjectName(QStringLiteral("siteTabBar"));
    barScroll->setWidget(barContent);
    barScroll->setWidgetResizable(true);
    barScroll->setFrameShape(QFrame::NoFrame);
    barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    barScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barContent->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    m_fullBar = barScroll;
    m_compact = new CompactTabSelector(this);
    connect(m_compact, &CompactTabSelector::tabChosen, this, &SiteTabHost::select);
    m_layout->addWidget(barScroll);
    m_layout->addWidget(m_compact);
    m_layout->addWidget(ui::makeDivider(this));
    rebuildBar();
    barScroll->setFixedHeight(barContent->sizeHint().height() +
                              barScroll->horizontalScrollBar()->sizeHint().height());
    chooseForm();
    // A change of project type changes the tab list at once; the selection stays as it is.
    connect(&m_site, &PersistentModel::changed, this, [this] {
        if (availableTabs() != m_barTabs)
            rebuildBar();
    });
    refreshBar();
    replaceScreen();
}

SiteTabHost::~SiteTabHost() {
    releaseScreen(); // leaving the page keeps a screen with running work, as leaving its tab does
}

QList<SiteDetailTab> SiteTabHost::availableTabs() const {
    return tabsFor(projectTypeFromRaw(m_site.projectTypeRawValue()).value_or(ProjectType::Generic));
}

void SiteTabHost::rebuildBar() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    while (QLayoutItem* item = m_bar->takeAt(0))
        delete item;
    m_barTabs = availableTabs();
    for (SiteDetailTab tab : m_barTabs) {
        auto* button = new ui::RoleToolButton(QAccessible::PageTab, this);
        button->setObjectName(QStringLiteral("siteTab"));
        button->setText(rawValue(tab));
        button->setAccessibleName(rawValue(tab));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, tab] { select(tab); });
        m_buttons.insert(tab, button);
        m_bar->addWidget(button);
    }
    m_bar->addStretch(1);
    m_compact->setTabs(m_barTabs, m_selected);
    tintTabs();
    refreshBar();
    chooseForm();
}

void SiteTabHost::tintTabs() {
    const QColor text = ui::currentColors().text;
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setIcon(SymbolIcons::icon(icon(it.key()), text));
}

void SiteTabHost::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintTabs(); // the light or dark look changed
}

// A control of the shown tab that hides or disables itself while it works leaves the focus in
// that tab, not on the sidebar or another part of the window.
bool SiteTabHost::focusNextPrevChild(bool next) {
    return ui::keepFocusWithin(m_screen, next) || QWidget::focusNextPrevChild(next);
}

void SiteTabHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chooseForm();
}

// The form follows the measured width on every change, both ways; the selection stays, and so
// does the keyboard focus of a person working in the bar.
void SiteTabHost::chooseForm() {
    const QWidget* focused = QApplication::focusWidget();
    const bool focusInBar = focused && (m_fullBar->isAncestorOf(focused) || m_compact->isAncestorOf(focused));
    m_compactForm = wantsCompactTabBar(width(), m_barTabs.size());
    m_fullBar->setVisible(!m_compactForm);
    m_compact->setVisible(m_compactForm);
    QWidget* target = m_compactForm ? m_compact->button() : m_buttons.value(m_selected);
    if (focusInBar && target && !target->isAncestorOf(focused) && target != focused)
        target->setFocus();
}

void SiteTabHost::refreshBar() {
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setChecked(it.key() == m_selected);
    m_compact->setSelected(m_selected);
}

void SiteTabHost::select(SiteDetailTab tab) {
    if (m_screen && tab == m_selected)
        return;
    releaseScreen();
    m_selected = tab;
    refreshBar();
    replaceScreen();
}

void SiteTabHost::replaceScreen() {
    releaseScreen();
    if (QWidget* kept = m_registry.keptScreens().take(m_site, m_selected)) {
        kept->setParent(this);
        m_screen = kept;
        m_layout->addWidget(m_screen, 1);
        m_screen->show();
        return;
    }
    QPointer<SiteTabHost> self(this);
    const SiteDetailTab tab = m_selected;
    // After the current event: the screen that asks is the one replaced.
    const auto reopen = [self, tab] {
        QMetaObject::invokeMethod(
            self.data(), [self, tab] {
                if (self && self->m_selected == tab)
                    self->replaceScreen();
            },
            Qt::QueuedConnection);
    };
    m_screen = m_registry.create(m_selected, m_site, this, reopen);
    m_layout->addWidget(m_screen, 1);
}

void SiteTabHost::releaseScreen() {
    if (!m_screen)
        return;
    QWidget* screen = std::exchange(m_screen, nullptr);
    m_layout->removeWidget(screen);
    // Hidden first, so a screen that streams while shown stops now rather than at deletion.
    screen->hide();
    if (!ui::hasBusyWork(screen)) {
        screen->deleteLater();
        return;
    }
    m_registry.keptScreens().keep(m_site, m_selected, screen);
    // A kept screen may ask what to do now (an open transaction); its way back is its tab, on this
    // page while it is shown, else on the site's page opened again.
    const auto goBack = [self = QPointer<SiteTabHost>(this), site = QPointer<ProjectSite>(&m_site),
                         registry = &m_registry, tab = m_selected] {
        if (self && self->isVisible())
            self->select(tab);
        else if (site && registry->reopenPage()) {
            registry->keptScreens().wantTab(*site, tab);
            registry->reopenPage()(*site);
        }
    };
    ui::screenLeft(screen, goBack);
}

} // namespace velmora::sites::views
