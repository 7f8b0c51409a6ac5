/*
 * Pins down the text and table rules of the models: which domains are accepted and with which
 * message, how a site name becomes a domain, and which raw strings and tabs the enums stand for.
 * No test here sets up a store or a home directory. The parts lean on each other: what
 * domainFromName makes goes back through DomainAlias::validate, and the tab titles of AppState
 * must be found by the detail page's own look-up.
 */
#include "models/AppState.h"
#include "models/DomainAlias.h"
#include "models/ProjectType.h"
#include "models/SiteDetailTab.h"

#include <gtest/gtest.h>

using namespace velmora;

struct DomainCase {
    const char* input;
    const char* error; // nullptr when valid
};

TEST(DomainAlias, ValidatesEveryCaseInOrderOfChecks) {
    // A DNS label may hold 63 characters, so the first of these must pass as a label and the
    // second must fail.
    const QString label63(63, QLatin1Char('a'));
    const QString label64(64, QLatin1Char('a'));
    const DomainCase cases[] = {
        {"", "Domain cannot be empty"},
        {" \n\t ", "Domain cannot be empty"},
        {"  Shop.TEST \n", nullptr},
        {"*.shop.test", nullptr},
        {"*.test", "Wildcard domain must have at least one subdomain level"},
        {"*.", "Invalid domain format"},
        {"my_shop.test", "Invalid domain format"},
        {"-shop.test", "Invalid domain format"},
        {"shop-.test", "Invalid domain format"},
        {"shop..test", "Invalid domain format"},
        {"shop.test.", "Invalid domain format"},
        {"::1", "Invalid domain format"},
        {"localhost", "Cannot use reserved domain"},
        {"127.0.0.1", "Cannot use reserved domain"},
        {"0.0.0.0", "Cannot use reserved domain"},
        {"api.localhost", "Cannot use reserved domain"},
        {"example.org", "Cannot use reserved domain"},
        {"api.example.net", "Cannot use reserved domain"},
        {"*.example.com", "Cannot use reserved domain"},
        {"127.0.0.2", nullptr},
        {"myexample.com", nullptr},
        {"192.168.1.10", nullptr},
    };
    for (const auto& c : cases) {
        const ValidationResult r = DomainAlias::validate(QString::fromUtf8(c.input));
        EXPECT_EQ(r.isValid, c.error == nullptr) << c.input;
        // A missing error becomes an empty string on both sides, so a valid case must also carry
        // no message.
        EXPECT_EQ(r.error.value_or(QString()), c.error ? QString::fromUtf8(c.error) : QString()) << c.input;
    }
    EXPECT_TRUE(DomainAlias::validate(label63 + QStringLiteral(".test")).isValid);
    EXPECT_EQ(DomainAlias::validate(label64 + QStringLiteral(".test")).error.value_or(QString()),
              QStringLiteral("Invalid domain format"));
}

