#include "TestAppServices.h"

#include "../rails/RailsFixture.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/views/AppWiring.h"
#include "app/views/MainWindow.h"
#include "app/views/SidebarView.h"
#include "models/ProjectSite.h"
#include "sites/views/AccessibleTree.h"
#include "sites/views/SiteDetailPage.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using namespace velmora;
using namespace Qt::StringLiterals;
using test::waitUntil;

namespace {

// The roles a person acts on: each must be named and offer an action (or take typed text).
bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

bool isItemView(QAccessible::Role role) {
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
}

QString describe(QAccessibleInterface* node) {
    QObject* object = node->object();
    QString text = node->text(QAccessible::Name);
    if (text.isEmpty())
        if (auto* label = qobject_cast<QLabel*>(object))
            text = label->text();
    return u"%1 \"%2\""_s.arg(object ? QString::fromLatin1(object->metaObject()->className()) : u"?"_s, text);
}

// A label's text as it reads on the screen (markup dropped).
QString shownText(const QLabel* label) {
    QString text = label->text();
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.simplified();
}

// What the pass over one screen found: each gap as "control: problem", and how many controls it read.
struct Pass {
    QStringList gaps;
    int controls = 0;
    int values = 0;
};

// Reads the tree from `node` down as a screen reader does. An item view's rows are read by its first
// one (the others are alike); the rows carry the actions, the view its name.
void read(QAccessibleInterface* node, Pass& pass, QSet<QObject*>& seen, int depth = 0) {
    if (!node || !node->isValid() || node->state().invisible || depth > 60)
        return;
    const QAccessible::Role role = node->role();
    QObject* object = node->object();
    const bool fresh = object && !seen.contains(object);
    if (fresh)
        seen.insert(object);
    if (fresh && isInteractive(role) && !node->state().disabled) {
        ++pass.controls;
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            pass.gaps << describe(node) + u": no accessible name"_s;
        const bool editable = role == QAccessible::EditableText || node->state().editable;
        bool acts = node->actionInterface() && !node->actionInterface()->actionNames().isEmpty();
        if (isItemView(role) && !acts) {
            QAccessibleInterface* first = nullptr;
            for (int i = 0; i < node->childCount() && !first; ++i) {
                QAccessibleInterface* child = node->child(i);
                if (child && child->role() != QAccessible::ColumnHeader && child->role() != QAccessible::RowHeader)
                    first = child;
            }
            acts = !first || (first->actionInterface() && !first->actionInterface()->actionNames().isEmpty());
        }
        if (!acts && !editable)
            pass.gaps << describe(node) + u": no accessible action"_s;
    }
    if (fresh && role == QAccessible::StaticText)
        if (auto* label = qobject_cast<QLabel*>(object); label && !label->text().isEmpty()) {
            const QString name = node->text(QAccessible::Name).simplified();
            const QString own = shownText(label);
            // A value with its caption as buddy, or a label that carries a neighbour's text as its
            // name ("Adapter" read for "SQLite"): it must read its own text.
            bool captioned = false;
            bool borrowed = false;
            if (QWidget* parent = label->parentWidget())
                for (auto* other : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                    if (other == label)
                        continue;
                    captioned = captioned || other->buddy() == label;
                    borrowed = borrowed || (!name.isEmpty() && name != own && name == shownText(other));
                }
            if (captioned)
                ++pass.values;
            if ((captioned || borrowed) && name != own)
                pass.gaps << describe(node) + u": read as \"%1\" instead of its own text"_s.arg(name);
            // A value shown beside its caption has room for its text on the screen too.
            if (captioned && label->isVisible() && label->width() < label->fontMetrics().averageCharWidth() * 4)
                pass.gaps << describe(node) + u": no room to show its text"_s;
        }
    if (isItemView(role))
        return;
    for (int i = 0; i < node->childCount(); ++i)
        read(node->child(i), pass, seen, depth + 1);
}

bool within(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

// The focused widget stands for `control` when it is the control, its focus proxy or inside it
// (an item view's own rows are reached only when the view itself takes the focus, not its buttons).
bool standsFor(const QWidget* focused, QWidget* control) {
    QWidget* proxy = control;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    return focused == proxy || (!qobject_cast<QAbstractItemView*>(control) && within(focused, control));
}

// A group of exclusive buttons (a segmented choice) takes one Tab stop, its chosen button, and the
// arrow keys move within it: `control` is reached when an arrow key from the visited `focused`
// member of its group lands on it.
bool arrowsReach(QWidget* focused, QWidget* control) {
    auto* from = qobject_cast<QAbstractButton*>(focused);
    auto* to = qobject_cast<QAbstractButton*>(control);
    const auto together = [](QAbstractButton* a, QAbstractButton* b) {
        return (a->group() && a->group() == b->group()) ||
               (a->autoExclusive() && b->autoExclusive() && a->parentWidget() == b->parentWidget());
    };
    if (!from || !to || from == to || !together(from, to))
        return false;
    // Arrows choose as they move; the choice in force is put back.
    QAbstractButton* chosen = from->isChecked() ? from : nullptr;
    const auto restore = [&] {
        if (chosen && !chosen->isChecked())
            chosen->click();
        from->setFocus(Qt::TabFocusReason);
    };
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
        QWidget* at = from;
        from->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 8 && at; ++i) {
            QTest::keyClick(at, key);
            at = QApplication::focusWidget();
            if (at == to) {
                restore();
                return true;
            }
        }
    }
    restore();
    return false;
}

