/*
 * Checks the steps that turn a discovered folder into a project setup. Marker files give the kind
 * of project, readProjectFacts collects the version hints, and the select functions combine those
 * facts with the available environments into a choice and a log line. The log lines are compared
 * in full because they tell which rule made the choice. The last test covers the list of discovery
 * folders and the domain derived from a folder name.
 */
#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/ProjectDetection.h"
#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

// Owns the environments and offers them as the plain pointers the select functions take, in the
// order given. The pointers in list are valid only as long as this object lives.
struct Envs {
    explicit Envs(std::initializer_list<const char*> versions) {
        for (const char* v : versions)
            owned.push_back(std::make_unique<RuntimeEnvironment>(
                QStringLiteral("ruby-") + QString::fromUtf8(v), RuntimeType::Ruby, QString::fromUtf8(v)));
        for (auto& e : owned)
            list << e.get();
    }
    std::vector<std::unique_ptr<RuntimeEnvironment>> owned;
    QList<RuntimeEnvironment*> list;
};

// A choice without an environment gives a null string, so a failed selection shows up as a
// mismatch and not as a crash.
QString chosen(const RuntimeChoice& c) {
    return c.environment ? c.environment->version() : QString();
}

} // namespace

TEST(ProjectDetection, MarkerKinds) {
    struct Case {
        std::initializer_list<const char*> files;
        DiscoveredKind kind;
    };
    // The rows fix the precedence: config/application.rb beats a Gemfile, and a Gemfile beats a
    // Procfile. A package.json alone doesn't make a folder a project of any kind here.
    const Case cases[] = {
        {{"package.json"}, DiscoveredKind::None},
        {{"Gemfile", "Procfile"}, DiscoveredKind::Ruby},
        {{"config/application.rb", "Gemfile"}, DiscoveredKind::Rails},
        {{"Procfile.dev"}, DiscoveredKind::Procfile},
        {{"config.ru"}, DiscoveredKind::Ruby},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const char* f : c.files)
            test::writeFile(dir.filePath(QString::fromUtf8(f)), {});
        EXPECT_EQ(detectProjectKind(dir.path()), c.kind);
    }
}

TEST(ProjectDetection, FactsOfAProject) {
    QTemporaryDir dir;
    // The ruby line is found although it is indented and not the first line. Its version differs
    // from the one in .ruby-version, since the facts keep both and leave the precedence to
    // selectRubyRuntime.
    test::writeFile(dir.filePath(QStringLiteral("Gemfile")), "source 'x'\n  ruby \"3.2.1\"\n");
    test::writeFile(dir.filePath(QStringLiteral(".ruby-version")), "3.2.2\n");
    test::writeFile(dir.filePath(QStringLiteral(".nvmrc")), " 20.11.0\n");
    const auto facts = readProjectFacts(dir.path());
    EXPECT_EQ(facts.kind, DiscoveredKind::Ruby);
    EXPECT_EQ(facts.rubyVersionFile, QStringLiteral("3.2.2"));
    EXPECT_EQ(facts.gemfileRubyVersion, QStringLiteral("3.2.1"));
    // The .nvmrc file is enough to mark Node.js; this folder has no package.json.
    EXPECT_TRUE(facts.hasNodeMarker);
    EXPECT_EQ(facts.nvmrc, QStringLiteral("20.11.0"));
}

