/*
 * Checks what a site's overview page shows, on two levels: plain functions that turn a site or its
 * Rails information into cards, rows and texts, and the SiteOverviewTab that puts them on screen.
 * Showing the tab starts a reading of the project away from the main thread, and the loaded signal
 * tells when its result is in place, so the tests set up their spy before show(). A later change
 * to the site is redrawn within the call that makes it, so those checks follow without a wait.
 */
#include "SiteTabsSupport.h"

#include "sites/views/SiteOverviewCards.h"
#include "sites/views/SiteOverviewModel.h"
#include "sites/views/SiteOverviewTab.h"
#include "ui/OverviewCards.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace velmora;
using namespace velmora::sites::views;
using namespace Qt::StringLiterals;
using velmora::test::waitUntil;

namespace {

// The helpers turn rows, labels and cards into lists of strings, so that a single comparison
// covers number, order and content.
class SiteOverviewTabTest : public test::SiteTabsTest {
protected:
    // Writes each row as "label url [domain]", the brackets only where the row carries a domain.
    // The row at aliasesStart gets "--- " in front, which shows where the aliases begin; without
    // aliases no row is marked.
    QStringList urlRows(const ProjectSite& site) {
        QStringList rows;
        int aliasesStart = -1;
        const auto specs = urlRowsFor(site, &aliasesStart);
        for (int i = 0; i < specs.size(); ++i)
            rows.append((i == aliasesStart ? u"--- "_s : QString()) + specs[i].label + u" "_s + specs[i].url +
                        (specs[i].domain ? u" ["_s + *specs[i].domain + u"]"_s : QString()));
        return rows;
    }
    // Finds labels by object name, so a part of the page that was not built gives an empty list.
    QStringList labelTexts(QWidget& widget, const QString& objectName) {
        QStringList texts;
        for (QLabel* label : widget.findChildren<QLabel*>(objectName))
            texts.append(label->text());
        return texts;
    }
    // Gives "name=value" for each card, for example "Application=Shop".
    QStringList cardValues(QWidget& widget) {
        QStringList values;
        for (ui::InfoCard* card : widget.findChildren<ui::InfoCard*>())
            values.append(card->accessibleName() + u"="_s + card->value());
        return values;
    }
    // Needs the exact text and counts hidden labels too: it tells whether the label exists, not
    // whether it can be seen.
    bool hasLabel(QWidget& widget, const QString& text) {
        for (QLabel* label : widget.findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(SiteOverviewTabTest, StatusCardsCountOnlyARunningSiteAsRunning) {
    // A site that is still starting counts as stopped, in colour and symbol too.
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Starting);
    auto cards = statusCardsFor(*shop);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].value, u"Stopped"_s);
    EXPECT_EQ(cards[0].color, ui::NamedColor::Red);
    EXPECT_EQ(cards[0].symbol, u"stop.circle.fill"_s);
    // A site without a runtime environment shows "None" in orange; with one, the card shows its
    // name in blue.
    EXPECT_EQ(cards[1].value, u"None"_s);
    EXPECT_EQ(cards[1].color, ui::NamedColor::Orange);
    EXPECT_EQ(cards[2].value, u"Disabled"_s);
    EXPECT_EQ(cards[2].symbol, u"lock.open.fill"_s);
    EXPECT_EQ(cards[3].value, u"Off"_s);
    shop->setStatus(SiteStatus::Running);
    shop->setHasSSL(true);
    shop->setAutoStart(true);
    // The site owns the environment, which joins no store here.
    shop->addEnvironment(new RuntimeEnvironment(u"Ruby 3.3.0"_s, RuntimeType::Ruby, u"3.3.0"_s, std::nullopt, shop));
    // The cards are computed from the site at the time of the call, so they have to be asked for
    // again after the changes.
    cards = statusCardsFor(*shop);
    EXPECT_EQ(cards[0].value, u"Running"_s);
    EXPECT_EQ(cards[0].symbol, u"play.circle.fill"_s);
    EXPECT_EQ(cards[1].value, u"Ruby 3.3.0"_s);
    EXPECT_EQ(cards[1].color, ui::NamedColor::Blue);
    EXPECT_EQ(cards[2].value, u"Enabled"_s);
    EXPECT_EQ(cards[3].value, u"On"_s);
}

TEST_F(SiteOverviewTabTest, AddressesCarryPortsOnlyForAliases) {
    ProjectSite* shop = addSite(u"shop"_s);
    // A lone primary domain gives one row, and no text for the number of domains.
    EXPECT_EQ(urlRows(*shop), QStringList({u"Primary HTTP http://shop.test"_s}));
    EXPECT_FALSE(domainCountText(*shop));
    shop->setHasSSL(true);
    // Both ports are set, but the primary addresses below stay without them; only the aliases show
    // 3000 and 3443.
    shop->setHttpPort(3000);
    shop->setHttpsPort(3443);
    shop->setAliases({u"a.test"_s, u"b.test"_s});
    // Each alias gives an HTTP and, with SSL on, an HTTPS row. Only the HTTP row carries the
    // domain, so it appears once for each alias.
    EXPECT_EQ(
        urlRows(*shop),
        QStringList({u"Primary HTTP http://shop.test"_s, u"Primary HTTPS https://shop.test"_s,
                     u"--- Alias HTTP http://a.test:3000 [a.test]"_s, u"Alias HTTPS https://a.test:3443"_s,
                     u"Alias HTTP http://b.test:3000 [b.test]"_s, u"Alias HTTPS https://b.test:3443"_s}));
    // The primary domain and two aliases make three.
    EXPECT_EQ(domainCountText(*shop), u"3 domains"_s);
}

TEST(SiteOverviewModel, FrontendIssuesAndNotesTexts) {
    RailsAppInfo info;
    EXPECT_FALSE(frontendStack(info));
    info.hotwireInstalled = true;
    EXPECT_EQ(frontendStack(info), u"Hotwire"_s);
    // Hotwire was set first but comes third in the text: the order is fixed by the function, not
    // by the order in which parts are found.
    info.webpackerInstalled = info.importmapInstalled = true;
    info.assetsPipeline = u"Propshaft"_s;
    EXPECT_EQ(frontendStack(info), u"Webpacker, Import Maps, Hotwire, Propshaft"_s);

    // Up to three issues are listed in full. Of five, three are listed and the last line counts
    // the other 2.
    EXPECT_EQ(issueLines({u"a"_s, u"b"_s, u"c"_s}), QStringList({u"• a"_s, u"• b"_s, u"• c"_s}));
    EXPECT_EQ(issueLines({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}),
              QStringList({u"• a"_s, u"• b"_s, u"• c"_s, u"... and 2 more"_s}));
    EXPECT_EQ(valueOrUnknown(std::nullopt), u"Unknown"_s);

    EXPECT_EQ(noteFileName(u"app/models/user.rb"_s), u"user.rb"_s);
    EXPECT_EQ(noteFileName(u"Gemfile"_s), u"Gemfile"_s);
    // Nothing follows the last slash, so the name is empty.
    EXPECT_EQ(noteFileName(u"app/"_s), QString());
    EXPECT_EQ(noteColor(u"FIXME"_s), ui::NamedColor::Red);
    EXPECT_EQ(noteColor(u"REVIEW"_s), ui::NamedColor::Yellow);
    // Five notes are shown at most: six give 5 and a line for the 1 left over, five give no such
    // line.
    EXPECT_EQ(shownNoteCount(6), 5);
    EXPECT_EQ(moreNotesText(6), u"... and 1 more notes"_s);
    EXPECT_FALSE(moreNotesText(5));
}

// A tab closed while it reads the project waits for its reading; the result reaches nobody.
TEST_F(SiteOverviewTabTest, ATabClosedWhileItReadsTheProjectIsSafe) {
    ProjectSite* shop = addSite(u"shop"_s);
    test::writeFile(shop->projectPath() + u"/Gemfile"_s, "gem 'rails', '~> 7.1.0'\n");
    // Each round destroys the tab at the closing brace, right after its reading began. Twenty
    // rounds give the closing a chance to meet the reading at different stages.
    for (int i = 0; i < 20; ++i) {
        auto tab = std::make_unique<SiteOverviewTab>(*shop, services);
        tab->show();
        EXPECT_TRUE(tab->isLoading());
    }
    // Results posted to tabs that are gone by now would be delivered here.
    QCoreApplication::processEvents();
}

TEST_F(SiteOverviewTabTest, ShowingTheTabReadsTheRailsProjectOffTheMainThread) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    // Each expected card comes from these two files: the versions of Rails and Ruby from the
    // Gemfile, Hotwire from turbo-rails, and the name Shop from the module in application.rb.
    // There is no database.yml, hence "Unknown" and the first issue.
    test::writeFile(
        shop->projectPath() + u"/Gemfile"_s,
        "source 'https://rubygems.org'\nruby '3.3.0'\ngem 'rails', '~> 7.1.0'\ngem 'turbo-rails'\n");
    test::writeFile(shop->projectPath() + u"/config/application.rb"_s,
                    "module Shop\n  class Application < Rails::Application\n  end\nend\n");
    // The second process has neither port nor pid, so two rows go with one port label and one pid
    // label.
    shop->processes = {
        ProjectProcess{u"web"_s, u"bin/rails server -p 3000"_s, true, 3000, 4242},
        ProjectProcess{u"css"_s, u"bin/rails tailwindcss:watch"_s, false, std::nullopt, std::nullopt}};
    // Built but not yet shown: nothing is read so far, and the tab only offers the hint to
    // refresh.
    SiteOverviewTab tab(*shop, services);
    EXPECT_TRUE(hasLabel(tab, u"Click 'Refresh All' to load application information"_s));
    EXPECT_FALSE(hasLabel(tab, u"Project Statistics"_s)); // nothing loaded yet
    // Connected before show(), which starts the reading, so that the signal cannot be missed.
    QSignalSpy loaded(&tab, &SiteOverviewTab::loaded);
    tab.resize(1000, 1400);
    tab.show();
    EXPECT_TRUE(tab.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(cardValues(tab),
              QStringList({u"Application=Shop"_s, u"Rails Version=~> 7.1.0"_s, u"Ruby Version=3.3.0"_s,
                           u"Database=Unknown"_s, u"Frontend Stack=Hotwire"_s}));
    // The application requires no railtie: starting it writes no mail settings, and the tab says so.
    const QStringList issues = labelTexts(tab, u"issueLine"_s);
    EXPECT_EQ(issues, QStringList({u"• database.yml not found"_s,
                                   u"• Mail capture is not set up: the application does not load Action "
                                   "Mailer, so config/environments/development.rb is left as it is"_s}));
    QStringList stats;
    for (ui::StatCard* card : tab.findChildren<ui::StatCard*>())
        stats.append(card->value());
    EXPECT_EQ(stats, QStringList({u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_TRUE(hasLabel(tab, u"No TODO, FIXME, or OPTIMIZE comments found"_s));
    EXPECT_TRUE(labelTexts(tab, u"outdatedGems"_s).isEmpty());
    EXPECT_EQ(tab.findChildren<ProcessRow*>().size(), 2);
    EXPECT_EQ(labelTexts(tab, u"processPort"_s), QStringList({u":3000"_s}));
    EXPECT_EQ(labelTexts(tab, u"processPid"_s), QStringList({u"PID: 4242"_s}));
    QPushButton* refresh = nullptr;
    for (QPushButton* button : tab.findChildren<QPushButton*>())
        if (button->text() == u"Refresh All"_s)
            refresh = button;
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
    // Lets pending layout and painting finish before the picture is taken.
    QApplication::processEvents();
    screenshot(tab, u"site-overview.png"_s);

    // A change of the site redraws at once; the loaded information stays.
    shop->setStatus(SiteStatus::Stopped);
    // A site without SSL and aliases has one address. An old row still hanging in the tab would be
    // counted as well, so one row also shows that the redraw takes the old ones out at once.
    EXPECT_EQ(tab.findChildren<URLRow*>().size(), 1);
    // Without any button the loop below would check nothing and still pass.
    EXPECT_TRUE(tab.findChildren<QPushButton*>().size() > 0);
    for (QPushButton* button : tab.findChildren<QPushButton*>())
        EXPECT_NE(button->text(), u"Open"_s); // no Open button while stopped
    EXPECT_EQ(cardValues(tab).first(), u"Application=Shop"_s);
}

TEST_F(SiteOverviewTabTest, QuickActionsOpenTheSiteAndTheEditor) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    // The custom editor is given by its path; the card shows the name "Custom", and the recorded
    // command uses the path.
    settings.setPreferredCodeEditor(u"Custom"_s);
    settings.setCustomCodeEditorPath(u"/opt/editor"_s);
    SiteOverviewTab tab(*shop, services);
    QList<QuickActionCard*> cards = tab.findChildren<QuickActionCard*>();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->text(), u"Open in Browser"_s);
    EXPECT_EQ(cards[1]->text(), u"Open in Custom"_s);
    EXPECT_EQ(cards[2]->text(), u"View Logs"_s);
    cards[0]->click();
    cards[1]->click();
    cards[2]->click(); // no action of its own
    // Three clicks open one address: the editor goes through the recorder, and the third card does
    // nothing by itself.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), u"http://shop.test"_s);
    // The editor is started apart from the click, so its call is waited for. The command is the
    // editor's path followed by the project folder.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));
    EXPECT_EQ(recorder.calls()[0].command, QStringList({u"/opt/editor"_s, shop->projectPath()}));

    shop->setStatus(SiteStatus::Error);
    // Asked for again because a change of the site redraws the page, after which the pointers from
    // before must not be used.
    cards = tab.findChildren<QuickActionCard*>();
    EXPECT_FALSE(cards[0]->isEnabled());
    // With no editor chosen the label ends after "Open in ", its space included.
    settings.setPreferredCodeEditor(QString());
    EXPECT_EQ(tab.findChildren<QuickActionCard*>()[1]->text(), u"Open in "_s);
}

TEST(SiteOverviewCards, UrlRowOpensOnlyAValidAddress) {
    QList<QUrl> opened;
    URLRow good(u"Primary HTTP"_s, u"http://shop.test"_s, true, std::nullopt,
                [&](const QUrl& url) { opened.append(url); });
    // The space in the host makes the address invalid for QUrl, so the row shows it but a click
    // must not open it.
    URLRow bad(u"Alias HTTP"_s, u"http://bad host.test:3000"_s, true, u"bad host.test"_s,
               [&](const QUrl& url) { opened.append(url); });
    for (URLRow* row : {&good, &bad})
        for (QPushButton* open : row->findChildren<QPushButton*>())
            open->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), u"http://shop.test"_s);
    EXPECT_EQ(bad.findChild<QLabel*>(u"urlDomain"_s)->text(), u"bad host.test"_s);
    // A row made without a domain has no domain label at all, not an empty one.
    EXPECT_EQ(good.findChild<QLabel*>(u"urlDomain"_s), nullptr);
}