// Walks `window` with Tab from the first control of the screen (the controls under `screen`, but
// not under `outside`) round the window's whole chain: focus must move on each press, stay in the
// window and reach every control of the screen that a person acts on.
void walkByTab(QWidget* window, QWidget* screen, QWidget* outside, Pass& pass) {
    QList<QWidget*> controls;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!within(w, screen) || (outside && within(w, outside)) || !w->isVisible() || !w->isEnabled())
            continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
        if (!node || !isInteractive(node->role()) || (w->focusProxy() && within(w->focusProxy(), w)))
            continue;
        if (!(w->focusPolicy() & Qt::TabFocus)) {
            if (!qobject_cast<QAbstractItemView*>(w->parentWidget()))
                pass.gaps << describe(node) + u": not reachable by Tab"_s;
            continue;
        }
        controls << w;
    }
    if (controls.isEmpty())
        return;
    controls.first()->setFocus(Qt::TabFocusReason);
    QWidget* start = QApplication::focusWidget();
    if (!start) {
        pass.gaps << u"the first control takes no focus"_s;
        return;
    }
    QSet<QWidget*> visited{start};
    QWidget* focused = start;
    const int bound = 400;
    int presses = 0;
    for (; presses < bound; ++presses) {
        // A text editor keeps Tab for indenting; Ctrl+Tab leaves it, as on every Qt desktop.
        const bool keepsTab = (qobject_cast<QPlainTextEdit*>(focused) &&
                               !static_cast<QPlainTextEdit*>(focused)->tabChangesFocus()) ||
                              (qobject_cast<QTextEdit*>(focused) && !static_cast<QTextEdit*>(focused)->tabChangesFocus());
        QTest::keyClick(focused, Qt::Key_Tab, keepsTab ? Qt::ControlModifier : Qt::NoModifier);
        QWidget* next = QApplication::focusWidget();
        if (!next || next->window() != window) {
            pass.gaps << u"Tab took the focus out of the window after %1 \"%2\" (to %3)"_s.arg(
                             QString::fromLatin1(focused->metaObject()->className()), focused->accessibleName(),
                             next ? QString::fromLatin1(next->window()->metaObject()->className()) + u' ' +
                                        next->window()->windowTitle() + u' ' +
                                        (qobject_cast<QMessageBox*>(next->window())
                                             ? static_cast<QMessageBox*>(next->window())->text()
                                             : QString())
                                  : u"nothing"_s);
            return;
        }
        if (next == focused) {
            pass.gaps << u"Tab is stuck on %1 \"%2\""_s.arg(QString::fromLatin1(focused->metaObject()->className()),
                                                            focused->accessibleName());
            return;
        }
        focused = next;
        if (focused == start)
            break;
        visited.insert(focused);
    }
    if (presses == bound)
        pass.gaps << u"Tab never came back to the first control"_s;
    for (QWidget* control : controls) {
        bool reached = false;
        for (QWidget* w : visited)
            reached = reached || standsFor(w, control) || arrowsReach(w, control);
        if (!reached)
            pass.gaps << describe(QAccessible::queryAccessibleInterface(control)) + u": not visited by Tab"_s;
    }
}

