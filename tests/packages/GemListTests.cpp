/*
 * Checks how a Ruby project's gems are gathered from its Gemfile.lock, its Gemfile and the output
 * of bundle outdated. The parsers take plain text and are tested alone. readProjectGems then joins
 * the two files: the lock file decides which gems are listed, and the Gemfile adds the
 * requirement, the line number and whether a gem is direct. applyOutdatedInfo lays a report over
 * one such entry afterwards.
 */
#include "packages/Bundler.h"
#include "packages/GemList.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::packages;
using namespace Qt::Literals::StringLiterals;

namespace {

QString fixtureText(const QString& relative) {
    return QString::fromUtf8(test::readFile(test::fixturePath(QStringLiteral("packages/") + relative)));
}

// Gives a pointer into the caller's list, valid while that list lives unchanged, or null when no
// gem has the name.
const GemInfo* find(const QList<GemInfo>& gems, const QString& name) {
    for (const GemInfo& gem : gems)
        if (gem.name == name)
            return &gem;
    return nullptr;
}

} // namespace

TEST(GemfileLockReader, ReadsALockFileBundlerWroteForTheSystemGems) {
    // Comparing the complete map also catches extra entries, such as a dependency line taken for a
    // gem.
    const QMap<QString, QString> locked = parseGemfileLock(fixtureText(QStringLiteral("rails_site/Gemfile.lock")));
    const QMap<QString, QString> expected{{QStringLiteral("concurrent-ruby"), QStringLiteral("1.1.6")},
                                          {QStringLiteral("i18n"), QStringLiteral("1.10.0")},
                                          {QStringLiteral("rack"), QStringLiteral("2.2.22")},
                                          {QStringLiteral("rake"), QStringLiteral("13.0.6")}};
    EXPECT_EQ(locked, expected); // the dependency line under i18n gives nothing
}

TEST(GemfileLockReader, GitPathAndGemSourcesCountAndPlatformsAreNotGems) {
    const QMap<QString, QString> locked = parseGemfileLock(fixtureText(QStringLiteral("sources_lock/Gemfile.lock")));
    EXPECT_EQ(locked.value(QStringLiteral("repo_gem")), QStringLiteral("1.2.0"));
    EXPECT_EQ(locked.value(QStringLiteral("local_tool")), QStringLiteral("0.3.1"));
    EXPECT_EQ(locked.value(QStringLiteral("racc")), QStringLiteral("1.7.3"));
    // Two platform builds of one gem: the later spec line wins, suffix and all.
    EXPECT_EQ(locked.value(QStringLiteral("nokogiri")), QStringLiteral("1.16.2-x86_64-linux"));
    EXPECT_FALSE(locked.contains(QStringLiteral("x86_64-linux")));
    // Bundler marks a dependency pinned to its own source with an exclamation mark, and such a
    // line must not become a gem of that name.
    EXPECT_FALSE(locked.contains(QStringLiteral("i18n!")));
    // The fixed size catches stray entries that the checks by name would not notice.
    EXPECT_EQ(locked.size(), 8);
}

TEST(GemfileLockReader, CarriageReturnsAndDottedNamesAndStrayIndentation) {
    // Indentation decides. Four spaces under specs make a gem, six make a dependency, and the
    // lines with five and three are ignored, as is the dotted name. The ruby line has four spaces
    // but stands under PLATFORMS, so two gems remain, with no carriage return left in their
    // versions.
    const QString text = QStringLiteral("GEM\r\n  specs:\r\n    rails (7.1.3)\r\n      actionpack (= 7.1.3)\r\n"
                                        "    actionpack (7.1.3)\r\n    jquery.rails (1.0)\r\n     odd (1.0)\r\n"
                                        "   three (1.0)\r\nPLATFORMS\r\n    ruby (9)\r\n");
    const QMap<QString, QString> locked = parseGemfileLock(text);
    EXPECT_EQ(locked, (QMap<QString, QString>{{QStringLiteral("actionpack"), QStringLiteral("7.1.3")},
                                              {QStringLiteral("rails"), QStringLiteral("7.1.3")}}));
}

TEST(GemfileReader, DeclarationsFromTheGemfileLines) {
    struct Case {
        const char* line;
        const char* name; // empty: nothing declared
        // No value means the gem is declared without a version requirement.
        std::optional<QString> requirement;
    };
    // For pg, just the first of the two requirements is kept. An option such as github: or
    // platforms: is not mistaken for one, and a declaration is found even in the middle of a line.
    const Case cases[] = {
        {"gem 'rails', '~> 7.1.0'", "rails", QStringLiteral("~> 7.1.0")},
        {"gem \"pg\", \">= 0.18\", \"< 2.0\"", "pg", QStringLiteral(">= 0.18")},
        {"gem 'rails', github: 'rails/rails'", "rails", std::nullopt},
        {"gem 'debug', platforms: %i[ mri windows ]", "debug", std::nullopt},
        {"# gem 'spring'", "", std::nullopt},
        {"group :development do", "", std::nullopt},
        {"platforms :ruby do gem 'bar' end", "bar", std::nullopt},
        {"  gem 'foo' if ENV['FOO']", "foo", std::nullopt},
    };
    for (const Case& c : cases) {
        const GemfileDeclarations d = parseGemfile(QString::fromUtf8(c.line));
        SCOPED_TRACE(c.line);
        if (*c.name == '\0') {
            EXPECT_TRUE(d.declared.isEmpty());
            continue;
        }
        const QString name = QString::fromUtf8(c.name);
        // Set equality means this one name and no other was declared.
        EXPECT_EQ(d.declared, QSet<QString>{name});
        EXPECT_EQ(d.requirements.value(name), c.requirement);
        EXPECT_EQ(d.lineNumbers.value(name), 1);
    }
}

