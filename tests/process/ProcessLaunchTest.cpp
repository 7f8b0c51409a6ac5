/*
 * Checks the two steps that prepare a site process for launch: rewriting its command line and
 * building its environment. Both tests make a ProjectProcess with the local helper, pair it with a
 * Ruby or Node.js snapshot and compare the result with exact strings. Nothing is started, so
 * folders such as /R and /N need not exist.
 */
#include "process/ProcessLaunch.h"
#include "Snapshots.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using test::nodeSnapshot;
using test::rubySnapshot;

// The port is set independently of the web flag, so a case can give a worker a port and show that
// the port alone changes nothing.
ProjectProcess process(const QString& command, bool web = false, std::optional<int> port = std::nullopt) {
    ProjectProcess p;
    p.name = web ? QStringLiteral("web") : QStringLiteral("worker");
    p.command = command;
    p.isWebProcess = web;
    p.port = port;
    return p;
}

TEST(ProcessLaunchTest, CommandsPointAtTheRuntimesOwnTools) {
    struct Case {
        ProjectProcess process;
        RuntimeSnapshot runtime;
        QString expected;
    };
    // Each row holds one rule. With Ruby, "bundle" becomes the runtime's ruby plus "-S bundle",
    // and a web process on port 3000 gains "-p 3000" unless the command already names a port. The
    // word "ruby" is replaced wherever it stands, but matching is case-sensitive, so "Rails s"
    // stays. With Node.js, "bundle" is left alone.
    const Case cases[] = {
        {process(QStringLiteral("bundle exec rails s"), true, 3000), rubySnapshot(),
         QStringLiteral("/R/versions/ruby/3.3.0/bin/ruby -S bundle exec rails s -p 3000")},
        {process(QStringLiteral("bundle exec rails s --port 4000"), true, 3000), rubySnapshot(),
         QStringLiteral("/R/versions/ruby/3.3.0/bin/ruby -S bundle exec rails s --port 4000")},
        {process(QStringLiteral("bin/rails server"), true, 3001), rubySnapshot(),
         QStringLiteral("bin/rails server -p 3001")},
        {process(QStringLiteral("bin/rails server"), false, 3001), rubySnapshot(),
         QStringLiteral("bin/rails server")},
        {process(QStringLiteral("ruby app.rb ruby x")), rubySnapshot(),
         QStringLiteral("/R/versions/ruby/3.3.0/bin/ruby app.rb /R/versions/ruby/3.3.0/bin/ruby x")},
        {process(QStringLiteral("Rails s")), rubySnapshot(), QStringLiteral("Rails s")},
        {process(QStringLiteral("npm run dev")), nodeSnapshot(), QStringLiteral("/N/bin/npm run dev")},
        {process(QStringLiteral("yarn dev")), nodeSnapshot(), QStringLiteral("/N/bin/yarn dev")},
        {process(QStringLiteral("node server.js")), nodeSnapshot(), QStringLiteral("/N/bin/node server.js")},
        {process(QStringLiteral("bundle exec x")), nodeSnapshot(), QStringLiteral("bundle exec x")},
    };
    // A failed EXPECT lets the loop go on, so the command is printed to tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(launch::resolvedCommand(c.process, c.runtime), c.expected)
            << c.process.command.toStdString();
}

TEST(ProcessLaunchTest, EnvironmentLayers) {
    // This PATH holds a system Ruby folder and the shims folder; both must vanish, so that only
    // /usr/bin is left of it.
    const QMap<QString, QString> base{
        {QStringLiteral("PATH"),
         QStringLiteral(
             "/System/Library/Frameworks/Ruby.framework/Versions/2.6/usr/bin:/h/.velmora/shims:/usr/bin")},
        {QStringLiteral("HOME"), QStringLiteral("/h")},
        {QStringLiteral("NODE_ENV"), QStringLiteral("production")}};
    // Apart from GREETING, these values compete with ones the launch sets or filters itself, which
    // shows which layer wins.
    const dotenv::Variables dotenv{{QStringLiteral("TERM"), QStringLiteral("dumb")},
                                   {QStringLiteral("FORCE_COLOR"), QStringLiteral("0")},
                                   {QStringLiteral("PORT"), QStringLiteral("1")},
                                   {QStringLiteral("GEM_HOME"), QStringLiteral("/mine")},
                                   {QStringLiteral("PATH"), QStringLiteral("/from/dotenv:/h/.velmora/shims")},
                                   {QStringLiteral("GREETING"), QStringLiteral("hello")}};

    const auto web =
        launch::processEnvironment(base, dotenv, rubySnapshot(), process(QStringLiteral("x"), true, 3005));
    // The PATH from dotenv replaces the base one, so /usr/bin is gone too; its shims folder is
    // dropped and the runtime's bin folder goes in front.
    EXPECT_EQ(web.value(QStringLiteral("PATH")), QStringLiteral("/R/versions/ruby/3.3.0/bin:/from/dotenv"));
    EXPECT_EQ(web.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    EXPECT_EQ(web.value(QStringLiteral("FORCE_COLOR")), QStringLiteral("1"));
    EXPECT_EQ(web.value(QStringLiteral("PORT")), QStringLiteral("3005"));
    EXPECT_EQ(web.value(QStringLiteral("GEM_HOME")), QStringLiteral("/R/versions/ruby/3.3.0/gems/default"));
    EXPECT_EQ(web.value(QStringLiteral("GEM_PATH")), web.value(QStringLiteral("GEM_HOME")));
    EXPECT_EQ(web.value(QStringLiteral("RUBY_ROOT")), QStringLiteral("/R/versions/ruby/3.3.0"));
    EXPECT_EQ(web.value(QStringLiteral("RUBYOPT")), QStringLiteral("-W0"));
    EXPECT_EQ(web.value(QStringLiteral("DISABLE_SPRING")), QStringLiteral("1"));
    EXPECT_EQ(web.value(QStringLiteral("NODE_ENV")), QStringLiteral("production")); // only Node.js sets it
    EXPECT_EQ(web.value(QStringLiteral("GREETING")), QStringLiteral("hello"));

    // With no dotenv variables the base PATH shows through, cleaned of its first two folders.
    const auto worker = launch::processEnvironment(base, {}, nodeSnapshot(), process(QStringLiteral("x")));
    EXPECT_EQ(worker.value(QStringLiteral("PATH")), QStringLiteral("/N/bin:/usr/bin"));
    EXPECT_EQ(worker.value(QStringLiteral("NODE_ENV")), QStringLiteral("development"));
    EXPECT_EQ(worker.value(QStringLiteral("NODE_PATH")), QStringLiteral("/N/lib/node_modules"));
    EXPECT_EQ(worker.value(QStringLiteral("NPM_CONFIG_COLOR")), QStringLiteral("always"));
    // Asks with contains because value would return an empty string for a missing key as well.
    EXPECT_FALSE(worker.contains(QStringLiteral("PORT")));
    EXPECT_FALSE(worker.contains(QStringLiteral("RUBYOPT")));
    // Without a port of its own the worker keeps PORT from dotenv, where the web process above had
    // 1 replaced by 3005.
    const auto workerWithDotenvPort =
        launch::processEnvironment(base, dotenv, nodeSnapshot(), process(QStringLiteral("x")));
    EXPECT_EQ(workerWithDotenvPort.value(QStringLiteral("PORT")), QStringLiteral("1"));
}

} // namespace