// The application's main window over its real services with every area wired as main() wires
// them, and one Rails site (the fixture application).
class EveryScreen : public ::testing::Test {
protected:
    EveryScreen() {
        ui::MessageBox::clearNextAnswers();
        services = test::openTestServices(home);
        AppServices& s = *services;
        shell = std::make_unique<AppShell>(s);
        wireAppArea(*shell, s);
        sites::views::wireSitesArea(shell->screens(), shell->siteTabs(), sitesAreaServices(s));
        runtimes::wireRuntimesArea(shell->screens(), runtimesAreaServices(s));
        mail::wireMailArea(shell->screens(), mailAreaServices(s));
        serving::wireServingArea(shell->screens(), servingAreaServices(s));
        wireSettingsArea(shell->screens(), settingsAreaServices(s));
        git::views::wireGitArea(shell->siteTabs(), gitAreaServices(s));
        deploy::views::wireDeployArea(shell->siteTabs(), deployAreaServices(s));
        rails::views::wireRailsArea(shell->siteTabs(), railsAreaServices(s));
        packages::views::wirePackagesArea(shell->siteTabs(), packagesAreaServices(s));
        database::sitetab::views::wireSiteDatabaseArea(shell->siteTabs(), databaseAreaServices(s));
        debug::wireDebugArea(shell->screens(), debugAreaServices(s));
        wireDebugBadge(*shell, s);
        context = std::make_unique<ShellContext>(ShellContext{
            s.modelContext(), s.appState(), s.shellSettings(), s.notificationCenter(), s.workspace(),
            s.updater(), shell->badges(), shell->screens()});
        site = new ProjectSite(u"Shop"_s, app.path());
        site->setProjectTypeRawValue(u"rails"_s);
        s.modelContext().insert(site);
        EXPECT_TRUE(s.modelContext().save().ok());
        window = std::make_unique<MainWindow>(*context);
        // The development database is there, so the Database tab's browser connects.
        QProcess sqlite;
        sqlite.start(u"sqlite3"_s, {app.path() + u"/db/development.sqlite3"_s, u"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"_s});
        EXPECT_TRUE(sqlite.waitForFinished(30000));
        window->resize(2200, 900); // wide enough for the full row of site tabs
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~EveryScreen() override { ui::applyAppearance(*qApp, ui::Appearance::Light); }

    sites::views::SiteTabHost* host() const {
        auto* page = window->findChild<sites::views::SiteDetailPage*>();
        return page && page->isVisible() ? page->tabHost() : nullptr;
    }

    test::TempHome home;
    test::RailsFixtureApp app;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<ShellContext> context;
    std::unique_ptr<MainWindow> window;
    ProjectSite* site = nullptr;
};

// Gaps found by this pass and not mended yet, as "screen / control: problem". Every other control
// of every screen is held to the checks.
const QSet<QString> kKnownGaps = {
    // Tab into the list lands on the first row's Edit button (an index widget), never on the list
    // itself, so arrows and Delete on the rows need a click first.
    u"Organizations / QListView \"Organizations\": not visited by Tab"_s,
};

// A widget of the screen filled with the control background: an Overview card or the Database
// tab's header bar.
QWidget* lookFilledWidget(QWidget* content) {
    if (auto* card = content->findChild<QFrame*>(u"overviewCard"_s); card && card->isVisible())
        return card;
    for (QLabel* label : content->findChildren<QLabel*>())
        if (label->text() == u"Database & Schema"_s && label->isVisible())
            return label->parentWidget();
    return nullptr;
}

} // namespace