TEST(ProjectDetection, RubyChoice) {
    ProjectFacts facts;
    facts.rubyVersionFile = QStringLiteral("3.2.2");
    // Nothing equals 3.2.2, so the 3.2 series is searched and 3.2.5 is taken, ahead of the newer
    // 3.3.0.
    Envs compatible{"3.3.0", "3.2.5"};
    auto c = selectRubyRuntime(facts, compatible.list);
    EXPECT_EQ(chosen(c), QStringLiteral("3.2.5"));
    EXPECT_EQ(c.logLine, QStringLiteral("🔄 Found compatible Ruby version: 3.2.5 for required 3.2.2"));

    // Neither version belongs to the 3.2 series and the facts hold no Gemfile version yet, so the
    // newest one is used.
    Envs none{"3.3.0", "3.1.0"};
    c = selectRubyRuntime(facts, none.list);
    EXPECT_EQ(c.logLine, QStringLiteral("⬆️ Using latest available Ruby version: 3.3.0"));

    // A bare "3" is not treated as compatible with 3.3.0 or 3.1.0. The exact Gemfile match then
    // comes before the fallback to the newest version.
    facts.rubyVersionFile = QStringLiteral("3");
    facts.gemfileRubyVersion = QStringLiteral("3.1.0");
    c = selectRubyRuntime(facts, none.list);
    EXPECT_EQ(c.logLine, QStringLiteral("📦 Found Gemfile Ruby version match: 3.1.0"));

    // Both hints now name 3.1.0, and the log line shows that the version file is tried first.
    facts.rubyVersionFile = QStringLiteral("3.1.0");
    EXPECT_EQ(selectRubyRuntime(facts, none.list).logLine,
              QStringLiteral("🎯 Found exact Ruby version match: 3.1.0"));
    EXPECT_FALSE(selectRubyRuntime(facts, {}).environment);

    // Versions are compared as numbers: as text, "3.9.1" would sort above "3.10.0". The repeated
    // 3.9.1 gives two equal entries for the stability check.
    Envs numeric{"3.9.1", "3.10.0", "3.9.1"};
    const auto sorted = newestFirst(numeric.list);
    EXPECT_EQ(sorted[0]->version(), QStringLiteral("3.10.0"));
    EXPECT_EQ(sorted[1], numeric.list[0]); // stable for equal versions
}

TEST(ProjectDetection, NodeChoice) {
    RuntimeEnvironment n18(QStringLiteral("n18"), RuntimeType::NodeJs, QStringLiteral("18.19.0"));
    RuntimeEnvironment n20(QStringLiteral("n20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    ProjectFacts facts;
    // Without a Node.js marker nothing is chosen, however many environments exist.
    EXPECT_FALSE(selectNodeRuntime(facts, {&n18, &n20}).environment);
    facts.hasNodeMarker = true;
    // The "v" is kept, so there is no exact match with 18.19.0 and the newest version is used
    // instead.
    facts.nvmrc = QStringLiteral("v18.19.0");
    EXPECT_EQ(selectNodeRuntime(facts, {&n18, &n20}).logLine,
              QStringLiteral("⬆️ Using latest available Node.js version: 20.11.0"));
    facts.nvmrc = QStringLiteral("18.19.0");
    EXPECT_EQ(selectNodeRuntime(facts, {&n18, &n20}).environment, &n18);
}

TEST(ProjectDetection, PathsAndDomains) {
    // Entries are split at commas and trimmed, blank ones are dropped, and "~" is replaced by the
    // home folder passed in.
    EXPECT_EQ(parseDiscoveryPaths(QStringLiteral("  ~/a , ,~/b"), QStringLiteral("/home/u")),
              (QStringList{QStringLiteral("/home/u/a"), QStringLiteral("/home/u/b")}));
    EXPECT_TRUE(parseDiscoveryPaths(QString(), QStringLiteral("/h")).isEmpty());
    // A failure would turn into an empty string through valueOr and so fail the comparison.
    // Capitals are lowered, and a space and an underscore both become a hyphen.
    EXPECT_EQ(discoveredDomain(QStringLiteral("My App")).valueOr({}), QStringLiteral("my-app.test"));
    EXPECT_EQ(discoveredDomain(QStringLiteral("my_app")).valueOr({}), QStringLiteral("my-app.test"));
    // Nothing usable for a host name is left of underscores alone, so the result is an error and
    // not a bare ".test".
    EXPECT_FALSE(discoveredDomain(QStringLiteral("__")).ok());
}
