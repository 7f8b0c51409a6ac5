/*
 * Follows whole deployments through the integration: the commit is checked out, the webhook is
 * called, and the activity it names is polled until it ends, fails, runs out of polls or is
 * cancelled. The fixture's loopback server plays the service, so the tests can compare the log
 * lines with the requests that really arrived. The last two tests call the reply readers and the
 * URL builder directly, without a server.
 */
#include "HatchboxTestSupport.h"

TEST_F(HatchboxTest, DeployCallsTheWebhookAndPollsTheActivityToItsEnd) {
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::json(R"({"id":"act-1"})"));
    // Four answers for four polls. The third uses the other form the service may answer in, a
    // deployment with a state, and its unfamiliar value is shown as it stands.
    activity({R"({"activity":{"status":"pending"}})", R"({"activity":{"status":"running"}})",
              R"({"deployment":{"state":"building"}})", R"({"activity":{"status":"completed","url":"https://shop.example"}})"});
    QStringList streamed;
    Outcome<DeploymentResult> outcome;
    // One record is kept for the whole test, because the expected lines, the query and the final
    // HEAD are all checked against its commit.
    const DeploymentRecord r = record();
    hatchbox->deploy(r, &receiver, [&streamed](const QString& l) { streamed.append(l); }, outcome.done());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(*outcome.value);
    const DeploymentResult result = outcome.value->value();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.deploymentURL, line("https://shop.example"));
    const QStringList expected{QStringLiteral("Checking out commit ") + r.commit.hash() + line("..."),
                               QStringLiteral("✓ Checked out commit ") + r.commit.shortHash(),
                               line("Triggering Hatchbox deployment..."), line("✓ Hatchbox deployment triggered successfully"),
                               line("Deployment ID: act-1"), line("Monitoring deployment progress..."),
                               line("⏳ Deployment pending..."), line("🔄 Deployment in progress..."),
                               line("📊 Status: building"), line("✅ Deployment completed"),
                               line("✓ Deployment completed successfully")};
    EXPECT_EQ(result.logs, expected);
    // The lines streamed while the deployment ran must be the same, in the same order, as those
    // kept in the result.
    EXPECT_EQ(streamed, expected);
    // The checkout is real: the repository's HEAD has moved to the record's commit.
    EXPECT_EQ(project.head(), r.commit.hash());

    const auto hooks = requestsTo(QStringLiteral("/webhooks/deployments/") + kDeployToken);
    ASSERT_EQ(hooks.size(), 1);
    EXPECT_EQ(hooks[0].query, QStringLiteral("sha=") + r.commit.hash());
    EXPECT_EQ(hooks[0].header("content-type"), QByteArray("application/json"));
    const auto polls = requestsTo(kAppPath);
    // The completed answer ends the polling, so there is exactly one request for each prepared
    // reply.
    ASSERT_EQ(polls.size(), 4);
    EXPECT_EQ(polls[0].header("authorization"), "Bearer " + kBearer.toUtf8());
    EXPECT_EQ(polls[0].header("accept"), QByteArray("application/json"));
    expectNoTokenAnywhere(result);
}

TEST_F(HatchboxTest, ARejectedWebhookFailsAtOnceWithoutPollingAndWithoutTheToken) {
    // The service repeats the token in its error text, which is then used in the message. The
    // token has to be masked there, in the log lines and in the result alike.
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken,
                 HttpResponse::json("{\"error\":\"unknown token " + kDeployToken.toUtf8() + "\"}", 401));
    const DeploymentResult result = deploy();
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.logs.last().startsWith(line("✗ Deployment failed: Network error: Hatchbox answered with HTTP status 401")));
    EXPECT_TRUE(result.error->contains(line("unknown token ••••")));
    EXPECT_TRUE(requestsTo(kAppPath).isEmpty());
    expectNoTokenAnywhere(result);
}

TEST_F(HatchboxTest, AWebhookReplyThatIsNoJsonFailsTheDeploy) {
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::text("<html>ok</html>"));
    const DeploymentResult result = deploy();
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.logs.last().startsWith(line("✗ Deployment failed: Network error: Failed to parse response: ")));
}

TEST_F(HatchboxTest, FailedActivityAndThePollLimit) {
    // Here the id comes as activity_id, which is accepted as well as id.
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::json(R"({"activity_id":"act-1"})"));
    activity({R"({"activity":{"status":"failed"}})"});
    DeploymentResult result = deploy();
    EXPECT_EQ(result.logs.last(), line("✗ Deployment failed: Deployment failed"));
    EXPECT_EQ(result.error, line("Deployment failed"));

    // An empty object reads as running, so the activity never ends and the limit of 5 polls from
    // SetUp decides: five progress lines, five requests, then the time-out.
    activity({R"({})"});
    // The first deployment's poll went to the same path and would make the count below six.
    server.clearRequests();
    result = deploy();
    EXPECT_EQ(result.logs.last(), line("✗ Deployment failed: Deployment timed out"));
    EXPECT_EQ(result.logs.count(line("🔄 Deployment in progress...")), 5);
    EXPECT_EQ(requestsTo(kAppPath).size(), 5);
}