// The later pg line has no requirement and so clears the earlier "~> 1.0" instead of inheriting
// it.
TEST(GemfileReader, TheLastDeclarationWinsAndCarriageReturnsCountAsLines) {
    const GemfileDeclarations d =
        parseGemfile(QStringLiteral("source 'x'\r\ngem 'pg', '~> 1.0'\r\n\r\ngem 'pg'\r\n"));
    EXPECT_EQ(d.requirements.value(QStringLiteral("pg")), std::nullopt);
    // CR and LF each end a line in this count. The source line is 1, the first pg line is 3, the
    // blank line adds two more pieces, and the second pg line lands on 7.
    EXPECT_EQ(d.lineNumbers.value(QStringLiteral("pg")), 7);
}

TEST(ProjectGems, ListsTheLockedGemsSortedWithTheirDeclarations) {
    auto gems = readProjectGems(test::fixturePath(QStringLiteral("packages/rails_site")));
    ASSERT_TRUE(gems) << gems.error().toStdString();
    QStringList names;
    for (const GemInfo& gem : gems.value())
        names.append(gem.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("concurrent-ruby"), QStringLiteral("i18n"), QStringLiteral("rack"),
                                  QStringLiteral("rake")}));
    const GemInfo* rack = find(gems.value(), QStringLiteral("rack"));
    EXPECT_FALSE(rack->isTransitiveDependency);
    EXPECT_EQ(rack->versionConstraint, QStringLiteral(">= 2.0"));
    EXPECT_EQ(rack->lineNumber, 4);
    const GemInfo* concurrent = find(gems.value(), QStringLiteral("concurrent-ruby"));
    EXPECT_TRUE(concurrent->isTransitiveDependency);
    EXPECT_EQ(concurrent->lineNumber, 0);
    EXPECT_EQ(find(gems.value(), QStringLiteral("i18n"))->lineNumber, 7); // inside the group block
}

TEST(ProjectGems, MissingFilesAndAnUnreadableGemfile) {
    test::TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    test::writeFile(project + QStringLiteral("/Gemfile"), "gem 'rails'\n");
    // The Gemfile declares rails, yet the result is an empty success, because gems are listed from
    // the lock file.
    auto noLock = readProjectGems(project);
    ASSERT_TRUE(noLock);
    EXPECT_TRUE(noLock.value().isEmpty());
    test::writeFile(project + QStringLiteral("/Gemfile.lock"), "GEM\n  specs:\n    rails (7.1.3)\n    zeitwerk (2.6)\n");
    // Without a Gemfile nothing is declared, so the locked gems are still listed but count as
    // transitive.
    QFile::remove(project + QStringLiteral("/Gemfile"));
    auto noGemfile = readProjectGems(project);
    ASSERT_TRUE(noGemfile);
    for (const GemInfo& gem : noGemfile.value())
        EXPECT_TRUE(gem.isTransitiveDependency);
    // A Gemfile that exists but is not valid UTF-8 fails the read, unlike a missing one.
    test::writeFile(project + QStringLiteral("/Gemfile"), "gem 'rails'\n\xff\xfe\n");
    EXPECT_FALSE(readProjectGems(project));
}

// A damaged lock file does not fail the read. The trouble is reported through the optional second
// argument, with the line where reading went wrong.
TEST(ProjectGems, ALockFileThatCannotBeReadWholeSaysWhereAndWhy) {
    const QByteArray whole = "GEM\n  remote: https://rubygems.org/\n  specs:\n    rack (3.0.8)\n    rake (13.1.0)\n\n"
                             "PLATFORMS\n  ruby\n\nDEPENDENCIES\n  rack\n\nBUNDLED WITH\n   2.4.10\n";
    struct Case {
        const char* label;
        QByteArray text;
        QString problem; // empty: read whole
    };
    const QList<Case> cases{
        {"whole", whole, {}},
        {"carriage returns", QByteArray(whole).replace("\n", "\r\n"), {}},
        {"a merge conflict", "GEM\n  specs:\n<<<<<<< HEAD\n    rack (3.0.8)\n=======\n    rack (3.0.9)\n>>>>>>> x\n" +
                                 whole.mid(whole.indexOf("\nPLATFORMS") + 1),
         u"Gemfile.lock could not be read whole: it holds a merge conflict at line 3."_s},
        {"cut inside the specs", whole.left(whole.indexOf("rake") + 2),
         u"Gemfile.lock could not be read whole: \"ra\" at line 5 is no gem and version."_s},
        {"cut after the specs", whole.left(whole.indexOf("PLATFORMS")),
         u"Gemfile.lock could not be read whole: it ends at line 6 before its DEPENDENCIES section."_s},
    };
    test::TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::writeFile(project + QStringLiteral("/Gemfile.lock"), c.text);
        // Preset to a visible word, so the cases that read whole prove that the call clears the
        // text.
        QString problem = u"unset"_s;
        ASSERT_TRUE(readProjectGems(project, &problem));
        EXPECT_EQ(problem, c.problem);
    }
    test::writeFile(project + QStringLiteral("/Gemfile.lock"), "GEM\n\xff\n");
    QString problem;
    // An undecodable lock file also succeeds with a problem text, whereas an undecodable Gemfile
    // is an error.
    ASSERT_TRUE(readProjectGems(project, &problem));
    EXPECT_TRUE(problem.contains(u"Gemfile.lock"_s)) << problem.toStdString();
}

