/*
 * Checks the choices behind the add-site wizard as plain functions, without a model or a fixture.
 * Enum values go out through rawValue and come back through the matching FromRaw function, which
 * gives an empty optional for input it does not know. A preset stands for a CSS and JavaScript
 * pair, and configuration, pair and git choice together decide the previewed rails command.
 */
#include "sites/sheets/AddSiteOptions.h"
#include "sites/sheets/AddSiteRailsCommand.h"

#include <gtest/gtest.h>

using namespace velmora::sites::sheets;

TEST(AddSiteOptions, ListsAreOrderedAndRawValuesRoundTripExactly) {
    // Sizes and first entries are pinned, so adding a value or changing the head of a list has to
    // be matched here.
    EXPECT_EQ(allWizardSteps().size(), 3);
    EXPECT_EQ(allSiteTemplates().size(), 3);
    EXPECT_EQ(allRailsConfigurations().size(), 3);
    EXPECT_EQ(allRailsPresets().size(), 7);
    EXPECT_EQ(allCSSFrameworks().size(), 6);
    EXPECT_EQ(allJSFrameworks().size(), 5);
    EXPECT_EQ(allWizardSteps().first(), WizardStep::Template);
    EXPECT_EQ(allSiteTemplates().first(), SiteTemplate::NewRails);
    EXPECT_EQ(allRailsConfigurations().first(), RailsConfiguration::Standard);
    EXPECT_EQ(allRailsPresets().first(), RailsPreset::TailwindImportmap);
    EXPECT_EQ(allCSSFrameworks().first(), CSSFramework::None);
    EXPECT_EQ(allJSFrameworks().first(), JSFramework::Importmap);

    for (RailsPreset p : allRailsPresets())
        EXPECT_EQ(railsPresetFromRaw(rawValue(p)), p);
    for (SiteTemplate t : allSiteTemplates())
        EXPECT_EQ(siteTemplateFromRaw(rawValue(t)), t);
    for (CSSFramework c : allCSSFrameworks())
        EXPECT_EQ(cssFrameworkFromRaw(rawValue(c)), c);
    for (JSFramework j : allJSFrameworks())
        EXPECT_EQ(jsFrameworkFromRaw(rawValue(j)), j);
    EXPECT_EQ(railsConfigurationFromRaw(QStringLiteral("api")), RailsConfiguration::Api);
    EXPECT_EQ(railsPresetFromRaw(QStringLiteral("custom")), RailsPreset::Custom);
    // The match is exact: "custom" is known, while "Custom" with a capital is not, and a null
    // string gives no preset either.
    for (const QString& bad : {QStringLiteral("Custom"), QStringLiteral("tailwind-importmap"), QString()})
        EXPECT_FALSE(railsPresetFromRaw(bad)) << bad.toStdString();
    // The three steps count from 0, so 2 is the last one, and 3 and -1 fall just outside the
    // range.
    EXPECT_EQ(wizardStepFromRaw(2), WizardStep::Configuration);
    EXPECT_FALSE(wizardStepFromRaw(3));
    EXPECT_FALSE(wizardStepFromRaw(-1));
}

TEST(AddSiteOptions, PresetsStandForTheirPairAndNamesReadAsWritten) {
    EXPECT_EQ(cssFrameworkOf(RailsPreset::NoCssImportmap), CSSFramework::None);
    EXPECT_EQ(jsFrameworkOf(RailsPreset::NoCssImportmap), JSFramework::Importmap);
    EXPECT_EQ(cssFrameworkOf(RailsPreset::BootstrapEsbuild), CSSFramework::Bootstrap);
    EXPECT_EQ(jsFrameworkOf(RailsPreset::SassWebpack), JSFramework::Webpack);
    // Custom has no pair of its own, so a caller must handle the empty optional before using the
    // value.
    EXPECT_FALSE(cssFrameworkOf(RailsPreset::Custom));
    EXPECT_FALSE(jsFrameworkOf(RailsPreset::Custom));
    EXPECT_EQ(displayName(JSFramework::Esbuild), QStringLiteral("esbuild"));
    EXPECT_EQ(displayName(CSSFramework::Tailwind), QStringLiteral("Tailwind CSS"));
    EXPECT_EQ(lookOf(RailsPreset::TailwindImportmap).displayName, QStringLiteral("Tailwind + Import Maps"));
    EXPECT_EQ(lookOf(SiteTemplate::CloneGit).icon, QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(lookOf(RailsConfiguration::Api).description,
              QStringLiteral("Lightweight Rails API without views or asset pipeline"));
    EXPECT_EQ(lookOf(RailsPreset::BulmaRollup).color, OptionColor::Green);
}

TEST(AddSiteOptions, RailsCommandPreviewFollowsTheChoices) {
    struct Case {
        RailsChoices choices;
        QString name;
        QString expected;
    };
    // Api drops both framework flags even with Bootstrap and Bun chosen. CSSFramework::None leaves
    // out --css, a false last field adds --skip-git, and an empty name is shown as myapp. The name
    // is not trimmed here, so " My Blog " keeps its outer spaces.
    const Case cases[] = {
        {{RailsConfiguration::Api, CSSFramework::Bootstrap, JSFramework::Bun, false},
         QStringLiteral("blog"),
         QStringLiteral("rails new blog --api --skip-git")},
        {{RailsConfiguration::Standard, CSSFramework::Tailwind, JSFramework::Importmap, true},
         QStringLiteral("blog"),
         QStringLiteral("rails new blog --css=tailwind --javascript=importmap")},
        {{RailsConfiguration::Minimal, CSSFramework::None, JSFramework::Esbuild, true},
         QStringLiteral("blog"),
         QStringLiteral("rails new blog --minimal --javascript=esbuild")},
        {{RailsConfiguration::Standard, CSSFramework::Sass, JSFramework::Rollup, false},
         QString(),
         QStringLiteral("rails new myapp --css=sass --javascript=rollup --skip-git")},
        {{RailsConfiguration::Api, CSSFramework::None, JSFramework::Importmap, true},
         QStringLiteral(" My Blog "),
         QStringLiteral("rails new  My Blog  --api")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(railsCommandPreview(c.choices, c.name), c.expected);
}

TEST(AddSiteOptions, NamesThatCouldBeOptionsOrLeaveTheFolderAreRefused) {
    // A leading hyphen would make rails read the name as an option, and a slash, a backslash, "."
    // or ".." could point outside the chosen folder.
    for (const QString& bad :
         {QStringLiteral("-h"), QStringLiteral("--skip-bundle"), QStringLiteral("../up"),
          QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".."), QStringLiteral(".")})
        EXPECT_EQ(invalidRailsNameMessage(bad), QStringLiteral("Invalid project name: ") + bad)
            << bad.toStdString();
    // An empty optional means the name is accepted. Spaces, inner hyphens and inner dots are fine.
    for (const QString& good : {QStringLiteral("blog"), QStringLiteral("My Blog"), QStringLiteral("a-b.c")})
        EXPECT_FALSE(invalidRailsNameMessage(good)) << good.toStdString();
}
