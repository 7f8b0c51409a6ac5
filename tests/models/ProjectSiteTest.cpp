/*
 * Sets fields on a ProjectSite and checks what the record derives from them: its domains, project
 * type, deployment targets, Caddy fragment and Procfile choice. Detection and Procfile tests need
 * real files, so the site() helper lays out a project folder inside a TempHome and the record is
 * pointed at that path. Alias checks also read the captured log, because the bool result does not
 * say why a name was refused. The Caddy tests go through validation and rendering separately, as
 * the two treat unknown placeholders differently.
 */
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/HomePaths.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Creates the project folder under the temporary home and returns its path. An entry ending in a
// slash, such as "node_modules/", becomes a folder; any other becomes a file holding just "x", so
// tests built on it depend on names being present and not on file contents.
QString site(const test::TempHome& home, const QStringList& entries) {
    const QString root = home.file(QStringLiteral("project"));
    QDir().mkpath(root);
    for (const QString& e : entries) {
        if (e.endsWith(QLatin1Char('/')))
            QDir().mkpath(root + QLatin1Char('/') + e);
        else
            test::writeFile(root + QLatin1Char('/') + e, "x");
    }
    return root;
}
} // namespace

// The domain is derived only when the third constructor argument is left out: "My Shop" is
// lowercased, its space becomes a hyphen and ".test" is appended.
TEST(ProjectSite, NewSiteDefaultsAndDerivedDomain) {
    test::TempHome home;
    ProjectSite shop(QStringLiteral("My Shop"), QStringLiteral("/p/shop"));
    EXPECT_EQ(shop.domain(), QStringLiteral("my-shop.test"));
    EXPECT_EQ(shop.httpPort(), 0); // the context gives it one
    EXPECT_EQ(shop.projectTypeRawValue(), QStringLiteral("generic"));
    EXPECT_EQ(shop.deploymentType(), QStringLiteral("none"));
    EXPECT_TRUE(shop.hatchboxDeployToken().isEmpty());
    EXPECT_EQ(shop.deployTokenState(), SecretState::Known); // a new id has nothing stored
    EXPECT_EQ(shop.createdAt(), shop.updatedAt());

    // An empty domain passed explicitly is kept as it is, unlike an omitted one, which would have
    // given "blog.test".
    ProjectSite blog(QStringLiteral("Blog"), QStringLiteral("/p/blog"), QString());
    EXPECT_EQ(blog.domain(), QString());
}

TEST(ProjectSite, StatusAndTypeReadUnknownRawValuesAsDefaults) {
    test::TempHome home;
    ProjectSite s(QStringLiteral("S"), QStringLiteral("/p"));
    // 7 matches no status, so it reads back as Stopped instead of an undefined enum value.
    s.setStatusRawValue(7);
    EXPECT_EQ(s.status(), SiteStatus::Stopped);
    EXPECT_FALSE(s.isRunning());
    s.setStatusRawValue(1);
    EXPECT_EQ(s.status(), SiteStatus::Starting);
    EXPECT_FALSE(s.isRunning());
    // Raw type names are matched with their letter case, so the capitalised spelling is not
    // recognised and falls back to Generic.
    s.setProjectTypeRawValue(QStringLiteral("Rails"));
    EXPECT_EQ(s.projectType(), ProjectType::Generic);
}

