/*
 * Runs a deployment screen against a scripted HTTP server and checks what it displays, which
 * requests it sends and where its errors appear. The fixture registers the server's answers first;
 * show() then builds the view and spins until its loads have finished. From there a test presses
 * labelled buttons and waits for the view's state or the server's request list to change, since
 * replies arrive asynchronously. Registering a route again replaces its answer, which is how a
 * later step in the same test meets a failure or a changed list.
 */
#include "DeployViewSupport.h"

#include "deploy/views/HatchboxDeploymentView.h"
#include "deploy/views/DeploymentConfirmationSheet.h"
#include "deploy/views/HatchboxRows.h"
#include "sites/GitTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmora::deploy::views;

namespace {

// One path serves both the list (GET) and the add (POST), so counts on it must name the method. A
// delete appends the domain's id, as in kDomains + "/d1".
const QString kDomains = kApiApp + QStringLiteral("/domains");

class HatchboxScreenTest : public DeployViewTest {
protected:
    // Owned by the fixture so that TearDown can destroy it ahead of the base class's TearDown: the
    // view was built on the services and project that come from there.
    std::unique_ptr<HatchboxDeploymentView> view;

    // The base SetUp runs first because the server and project belong to the base fixture. The
    // routes must be in place before show(), as the view starts loading without being asked.
    void SetUp() override {
        DeployViewTest::SetUp();
        server.route("GET", kApiApp,
                     HttpResponse::json(
                         R"({"app":{"name":"shop","url":"https://shop.example.com","status":"running"}})"));
        server.route(
            "GET", kDomains,
            HttpResponse::json(
                R"({"domains":[{"id":"d1","name":"shop.test"},{"id":"d2","name":"www.shop.test"}]})"));
        // The reply names d3, but the GET route keeps answering with d1 and d2. A reload after an
        // add therefore shows no new row, and tests count requests instead of looking for one.
        server.route("POST", kDomains, HttpResponse::json(R"({"domain":{"id":"d3"}})", 201));
        server.route("DELETE", kDomains + QStringLiteral("/d1"), HttpResponse::json("{}"));
        // The id carries printf conversions on purpose. It must reach the log character for
        // character, so a step that used it as a format string would change it and fail the
        // webhook test.
        server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken,
                     HttpResponse::json(R"({"id":"act-%n%s"})"));
    }
    void TearDown() override {
        view.reset();
        DeployViewTest::TearDown();
    }
    // A load that times out is recorded as a failure here, but the test goes on, since EXPECT does
    // not return. Callers that index into the loaded lists still have to check their size.
    HatchboxDeploymentView& show(DeploymentTarget shown) {
        view = std::make_unique<HatchboxDeploymentView>(project.repository(), shown, *services);
        view->resize(760, 900);
        view->show();
        EXPECT_TRUE(settled());
        return *view;
    }
    // The three loads have a flag apiece and may end in a different order, so they must be down
    // together. Waiting on one would let a test read a list that is still empty.
    bool settled() {
        return waitUntil([this] {
            return !view->isLoadingAppInfo() && !view->isLoadingDomains() && !view->isLoadingCommits();
        });
    }
    // Adds each comparison as 0 or 1. The path is matched whole and the query is held apart from
    // it, so a webhook call with "sha=..." still counts under its bare path.
    int requestCount(const QByteArray& method, const QString& path) const {
        int count = 0;
        for (const HttpRequest& request : server.requests())
            count += request.method == method && request.path == path;
        return count;
    }
};

} // namespace

TEST_F(HatchboxScreenTest, TheScreenLoadsTheAppItsDomainsAndTheRecentCommits) {
    show(target());
    EXPECT_TRUE(showsText(*view, line("Hatchbox (Shop)")));
    for (const char* text : {"shop", "Running", "app 1", "acc", "shop.test", "www.shop.test", "Second"})
        EXPECT_TRUE(showsText(*view, QString::fromUtf8(text))) << text;
    // An ASSERT, because the next line reads index 1 and would run past the end of a shorter list.
    ASSERT_EQ(view->commits().size(), 2);
    EXPECT_TRUE(showsText(*view, view->commits()[1].message()));
    EXPECT_TRUE(showsText(*view, line("No deployments yet")));
    EXPECT_TRUE(view->errorMessage().isEmpty());
    pressAccessibly(control<QPushButton>(*view, line("App URL")));
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(line("https://shop.example.com"))});
    // The loads above needed the bearer token; this holds the rule that it never ends up in the
    // log.
    EXPECT_FALSE(log.containsPart(kBearer));
}

