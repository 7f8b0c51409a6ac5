/*
 * Reads the Ruby and Node versions a project asks for from .ruby-version, Gemfile and .nvmrc. Each
 * reader takes the project folder and returns an optional string, empty when it finds no usable
 * version. The version text comes back uninterpreted, so a "ruby-" prefix or a "~>" constraint is
 * left for the caller to handle.
 */
#include "models/ProjectVersionFiles.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::project_versions;
using namespace velmora::test;

TEST(ProjectVersionFiles, ReadsTheRubyVersionFile) {
    TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    EXPECT_EQ(readRubyVersionFile(project), std::nullopt);
    writeFile(project + QStringLiteral("/.ruby-version"), "3.3.0\n");
    EXPECT_EQ(readRubyVersionFile(project), QStringLiteral("3.3.0"));
    writeFile(project + QStringLiteral("/.ruby-version"), "ruby-3.3.0");
    EXPECT_EQ(readRubyVersionFile(project), QStringLiteral("ruby-3.3.0"));
    // An empty file gives an empty string, which is distinct from the missing value of an absent
    // file.
    writeFile(project + QStringLiteral("/.ruby-version"), "");
    EXPECT_EQ(readRubyVersionFile(project), QString());
    // These leading bytes are not valid UTF-8, so nothing is returned. The literal is split
    // because the hex escape would otherwise swallow the 3 that follows.
    writeFile(project + QStringLiteral("/.ruby-version"), "\xff\xfe"
                                                          "3.3.0");
    EXPECT_EQ(readRubyVersionFile(project), std::nullopt);
}

TEST(ProjectVersionFiles, ReadsTheGemfileRubyLine) {
    TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    // The first matching line wins, and its closing quote need not match the opening one. A null
    // expectation means no version: a comment, a missing space, a tab or a file: argument all fail
    // to match.
    const std::pair<const char*, const char*> cases[] = {
        {"ruby \"3.3.0\"", "3.3.0"},
        {"ruby '3.2.2'", "3.2.2"},
        {"   ruby \"~> 3.2\"", "~> 3.2"},
        {"ruby \"3.3.0\", engine: \"jruby\"", "3.3.0"},
        {"ruby \"3.1.0'", "3.1.0"},
        {"# ruby \"3.1.0\"\nruby\"3.3.0\"\nruby\t\"3.0.0\"\nruby file: \".ruby-version\"", nullptr},
        {"source 'https://rubygems.org'\nruby '3.4.1'\nruby '3.0.0'", "3.4.1"},
    };
    for (const auto& [text, expected] : cases) {
        writeFile(project + QStringLiteral("/Gemfile"), text);
        const auto version = readGemfileRubyVersion(project);
        if (expected)
            EXPECT_EQ(version, QString::fromUtf8(expected)) << text;
        else
            EXPECT_EQ(version, std::nullopt) << text;
    }
}

TEST(ProjectVersionFiles, ReadsTheNodeVersionFileAndSplitsEveryKindOfLineBreak) {
    TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    EXPECT_EQ(readNodeVersionFile(project), std::nullopt);
    writeFile(project + QStringLiteral("/.nvmrc"), " 20.11.0\r\n");
    EXPECT_EQ(readNodeVersionFile(project), QStringLiteral("20.11.0"));
    // Files written on Windows or with a form feed between lines read the same as with LF.
    for (const char* text :
         {"source 'x'\r\nruby '3.3.0'\r\n", "source 'x'\rruby '3.3.0'", "source 'x'\fruby '3.3.0'"}) {
        // The source line comes first on purpose: splitting at LF alone would leave the ruby line
        // hidden behind it in the CR and form feed texts.
        writeFile(project + QStringLiteral("/Gemfile"), text);
        EXPECT_EQ(readGemfileRubyVersion(project), QStringLiteral("3.3.0")) << text;
    }
}
