/*
 * Checks how the files in a project folder become a runtime summary, a framework, a package
 * manager and a Procfile type, and how installed environments are suggested for the result. The
 * fixture gives each test an empty temporary folder. A test puts its files there first and then
 * calls analyze, which reads the folder as it is at that moment. The suggestion test needs no
 * folder and fills in the runtime info by hand.
 */
#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/ProjectAnalysis.h"
#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

class AnalysisTest : public ::testing::Test {
protected:
    // The contents are empty by default because for many files their presence alone counts. The
    // name is relative to the project folder and may include a subfolder.
    void put(const char* file, const QByteArray& contents = {}) {
        test::writeFile(dir.filePath(QString::fromUtf8(file)), contents);
    }
    ProjectRuntimeInfo analyze() { return analyzeProject(dir.path()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AnalysisTest, EmptyProjectIsUnknown) {
    const auto info = analyze();
    EXPECT_FALSE(info.hasRuby || info.hasNodeJS || info.hasPython || info.hasGo);
    EXPECT_EQ(info.summary(), QStringLiteral("Unknown runtime"));
}

TEST_F(AnalysisTest, RailsWithVersionAndPackageFiles) {
    put("Gemfile");
    // The spaces and the line break around the version are trimmed, as the expected "3.3.0" shows.
    put(".ruby-version", " 3.3.0\n");
    put("config/application.rb");
    // React is listed here, yet the Rails application file decides the framework.
    put("package.json", R"({"dependencies":{"react":"1"}})");
    // With both lock files present Yarn wins over npm, and below Procfile.dev likewise wins over
    // Procfile.
    put("yarn.lock");
    put("package-lock.json");
    put("Procfile");
    put("Procfile.dev");
    const auto info = analyze();
    EXPECT_EQ(info.framework, ProjectFramework::Rails);
    EXPECT_EQ(info.rubyVersion, QStringLiteral("3.3.0"));
    EXPECT_EQ(info.packageManager, PackageManager::Yarn);
    EXPECT_EQ(info.procfileType, ProcfileType::ProcfileDev);
    // No file names a Node.js version, so the summary says "Unknown" for it. The framework is
    // joined like another part, hence the comma before the bracket.
    EXPECT_EQ(info.summary(), QStringLiteral("Ruby 3.3.0, Node.js Unknown, (Ruby on Rails)"));
}

TEST_F(AnalysisTest, FrameworkTable) {
    struct Case {
        QByteArray package;
        const char* extra;
        std::optional<ProjectFramework> expected;
    };
    // The rows pin the order and the tolerance of the detection. "next" wins over "react"; express
    // as a development dependency names no framework, so manage.py can decide. A dependencies
    // value of the wrong type doesn't hide devDependencies, and an unparsable package.json leaves
    // the decision to the other files.
    const Case cases[] = {
        {R"({"dependencies":{"react":"1","next":"1"}})", nullptr, ProjectFramework::NextJs},
        {R"({"devDependencies":{"express":"1"}})", nullptr, std::nullopt},
        {R"({"devDependencies":{"express":"1"}})", "manage.py", ProjectFramework::Django},
        {R"({"dependencies":[1],"devDependencies":{"svelte":"1"}})", nullptr, ProjectFramework::Svelte},
        {"not json", "config.ru", ProjectFramework::Sinatra},
    };
    for (const Case& c : cases) {
        // Each row gets a new folder, since files left by an earlier row would change the result.
        QTemporaryDir folder;
        test::writeFile(folder.filePath(QStringLiteral("package.json")), c.package);
        if (c.extra)
            test::writeFile(folder.filePath(QString::fromUtf8(c.extra)), {});
        EXPECT_EQ(detectFramework(folder.path()), c.expected) << c.package.constData();
    }
    EXPECT_EQ(rawValue(ProjectFramework::FastApi), QStringLiteral("fastapi"));
    EXPECT_EQ(projectFrameworkFromRaw(QStringLiteral("vue")), ProjectFramework::Vue);
    EXPECT_FALSE(projectFrameworkFromRaw(QStringLiteral("Vue")));
    EXPECT_EQ(allProjectFrameworks().size(), 12);
}

TEST_F(AnalysisTest, SummaryParts) {
    put("Gemfile");
    put("requirements.txt");
    put("go.mod");
    // Ruby shows "Unknown" when its version is missing, while Python and Go are listed by name
    // alone.
    EXPECT_EQ(analyze().summary(), QStringLiteral("Ruby Unknown, Python, Go"));
}

TEST(SuggestEnvironments, ExactMatchElseFirstOfItsKind) {
    RuntimeEnvironment node18(QStringLiteral("n18"), RuntimeType::NodeJs, QStringLiteral("18.19.0"));
    RuntimeEnvironment node20(QStringLiteral("n20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    RuntimeEnvironment ruby32(QStringLiteral("r32"), RuntimeType::Ruby, QStringLiteral("3.2.2"));
    RuntimeEnvironment ruby33(QStringLiteral("r33"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const QList<RuntimeEnvironment*> all{&node18, &node20, &ruby32, &ruby33};
    ProjectRuntimeInfo info;
    info.hasNodeJS = true;
    // The "v" is not stripped, so this equals no installed version. The Node.js choice falls back
    // to the first environment of that kind, 18.19.0, although 20.11.0 is in the list.
    info.nodeVersion = QStringLiteral("v20.11.0");
    info.hasRuby = true;
    info.rubyVersion = QStringLiteral("3.3.0");
    auto [ruby, node] = suggestEnvironments(info, all);
    // An exact match wins over the list order, in which 3.2.2 comes first.
    EXPECT_EQ(ruby, &ruby33);
    EXPECT_EQ(node, &node18);
    info.hasRuby = false;
    // A project without Ruby gets no Ruby environment, even though two are installed.
    EXPECT_EQ(suggestEnvironments(info, all).first, nullptr);
}