// Every sidebar screen and every tab of a Rails site's page, by the accessibility tree alone (each
// control named and actionable, each value read by its own text) and by Tab alone (focus moves
// round the window, never leaves it or sticks, and reaches each of the screen's controls).
// With VELMORA_SCREENSHOT_DIR set, each screen is also saved in the light and the dark look.
TEST_F(EveryScreen, EveryScreenReadsByTheTreeAndWalksByTab) {
    AppState& state = services->appState();
    struct Screen {
        QString name;
        std::optional<AppState::AppTab> sidebar;
        std::optional<SiteDetailTab> tab;
    };
    QList<Screen> screens = {
        {u"Environments"_s, AppState::AppTab::Environments, {}},
        {u"Sites"_s, AppState::AppTab::Sites, {}},
        {u"Organizations"_s, AppState::AppTab::Organizations, {}},
        {u"Emails"_s, AppState::AppTab::Emails, {}},
        {u"Control Center"_s, AppState::AppTab::ControlCenter, {}},
        {u"Debug"_s, AppState::AppTab::Debug, {}},
        {u"Settings"_s, AppState::AppTab::Settings, {}},
    };
    for (SiteDetailTab tab : tabsFor(ProjectType::Rails))
        screens.append({u"Site "_s + rawValue(tab), {}, tab});

    const QString shots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    QStringList unexpected;
    int controls = 0;
    int values = 0;
    for (const Screen& screen : screens) {
        QWidget* content = window.get();
        QWidget* outside = window->findChild<SidebarView*>();
        if (screen.sidebar) {
            state.setSelectedTab(*screen.sidebar);
        } else {
            state.setSelectedSite(site);
            state.setSelectedTab(AppState::AppTab::SiteDetail);
            ASSERT_TRUE(waitUntil([&] { return host() != nullptr; }));
            host()->select(*screen.tab);
            ASSERT_EQ(host()->selectedTab(), *screen.tab);
            content = host()->currentScreen();
            outside = nullptr;
        }
        QApplication::processEvents();
        Pass pass;
        QSet<QObject*> seen;
        read(QAccessible::queryAccessibleInterface(window.get()), pass, seen);
        walkByTab(window.get(), content, outside, pass);
        controls += pass.controls;
        values += pass.values;
        for (const QString& gap : pass.gaps)
            if (const QString entry = screen.name + u" / "_s + gap; !kKnownGaps.contains(entry))
                unexpected << entry;
        // Cards and bars that take their fill from the look follow a switch made while they show.
        if (QWidget* filled = lookFilledWidget(content)) {
            const auto fill = [filled] { return filled->grab().toImage().pixelColor(3, filled->height() / 2); };
            const QColor light = fill();
            ui::applyAppearance(*qApp, ui::Appearance::Dark);
            QApplication::processEvents();
            const QColor dark = fill();
            ui::applyAppearance(*qApp, ui::Appearance::Light);
            QApplication::processEvents();
            EXPECT_GT(light.lightness(), 128) << screen.name.toStdString();
            EXPECT_LT(dark.lightness(), 128) << screen.name.toStdString() << " keeps " << dark.name().toStdString();
            EXPECT_EQ(fill(), light) << screen.name.toStdString();
        }
        if (!shots.isEmpty()) {
            const QString file = screen.name.toLower().replace(u' ', u'-');
            window->grab().save(u"%1/pass-%2-light.png"_s.arg(shots, file));
            // In the dark look as the screen shows when switched live, and when opened in it.
            ui::applyAppearance(*qApp, ui::Appearance::Dark);
            QApplication::processEvents();
            window->grab().save(u"%1/pass-%2-dark-switched.png"_s.arg(shots, file));
            if (screen.sidebar) {
                state.setSelectedTab(*screen.sidebar == AppState::AppTab::Sites ? AppState::AppTab::Debug
                                                                                : AppState::AppTab::Sites);
                state.setSelectedTab(*screen.sidebar);
            } else {
                host()->select(*screen.tab == SiteDetailTab::Overview ? SiteDetailTab::Notes
                                                                      : SiteDetailTab::Overview);
                host()->select(*screen.tab);
            }
            QApplication::processEvents();
            window->grab().save(u"%1/pass-%2-dark.png"_s.arg(shots, file));
            ui::applyAppearance(*qApp, ui::Appearance::Light);
        }
    }
    unexpected.removeDuplicates();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u'\n').toStdString();
    EXPECT_GT(controls, 100);
    std::printf("read %d controls (%d captioned values) on %lld screens\n", controls, values,
                static_cast<long long>(screens.size()));
}
