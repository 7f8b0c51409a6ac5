/*
 * Follows a site's settings page from the keystroke to what is stored. Edits gather in a draft;
 * Save checks them, sends tokens to the secure store and the rest to the store file, and Discard
 * puts the site's values back. Loading tokens and saving end later, so tests wait until the tab
 * has settled, and they read stored results through a second store opened on the same file. The
 * Caddy check, the web server reload and the Hatchbox check are functions in services, which the
 * tests replace before they build the tab. Some tests use a secure store that holds its answers
 * back, to stop the page halfway.
 */
#include "SiteTabsSupport.h"

#include "deploy/HatchboxCredentialCheck.h"
#include "platform/SystemLog.h"
#include "sites/views/SiteAliasesView.h"
#include "sites/views/SiteSettingsTab.h"
#include "support/LateSecureStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <thread>

using namespace velmora;
using namespace velmora::sites::views;
using namespace Qt::StringLiterals;
using velmora::test::waitUntil;

namespace {

class SiteSettingsTabTest : public test::SiteTabsTest {
protected:
    // Finds the field by accessible name, hidden ones included: the Hatchbox fields exist even
    // while another deployment type hides them. Returns null when there is none.
    QLineEdit* field(QWidget& tab, const QString& name) {
        for (QLineEdit* edit : tab.findChildren<QLineEdit*>())
            if (edit->accessibleName() == name)
                return edit;
        return nullptr;
    }
    // Matches the whole text of the button; the first match wins.
    QPushButton* button(QWidget& tab, const QString& text) {
        for (QPushButton* b : tab.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QWidget* unsavedBar(QWidget& tab) { return tab.findChild<QWidget*>(u"unsavedBar"_s); }
    // The tokens come from the secure store and saves go through it off the main thread.
    static bool settled(const SiteSettingsTab& tab) {
        // Both flags are needed: the tab loads tokens after it is built and stores them on Save,
        // and either may still be running. False means that the wait ran out.
        return waitUntil([&] { return !tab.isLoadingTokens() && !tab.isSaving(); });
    }
    // Returns once the save has ended, whether it was accepted or refused, so callers check the
    // outcome themselves. The assertion leaves only this helper; the calling test goes on after a
    // failure.
    void save(SiteSettingsTab& tab) {
        button(tab, u"Save Changes"_s)->click();
        ASSERT_TRUE(settled(tab));
    }
};

} // namespace

TEST(SiteSettingsForm, ExamplesAndTheirInsertion) {
    EXPECT_EQ(basicAuthExample().split(u'\n').size(), 4);
    EXPECT_EQ(customHeadersExample().split(u'\n').size(), 7);
    EXPECT_EQ(pathRoutingExample().split(u'\n').size(), 12);
    EXPECT_EQ(basicAuthExample().split(u'\n')[1], u"    user $2a$14$filler_digest_value9"_s);
    EXPECT_EQ(customHeadersExample().split(u'\n')[2], u"    X-Content-Type-Options \"nosniff\""_s);
    // Into an empty text the example goes as it is. Into other text it goes after two line breaks,
    // which leaves one blank line between the blocks.
    const QString once = withExample(QString(), basicAuthExample());
    EXPECT_EQ(once, basicAuthExample());
    EXPECT_EQ(withExample(once, customHeadersExample()),
              basicAuthExample() + u"\n\n"_s + customHeadersExample());
    // The text already ends in one break and two more are added, so three stand before "b".
    EXPECT_EQ(withExample(u"a\n"_s, u"b"_s), u"a\n\n\nb"_s); // nothing is trimmed
}

TEST(SiteSettingsForm, CheckMessages) {
    // Three outcomes are told apart: the service accepts the configuration, it does not, or the
    // question failed, in which case the reason is shown.
    EXPECT_EQ(hatchboxCheckMessage(true), u"✓ Hatchbox configuration is valid"_s);
    EXPECT_EQ(hatchboxCheckMessage(false), u"⚠️ Unable to validate Hatchbox configuration"_s);
    EXPECT_EQ(hatchboxCheckMessage(Result<bool, QString>::failure(u"Connection refused"_s)),
              u"⚠️ Validation failed: Connection refused"_s);
    // An empty result stands for success.
    EXPECT_EQ(caddyCheckMessage({}), u"✓ Configuration is valid"_s);
    EXPECT_EQ(caddyCheckMessage(Result<void, QString>::failure(u"Invalid Caddy configuration: x"_s)),
              u"❌ Invalid Caddy configuration: x"_s);
}

TEST_F(SiteSettingsTabTest, DraftFollowsTheDeploymentTypeAndKeepsUnknownTokens) {
    ProjectSite* shop = addSite(u"shop"_s);
    // The draft is a copy of the site's values; changing it leaves the site alone until
    // applyDraft.
    SiteSettingsDraft draft = SiteSettingsDraft::from(*shop);
    draft.deploymentType = u"kamal"_s;
    // Applying trims the ends and keeps the space inside, which gives "app 1".
    draft.hatchboxAppId = u"  app 1\t"_s;
    applyDraft(draft, *shop, QDateTime::currentDateTimeUtc());
    // Both flags follow from the one deployment type, so choosing Kamal also switches Hatchbox
    // off.
    EXPECT_TRUE(shop->kamalEnabled());
    EXPECT_FALSE(shop->hatchboxEnabled());
    EXPECT_EQ(shop->hatchboxAppId(), u"app 1"_s);
    draft.deploymentType = u"none"_s;
    applyDraft(draft, *shop, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(shop->kamalEnabled());
    EXPECT_EQ(shop->hatchboxAppId(), u"app 1"_s); // kept whatever the type

    // A token the secure store could not give reads as empty; saving the empty field keeps it.
    ASSERT_TRUE(context.save().ok());
    // Written straight to the secure store, past the site object, so that only a later load can
    // find it.
    home.secureStore().write(ProjectSite::secretService(), shop->bearerTokenAccount(), u"stored-token"_s);
    auto reopened = reopenStore();
    ProjectSite* again = reopened->mainContext().site(shop->id());
    // The secure store fails during this one load. The token is then unknown, which must stay
    // apart from a token known to be empty.
    home.secureStore().setFailure(u"locked"_s);
    (void)reopened->mainContext().loadSecrets(*again);
    home.secureStore().setFailure(QString());
    ASSERT_EQ(again->bearerTokenState(), SecretState::Unknown);
    // The draft made from the unknown token holds an empty text. If applying it counted as
    // clearing the token, the save below would wipe the stored one.
    applyDraft(SiteSettingsDraft::from(*again), *again, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(reopened->mainContext().save().ok());
    EXPECT_EQ(home.secureStore().read(ProjectSite::secretService(), shop->bearerTokenAccount()).value(),
              std::optional(u"stored-token"_s));
}

TEST_F(SiteSettingsTabTest, EditsWaitForSaveAndDiscardPutsTheSiteBack) {
    ProjectSite* shop = addSite(u"shop"_s);
    SiteSettingsTab tab(*shop, services);
    tab.resize(900, 1500);
    tab.show();
    ASSERT_TRUE(settled(tab));
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_FALSE(field(tab, u"App ID"_s)->isVisible()); // the Hatchbox card shows only for its type
    button(tab, u"Hatchbox"_s)->click();
    EXPECT_TRUE(field(tab, u"App ID"_s)->isVisible());
    EXPECT_FALSE(unsavedBar(tab)->isHidden());
    EXPECT_EQ(field(tab, u"Deploy Token"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field(tab, u"Bearer Token"_s)->echoMode(), QLineEdit::Password);
    // Typed key by key, as a user does, because setText does not send the signal QLineEdit gives
    // for edits.
    QTest::keyClicks(field(tab, u"App ID"_s), u"app-1"_s);
    QTest::keyClicks(field(tab, u"Account ID"_s), u"acct"_s);
    QTest::keyClicks(field(tab, u"Deploy Token"_s), u"deploy-secret"_s);
    // Three of the four fields are filled, which is not enough; the bearer token completes them.
    EXPECT_FALSE(button(tab, u"Validate Configuration"_s)->isEnabled());
    QTest::keyClicks(field(tab, u"Bearer Token"_s), u" bearer-secret"_s);
    EXPECT_TRUE(button(tab, u"Validate Configuration"_s)->isEnabled());
    EXPECT_EQ(shop->deploymentType(), u"none"_s); // nothing reaches the site before Save

    // Discard also takes back the deployment type, so the Hatchbox card disappears again along
    // with the text typed into it.
    button(tab, u"Discard"_s)->click();
    ASSERT_TRUE(settled(tab));
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_TRUE(field(tab, u"App ID"_s)->text().isEmpty());
    EXPECT_FALSE(field(tab, u"App ID"_s)->isVisible());

    // Account ID and Deploy Token stay empty this time: Validate needs all four fields, Save does
    // not.
    button(tab, u"Hatchbox"_s)->click();
    QTest::keyClicks(field(tab, u"App ID"_s), u"app-1"_s);
    QTest::keyClicks(field(tab, u"Bearer Token"_s), u" bearer-secret"_s);
    // Starts before the save, so that the whole save is covered by the check that the token does
    // not reach the log.
    LogCapture log;
    save(tab);
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_EQ(field(tab, u"Bearer Token"_s)->text(), u" bearer-secret"_s); // the field keeps what was typed
    EXPECT_TRUE(log.contains(u"Successfully saved site configuration changes"_s));
    EXPECT_FALSE(log.containsPart(u"bearer-secret"_s));
    // Read through a fresh store, so the values come from the file and the secure store and not
    // from the objects in memory. The leading space typed into the token is gone there.
    auto reopened = reopenStore();
    ProjectSite* stored = reopened->mainContext().site(shop->id());
    (void)reopened->mainContext().loadSecrets(*stored);
    EXPECT_EQ(stored->deploymentType(), u"hatchbox"_s);
    EXPECT_TRUE(stored->hatchboxEnabled());
    EXPECT_EQ(stored->hatchboxAppId(), u"app-1"_s);
    EXPECT_EQ(stored->hatchboxBearerToken(), u"bearer-secret"_s);
    // The token belongs in the secure store alone; the bytes of the store file must not contain
    // it.
    EXPECT_FALSE(test::readFile(home.paths().storePath()).contains("bearer-secret"));
    screenshot(tab, u"site-settings-hatchbox.png"_s);
}

TEST_F(SiteSettingsTabTest, ASaveTheStoreRefusesLeavesTheSiteAndKeepsTheEdits) {
    ProjectSite* shop = addSite(u"shop"_s);
    // The trigger makes SQLite abort each update of a site with this message, which stands in for
    // a store that cannot be written.
    execOnStore(
        u"CREATE TRIGGER refuse BEFORE UPDATE ON project_sites BEGIN SELECT RAISE(ABORT, 'read-only disk'); END"_s);
    SiteSettingsTab tab(*shop, services);
    tab.show();
    ASSERT_TRUE(settled(tab));
    button(tab, u"Kamal"_s)->click();
    save(tab);
    // After the refusal the site has its old values while the draft keeps the new type, so the
    // second Save below works without another edit.
    EXPECT_FALSE(unsavedBar(tab)->isHidden());
    EXPECT_TRUE(tab.findChild<QLabel*>(u"saveError"_s)->text().contains(u"read-only disk"_s));
    EXPECT_EQ(shop->deploymentType(), u"none"_s);
    EXPECT_FALSE(shop->kamalEnabled());
    EXPECT_EQ(tab.draft().deploymentType, u"kamal"_s);
    execOnStore(u"DROP TRIGGER refuse"_s);
    save(tab);
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_EQ(reopenStore()->mainContext().site(shop->id())->deploymentType(), u"kamal"_s);
}

// Follows one snippet from typing through the check to the save and the reload of the web server.
TEST_F(SiteSettingsTabTest, TheSnippetIsCheckedOnAScratchRecordAndReloadsARunningSiteOnSave) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    // A port of its own, so that the record handed to the check can be seen to carry the site's
    // values.
    shop->setHttpPort(3007);
    QStringList checked;
    // Takes the place of the real check: it notes which site it was given, runs the template check
    // of the record itself and answers before it returns. The tab can therefore be examined right
    // after the click.
    services.tools.validateCaddySnippet = [&](ProjectSite& scratch, SiteTools::Done done) {
        checked.append(scratch.domain() + u" "_s + QString::number(scratch.httpPort()));
        const ValidationResult valid = scratch.validateCustomCaddyConfig();
        done(valid.isValid
                 ? Result<void, QString>{}
                 : Result<void, QString>::failure(u"Invalid Caddy configuration: "_s + *valid.error));
    };
    int reloads = 0;
    services.reloadWebServer = [&](SiteScreenServices::Done done) {
        ++reloads;
        done({});
    };
    SiteSettingsTab tab(*shop, services);
    tab.resize(900, 1500);
    tab.show();
    ASSERT_TRUE(settled(tab));
    auto* editor = tab.findChild<QPlainTextEdit*>();
    EXPECT_FALSE(editor->isVisible());
    // The editor is shown only while the custom snippet is switched on.
    tab.findChild<QCheckBox*>()->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(tab.findChildren<QPushButton*>(u"validateCaddy"_s)[0]->isEnabled()); // empty editor
    button(tab, u"Basic Auth"_s)->click();
    EXPECT_EQ(editor->toPlainText(), basicAuthExample());
    // Inserting the example says nothing about the cursor, so it is moved to the end before the
    // next line is typed.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // No template variable has this name, so the check must refuse the snippet and quote it.
    QTest::keyClicks(editor, u"{{nope}}"_s);
    tab.findChildren<QPushButton*>(u"validateCaddy"_s)[0]->click();
    EXPECT_EQ(tab.caddyMessage(), u"❌ Invalid Caddy configuration: Invalid template variable: {{nope}}"_s);
    EXPECT_EQ(checked, QStringList({u"shop.test 3007"_s}));
    EXPECT_TRUE(shop->customCaddyConfig().isEmpty()); // a check changes nothing stored
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_TRUE(tab.caddyMessage().isEmpty()); // an edit clears the message

    // With everything selected, the typing replaces the example and the wrong variable.
    editor->selectAll();
    QTest::keyClicks(editor, u"reverse_proxy localhost:{{port}}"_s);
    tab.validateCaddyConfiguration();
    EXPECT_EQ(tab.caddyMessage(), u"✓ Configuration is valid"_s);
    LogCapture log;
    save(tab);
    // The site is running and its snippet has changed, so one reload follows the save.
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(log.contains(u"Reloaded Caddy configuration for site: shop"_s));
    EXPECT_FALSE(log.containsPart(u"reverse_proxy"_s)); // the snippet is not logged
    EXPECT_EQ(shop->customCaddyConfig(), u"reverse_proxy localhost:{{port}}"_s);
    EXPECT_TRUE(shop->useCustomCaddyConfig());
    screenshot(tab, u"site-settings-caddy.png"_s);

    shop->setStatus(SiteStatus::Stopped); // a stopped site is saved without a reload
    // Inserts another example so that there is something to save; the count of reloads stays at 1.
    button(tab, u"Path Routing"_s)->click();
    save(tab);
    EXPECT_EQ(reloads, 1);
    EXPECT_NE(tab.findChild<SiteAliasesView*>(), nullptr); // the aliases card holds the aliases screen
}

// Save asks Caddy first and stores nothing until the answer is in.
TEST_F(SiteSettingsTabTest, ASnippetCaddyRefusesIsNotSavedAndTurningItOffReloadsARunningSite) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    // Each entry is one question still open. Calling it is the moment when Caddy answers.
    std::vector<SiteTools::Done> pending; // Caddy answers later, as the real check does
    QStringList checkedPaths;
    services.tools.validateCaddySnippet = [&](ProjectSite& scratch, SiteTools::Done done) {
        checkedPaths << scratch.projectPath();
        // The callback kept here ignores the result it is given and reports the refusal. The test
        // can thus call pending.back()({}) in either case, and the snippet alone decides what the
        // tab hears.
        if (scratch.customCaddyConfig().contains(u"not_a_directive"_s))
            return pending.push_back([done](const Result<void, QString>&) {
                done(Result<void, QString>::failure(
                    u"Invalid Caddy configuration: Error: adapting config using caddyfile: unrecognized "
                    "directive: not_a_directive"_s));
            });
        // Any other snippet keeps the tab's own callback, for which {} means success.
        pending.push_back(done);
    };
    int reloads = 0;
    services.reloadWebServer = [&](SiteScreenServices::Done done) {
        ++reloads;
        done({});
    };
    SiteSettingsTab tab(*shop, services);
    tab.resize(900, 1500);
    tab.show();
    ASSERT_TRUE(settled(tab));
    tab.findChild<QCheckBox*>()->click();
    QTest::keyClicks(tab.findChild<QPlainTextEdit*>(), u"not_a_directive on"_s);
    // Clicked directly and not through save(), because the answer has to come from the test before
    // the save can end.
    button(tab, u"Save Changes"_s)->click();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(shop->useCustomCaddyConfig()); // nothing is saved while Caddy checks
    pending.back()({});
    // The record being checked has the project folder of the real site.
    EXPECT_EQ(checkedPaths, QStringList{shop->projectPath()});
    EXPECT_TRUE(tab.findChild<QLabel*>(u"saveError"_s)
                    ->text()
                    .contains(u"unrecognized directive: not_a_directive"_s));
    EXPECT_FALSE(unsavedBar(tab)->isHidden());
    // The refusal has to leave no trace in three places: the site in memory, the store file and
    // the web server.
    EXPECT_FALSE(shop->useCustomCaddyConfig());
    EXPECT_TRUE(shop->customCaddyConfig().isEmpty());
    EXPECT_FALSE(reopenStore()->mainContext().site(shop->id())->useCustomCaddyConfig());
    EXPECT_EQ(reloads, 0);
    screenshot(tab, u"site-settings-caddy-refused.png"_s);

    tab.findChild<QPlainTextEdit*>()->selectAll();
    QTest::keyClicks(tab.findChild<QPlainTextEdit*>(), u"respond ok"_s);
    button(tab, u"Save Changes"_s)->click();
    // back() is now the second question, asked for the corrected snippet; the first one was
    // answered above.
    pending.back()({});
    ASSERT_TRUE(settled(tab));
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_TRUE(shop->useCustomCaddyConfig());
    EXPECT_EQ(reloads, 1);

    // Turning the snippet off on a running site is served at once.
    tab.findChild<QCheckBox*>()->click();
    // Nobody answers a question here, yet the site changes below: switching the snippet off is
    // saved without asking Caddy. It still needs a reload, the second one, since the running
    // server would otherwise go on serving the old snippet.
    save(tab);
    EXPECT_FALSE(shop->useCustomCaddyConfig());
    EXPECT_FALSE(reopenStore()->mainContext().site(shop->id())->useCustomCaddyConfig());
    EXPECT_EQ(reloads, 2);
}

// Runs the real credential check against a small server on this machine. Each route stands for one
// kind of answer, chosen by the App ID.
TEST_F(SiteSettingsTabTest, TheHatchboxCheckAsksTheServiceWithTheTrimmedCredentials) {
    test::LoopbackHttpServer server;
    // Only an answer with the app's id counts as valid. An error object with status 200 and a
    // status of 401 both count as not valid.
    server.route("GET", u"/api/v1/accounts/acct/apps/app 1"_s, test::HttpResponse::json(R"({"id": 1})"));
    server.route("GET", u"/api/v1/accounts/acct/apps/bad"_s, test::HttpResponse::json(R"({"error": "no"})"));
    server.route("GET", u"/api/v1/accounts/acct/apps/denied"_s, test::HttpResponse::json("{}", 401));
    // Points to the address that answers as valid. If the check followed it, the result would be
    // valid and a fifth request would be counted.
    server.route("GET", u"/api/v1/accounts/acct/apps/moved"_s,
                 test::HttpResponse{
                     302, {{"Location", server.url(u"/api/v1/accounts/acct/apps/app 1"_s).toEncoded()}}, {}});
    // The base address ends in a slash here and has none further down; the requested paths have a
    // single slash at that place.
    home.defaults().set(deploy::keys::hatchboxApiBaseUrl.key, server.url(u"/api/"_s).toString());
    QNetworkAccessManager network;
    deploy::HatchboxCredentialCheck check(network, home.defaults());
    services.tools.checkHatchbox = [&](const QString& account, const QString& app, const QString& token,
                                       SiteTools::CredentialsChecked done) {
        check.validateConfiguration(account, app, token, &check, std::move(done));
    };
    ProjectSite* shop = addSite(u"shop"_s);
    shop->setDeploymentType(u"hatchbox"_s);
    SiteSettingsTab tab(*shop, services);
    tab.show();
    ASSERT_TRUE(settled(tab));
    // Runs one check for the given App ID and returns the message it leaves. Three of the fields
    // get blanks around their text, so that each run also covers the trimming. The tab must report
    // the check as running at once, and the wait then ends with the answer.
    const auto run = [&](const QString& app) {
        field(tab, u"App ID"_s)->setText(u"\t"_s + app + u" "_s);
        field(tab, u"Account ID"_s)->setText(u" acct"_s);
        field(tab, u"Deploy Token"_s)->setText(u"d"_s);
        field(tab, u"Bearer Token"_s)->setText(u"tok-1 "_s);
        tab.validateHatchboxConfiguration();
        EXPECT_TRUE(tab.isValidatingHatchbox());
        EXPECT_TRUE(waitUntil([&] { return !tab.isValidatingHatchbox(); }));
        return tab.hatchboxMessage();
    };
    EXPECT_EQ(run(u"app 1"_s), u"✓ Hatchbox configuration is valid"_s);
    const test::HttpRequest first = server.requests().first();
    // The field held "tok-1 "; the blank at the end must not go into the header.
    EXPECT_EQ(first.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(run(u"bad"_s), u"⚠️ Unable to validate Hatchbox configuration"_s);
    EXPECT_EQ(run(u"denied"_s), u"⚠️ Unable to validate Hatchbox configuration"_s);
    EXPECT_EQ(run(u"moved"_s),
              u"⚠️ Unable to validate Hatchbox configuration"_s); // the token is not sent on
    // Four runs and four requests: none was repeated or redirected.
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(run(u"../../other"_s), u"⚠️ Unable to validate Hatchbox configuration"_s);
    EXPECT_EQ(server.requests().last().path,
              u"/api/v1/accounts/acct/apps/../../other"_s); // one segment, escaped

    // Listening gives a port that is free at this moment; closing it again leaves an address that
    // refuses connections.
    QTcpServer closed; // a port nobody answers on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The same check object is used with the new address, so the setting is read at each check and
    // not once when the object is made.
    home.defaults().set(deploy::keys::hatchboxApiBaseUrl.key, u"http://127.0.0.1:%1/api"_s.arg(port));
    // No connection is a failed question, not a refusal by the service, and has its own message.
    EXPECT_TRUE(run(u"app"_s).startsWith(u"⚠️ Validation failed: "_s));

    // With one field empty the message is there as soon as the call returns, so no answer is
    // waited for.
    field(tab, u"Account ID"_s)->clear();
    tab.validateHatchboxConfiguration();
    EXPECT_EQ(tab.hatchboxMessage(), u"Please fill in all Hatchbox configuration fields"_s);
}

namespace {

// The tab over a store whose secure store answers late.
struct SlowKeychain {
    // Opens a second store on the same file, so a site has to be saved through the first one
    // before it can be found here.
    SlowKeychain(test::TempHome& home, test::LateSecureStore& late, AppState& appState, SiteRunner& runner,
                 LogStreamTable& streams)
        : store(std::move(ModelStore::open(home.paths().storePath(), late, home.ports()).value()))
        , services{store->mainContext(), appState, runner, streams, [](const QUrl&) {}} {}
    // Declared before services, which is built from the store's main context and must not outlive
    // it.
    std::unique_ptr<ModelStore> store;
    sites::views::SiteScreenServices services;
};

} // namespace

TEST_F(SiteSettingsTabTest, TokensFromASlowSecureStoreArriveLaterWhileTheFieldsShowLoading) {
    ProjectSite* shop = addSite(u"shop"_s);
    // Writes the site to the file, where the second store will look for it.
    ASSERT_TRUE(context.save().ok());
    home.secureStore().write(ProjectSite::secretService(), shop->bearerTokenAccount(), u"stored-token"_s);
    // Closed from the start, so the tab's reading of the tokens hangs until open().
    test::LateSecureStore late(home.secureStore());
    SlowKeychain slow(home, late, appState, runner, streams);
    ProjectSite* site = slow.store->mainContext().site(shop->id());
    SiteSettingsTab tab(*site, slow.services); // the secure store has not answered: the tab is there
    tab.resize(900, 1500);
    tab.show();
    // Brings the card with the token fields into view and makes a change that could be saved.
    button(tab, u"Hatchbox"_s)->click();
    EXPECT_TRUE(tab.isLoadingTokens());
    for (const QString& name : {u"Deploy Token"_s, u"Bearer Token"_s}) {
        EXPECT_FALSE(field(tab, name)->isEnabled());
        EXPECT_EQ(field(tab, name)->placeholderText(), u"Loading…"_s);
    }
    // Save stays off although the type has changed, because the token fields do not hold their
    // real values yet.
    EXPECT_FALSE(button(tab, u"Save Changes"_s)->isEnabled());
    screenshot(tab, u"site-settings-loading-tokens.png"_s);
    late.open();
    ASSERT_TRUE(settled(tab));
    EXPECT_TRUE(field(tab, u"Bearer Token"_s)->isEnabled());
    // The stored token fills its field. The other has none stored, so it becomes editable and
    // stays empty.
    EXPECT_EQ(field(tab, u"Bearer Token"_s)->text(), u"stored-token"_s);
    EXPECT_EQ(field(tab, u"Bearer Token"_s)->placeholderText(), u"Your Hatchbox Bearer Token"_s);
    EXPECT_TRUE(field(tab, u"Deploy Token"_s)->text().isEmpty());
    EXPECT_TRUE(button(tab, u"Save Changes"_s)->isEnabled());
    // The draft has to take over the loaded token as well; otherwise a save would compare the site
    // with an empty text.
    EXPECT_EQ(tab.draft().hatchboxBearerToken, u"stored-token"_s);
}

// The token reaches the secure store before anything of the save reaches the store file, and the
// window goes on while the secure store takes its time.
TEST_F(SiteSettingsTabTest, AnEditedTokenGoesToASlowSecureStoreBeforeTheStoreFile) {
    ProjectSite* shop = addSite(u"shop"_s);
    ASSERT_TRUE(context.save().ok());
    // Open at first, so that the tab can load its tokens; it is closed only afterwards, which
    // makes the write of the save the call that hangs.
    test::LateSecureStore late(home.secureStore(), true);
    SlowKeychain slow(home, late, appState, runner, streams);
    SiteSettingsTab tab(*slow.store->mainContext().site(shop->id()), slow.services);
    tab.show();
    ASSERT_TRUE(settled(tab));
    late.close();
    button(tab, u"Hatchbox"_s)->click();
    QTest::keyClicks(field(tab, u"Bearer Token"_s), u"new-token"_s);
    button(tab, u"Save Changes"_s)->click();
    EXPECT_TRUE(tab.isSaving());
    EXPECT_FALSE(button(tab, u"Save Changes"_s)->isEnabled());
    // The save has now reached the secure store and is held there.
    ASSERT_TRUE(waitUntil([&] { return late.waiting() == 1; }));
    // Read from the file while the token is still on its way: the deployment type must not have
    // changed yet.
    EXPECT_EQ(reopenStore()->mainContext().site(shop->id())->deploymentType(), u"none"_s);
    late.open();
    ASSERT_TRUE(settled(tab));
    EXPECT_TRUE(unsavedBar(tab)->isHidden());
    EXPECT_EQ(reopenStore()->mainContext().site(shop->id())->deploymentType(), u"hatchbox"_s);
    EXPECT_EQ(home.secureStore().read(ProjectSite::secretService(), shop->bearerTokenAccount()).value(),
              std::optional(u"new-token"_s));
}

// A tab closed, and then its store closed, while the secure store is still reading: the late
// answer reaches nobody, and the store waits for its worker before it goes.
TEST_F(SiteSettingsTabTest, ClosingTheTabAndTheStoreWhileTokensLoadIsSafe) {
    ProjectSite* shop = addSite(u"shop"_s);
    ASSERT_TRUE(context.save().ok());
    test::LateSecureStore late(home.secureStore());
    // Held by pointers so that the test itself sets the order: first the tab goes, then the store.
    auto slow = std::make_unique<SlowKeychain>(home, late, appState, runner, streams);
    auto tab = std::make_unique<SiteSettingsTab>(*slow->store->mainContext().site(shop->id()), slow->services);
    // Makes sure that the read is under way; otherwise closing would meet no open answer.
    ASSERT_TRUE(waitUntil([&] { return late.waiting() == 1; }));
    tab.reset();
    // slow.reset() blocks this thread until the read is done, so another thread has to let the
    // secure store answer. The id is taken in the capture, which still runs on this thread, and
    // tells the opener whose waiting to look for.
    std::thread opener([&late, closer = ::gettid()] { late.openWhenWaiting(closer); }); // while it closes
    slow.reset(); // waits for the read, whose answer is then dropped
    opener.join();
    // An answer still queued for the closed tab would be delivered here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.waiting() == 0);
}

// A pasted token often ends in a line break (trimmed when saved); one with a line break or another
// control character inside is refused under the fields, and neither Validate nor Save takes it.
TEST_F(SiteSettingsTabTest, ATokenWithALineBreakInsideIsRefusedWhereItIsTyped) {
    ProjectSite* shop = addSite(u"shop"_s);
    shop->setDeploymentType(u"hatchbox"_s);
    SiteSettingsTab tab(*shop, services);
    tab.resize(900, 1500);
    tab.show();
    ASSERT_TRUE(settled(tab));
    QTest::keyClicks(field(tab, u"App ID"_s), u"app-1"_s);
    QTest::keyClicks(field(tab, u"Account ID"_s), u"acct"_s);
    field(tab, u"Deploy Token"_s)->setText(u"deploy-secret\n"_s);
    // The break lies between other characters, so trimming cannot remove it, whereas the one at
    // the end of the deploy token above is allowed.
    field(tab, u"Bearer Token"_s)->setText(u"bearer-secret\r\nX-Injected: yes"_s);
    QTest::keyClicks(field(tab, u"Bearer Token"_s), u" "_s); // typed: the view looks again
    // Kept for later: the same label has to disappear once the token is corrected.
    QLabel* message = nullptr;
    for (QLabel* label : tab.findChildren<QLabel*>())
        if (label->text().startsWith(u"The Bearer Token contains a line break"_s))
            message = label;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_FALSE(button(tab, u"Validate Configuration"_s)->isEnabled());
    // The save ends with a refusal. The tokens stay out of the site, and the edits remain unsaved
    // in the fields.
    save(tab);
    EXPECT_EQ(shop->deploymentType(), u"hatchbox"_s);
    EXPECT_TRUE(shop->hatchboxBearerToken().isEmpty()); // nothing reached the site
    EXPECT_FALSE(unsavedBar(tab)->isHidden());
    // Looks for a visible label, because findChildren also returns hidden ones.
    bool told = false;
    for (QLabel* label : tab.findChildren<QLabel*>())
        told = told || (label->isVisible() && label->text().startsWith(u"The changes were not saved: The Bearer"_s));
    EXPECT_TRUE(told);

    // Blanks and a break at the ends only: trimming leaves "bearer-secret", so the message goes
    // and the save is accepted.
    field(tab, u"Bearer Token"_s)->setText(u"  bearer-secret\r\n"_s);
    QTest::keyClicks(field(tab, u"Bearer Token"_s), u" "_s);
    EXPECT_FALSE(message->isVisible());
    save(tab);
    EXPECT_EQ(shop->hatchboxDeployToken(), u"deploy-secret"_s);
    EXPECT_EQ(shop->hatchboxBearerToken(), u"bearer-secret"_s);

    // A token stored earlier with its line break goes out without it.
    shop->setHatchboxBearerToken(u"bearer-secret\n"_s);
    // The target is what a deployment works with, so the token is checked there and not on the
    // site.
    const auto target = shop->hatchboxDeploymentTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->configuration.value(u"bearer_token"_s).toString(), u"bearer-secret"_s);
}
