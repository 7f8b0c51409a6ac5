/*
 * Builds the common starting state for the edit sheet tests: a store on disk, filled through its
 * main context and saved once, with plain pointers to the records. It is no gtest fixture itself;
 * test structs inherit it next to ::testing::Test, so it is ready before their own members and
 * constructors run. Tests change records through the context and use stored() to see what has
 * reached the file.
 */
#pragma once

#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "platform/Sqlite.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A real store in a temporary home with two Ruby environments, a Node.js one with Yarn, two
// organizations and the site "Shop" in a folder holding a Procfile.
struct EditSiteFixture {
    // Declared first because the store and shopPath are made from it, and so it is also destroyed
    // last.
    TempHome home;
    std::unique_ptr<ModelStore> store;
    ModelContext* context = nullptr;
    RuntimeEnvironment* ruby = nullptr;
    RuntimeEnvironment* otherRuby = nullptr;
    RuntimeEnvironment* node = nullptr;
    Organization* acme = nullptr;
    Organization* zeta = nullptr;
    ProjectSite* site = nullptr;
    QString shopPath = home.file(QStringLiteral("shop"));

    EditSiteFixture() {
        auto opened = ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports());
        EXPECT_TRUE(opened.ok());
        store = std::move(opened.value());
        context = &store->mainContext();
        writeFile(shopPath + QStringLiteral("/Procfile"), "web: bin/rails server\n");
        ruby = add(
            new RuntimeEnvironment(QStringLiteral("Ruby 3.3"), RuntimeType::Ruby, QStringLiteral("3.3.0")));
        otherRuby = add(
            new RuntimeEnvironment(QStringLiteral("Old Ruby"), RuntimeType::Ruby, QStringLiteral("2.7.8")));
        node = add(new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs,
                                          QStringLiteral("20.11.0")));
        EnvironmentConfiguration yarn;
        yarn.nodejs = NodeConfiguration{};
        yarn.nodejs->packageManager = PackageManager::Yarn;
        node->setConfiguration(yarn);
        // Zeta goes in before Acme so that a list sorted by name can be told from one in insertion
        // order.
        zeta = new Organization(QStringLiteral("Zeta"), QStringLiteral("#FF9500"));
        acme = new Organization(QStringLiteral("Acme"), QStringLiteral("not a colour"));
        context->insert(zeta);
        context->insert(acme);
        site = new ProjectSite(QStringLiteral("Shop"), shopPath, QStringLiteral("shop.test"));
        context->insert(site);
        // Old Ruby is left unlinked, which gives tests another Ruby to switch to.
        site->addEnvironment(ruby);
        site->addEnvironment(node);
        site->setProjectType(ProjectType::Rails);
        EXPECT_TRUE(context->save().ok());
    }
    RuntimeEnvironment* add(RuntimeEnvironment* environment) {
        context->insert(environment);
        return environment;
    }
    // Makes every later update of the sites table fail inside the store.
    void refuseSiteUpdates() {
        // The trigger is part of the database file, so it also stops updates made over the store's
        // own connection. Inserts and deletes still go through.
        auto db = SqliteDatabase::open(home.paths().storePath());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()
                        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON project_sites "
                                             "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"))
                        .ok());
    }
    // A value read straight from the store file.
    QVariant stored(const QString& sql) {
        // Uses its own connection, so unsaved changes in the context don't show. A failed open or
        // query gives an invalid QVariant, which toInt() turns into 0 and toString() into an empty
        // string.
        auto db = SqliteDatabase::open(home.paths().storePath());
        return db.ok() ? db.value().scalar(sql).valueOr(QVariant()) : QVariant();
    }
};

} // namespace velmora::test
