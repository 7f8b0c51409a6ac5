/*
 * Checks the plain functions behind the environment list: filtering and sorting, the wording of
 * the removal dialog, and the status labels. The fixture opens a store in a temporary home, and
 * add() puts records into its main context, from where the tests fetch them or pass them on
 * directly. The presentation test at the end needs no records and so runs without the fixture.
 */
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/views/EnvironmentPresentation.h"
#include "runtimes/views/EnvironmentRemoval.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"


#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes::views;

namespace {

class EnvironmentLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so context() is not
        // reached with a null store.
        auto opened = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
        ASSERT_TRUE(opened.ok());
        store = std::move(opened.value());
    }
    ModelContext& context() { return store->mainContext(); }
    RuntimeEnvironment* add(const QString& name, RuntimeType type, const QString& version,
                            std::optional<QString> path = std::nullopt) {
        auto* environment = new RuntimeEnvironment(name, type, version, path);
        // Nothing is saved here; the fetch in the filter test works on records that were only
        // inserted.
        context().insert(environment);
        return environment;
    }
    QStringList names(const QList<RuntimeEnvironment*>& list) {
        QStringList out;
        for (auto* e : list)
            out.append(e->name());
        return out;
    }

    // Declared before the store, so it is destroyed after it: the store goes away while the home
    // it was opened in still exists.
    test::TempHome home;
    std::unique_ptr<ModelStore> store;
};

TEST_F(EnvironmentLogicTest, FiltersSearchesAndSortsByPlainNameOrder) {
    add(QStringLiteral("b"), RuntimeType::Ruby, QStringLiteral("3.3.6"), QStringLiteral("/home/u/shop"));
    add(QStringLiteral("B"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    add(QStringLiteral("a"), RuntimeType::Ruby, QStringLiteral("3.4.4"), QStringLiteral("/home/u/my blog"));
    add(QStringLiteral("Café"), RuntimeType::NodeJs, QStringLiteral("22.0.0"));
    const auto all = context().fetch<RuntimeEnvironment>();
    const struct {
        // No value means every runtime. When set, it must match together with the search: "3.4"
        // under Node.js finds nothing, because 3.4.4 belongs to a Ruby record.
        std::optional<RuntimeType> runtime;
        // The search covers name, version and project path, ignoring case and accents: "3.3" finds
        // version 3.3.6, "SHOP" finds /home/u/shop and "cafe" finds "Café". It is not trimmed, so
        // a single space matches just the path with "my blog".
        QString search;
        // Order is by character code, capitals first: B (66), C (67), a (97), b (98). A
        // locale-aware sort would put "a" first and fail here.
        QStringList expected;
    } cases[] = {
        {std::nullopt, QString(), {QStringLiteral("B"), QStringLiteral("Café"), QStringLiteral("a"), QStringLiteral("b")}},
        {RuntimeType::Ruby, QString(), {QStringLiteral("a"), QStringLiteral("b")}},
        {RuntimeType::NodeJs, QString(), {QStringLiteral("B"), QStringLiteral("Café")}},
        {std::nullopt, QStringLiteral("3.3"), {QStringLiteral("b")}},
        {std::nullopt, QStringLiteral("SHOP"), {QStringLiteral("b")}},
        {std::nullopt, QStringLiteral(" "), {QStringLiteral("a")}},
        {std::nullopt, QStringLiteral("cafe"), {QStringLiteral("Café")}},
        {RuntimeType::NodeJs, QStringLiteral("3.4"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(filteredEnvironments(all, c.runtime, c.search)), c.expected) << c.search.toStdString();
}

TEST_F(EnvironmentLogicTest, RemovalMessageNamesSitesAndOffersTheInstallationOnlyWhenInstalled) {
    auto* ruby = add(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* node = add(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    // The Ruby record keeps its initial status, which counts as installed; this one must not, so
    // that its message lacks the sentence about removing the installation.
    node->setInstallationStatus(InstallationStatus::Failed);
    QList<ProjectSite*> sites;
    for (const char* name : {"blog", "shop"}) {
        auto* site = new ProjectSite(QString::fromLatin1(name), home.path());
        context().insert(site);
        sites.append(site);
    }
    // One site uses Ruby here, so the text names it. Once the second site is added below, the text
    // gives the number of sites instead of their names.
    sites[0]->setEnvironments({ruby, node});
    EXPECT_EQ(siteUsageDescription(*ruby, sites), QStringLiteral("This environment is used by 1 project site: blog"));
    sites[1]->setEnvironments({ruby});
    EXPECT_EQ(removalMessage(*ruby, sites),
              QStringLiteral("Are you sure you want to remove 'Ruby 3.3.0'?\n\nThis environment is used by 2 project "
                             "sites.\n\nYou can also choose to remove the Ruby 3.3.0 installation from your system."));
    // The label uses the runtime's name without the version, unlike the message above.
    EXPECT_EQ(removeWithInstallationLabel(*ruby), QStringLiteral("Remove Environment & Ruby Installation"));
    // Replaces the whole list, which leaves the Node record without a site.
    sites[0]->setEnvironments({});
    EXPECT_EQ(removalMessage(*node, sites), QStringLiteral("Are you sure you want to remove 'Node 20'?\n\nThis "
                                                           "environment is not currently used by any project sites."));
}

TEST(EnvironmentPresentationTest, StatusTextsAndBadges) {
    // Installed is the normal state and has no badge, while Verifying below has one.
    EXPECT_FALSE(statusBadge(InstallationStatus::Installed));
    EXPECT_EQ(statusText(InstallationStatus::Installed), QStringLiteral("Installed"));
    EXPECT_EQ(statusBadge(InstallationStatus::Verifying)->symbol, QStringLiteral("magnifyingglass"));
    EXPECT_EQ(statusText(InstallationStatus::Pending), QStringLiteral("Pending Installation"));
    EXPECT_EQ(statusText(InstallationStatus::Failed), QStringLiteral("Installation Failed"));
    EXPECT_EQ(runtimePresentation(RuntimeType::NodeJs).text, QStringLiteral("Node.js"));
}

} // namespace
