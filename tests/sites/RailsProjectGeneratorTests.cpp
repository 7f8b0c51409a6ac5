/*
 * Runs RailsProjectGenerator through a real process executor, but against a shell script that
 * takes the place of ruby, so no Rails, gems or network are needed. The fixture lays out a
 * temporary home with that script and an active-environment file whose RUBY_BIN_PATH points at the
 * script's folder. A generation that gets as far as running ruby leaves two traces to check: the
 * files in the new project folder and the script's calls.log. Results arrive through a callback,
 * which the tests wait for before they read those traces. The last tests call the template,
 * validation and parsing functions directly and start no process.
 */
#include "models/RuntimeEnvironment.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "sites/lifecycle/RailsProjectGenerator.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

// A stand-in `ruby` that records each run (arguments, folder and environment) and does what the
// real tools would leave behind: `rails new NAME` makes NAME/Gemfile.
const char kFakeRuby[] = R"SH(#!/bin/sh
log="$(dirname "$0")/calls.log"
{ printf 'ARGS'; for a in "$@"; do printf ' [%s]' "$a"; done; printf '\n'
  echo "PWD $(pwd)"; echo "GEM_HOME $GEM_HOME"; echo "PATH $PATH"; echo "RUBYOPT $RUBYOPT"; } >> "$log"
if [ "$2" = rails ] && [ "$3" = new ]; then mkdir -p "$4" && printf "source 'x'\n" > "$4/Gemfile"; fi
if [ "$2" = bundle ] && [ -f "$(dirname "$0")/fail-bundle" ]; then echo "no network" >&2; exit 7; fi
exit 0
)SH";

// gtest builds a new fixture for each test, so each one starts with its own home, no call log and
// an idle generator.
class GeneratorTest : public ::testing::Test {
protected:
    GeneratorTest() {
        QDir().mkpath(parent());
        test::writeFile(bin() + QStringLiteral("/ruby"), kFakeRuby);
        // The script is started as a program, so its owner needs the execute bit.
        QFile::setPermissions(bin() + QStringLiteral("/ruby"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // RUBY_BIN_PATH is the one path here that has to exist, since it leads the generator to
        // the script. The root and gem folders are only passed on as text, which lets a test look
        // for /gems in the log.
        writeActiveEnvironment("# active\nRUBY_APP_ENVIRONMENT=\"ruby-3.3.0\"\nRUBY_APP_VERSION=\"3.3.0\"\n"
                               "RUBY_ROOT=\"/r\"\nRUBY_BIN_PATH=\"" +
                               bin().toUtf8() +
                               "\"\nGEM_HOME=\"/gems\"\n"
                               "GEM_PATH=\"/gems:/more\"\n");
    }
    QString bin() const { return home.file(QStringLiteral("rubies/bin")); }
    QString parent() const { return home.file(QStringLiteral("code")); }
    // A test may call this again between two generations: the same generator then works from the
    // new text.
    void writeActiveEnvironment(const QByteArray& text) {
        test::writeFile(home.file(QStringLiteral(".velmora/config/active-environment")), text);
    }
    // Turns the callback into a return value by waiting until it has filled outcome. The callback
    // holds a reference to that local, so it has to run before this method returns.
    RailsProjectGenerator::Outcome generate(const QString& name, RailsTemplate t,
                                            std::optional<QString> version = std::nullopt) {
        std::optional<RailsProjectGenerator::Outcome> outcome;
        generator.generateProject(name, parent(), t, version, [&](auto o) { outcome = std::move(o); });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        return *outcome;
    }
    // The script appends to the log beside itself, so this holds all runs of the test so far, not
    // just the last one.
    QString calls() const { return QString::fromUtf8(test::readFile(bin() + QStringLiteral("/calls.log"))); }

    // The order of these members matters: generator is built from executor and home.path(), so
    // both are declared before it and destroyed after it.
    test::TempHome home;
    ProcessCommandExecutor executor;
    RailsProjectGenerator generator{executor, HomePaths(home.path())};
};

} // namespace

TEST_F(GeneratorTest, FullStackProjectRunsEveryStepWithTheActiveEnvironment) {
    // Capturing has to begin before the generation, or the warning checked below would be missed.
    LogCapture log;
    const auto outcome = generate(QStringLiteral("shop"), RailsTemplate::FullStack);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    const QString folder = parent() + QStringLiteral("/shop");
    EXPECT_EQ(outcome.value(), folder);
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/Procfile.dev")),
              "web: rails server -p $PORT\ncss: rails tailwindcss:watch");
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/.ruby-version")), "3.3.0");
    // The script's `rails new` wrote only the source line. The generator appends a blank line and
    // the template's gems, with no line break after the last one.
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/Gemfile")),
              "source 'x'\n\ngem 'image_processing'\ngem 'redis'");
    const QString c = calls();
    const QString ruby = bin() + QStringLiteral("/ruby");
    // The script logs PWD right after ARGS, so one search ties a command to its folder: `rails
    // new` runs in the parent, the later steps in the project it made.
    EXPECT_TRUE(c.contains(
        QStringLiteral("ARGS [-S] [rails] [new] [shop] [--css=tailwind] [--javascript=importmap]\nPWD ") +
        parent()));
    EXPECT_TRUE(c.contains(QStringLiteral("ARGS [-S] [bundle] [install]\nPWD ") + folder));
    EXPECT_TRUE(c.contains(QStringLiteral("ARGS [-S] [rails] [db:create]\nPWD ") + folder));
    // The environment's bin folder must come first in PATH, so that tools started by name are
    // found there before those of the system.
    EXPECT_TRUE(c.contains(QStringLiteral("GEM_HOME /gems\nPATH ") + bin() + QLatin1Char(':')));
    EXPECT_TRUE(c.contains(QStringLiteral("RUBYOPT -W0")));
    // The temporary home holds no velmora-rehash. Its absence is only logged, and the outcome
    // above is still a success.
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: velmora-rehash not found at ") + home.path() +
                             QStringLiteral("/.velmora/bin/velmora-rehash")));
    EXPECT_EQ(generator.generationProgress(), QStringLiteral("Rails project created successfully!"));
    EXPECT_FALSE(generator.isGenerating());
}

