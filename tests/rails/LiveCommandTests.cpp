#include "RailsFixture.h"

#include "rails/RailsListings.h"
#include "rails/RouteUrls.h"
#include "rails/RoutesListing.h"
#include "support/TempHome.h"


#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::rails;

// Each command once against the real application with Debian's Ruby, Rails and Bundler.
class LiveRailsCommands : public ::testing::Test {
protected:
    test::RailsFixtureApp app;
};

TEST_F(LiveRailsCommands, RoutesListTheApplicationAndItsEngine) {
    // A bound for a machine whose every core is busy, rather than the 30 seconds a person waits.
    const auto routes = runRoutesCommand(app.site(), RunLimits{std::chrono::minutes(5), {}});
    ASSERT_TRUE(routes) << routes.error().message.toStdString();
    EXPECT_EQ(routes.value().size(), 22);
}

TEST_F(LiveRailsCommands, RakeTasksListTheApplicationsOwn) {
    const auto tasks = listRakeTasks(app.site());
    ASSERT_TRUE(tasks) << tasks.error().message.toStdString();
    int own = 0;
    for (const RakeTask& task : tasks.value())
        own += task.taskType == TaskType::App && task.nameSpace == QStringLiteral("shop");
    EXPECT_EQ(own, 2);
}

TEST_F(LiveRailsCommands, ATaskRunsWithItsArgumentsAsOneText) {
    const RakeTask greet = RakeTask::make(QStringLiteral("greet[name]"), QStringLiteral("shop:greet[name]"),
                                          QStringLiteral("shop"), QString());
    const auto output =
        runRakeTask(app.site(), buildRakeTaskCommand(greet, {QStringLiteral("Ada; rm -rf x")}));
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_EQ(output.value(), QStringLiteral("Hello, Ada; rm -rf x!\n"));
    const auto refused = runRakeTask(app.site(), QStringLiteral("-T"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, QStringLiteral("RakeTaskError"));
}

TEST_F(LiveRailsCommands, NotesAndStatisticsAreRead) {
    const auto notes = listNotes(app.site());
    ASSERT_TRUE(notes) << notes.error().message.toStdString();
    EXPECT_EQ(notes.value().notes.size(), 4);
    EXPECT_FALSE(notes.value().notUtf8);
    const auto stats = listStats(app.site());
    ASSERT_TRUE(stats) << stats.error().message.toStdString();
    EXPECT_EQ(stats.value().categories.size(), 4);
    ASSERT_TRUE(stats.value().totals);
    EXPECT_GT(stats.value().totals->codeLOC, 0);
}

// The URL a route opens is the one Rails' own path helpers make for the same values: from the
// path as `rails routes` prints it (already encoded), its parameters read by Rails' rule, optional
// segments dropped when left empty, and an engine's routes under its mount point.
TEST_F(LiveRailsCommands, RouteUrlsAreTheOnesRailsMakes) {
    test::writeFile(app.path() + QStringLiteral("/config/routes.rb"), R"rb(Rails.application.routes.draw do
  get "/café/:naïve_slug", to: "pages#cafe", as: :cafe
  get "(/:locale)/articles", to: "pages#articles", as: :articles
  get "/docs(/index)", to: "pages#docs", as: :docs
  get "/users/:id(.:format)", to: "pages#user", as: :user
  get "/files/*path", to: "pages#file", as: :file
  mount Blog::Engine, at: "/blog"
end
)rb");
    struct Case {
        const char* route;   // its name in the listing
        const char* helper;  // the same URL by Rails' helper
        QHash<QString, QString> values;
        QStringList required; // the parameters a URL needs
        std::string recognized; // what Rails reads in the URL made here
    };
    const std::vector<Case> cases{
        {"cafe", "cafe_path(na: 'x')", {{QStringLiteral("na"), QStringLiteral("x")}}, {QStringLiteral("na")}, "pages#cafe na=x"},
        {"articles", "articles_path", {}, {}, "pages#articles "},
        {"articles", "articles_path(locale: 'fr')", {{QStringLiteral("locale"), QStringLiteral("fr")}}, {}, "pages#articles locale=fr"},
        {"docs", "docs_path", {}, {}, "pages#docs "},
        {"user", "user_path(id: '4 2')", {{QStringLiteral("id"), QStringLiteral("4 2")}}, {QStringLiteral("id")}, "pages#user id=4 2"},
        {"user", "user_path(id: 42, format: 'json')",
         {{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("format"), QStringLiteral("json")}},
         {QStringLiteral("id")}, "pages#user format=json,id=42"},
        {"file", "file_path(path: 'a/b c')", {{QStringLiteral("path"), QStringLiteral("a/b c")}},
         {QStringLiteral("path")}, "pages#file path=a/b c"},
        {"posts", "blog.posts_path", {}, {}, "blog/posts#index "},
    };
    // Our URLs from the printed table, then one Rails process: its own helper's path for each case,
    // and the route and parameters it recognizes in our path.
    const auto routes = runRoutesCommand(app.site());
    ASSERT_TRUE(routes) << routes.error().message.toStdString();
    const RouteTable& table = routes.value();
    QStringList ours;
    QString script = QStringLiteral("include Rails.application.routes.url_helpers\n"
                                    "include Rails.application.routes.mounted_helpers\n"
                                    "def seen(path)\n"
                                    "  r = Rails.application.routes.recognize_path(path)\n"
                                    "  \"#{r.delete(:controller)}##{r.delete(:action)} #{r.sort.map { |k, v| \"#{k}=#{v}\" }.join(',')}\"\n"
                                    "rescue StandardError => e\n"
                                    "  e.class.name\n"
                                    "end\n");
    for (const Case& c : cases) {
        qsizetype row = 0;
        while (row < table.size() && table.name(row) != QLatin1String(c.route))
            ++row;
        ASSERT_LT(row, table.size()) << c.route;
        const QString path = table.path(row).toString();
        EXPECT_EQ(requiredRouteParameters(path), c.required) << path.toStdString();
        EXPECT_TRUE(allParametersFilled(requiredRouteParameters(path), c.values));
        const QUrl url = routeUrl(path, c.values, QStringLiteral("shop.test"), false);
        ours << url.toString(QUrl::FullyEncoded).mid(16);
        script += QStringLiteral("puts \"#{%1}\\t#{seen('%2')}\"\n").arg(QLatin1String(c.helper), ours.last());
    }
    const QStringList lines = test::runRailsScript(app.path(), script.toUtf8());
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].helper);
        const QStringList fields = lines[qsizetype(i)].split(u'\t');
        ASSERT_EQ(fields.size(), 2);
        // Rails' helper writes an optional segment without parameters out (/docs/index); it is
        // left out here, as for every optional segment not filled in, and Rails reads both alike.
        if (ours[qsizetype(i)] != QLatin1String("/docs"))
            EXPECT_EQ(ours[qsizetype(i)].toStdString(), fields[0].toStdString());
        EXPECT_EQ(fields[1].toStdString(), cases[i].recognized);
    }
}