TEST(BundleOutdatedReport, ReadsBothLineFormsAndSkipsTheNoise) {
    const OutdatedGems report = parseBundleOutdatedOutput(fixtureText(QStringLiteral("outputs/bundle-outdated.txt")));
    ASSERT_EQ(report.size(), 4);
    // The fields after the name are the latest version, the installed version and the requirement.
    // An entry without a requirement, as for concurrent-ruby below, has true as its last field.
    EXPECT_EQ(report.value(QStringLiteral("rack")),
              (OutdatedGemInfo{QStringLiteral("rack"), QStringLiteral("3.1.8"), QStringLiteral("2.2.22"),
                               QStringLiteral(">= 2.0"), false}));
    EXPECT_EQ(report.value(QStringLiteral("concurrent-ruby")),
              (OutdatedGemInfo{QStringLiteral("concurrent-ruby"), QStringLiteral("1.3.4"), QStringLiteral("1.1.6"),
                               std::nullopt, true}));
    // The short form yields the version right of the "<" as the latest and leaves the installed
    // one unset. The second rake line replaces the first, so 13.2.0 wins, while the note and the
    // dotted name are skipped.
    const OutdatedGems shortForm = parseBundleOutdatedOutput(
        QStringLiteral("  rake (13.0.6 < 13.1.0)\n* note\nfoo.bar (newest 2, installed 1)\nrake (13.0.6 < 13.2.0)"));
    EXPECT_EQ(shortForm.value(QStringLiteral("rake")),
              (OutdatedGemInfo{QStringLiteral("rake"), QStringLiteral("13.2.0"), std::nullopt, std::nullopt, true}));
    EXPECT_EQ(shortForm.size(), 1);
}

TEST(BundleOutdatedReport, MarkingKeepsTheReadersClassificationForGemsWithoutAnEntry) {
    GemInfo rails{QUuid::createUuid(), QStringLiteral("rails"), QStringLiteral("~> 7.0"), QStringLiteral("7.0.8"), 3};
    rails.isTransitiveDependency = false;
    // The copy shares the id of rails, so leaving it unmarked below shows that the report is
    // matched by name and not by id.
    GemInfo nokogiri = rails;
    nokogiri.name = QStringLiteral("nokogiri");
    nokogiri.isTransitiveDependency = true;
    const OutdatedGems report{{QStringLiteral("rails"),
                               {QStringLiteral("rails"), QStringLiteral("7.1.3"), QStringLiteral("7.0.8"),
                                QStringLiteral("~> 7.0"), false}}};
    const GemInfo marked = applyOutdatedInfo(rails, report);
    EXPECT_TRUE(marked.isOutdated);
    EXPECT_EQ(marked.latestVersion, QStringLiteral("7.1.3"));
    EXPECT_EQ(marked.installedVersion, QStringLiteral("7.0.8"));
    EXPECT_EQ(marked.id, rails.id);
    // With no entry in the report, the transitive flag set by the reader must stay as it was.
    const GemInfo unmarked = applyOutdatedInfo(nokogiri, report);
    EXPECT_FALSE(unmarked.isOutdated);
    EXPECT_TRUE(unmarked.isTransitiveDependency);
}

TEST(GemFilter, RawValuesAndLabels) {
    EXPECT_EQ(gemFilterFromRaw(QStringLiteral("all")), GemFilter::All);
    // Raw values match exactly, so neither another letter case nor a leading space is accepted.
    EXPECT_EQ(gemFilterFromRaw(QStringLiteral("All")), std::nullopt);
    EXPECT_EQ(gemFilterFromRaw(QStringLiteral(" all")), std::nullopt);
    QStringList labels;
    // The joined labels also fix the order in which allGemFilters returns the filters.
    for (GemFilter filter : allGemFilters())
        labels.append(label(filter));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("All Gems"), QStringLiteral("Direct Dependencies"),
                                   QStringLiteral("Transitive Dependencies"), QStringLiteral("Outdated Gems")}));
}