TEST_F(GeneratorTest, AChosenEnvironmentReplacesTheActiveOne) {
    const RuntimeEnvironment chosen(QStringLiteral("ruby-3.1.0"), RuntimeType::Ruby, QStringLiteral("3.1.0"));
    // The paths are built from the root, the runtime and the version: /rt and 3.1.0 give
    // /rt/versions/ruby/3.1.0, with bin and gems/default below it.
    const auto info = rubyEnvironmentInfo(chosen, QStringLiteral("/rt"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->environment, QStringLiteral("ruby-3.1.0"));
    EXPECT_EQ(info->root, QStringLiteral("/rt/versions/ruby/3.1.0"));
    EXPECT_EQ(info->binPath, QStringLiteral("/rt/versions/ruby/3.1.0/bin"));
    EXPECT_EQ(info->gemHome, QStringLiteral("/rt/versions/ruby/3.1.0/gems/default"));
    EXPECT_EQ(info->gemPath, info->gemHome);
    // An environment of another runtime gives no Ruby paths at all.
    EXPECT_FALSE(rubyEnvironmentInfo(
        RuntimeEnvironment(QStringLiteral("n"), RuntimeType::NodeJs, QStringLiteral("20")), QStringLiteral("/rt")));

    // Nothing exists under /rt, so only the bin folder is redirected. The gem paths stay those of
    // the chosen environment and can be told apart from the active one's /gems.
    ActiveEnvironmentInfo other = *info;
    other.binPath = bin(); // where the recording stand-in lives
    std::optional<RailsProjectGenerator::Outcome> outcome;
    generator.generateProject(QStringLiteral("shop"), parent(), RailsTemplate::Api, std::nullopt, other,
                              [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message().toStdString();
    // No version was passed, so the file takes the chosen environment's 3.1.0 and not the active
    // 3.3.0.
    EXPECT_EQ(test::readFile(outcome->value() + QStringLiteral("/.ruby-version")), "3.1.0");
    EXPECT_TRUE(calls().contains(QStringLiteral("GEM_HOME /rt/versions/ruby/3.1.0/gems/default\n")));
}

TEST_F(GeneratorTest, ApiTemplateAddsRackCorsAndCreatesNoDatabase) {
    const auto outcome = generate(QStringLiteral("api_app"), RailsTemplate::Api, QStringLiteral("3.2.2"));
    ASSERT_TRUE(outcome.ok());
    // A version given by the caller wins over the active environment's 3.3.0.
    EXPECT_EQ(test::readFile(outcome.value() + QStringLiteral("/.ruby-version")), "3.2.2");
    EXPECT_TRUE(test::readFile(outcome.value() + QStringLiteral("/Gemfile")).endsWith("\ngem 'rack-cors'"));
    EXPECT_TRUE(calls().contains(QStringLiteral("[new] [api_app] [--api]")));
    EXPECT_FALSE(calls().contains(QStringLiteral("db:create")));
}

TEST_F(GeneratorTest, NamesThatCouldBeOptionsOrLeaveTheFolderAreRefused) {
    // A leading hyphen would reach `rails new` as an option, and slashes or dots could lead out of
    // the parent folder. The empty name is refused with the same message, which then ends after
    // the colon and space.
    for (const QString& name : {QStringLiteral("--skip-bundle"), QStringLiteral("../escape"),
                                QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        const auto outcome = generate(name, RailsTemplate::Basic);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().message(), QStringLiteral("Invalid project name: ") + name);
    }
    // The script creates its log on the first run, so a missing log proves that the names were
    // refused before any process was started.
    EXPECT_FALSE(QFile::exists(bin() + QStringLiteral("/calls.log")));
}

TEST_F(GeneratorTest, FailuresStopTheGeneration) {
    QDir().mkpath(parent() + QStringLiteral("/taken"));
    auto outcome = generate(QStringLiteral("taken"), RailsTemplate::Basic);
    EXPECT_EQ(outcome.error().message(),
              QStringLiteral("Directory already exists at: ") + parent() + QStringLiteral("/taken"));
    // A refusal before the start goes to the callback only and leaves generationError unset,
    // unlike the failed step below.
    EXPECT_FALSE(generator.generationError());

    // While this file exists the script answers `bundle` with "no network" on stderr and exit code
    // 7; `rails new` still succeeds, so the failure comes in the middle of a generation.
    test::writeFile(bin() + QStringLiteral("/fail-bundle"), "");
    outcome = generate(QStringLiteral("shop"), RailsTemplate::Basic);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().message().contains(QStringLiteral("failed with exit code 7: no network")));
    EXPECT_EQ(generator.generationError(), outcome.error().message());
    // Progress stays at the step that failed, which tells the user where it stopped.
    EXPECT_EQ(generator.generationProgress(), QStringLiteral("Installing gems..."));
    EXPECT_FALSE(calls().contains(QStringLiteral("db:create")));

    // This text lacks most of the keys the fixture writes. The project name is a new one, so that
    // a folder from the run above cannot cause the refusal instead.
    writeActiveEnvironment("RUBY_APP_VERSION=3.3.0\nGEM_HOME=a=b\n");
    outcome = generate(QStringLiteral("other"), RailsTemplate::Basic);
    EXPECT_EQ(outcome.error().kind, RailsGeneratorError::Kind::InvalidActiveEnvironment);
    // A file that is not there is reported as another kind of error than one that cannot be used.
    QFile::remove(home.file(QStringLiteral(".velmora/config/active-environment")));
    outcome = generate(QStringLiteral("other"), RailsTemplate::Basic);
    EXPECT_EQ(outcome.error().kind, RailsGeneratorError::Kind::ActiveEnvironmentNotFound);
}

TEST_F(GeneratorTest, OnlyOneGenerationAtATime) {
    std::optional<RailsProjectGenerator::Outcome> first, second;
    generator.generateProject(QStringLiteral("one"), parent(), RailsTemplate::Basic, {},
                              [&](auto o) { first = o; });
    generator.generateProject(QStringLiteral("two"), parent(), RailsTemplate::Basic, {},
                              [&](auto o) { second = o; });
    // There is no wait here: the refusal must reach the second callback before generateProject
    // returns.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error().message(), QStringLiteral("A Rails project generation is already in progress"));
    // The refused call must not disturb the running one, which still finishes with success.
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->ok());
}

TEST(RailsTemplates, ChecksAndEnvironment) {
    struct Case {
        const char* name;
        const char* message;
    };
    // A null message marks a valid name. Blanks alone count as empty, and reserved names are
    // matched in either case while the message keeps the spelling that was typed.
    const Case cases[] = {
        {"   ", "Project name cannot be empty"},
        {"a", "Project name must be at least 2 characters"},
        {"2fast", "Project name can only contain letters, numbers, underscores, and hyphens, and must start "
                  "with a letter"},
        {"my app", "Project name can only contain letters, numbers, underscores, and hyphens, and must start "
                   "with a letter"},
        {"Rails", "'Rails' is a reserved name and cannot be used"},
        {"APP", "'APP' is a reserved name and cannot be used"},
        {"my_app-2", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateProjectName(QString::fromUtf8(c.name)),
                  c.message ? std::optional<QString>(QString::fromUtf8(c.message)) : std::nullopt)
            << c.name;
    test::TempHome home;
    test::writeFile(home.file(QStringLiteral("f")), "");
    EXPECT_EQ(validateParentDirectory(QString()), QStringLiteral("Please select a parent directory"));
    EXPECT_EQ(validateParentDirectory(home.file(QStringLiteral("none"))),
              QStringLiteral("Directory does not exist"));
    EXPECT_EQ(validateParentDirectory(home.file(QStringLiteral("f"))),
              QStringLiteral("Selected path is not a directory"));
    EXPECT_FALSE(validateParentDirectory(home.path()));

    // The environment's folder goes to the front, and the system Ruby framework and the shims
    // folder are dropped, so of the four entries only /usr/bin and /bin remain behind /rb.
    EXPECT_EQ(rubySearchPath(
                  QStringLiteral(
                      "/usr/bin:/System/Library/Frameworks/Ruby.framework/bin:/Users/u/.velmora/shims:/bin"),
                  QStringLiteral("/rb")),
              QStringLiteral("/rb:/usr/bin:/bin"));
    // With an empty search path the separator stays, with nothing after it.
    EXPECT_EQ(rubySearchPath(QString(), QStringLiteral("/rb")), QStringLiteral("/rb:"));
    EXPECT_EQ(railsTemplateFromRaw(QStringLiteral("full-stack")), RailsTemplate::FullStack);
    EXPECT_EQ(railsNewOptions(RailsTemplate::Minimal),
              (QStringList{QStringLiteral("--minimal"), QStringLiteral("--skip-test"),
                           QStringLiteral("--skip-system-test")}));
}

// The active-environment file is written in the shell's double-quote form; what the shell would read
// is what comes back, an "=" in a path included.
TEST(RailsTemplates, ActiveEnvironmentValuesComeBackAsTheShellReadsThem) {
    // After the C++ escapes, the first value ends in two backslashes and an n. The shell reads
    // these as one backslash and an n, not as a line break. The last line has no line end and must
    // still be read.
    const auto info = parseActiveEnvironment(QStringLiteral(
        "RUBY_APP_ENVIRONMENT=\"Ruby \\\"3\\\" \\$HOME \\`x\\` \\\\n\"\n"
        "RUBY_APP_VERSION=\"3.3.0\"\n"
        "RUBY_ROOT=\"/h/a=b/ruby\"\n"
        "RUBY_BIN_PATH=\"/h/a=b/ruby/bin\"\n"
        "GEM_HOME=\"/h/\\$x/gems\"\n"
        "GEM_PATH=\"/h/\\$x/gems\""));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().environment, QStringLiteral("Ruby \"3\" $HOME `x` \\n"));
    // Only the first "=" of a line separates key from value, so the one in a=b stays in the path.
    EXPECT_EQ(info.value().root, QStringLiteral("/h/a=b/ruby"));
    EXPECT_EQ(info.value().binPath, QStringLiteral("/h/a=b/ruby/bin"));
    EXPECT_EQ(info.value().gemHome, QStringLiteral("/h/$x/gems"));
}