TEST_F(HatchboxTest, CancellingEndsTheWaitAtOnce) {
    // With 1000 polls at 50 ms the wait could last 50 seconds, so an early end comes from the
    // cancel and not from the poll limit.
    make({std::chrono::milliseconds(50), 1000, 2000});
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::json(R"({"id":"act-1"})"));
    activity({R"({"activity":{"status":"running"}})"});
    Outcome<DeploymentResult> outcome;
    HatchboxDeploymentIntegration::Cancel cancel;
    // The lambda holds cancel by reference because the variable gets its value only when deploy()
    // returns.
    cancel = hatchbox->deploy(record(), &receiver, [&cancel](const QString& l) {
        // The call is queued so that it runs from the event loop, after this line callback has
        // ended and not from inside it.
        if (l == QStringLiteral("🔄 Deployment in progress..."))
            QMetaObject::invokeMethod(QThread::currentThread(), [&cancel] { cancel(); }, Qt::QueuedConnection);
    }, outcome.done());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.value->value().logs.last(), line("✗ Deployment failed: Deployment cancelled"));
}

TEST_F(HatchboxTest, ConfigurationIsCheckedBeforeAnythingRuns) {
    Outcome<DeploymentResult> noRepository;
    DeploymentTarget bare{QUuid::createUuid(), line("x"), DeploymentType{line("hatchbox")}, {}};
    // This target lacks every id and token as well, yet the message speaks of the repository: that
    // check comes first.
    hatchbox->deploy(DeploymentRecord::make(bare, project.previousCommit(), std::nullopt), &receiver, {}, noRepository.done());
    ASSERT_TRUE(noRepository.wait());
    EXPECT_EQ(noRepository.value->error().description(), line("Configuration error: Repository path not available"));

    Outcome<DeploymentResult> noBearer;
    hatchbox->deploy(DeploymentRecord::make(target(QString()), project.previousCommit(), project.repository()), &receiver,
                     {}, noBearer.done());
    ASSERT_TRUE(noBearer.wait());
    EXPECT_EQ(noBearer.value->error().description(),
              line("Configuration error: Missing Hatchbox configuration (app_id, account_id, deploy_token, or bearer_token)"));
    EXPECT_EQ(server.requestCount(), 0);
    // HEAD is still not at the record's commit, so the configuration was refused before the
    // checkout as well as before any request.
    EXPECT_NE(project.head(), project.previousCommit().hash());
}

TEST_F(HatchboxTest, RepliesWithoutTheExpectedMembersFallBack) {
    const auto doc = [](const char* json) { return QJsonDocument::fromJson(json); };
    // With neither an activity nor a deployment object, the status falls back to running, which
    // keeps a deployment polling.
    EXPECT_EQ(HatchboxDeploymentIntegration::readActivityStatus(doc("{}")).status, line("running"));
    EXPECT_EQ(HatchboxDeploymentIntegration::readActivityStatus(doc("[1]")).status, line("running"));
    // An activity that is not an object is passed over and the deployment is read. An activity
    // object without a status does not fall through: it gives unknown.
    EXPECT_EQ(HatchboxDeploymentIntegration::readActivityStatus(doc(R"({"activity":"x","deployment":{"state":"s"}})")).status, line("s"));
    EXPECT_EQ(HatchboxDeploymentIntegration::readActivityStatus(doc(R"({"activity":{}})")).status, line("unknown"));
    // A numeric id is not taken as text. Without another usable member an id starting with
    // webhook- is made up, while a textual activity_id is preferred to that.
    EXPECT_TRUE(HatchboxDeploymentIntegration::readActivityId(doc(R"({"id":42})")).startsWith(line("webhook-")));
    EXPECT_EQ(HatchboxDeploymentIntegration::readActivityId(doc(R"({"id":42,"activity_id":"a"})")), line("a"));
    // An entry needs both id and name as text. The numeric id, the missing name and the bare
    // string are each left out, so one of four remains.
    const auto domains = HatchboxDeploymentIntegration::readDomains(
        doc(R"({"domains":[{"id":"1","name":"a.test"},{"id":2,"name":"b.test"},{"id":"3"},"x"]})"));
    ASSERT_EQ(domains.size(), 1);
    EXPECT_EQ(domains[0].name, line("a.test"));
}

TEST_F(HatchboxTest, IdsArePercentEncodedOneSegmentEach) {
    // Each id has to stay one path segment: the slash in a/b becomes %2F, and the slash, question
    // mark and hash of the last id are encoded too. Otherwise an id could climb out of its folder
    // or start a query. The slash at the end of the base is not doubled.
    const auto url = HatchboxHttp::buildUrl(line("https://h.test/api/"), {line("v1"), line("a/b"), line("../x?y#z")});
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), line("https://h.test/api/v1/a%2Fb/..%2Fx%3Fy%23z"));
    // No URL is built on a file address or on text that is no address.
    EXPECT_FALSE(HatchboxHttp::buildUrl(line("file:///etc"), {line("x")}));
    EXPECT_FALSE(HatchboxHttp::buildUrl(line("not a url"), {line("x")}));
}