TEST_F(HatchboxScreenTest, ADomainIsAddedTrimmedAndAFailedAddKeepsTheTypedName) {
    show(target());
    pressAccessibly(control<QPushButton>(*view, line("Add Domain")));
    HatchboxAddDomainSheet* sheet = view->addDomainSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Blanks and a tab trim down to nothing, so the button has to stay disabled. Return is a
    // second way to submit and must obey the same rule, leaving the sheet open.
    QTest::keyClicks(sheet->field(), line(" \t "));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(view->isShowingAddDomain());
    // The field still holds the blanks typed before; they are cleared so that the next input is
    // exactly the padded name.
    sheet->field()->clear();
    QTest::keyClicks(sheet->field(), line("  new.test  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(view->isShowingAddDomain());
    // The first GET came from show(), the second is the reload after the add. The count rises when
    // the request reaches the server, so the loading flag is needed too, to know the reply was
    // handled.
    ASSERT_TRUE(
        waitUntil([this] { return requestCount("GET", kDomains) == 2 && !view->isLoadingDomains(); }));
    // Return was pressed twice, once on blanks. A single POST shows that the blank press sent
    // nothing.
    EXPECT_EQ(requestCount("POST", kDomains), 1);
    for (const HttpRequest& request : requestsTo(kDomains))
        if (request.method == "POST")
            EXPECT_EQ(request.body, QByteArray(R"({"domain":{"name":"new.test"}})"));
    // Success empties the remembered name, while the failure below must keep it.
    EXPECT_TRUE(view->newDomainName().isEmpty());

    // From here the same path refuses the add, so the second round takes the error branch without
    // a new view.
    server.route("POST", kDomains, HttpResponse::json(R"({"error":"taken"})", 422));
    pressAccessibly(control<QPushButton>(*view, line("Add Domain")));
    QTest::keyClicks(view->addDomainSheet()->field(), line("taken.test"));
    pressAccessibly(view->addDomainSheet()->addButton());
    ASSERT_TRUE(waitUntil([this] { return !view->errorMessage().isEmpty(); }));
    EXPECT_TRUE(view->errorMessage().startsWith(line("Failed to add domain: Network error:")));
    EXPECT_TRUE(showsText(*view, view->errorMessage()));
    // Shown where the action was: in the Domains card, not below all four.
    auto* banner = view->findChild<QWidget*>(line("ErrorBanner"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->parentWidget()->accessibleName(), line("Domains"));
    // Opening the sheet again must bring back the refused name, so that the user can correct it.
    // Escape then closes the sheet but does not discard what was typed.
    pressAccessibly(control<QPushButton>(*view, line("Add Domain")));
    EXPECT_EQ(view->addDomainSheet()->field()->text(), line("taken.test"));
    QTest::keyClick(view->addDomainSheet(), Qt::Key_Escape);
    EXPECT_FALSE(view->isShowingAddDomain());
    EXPECT_EQ(view->newDomainName(), line("taken.test"));
}

// Removal goes by name: the list is fetched again to find the id, and then that id is deleted. The
// total of three GETs below includes the one made by show().
TEST_F(HatchboxScreenTest, RemovingADomainAsksNothingAndAGoneDomainIsReported) {
    show(target());
    pressAccessibly(control<QPushButton>(*view, line("Remove shop.test")));
    // The lookup by name, the delete, then the reload of the list.
    ASSERT_TRUE(
        waitUntil([this] { return requestCount("GET", kDomains) == 3 && !view->isLoadingDomains(); }));
    EXPECT_EQ(requestCount("DELETE", kDomains + line("/d1")), 1);
    server.route("GET", kDomains, HttpResponse::json(R"({"domains":[{"id":"d1","name":"shop.test"}]})"));
    pressAccessibly(control<QPushButton>(*view, line("Remove www.shop.test")));
    ASSERT_TRUE(waitUntil([this] { return !view->errorMessage().isEmpty(); }))
        << requestCount("GET", kDomains) << " " << requestCount("DELETE", kDomains + line("/d2"));
    EXPECT_EQ(view->errorMessage(),
              line("Failed to remove domain: Configuration error: Domain not found: www.shop.test"));
}

TEST_F(HatchboxScreenTest, DeployingACommitCallsTheWebhookAndLogsTheActivityAsReceived) {
    show(target());
    // Copied before the press, so the later comparison uses the commit that was on the button even
    // if the list reloads.
    const GitCommit newest = view->commits().first();
    pressAccessibly(control<QPushButton>(*view, line("Deploy ") + newest.shortHash()));
    // The set of deploying commits is also empty before the deployment starts, so emptiness alone
    // could pass too early. The request count proves that the call was made.
    ASSERT_TRUE(waitUntil([this] {
        return view->deployingCommits().isEmpty() &&
               requestCount("POST", line("/webhooks/deployments/") + kDeployToken) == 1;
    }));
    const auto webhook = requestsTo(line("/webhooks/deployments/") + kDeployToken);
    ASSERT_EQ(webhook.size(), 1);
    // The button is labelled with the short hash, but the webhook must receive the full one.
    EXPECT_EQ(webhook[0].query, line("sha=") + newest.hash());
    ASSERT_TRUE(waitUntil([this] {
        return log.contains(line("Deployment triggered for commit ") + view->commits().first().shortHash() +
                            line(": act-%n%s"));
    }));
    EXPECT_TRUE(view->errorMessage().isEmpty());
    // A deployment through the webhook adds no record to the manager's history.
    EXPECT_TRUE(manager->deploymentHistory().isEmpty());
}

TEST_F(HatchboxScreenTest, MissingCredentialsLeaveTheirActionsUndone) {
    DeploymentTarget withoutTokens = target();
    // A number where a string is expected has to count as a missing token, just like the deploy
    // token removed on the next line.
    withoutTokens.configuration.insert(line("bearer_token"), 42);
    withoutTokens.configuration.remove(line("deploy_token"));
    show(withoutTokens);
    EXPECT_TRUE(showsText(*view, line("Click 'Refresh' to load app information")));
    EXPECT_TRUE(showsText(*view, line("No domains configured")));
    // The commits come from the local repository, so they load without credentials.
    EXPECT_EQ(view->commits().size(), 2);
    // The route would have answered, so zero requests means that the view did not try at all.
    EXPECT_EQ(requestCount("GET", kApiApp), 0);
    pressAccessibly(control<QPushButton>(*view, line("Deploy ") + view->commits().first().shortHash()));
    ASSERT_TRUE(waitUntil([this] { return !view->errorMessage().isEmpty(); }));
    EXPECT_EQ(view->errorMessage(), line("Missing Hatchbox configuration"));
    EXPECT_EQ(view->findChild<QWidget*>(line("ErrorBanner"))->parentWidget()->accessibleName(),
              line("Recent Commits"));
    EXPECT_TRUE(view->deployingCommits().isEmpty());
    // Starting anything clears an earlier failure.
    pressAccessibly(control<QPushButton>(*view, line("Refresh Commits")));
    // Checked without waiting: the message is cleared during the press itself, not when the reload
    // ends.
    EXPECT_TRUE(view->errorMessage().isEmpty());
}

// Markup in a commit message or in the service's app name is text to read, never bold, colour or a
// local image: the app's row, the commit rows and the confirmation sheet show it as it stands.
TEST_F(HatchboxScreenTest, MarkupInACommitMessageAndAnAppNameIsShownAsText) {
    // Both the commit and the changed app route come before show(), because the view reads them in
    // its first load.
    const QString hostile = line("<b>Bold</b> <font color=red>red</font> <img src=/usr/share/icons/x.png>");
    test::commitFile(project.folder(), line("evil.rb"), hostile);
    server.route("GET", kApiApp,
                 HttpResponse::json(R"({"app":{"name":"<b>shop</b><img src=/usr/share/icons/y.png>","status":"running"}})"));
    show(target());
    const auto markupLabels = [](const QWidget& root) {
        QApplication::processEvents(); // rows and sheets added last show on the next turn
        QList<QLabel*> found;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(line("<img src=")))
                found.append(label);
        return found;
    };
    const QList<QLabel*> shown = markupLabels(*view);
    EXPECT_TRUE(showsText(*view, hostile));
    EXPECT_TRUE(showsText(*view, line("<b>shop</b><img src=/usr/share/icons/y.png>")));
    // At least one label for the app name and one for the commit. Without this the loop below
    // could pass by checking nothing.
    ASSERT_GE(shown.size(), 2);
    // The text of a label is the same whether or not it is rendered as markup, so the format is
    // checked as well. Qt's default, AutoText, would detect the tags and render them.
    for (QLabel* label : shown)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    ASSERT_FALSE(view->commits().isEmpty());
    auto* sheet = new DeploymentConfirmationSheet(target(), view->commits().first(), project.repository());
    sheet->open();
    // The sheet has no parent or owner here and must delete itself once closed. The guarded
    // pointer turns null when that happens, which the last wait relies on.
    QPointer<DeploymentConfirmationSheet> guard(sheet);
    EXPECT_TRUE(showsText(*sheet, hostile));
    const QList<QLabel*> inSheet = markupLabels(*sheet);
    ASSERT_FALSE(inSheet.isEmpty());
    for (QLabel* label : inSheet)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&guard] { return !guard; }));
}