// Output that is not UTF-8 (a Latin-1 comment, a task printing Latin-1) is read with U+FFFD for the
// bytes that are not, and said so once, instead of being dropped whole.
TEST_F(LiveRailsCommands, OutputThatIsNotUtf8IsKeptAndSaidSo) {
    test::writeFile(app.path() + QStringLiteral("/app/models/latin.rb"),
                    QByteArray("# encoding: iso-8859-1\n# TODO: caf\xe9 prices\nclass Latin\nend\n"));
    test::writeFile(app.path() + QStringLiteral("/lib/tasks/latin.rake"),
                    QByteArray("desc \"Prints Latin-1\"\ntask :latin do\n  $stdout.write(\"caf\\xe9\\n\".b)\nend\n"));
    const auto notes = listNotes(app.site());
    ASSERT_TRUE(notes) << notes.error().message.toStdString();
    EXPECT_TRUE(notes.value().notUtf8);
    EXPECT_EQ(notes.value().notes.size(), 5);
    bool latin = false;
    for (const RailsNote& note : notes.value().notes)
        latin = latin || note.text == QStringLiteral("caf\uFFFD prices");
    EXPECT_TRUE(latin);

    const auto task = runRakeTask(app.site(), QStringLiteral("latin"));
    ASSERT_TRUE(task) << task.error().message.toStdString();
    EXPECT_EQ(task.value(), notUtf8Note() + QStringLiteral("\n\ncaf\uFFFD\n"));
    EXPECT_EQ(task.value().count(notUtf8Note()), 1);

    // UTF-8 output carries no note.
    const auto greet = runRakeTask(app.site(), QStringLiteral("shop:greet[Zoë]"));
    ASSERT_TRUE(greet);
    EXPECT_EQ(greet.value(), QStringLiteral("Hello, Zoë!\n"));
}

TEST_F(LiveRailsCommands, NotesAndStatisticsNeverWriteTheProjectsLockFile) {
    const QString lock = app.path() + QStringLiteral("/Gemfile.lock");
    ASSERT_TRUE(QFile::remove(lock));
    const auto stats = listStats(app.site());
    const auto notes = listNotes(app.site());
    EXPECT_FALSE(QFile::exists(lock)); // Bundler was not let to make it again
    ASSERT_FALSE(stats); // and the listing says it could not run
    EXPECT_FALSE(stats.error().message.isEmpty());
    EXPECT_FALSE(notes);
    EXPECT_EQ(commandEnvironment(app.site(), {}).value(QStringLiteral("BUNDLE_FROZEN")), QString());
}