TEST(ProjectSite, AliasesAreNormalisedValidatedAndLogged) {
    test::TempHome home;
    LogCapture log;
    ProjectSite s(QStringLiteral("Shop"), QStringLiteral("/p"), QStringLiteral("shop.test"));
    // Trimmed and lowercased this is api.example.com, which is refused as reserved. The log
    // message quotes the text as typed, spaces included, while later messages show the normalised
    // name.
    EXPECT_FALSE(s.addAlias(QStringLiteral("  Api.Example.COM ")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Invalid alias '  Api.Example.COM ': Cannot use reserved domain")));

    // The leading space is dropped, the inner one becomes a hyphen and capitals are lowered, so
    // the stored alias is "admin-panel.test".
    EXPECT_TRUE(s.addAlias(QStringLiteral(" Admin Panel.test")));
    EXPECT_EQ(s.aliases(), QStringList{QStringLiteral("admin-panel.test")});
    EXPECT_TRUE(log.contains(QStringLiteral("Added alias 'admin-panel.test' to site 'Shop'")));
    EXPECT_FALSE(s.addAlias(QStringLiteral("admin-panel.test")));
    // The primary domain counts as taken, so it cannot be added as an alias of its own site.
    EXPECT_FALSE(s.addAlias(QStringLiteral("shop.test")));
    EXPECT_TRUE(log.contains(QStringLiteral("Alias 'shop.test' already exists for site 'Shop'")));
    s.setDomain(QStringLiteral("Shop.Test"));
    EXPECT_FALSE(s.addAlias(QStringLiteral("shop.test"))); // host names ignore letter case

    EXPECT_FALSE(s.removeAlias(QStringLiteral("shop.test"))); // the primary domain stays
    EXPECT_TRUE(log.contains(QStringLiteral("Alias 'shop.test' not found for site 'Shop'")));
    // Removal normalises its argument the same way as adding, so capitals still find the stored
    // alias.
    EXPECT_TRUE(s.removeAlias(QStringLiteral("ADMIN-PANEL.TEST")));
    EXPECT_TRUE(s.aliases().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Removed alias 'admin-panel.test' from site 'Shop'")));
}

TEST(ProjectSite, AllDomainsKeepDuplicatesAndValidDomainsDropBadOnes) {
    test::TempHome home;
    ProjectSite s(QStringLiteral("Shop"), QStringLiteral("/p"), QStringLiteral("shop.test"));
    // setAliases stores the list without the checks addAlias makes, which is how a repeat of the
    // primary domain and an invalid name get in here.
    s.setAliases({QStringLiteral("a.test"), QStringLiteral("shop.test"), QStringLiteral("bad_name.test")});
    EXPECT_EQ(s.allDomains(), (QStringList{QStringLiteral("shop.test"), QStringLiteral("a.test"),
                                           QStringLiteral("shop.test"), QStringLiteral("bad_name.test")}));
    // Only the name with the underscore is dropped. The repeated shop.test stays, so a caller that
    // needs unique names has to remove duplicates itself.
    EXPECT_EQ(s.validDomains(), (QStringList{QStringLiteral("shop.test"), QStringLiteral("a.test"),
                                             QStringLiteral("shop.test")}));
}

TEST(ProjectSite, DetectsProjectTypeFromMarkersAndEnvironments) {
    RuntimeEnvironment ruby(QStringLiteral("Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    RuntimeEnvironment node(QStringLiteral("Node"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    struct Case {
        QStringList files;
        QList<RuntimeEnvironment*> environments;
        ProjectType expected;
    };
    // Marker files and environments are weighed together. Ruby and Node markers side by side give
    // Mixed, and a Node environment does not change that. With no markers, environments decide,
    // and Ruby wins over Node instead of giving Mixed. A Ruby environment also outweighs a lone
    // package.json.
    const QList<Case> cases{
        {{}, {}, ProjectType::Generic},
        {{QStringLiteral("config/routes.rb")}, {}, ProjectType::Rails},
        {{QStringLiteral("node_modules/")}, {}, ProjectType::NodeJs},
        {{QStringLiteral("Gemfile"), QStringLiteral("yarn.lock")}, {}, ProjectType::Mixed},
        {{QStringLiteral("Gemfile"), QStringLiteral("yarn.lock")}, {&node}, ProjectType::Mixed},
        {{}, {&node}, ProjectType::NodeJs},
        {{}, {&ruby, &node}, ProjectType::Rails},
        {{QStringLiteral("package.json")}, {&ruby}, ProjectType::Rails},
    };
    for (const Case& c : cases) {
        // A new home for each case keeps markers of an earlier case from counting in the next one.
        test::TempHome home;
        EXPECT_EQ(ProjectSite::detect(site(home, c.files), c.environments), c.expected)
            << c.files.join(u',').toStdString();
    }
    // A missing folder is treated like one without markers, so the environment alone decides.
    EXPECT_EQ(ProjectSite::detect(QStringLiteral("/no/such/folder"), {&node}), ProjectType::NodeJs);
}

TEST(ProjectSite, EnvironmentsReplacePerRuntimeAndRederiveTheType) {
    test::TempHome home;
    const QString root = site(home, {});
    ProjectSite s(QStringLiteral("S"), root);
    RuntimeEnvironment ruby1(QStringLiteral("R1"), RuntimeType::Ruby, QStringLiteral("3.2.0"));
    RuntimeEnvironment ruby2(QStringLiteral("R2"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    RuntimeEnvironment node(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    // The project folder is empty, so the change to Rails can come only from the environment.
    s.addEnvironment(&ruby1);
    EXPECT_EQ(s.projectType(), ProjectType::Rails);
    s.addEnvironment(&node);
    s.addEnvironment(&ruby2);
    // A site holds one environment per runtime type. Adding ruby2 removes ruby1 and appends the
    // new one, which leaves node first.
    EXPECT_EQ(s.environments(), (QList<RuntimeEnvironment*>{&node, &ruby2}));
    EXPECT_EQ(s.rubyRuntime(), &ruby2);
    EXPECT_EQ(s.nodeRuntime(), &node);
    // The link is kept on both sides: the replaced environment must forget the site, and the new
    // one must list it.
    EXPECT_TRUE(ruby1.sites().isEmpty());
    EXPECT_EQ(ruby2.sites(), QList<ProjectSite*>{&s});

    // A specific type survives a detection that finds nothing; a generic one follows the folder.
    s.setEnvironments({});
    s.updateProjectType();
    EXPECT_EQ(s.projectType(), ProjectType::Rails);
    ProjectSite g(QStringLiteral("G"), root);
    test::writeFile(root + QStringLiteral("/package.json"), "{}");
    g.updateProjectType();
    EXPECT_EQ(g.projectType(), ProjectType::NodeJs);
}

TEST(ProjectSite, DeploymentTargetsNeedEveryHatchboxField) {
    test::TempHome home;
    ProjectSite s(QStringLiteral("Shop"), QStringLiteral("/p/shop"));
    EXPECT_FALSE(s.kamalDeploymentTarget());
    // Kamal needs nothing but its switch; Hatchbox below gives no target until the app id, account
    // id, deploy token and bearer token are all set.
    s.setKamalEnabled(true);
    const auto kamal = s.kamalDeploymentTarget();
    ASSERT_TRUE(kamal);
    EXPECT_EQ(kamal->name, QStringLiteral("Kamal (Shop)"));
    EXPECT_EQ(kamal->type.rawValue, QStringLiteral("kamal"));
    EXPECT_EQ(kamal->configuration.value(QStringLiteral("project_path")).toString(),
              QStringLiteral("/p/shop"));

    s.setHatchboxEnabled(true);
    s.setHatchboxAppId(QStringLiteral("app"));
    s.setHatchboxAccountId(QStringLiteral("acct"));
    s.setHatchboxDeployToken(QStringLiteral("deploy"));
    EXPECT_FALSE(s.hatchboxDeploymentTarget());
    s.setHatchboxBearerToken(QStringLiteral("bearer"));
    const auto hatchbox = s.hatchboxDeploymentTarget();
    ASSERT_TRUE(hatchbox);
    EXPECT_EQ(hatchbox->name, QStringLiteral("Hatchbox (Shop)"));
    EXPECT_EQ(hatchbox->configuration.value(QStringLiteral("bearer_token")).toString(),
              QStringLiteral("bearer"));
    // Each call builds a new target with its own id, so ids cannot tell whether two targets
    // describe the same deployment.
    EXPECT_NE(hatchbox->id, s.hatchboxDeploymentTarget()->id);
}

TEST(ProjectSite, CustomCaddyFragmentIsCheckedAndFilledIn) {
    test::TempHome home;
    ProjectSite s(QStringLiteral("Shop"), QStringLiteral("/p/shop"), QStringLiteral("shop.test"));
    // The first brace is never closed, yet this passes while custom configuration is off, because
    // validation looks at the fragment only when it is in use.
    s.setCustomCaddyConfig(QStringLiteral("{ {{port}} "));
    EXPECT_TRUE(s.validateCustomCaddyConfig().isValid); // switched off
    s.setUseCustomCaddyConfig(true);

    struct Case {
        QString fragment;
        std::optional<QString> error;
    };
    // Placeholders must be spelled exactly: {{ port }} with spaces is refused just like the
    // unknown {{host}}. Equal numbers of braces are not enough either, since "} {" balances but
    // closes before it opens.
    const QList<Case> cases{
        {QStringLiteral("{ reverse_proxy localhost:{{port}} }"), std::nullopt},
        {QStringLiteral("{ {{port}}"), QStringLiteral("Unbalanced braces in configuration")},
        {QStringLiteral("{{ port }}"), QStringLiteral("Invalid template variable: {{ port }}")},
        {QStringLiteral("{{host}}"), QStringLiteral("Invalid template variable: {{host}}")},
        // Balanced, but the first brace closes the block the fragment sits in.
        {QStringLiteral("respond ok\n}\n:9999 {\n    respond hijacked"),
         QStringLiteral("Braces in configuration close before they open")},
        {QStringLiteral("} {"), QStringLiteral("Braces in configuration close before they open")},
    };
    for (const Case& c : cases) {
        s.setCustomCaddyConfig(c.fragment);
        const ValidationResult r = s.validateCustomCaddyConfig();
        EXPECT_EQ(r.isValid, !c.error.has_value()) << c.fragment.toStdString();
        EXPECT_EQ(r.error, c.error) << c.fragment.toStdString();
        EXPECT_EQ(s.hasValidCustomCaddyConfig(), !c.error.has_value());
    }

    s.setHttpPort(3001);
    // Rendering does not validate: the unknown {{other}} is left as written, and the surrounding
    // spaces and newline are kept. The certificate paths are the given folder plus the domain with
    // .crt or .key.
    s.setCustomCaddyConfig(
        QStringLiteral("  {{domain}} {{port}} {{ssl_cert_path}} {{ssl_key_path}} {{other}}\n"));
    const QString ssl = home.paths().sslDir() + QStringLiteral("/shop.test");
    EXPECT_EQ(s.renderCustomCaddyConfig(home.paths().sslDir()).value_or(QString()),
              QStringLiteral("  shop.test 3001 ") + ssl + QStringLiteral(".crt ") + ssl +
                  QStringLiteral(".key {{other}}\n"));
    s.setUseCustomCaddyConfig(false);
    EXPECT_FALSE(s.renderCustomCaddyConfig(home.paths().sslDir()));
}

TEST(ProjectSite, SubstitutedPathsStayOneCaddyfileWord) {
    ProjectSite s(QStringLiteral("Shop"), QStringLiteral("/home/me/My Projects/shop"),
                  QStringLiteral("shop.test"));
    s.setHttpPort(3001);
    s.setUseCustomCaddyConfig(true);
    const QString ssl = QStringLiteral("/data/my ssl");
    // Caddy splits arguments at spaces, so a value containing one needs quotes. They go round the
    // whole word, taking in the "/public" after the placeholder. Text already inside quotes gets
    // no second pair, and values without spaces stay bare.
    const std::pair<const char*, const char*> cases[] = {
        {"root * {{project_path}}/public", R"(root * "/home/me/My Projects/shop/public")"},
        {"root * \"{{project_path}}/public\"", R"(root * "/home/me/My Projects/shop/public")"},
        {"tls {{ssl_cert_path}} {{ssl_key_path}}",
         R"(tls "/data/my ssl/shop.test.crt" "/data/my ssl/shop.test.key")"},
        {"reverse_proxy localhost:{{port}}\n\theader X-Site {{domain}}",
         "reverse_proxy localhost:3001\n\theader X-Site shop.test"},
        {"respond \"a {{domain}} b\"", R"(respond "a shop.test b")"},
    };
    for (const auto& [fragment, rendered] : cases) {
        s.setCustomCaddyConfig(QString::fromUtf8(fragment));
        EXPECT_EQ(s.renderCustomCaddyConfig(ssl).value_or(QString()), QString::fromUtf8(rendered))
            << fragment;
    }
    // Quotes inside the path are escaped with backslashes, otherwise the first would end the
    // quoted word early.
    s.setProjectPath(QStringLiteral(R"(/p/say "hi")"));
    s.setCustomCaddyConfig(QStringLiteral("root * {{project_path}}"));
    EXPECT_EQ(s.renderCustomCaddyConfig(ssl).value_or(QString()),
              QStringLiteral(R"(root * "/p/say \"hi\"")"));
}

TEST(ProjectSite, PicksTheDevelopmentProcfileFirst) {
    test::TempHome home;
    const QString root = site(home, {});
    ProjectSite s(QStringLiteral("S"), root);
    EXPECT_FALSE(s.detectProcfileType());
    test::writeFile(root + QStringLiteral("/Procfile"), "web: x");
    EXPECT_EQ(s.detectProcfileType(), ProcfileType::Procfile);
    // Both files exist from here on, and Procfile.dev takes precedence over Procfile.
    test::writeFile(root + QStringLiteral("/Procfile.dev"), "web: x");
    EXPECT_EQ(s.detectProcfileType(), ProcfileType::ProcfileDev);
}