TEST_F(SiteOverviewTabTest, ARailsSiteShowsTheStatisticsAndNotesItsToolsRead) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    shop->setProjectType(ProjectType::Rails);
    // Atomic because the job counts on another thread while the test reads the number on this one.
    std::atomic<int> reads = 0;
    // The source works in two steps. The outer function gets the site on the main thread and takes
    // from it what it needs; the job it returns runs off that thread and must not touch the site,
    // which belongs to the main thread. The flag passed to the job is not used here.
    OverviewCodeFactsSource source = [&reads](const ProjectSite& site) -> OverviewCodeFactsJob {
        EXPECT_EQ(site.name(), u"shop"_s); // read on the main thread, before the hand-off
        return [&reads](std::shared_ptr<const std::atomic<bool>>) {
            ++reads;
            OverviewCodeFacts facts;
            facts.stats = QuickStats{96, 74, 6, 5};
            // Six notes are one more than the page lists, which gives the "1 more" line below.
            for (int line = 1; line <= 6; ++line)
                facts.notes.append({u"app/models/product.rb"_s, line, u"TODO"_s, u"note %1"_s.arg(line), u"TODO"_s});
            return facts;
        };
    };
    SiteOverviewTab tab(*shop, services, nullptr, source);
    QSignalSpy loaded(&tab, &SiteOverviewTab::loaded);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    // Showing the tab once runs the job once.
    EXPECT_EQ(reads, 1);
    QStringList stats;
    for (ui::StatCard* card : tab.findChildren<ui::StatCard*>())
        stats.append(card->value());
    EXPECT_EQ(stats, QStringList({u"96"_s, u"74"_s, u"6"_s, u"5"_s}));
    EXPECT_TRUE(hasLabel(tab, u"... and 1 more notes"_s));
    EXPECT_FALSE(hasLabel(tab, u"No TODO, FIXME, or OPTIMIZE comments found"_s));

    // Another kind of project is not asked.
    ProjectSite* node = addSite(u"web"_s, SiteStatus::Running);
    node->setProjectType(ProjectType::NodeJs);
    SiteOverviewTab other(*node, services, nullptr, source);
    QSignalSpy otherLoaded(&other, &SiteOverviewTab::loaded);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return !otherLoaded.isEmpty(); }));
    // The second tab has finished loading and the count is still 1, so the source was left alone
    // for a Node project.
    EXPECT_EQ(reads, 1);
}

// An application that loads Action Mailer has no such line: its start writes the mail settings.
TEST_F(SiteOverviewTabTest, AnApplicationWithActionMailerHasNoMailCaptureIssue) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    test::writeFile(shop->projectPath() + u"/Gemfile"_s, "gem 'rails'\n");
    // The lock file lists actionmailer and the application requires all of Rails. The missing
    // database.yml is still reported, so the issues are collected as before and only the mail line
    // is gone.
    test::writeFile(shop->projectPath() + u"/Gemfile.lock"_s,
                    "GEM\n  specs:\n    actionmailer (7.1.0)\n    rails (7.1.0)\n");
    test::writeFile(shop->projectPath() + u"/config/application.rb"_s,
                    "require \"rails/all\"\nmodule Shop\n  class Application < Rails::Application\n  end\nend\n");
    SiteOverviewTab tab(*shop, services);
    QSignalSpy loaded(&tab, &SiteOverviewTab::loaded);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(labelTexts(tab, u"issueLine"_s), QStringList({u"• database.yml not found"_s}));
}
