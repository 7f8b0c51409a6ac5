/*
 * Checks the way from a rails routes listing to usable routes: single lines, whole tables, the
 * command that produces them and the compact RouteTable that is searched. The parsing tests work
 * on captured or literal text. The command tests put a small shell script named bundle into a
 * temporary folder and pass that folder to runRoutesCommand, so exit codes, error text and hanging
 * are under the test's control. The table tests read rows back through their accessors and compare
 * the search with a plain field-by-field one.
 */
#include "RailsFixture.h"
#include "support/LogCapture.h"

#include "rails/RoutesListing.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::rails;

TEST(RoutesParsing, TheFixtureTableGivesItsRoutesWithConstraintsAndOptionalSegments) {
    const QList<RailsRoute> routes =
        parseRailsRoutesOutput(test::capturedOutput(QStringLiteral("rails_routes.txt")));
    // 22 routes of the application (the engine's mount line has no action) and 1 of the engine.
    ASSERT_EQ(routes.size(), 22);
    EXPECT_EQ(routes[0].name, QStringLiteral("root"));
    EXPECT_EQ(routes[0].httpMethods, QStringList{QStringLiteral("GET")});
    EXPECT_EQ(routes[0].path, QStringLiteral("/"));
    EXPECT_EQ(routes[0].controller, QStringLiteral("pages"));
    EXPECT_EQ(routes[0].action, QStringLiteral("home"));
    // Path and verb are both needed, because one path can serve several routes, one per verb. The
    // verb is looked up with contains since a route may answer to more than one.
    const auto find = [&](const QString& path, const QString& verb) {
        for (const RailsRoute& route : routes)
            if (route.path == path && route.httpMethods.contains(verb))
                return route;
        ADD_FAILURE() << path.toStdString();
        return RailsRoute{};
    };
    const RailsRoute order = find(QStringLiteral("/orders/:id(.:format)"), QStringLiteral("GET"));
    EXPECT_EQ(order.name, QStringLiteral("order"));
    // The constraint is kept as printed, braces included. The doubled backslash is C++ escaping
    // for a single one.
    EXPECT_EQ(order.requirements, QStringLiteral("{:id=>/[A-Z]\\d{5}/}"));
    EXPECT_EQ(find(QStringLiteral("/feed(.:format)"), QStringLiteral("GET")).action, QStringLiteral("index"));
    EXPECT_EQ(find(QStringLiteral("/archive(/:year(/:month))(.:format)"), QStringLiteral("GET")).name,
              QStringLiteral("archive"));
    const RailsRoute unnamed = find(QStringLiteral("/products(.:format)"), QStringLiteral("POST"));
    // A row without a name of its own takes its controller#action text as its name.
    EXPECT_EQ(unnamed.name, QStringLiteral("products#create"));
    // The controller keeps its folder part; only the text after the # is the action.
    EXPECT_EQ(find(QStringLiteral("/admin/users/:id(.:format)"), QStringLiteral("PUT")).controller,
              QStringLiteral("admin/users"));
    // The engine's section comes after the application's routes, so its route is the last one.
    EXPECT_EQ(routes.last().controller, QStringLiteral("blog/posts"));
    // The engine's section is read under the place the application mounts it.
    EXPECT_EQ(routes.last().path, QStringLiteral("/blog/posts(.:format)"));
    // Reading the same text again gives new ids, so an id must not be used to recognise a route
    // across two listings.
    EXPECT_NE(routes[0].id,
              parseRailsRoutesOutput(test::capturedOutput(QStringLiteral("rails_routes.txt")))[0].id);
}