TEST(DomainAlias, LongNamesEndAtTheDnsLimitWithTheirOwnMessage) {
    QString longest = QStringLiteral("a.test"); // 253 characters of short labels
    // Each "b." adds two characters, so the length goes from 6 to 252 in 123 steps; two more would
    // make 254, so a single "c" closes the gap. It joins the first label, which becomes "cb".
    while (longest.size() < 253)
        longest.prepend(longest.size() + 2 <= 253 ? QStringLiteral("b.") : QStringLiteral("c"));
    ASSERT_EQ(longest.size(), 253);
    EXPECT_TRUE(DomainAlias::validate(longest).isValid);
    // The limit counts only what follows the "*." prefix: this text has 255 characters and is
    // still valid.
    EXPECT_TRUE(DomainAlias::validate(QStringLiteral("*.") + longest).isValid);
    const QString tooLong = QStringLiteral("Domain must not be longer than 253 characters");
    // The first label is now "dcb", which is well formed, so the total of 254 is the only thing
    // wrong.
    EXPECT_EQ(DomainAlias::validate(QStringLiteral("d") + longest).error.value_or(QString()), tooLong);
    QString huge; // far past where a backtracking pattern gives up
    while (huge.size() < 30'000)
        huge += QStringLiteral("shop.");
    // 6,000 copies of "shop." and "test" make 30,004 characters. The answer must be the length
    // message, not the format one.
    EXPECT_EQ(DomainAlias::validate(huge + QStringLiteral("test")).error.value_or(QString()), tooLong);
}

TEST(DomainAlias, NamesBecomeValidTestDomains) {
    // Accents are dropped, capitals lowered, and each run of other characters becomes one hyphen,
    // with none left at either end: "--Señor__Ñandú--" gives "senor-nandu".
    const std::pair<const char*, const char*> cases[] = {
        {"Blog & Shop!", "blog-shop.test"},
        {" My Blog", "my-blog.test"},
        {"my_app", "my-app.test"},
        {"Café Crème", "cafe-creme.test"},
        {"--Señor__Ñandú--", "senor-nandu.test"},
        {"ÅNGSTRÖM 2", "angstrom-2.test"},
        {"a\t\nb", "a-b.test"},
        {"日本 shop", "shop.test"},
    };
    for (const auto& [name, domain] : cases) {
        const auto made = domainFromName(QString::fromUtf8(name));
        ASSERT_TRUE(made.ok()) << name;
        EXPECT_EQ(made.value(), QString::fromUtf8(domain)) << name;
        EXPECT_TRUE(DomainAlias::validate(made.value()).isValid) << name;
    }
    // The label is cut to 63 characters, so neither the last seven letters nor the " b" is left.
    const auto longName = domainFromName(QString(70, QLatin1Char('a')) + QStringLiteral(" b"));
    EXPECT_EQ(longName.valueOr({}), QString(63, QLatin1Char('a')) + QStringLiteral(".test"));
    // Here the label would be 62 letters and "-b", 64 in all. Cutting it to 63 leaves a hyphen at
    // the end, which must go too, or the domain would be invalid.
    EXPECT_EQ(domainFromName(QString(62, QLatin1Char('a')) + QStringLiteral(" b")).valueOr({}),
              QString(62, QLatin1Char('a')) + QStringLiteral(".test"));
    // "日本" counts as unusable because nothing in it turns into a plain letter or digit.
    for (const char* unusable : {"", " \t", "!!!", "日本", "__"}) {
        const auto made = domainFromName(QString::fromUtf8(unusable));
        ASSERT_FALSE(made.ok()) << unusable;
        EXPECT_TRUE(made.error().contains(QStringLiteral("has no letters or digits"))) << unusable;
    }
    EXPECT_EQ(
        domainFromName(QStringLiteral("!!!")).error(),
        QStringLiteral("“!!!” has no letters or digits to make a domain from. Use a name with letters or "
                       "digits, or enter a domain."));
}

TEST(DomainAlias, NormalisesAndMarksWildcards) {
    const DomainAlias plain(QStringLiteral("  Shop.TEST "));
    EXPECT_EQ(plain.domain, QStringLiteral("shop.test"));
    EXPECT_FALSE(plain.isWildcard);
    EXPECT_TRUE(plain.isValid);

    const DomainAlias wildcard(QStringLiteral("*.Shop.test"));
    EXPECT_TRUE(wildcard.isWildcard);
    EXPECT_TRUE(wildcard.isValid);

    // A bad domain still makes an object; the failure is told by isValid and validationError.
    const DomainAlias bad(QStringLiteral("*.test"));
    EXPECT_FALSE(bad.isValid);
    EXPECT_EQ(bad.validationError.value_or(QString()),
              QStringLiteral("Wildcard domain must have at least one subdomain level"));
}

TEST(SiteDetailTab, TitlesSymbolsAndTabsPerProjectType) {
    EXPECT_EQ(rawValue(SiteDetailTab::Environment), QStringLiteral("Variables"));
    EXPECT_EQ(rawValue(SiteDetailTab::RakeTasks), QStringLiteral("Tasks"));
    EXPECT_EQ(icon(SiteDetailTab::Rails), QStringLiteral("doc.text.fill"));
    EXPECT_EQ(icon(SiteDetailTab::Environment), QStringLiteral("doc.text"));
    // The look-up takes the title, not the enumerator's name: Environment is found as "Variables"
    // and RakeTasks as "Tasks".
    EXPECT_FALSE(siteDetailTabFromRaw(QStringLiteral("Environment")));
    EXPECT_FALSE(siteDetailTabFromRaw(QStringLiteral("Rake Tasks")));
    for (SiteDetailTab tab : allSiteDetailTabs())
        EXPECT_EQ(siteDetailTabFromRaw(rawValue(tab)), tab);

    using T = SiteDetailTab;
    EXPECT_EQ(tabsFor(ProjectType::Rails).size(), 13);
    EXPECT_FALSE(tabsFor(ProjectType::Rails).contains(T::Packages));
    EXPECT_FALSE(tabsFor(ProjectType::Rails).contains(T::Scripts));
    EXPECT_EQ(tabsFor(ProjectType::NodeJs),
              (QList<T>{T::Overview, T::Packages, T::Scripts, T::Environment, T::Logs, T::Repository}));
    // Comparing lists checks the order of the tabs as well as which ones are there.
    EXPECT_EQ(tabsFor(ProjectType::Mixed), allSiteDetailTabs());
    EXPECT_EQ(tabsFor(ProjectType::Generic),
              (QList<T>{T::Overview, T::Environment, T::Logs, T::Repository, T::Settings}));
}

TEST(ProjectType, RawValuesAreExact) {
    EXPECT_EQ(projectTypeFromRaw(QStringLiteral("rails")), ProjectType::Rails);
    // Raw values are matched with their case, so a capital letter makes the value unknown.
    EXPECT_FALSE(projectTypeFromRaw(QStringLiteral("Rails")));
    for (ProjectType t : allProjectTypes)
        EXPECT_EQ(projectTypeFromRaw(rawValue(t)), t);
    EXPECT_EQ(fileName(ProcfileType::ProcfileDev), QStringLiteral("Procfile.dev"));
}

TEST(AppStateTabs, RawValuesMatchTheDetailPageTitles) {
    EXPECT_EQ(AppState::rawValue(AppState::AppTab::SiteDetail), QStringLiteral("SiteDetail"));
    EXPECT_EQ(AppState::rawValue(AppState::AppTab::ControlCenter), QStringLiteral("Control Center"));
    // The space belongs to the raw value; without it the tab is not found.
    EXPECT_FALSE(AppState::appTabFromRaw(QStringLiteral("ControlCenter")));
    // Every tab the window can ask for is a tab of the detail page under the same title.
    for (AppState::SiteDetailTab tab : AppState::allSiteDetailTabs())
        EXPECT_TRUE(siteDetailTabFromRaw(AppState::rawValue(tab))) << AppState::rawValue(tab).toStdString();
    EXPECT_EQ(AppState::rawValue(AppState::SiteDetailTab::Environment), QStringLiteral("Variables"));
}