TEST(RoutesParsing, LinesThatAreNotRoutesGiveNone) {
    // The accepted lines have a verb, a path and a target with one #, with or without a leading
    // name or trailing braces. The refused ones miss one of these: the engine mount and the
    // redirect have no #, a#b#c has two, and "GET /x" has no target.
    struct Case {
        const char* line;
        bool route;
    } cases[] = {
        {"GET /x(.:format) a#b", true},
        {"GET|POST /x a#b", true},
        {"r GET /x a#b {:format=>\"rss\"}", true},
        {"blog /blog Blog::Engine", false},
        {"GET /old redirect(301, /new)", false},
        {"GET /x a#b#c", false},
        {"GET /x", false},
        {"a b c d e", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRouteLine(QString::fromUtf8(c.line)).has_value(), c.route) << c.line;
    // Verbs joined by a bar are split in the order they are printed.
    EXPECT_EQ(parseRouteLine(QStringLiteral("GET|POST /x a#b"))->httpMethods,
              (QStringList{QStringLiteral("GET"), QStringLiteral("POST")}));
}

TEST(RoutesParsing, HeadersExpandedFormatAndLineEndsAreHandled) {
    // The expanded format spreads one route over several lines. None of them is a route line by
    // itself, so the result is empty rather than a half-read route.
    EXPECT_TRUE(parseRailsRoutesOutput(QStringLiteral("--[ Route 1 ]--\nPrefix | root\nVerb | GET\nURI | /\n"
                                                      "Controller#Action | pages#home\n"))
                    .isEmpty());
    // The heading gives no route, which leaves two: one with a name and one that starts at its
    // verb.
    const QString lf = QStringLiteral("Prefix Verb URI Pattern Controller#Action\n root GET / pages#home\n"
                                      "      POST /x(.:format) x#create\n");
    // With Windows line ends the same table must still give two routes; a carriage return left on
    // a line would end up in its last field.
    QString crlf = lf;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(parseRailsRoutesOutput(crlf).size(), 2);
    EXPECT_EQ(parseRakeRoutesOutput(lf).size(), 2);
}

TEST(RoutesParsing, AFullTableLogsItsProgressEveryHundredLines) {
    // The capture has to exist before the parsing starts, or the progress messages would be
    // missed.
    LogCapture log;
    QString output;
    for (int i = 0; i < 250; ++i)
        output += QStringLiteral("GET /r%1 a#b\n").arg(i);
    EXPECT_EQ(parseRailsRoutesOutput(output).size(), 250);
    EXPECT_TRUE(log.contains(QStringLiteral("[Routes] Processed 100/250 lines, found 99 routes")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Routes] Processed 200/250 lines, found 199 routes")));
}

TEST(RoutesCommand, AFirstCommandThatHangsIsTimedOutWithoutFallback) {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // The stub notes its arguments in the working folder, then exec replaces the shell with sleep.
    // The process that is timed out is therefore the sleeping one itself, with no child left
    // behind it.
    test::writeScript(bin, QStringLiteral("bundle"), QStringLiteral("echo \"$*\" >> calls\nexec sleep 30\n"));
    const auto listed =
        runRoutesCommand({dir.path(), bin, std::nullopt}, RunLimits{std::chrono::milliseconds(300), nullptr});
    ASSERT_FALSE(listed);
    // A timeout has no exit code of the command to pass on, so the code is -1. The 300
    // milliseconds are printed as 0.3 seconds.
    EXPECT_EQ(listed.error().code, -1);
    EXPECT_EQ(listed.error().message, QStringLiteral("Command timed out after 0.3 seconds"));
    QFile calls(dir.filePath(QStringLiteral("calls")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // One line means one call. A fallback after the timeout would have added a second line, and
    // the user would have waited twice.
    EXPECT_EQ(calls.readAll(), QByteArray("exec rails routes\n"));
}

TEST(RoutesCommand, ASilentFirstCommandFallsBackAndBothFailuresChooseTheMessage) {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // In a folder named with a quote and a space.
    const QString project = dir.filePath(QStringLiteral("it's mine"));
    QDir().mkpath(project);
    // The arguments are exec, rails or rake, and routes, so $2 tells the two commands apart. The
    // rails form fails with code 7 and the rake form prints one route, so a result can only come
    // from the fallback.
    test::writeScript(bin, QStringLiteral("bundle"),
                      QStringLiteral("if [ \"$3\" = routes ] && [ \"$2\" = rake ]; then echo 'GET /x a#b'; "
                                     "else echo 'Could not find gem rails' >&2; exit 7; fi\n"));
    const auto listed = runRoutesCommand({project, bin, std::nullopt});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().size(), 1);

    // The script is replaced in place, so from here on both commands fail in the same way.
    test::writeScript(bin, QStringLiteral("bundle"),
                      QStringLiteral("echo 'Could not find gem rails' >&2; exit 7\n"));
    const auto failed = runRoutesCommand({project, bin, std::nullopt});
    ASSERT_FALSE(failed);
    // The command's own exit code is passed on, while its error text about a missing gem is
    // exchanged for advice the user can act on.
    EXPECT_EQ(failed.error().code, 7);
    EXPECT_EQ(failed.error().message, QStringLiteral("Missing gems detected. Please run 'bundle install' in "
                                                     "your project directory or use the Gems tab."));
}

TEST(RouteTable, RowsReadBackTheirFieldsAndMethodsMatchWhole) {
    // Two of the four lines become rows. The heading is no route, and the last line has the word
    // "extra" between its target and its braces, so it is refused.
    const QString output = QStringLiteral(
        "Prefix Verb      URI Pattern            Controller#Action\n"
        "  home GET|HEAD  /(.:format)            pages#home\n"
        "       PATCH|PUT /items/:id(.:format)   items#update {:id=>/\\d+/, :format=>\"json\"}\n"
        "     x GET       /y                     a#b extra {:k=>1}\n");
    const RouteTable table = parseRailsRoutesTable(output);
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.name(0), u"home");
    EXPECT_EQ(table.methods(0), u"GET|HEAD");
    EXPECT_TRUE(table.hasMethod(0, u"HEAD"));
    // GE is the start of GET, so a plain text search in "GET|HEAD" would wrongly find it.
    EXPECT_FALSE(table.hasMethod(0, u"GE"));
    EXPECT_EQ(table.name(1), u"items#update");
    EXPECT_EQ(table.path(1), u"/items/:id(.:format)");
    // The braces hold spaces, yet they are read back as one field although spaces separate the
    // columns elsewhere.
    EXPECT_EQ(table.requirements(1), u"{:id=>/\\d+/, :format=>\"json\"}");
    // route() gives the row as a RailsRoute, with the verbs split into a list and the target
    // divided at the #.
    const RailsRoute update = table.route(1);
    EXPECT_EQ(update.httpMethods, (QStringList{QStringLiteral("PATCH"), QStringLiteral("PUT")}));
    EXPECT_EQ(update.controller, QStringLiteral("items"));
    EXPECT_EQ(update.action, QStringLiteral("update"));
    // Ids tell rows apart, stay with a row while the table lives, and are new in the next listing.
    EXPECT_NE(table.id(0), table.id(1));
    EXPECT_EQ(table.route(0).id, table.id(0));
    EXPECT_NE(parseRailsRoutesTable(output).id(0), table.id(0));
}

TEST(RouteTable, ASearchFindsTheRowsWhoseFieldsHoldItWhateverTheCase) {
    // The last row has a letter outside ASCII and one that takes two UTF-16 units, so matching
    // without regard to case is tested beyond single-unit characters.
    const RouteTable table = parseRailsRoutesTable(QStringLiteral(
        "  home GET|HEAD  /(.:format)           pages#home\n"
        "       PATCH     /items/:id(.:format)  items#update {:id=>/\\d+/}\n"
        " Ärger GET       /Ärger/𐐀x             admin/grumbles#show\n"));
    ASSERT_EQ(table.size(), 3);
    // The reference: each searched field on its own, as the tab used to compare them.
    const auto expected = [&](const QString& needle) {
        std::vector<bool> rows;
        for (qsizetype row = 0; row < table.size(); ++row)
            rows.push_back(table.name(row).contains(needle, Qt::CaseInsensitive) ||
                           table.path(row).contains(needle, Qt::CaseInsensitive) ||
                           table.controller(row).contains(needle, Qt::CaseInsensitive) ||
                           table.action(row).contains(needle, Qt::CaseInsensitive));
        return rows;
    };
    // "meget" would match only if the name home and the verb GET were run together, and "d+"
    // stands only in a constraint, which is not searched. "S#U" is found because the unnamed row
    // is called items#update. The empty text matches every row.
    const QString needles[] = {QStringLiteral("PAGES"),   QStringLiteral("meget"), QStringLiteral("S#U"),
                               QStringLiteral("/ITEMS/"), QStringLiteral("äRG"),   QStringLiteral("𐐨X"),
                               QStringLiteral("d+"),      QStringLiteral("o"),     QStringLiteral("showx"),
                               QString()};
    for (const QString& needle : needles)
        EXPECT_EQ(table.rowsContaining(needle), expected(needle)) << needle.toStdString();
    // These two results are written out, so a mistake shared by the search and its reference would
    // still show.
    EXPECT_EQ(table.rowsContaining(QStringLiteral("meget")), std::vector<bool>(3, false));
    EXPECT_EQ(table.rowsContaining(QStringLiteral("ÄRGER")), (std::vector<bool>{false, false, true}));
}
