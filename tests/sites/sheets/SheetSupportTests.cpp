/*
 * Pins down the small helpers behind the site sheets: text trimming, domain names made from site
 * names, lookups in the model store, and a row that appears only when it has an error to show. The
 * text helpers are called directly, while the lookups need a store in a temporary home.
 */
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "sites/sheets/SheetSupport.h"
#include "sites/sheets/SheetWidgets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites::sheets;

TEST(SheetSupport, TrimsOnlySpacesAndTabsAndDerivesDomains) {
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral(" \tMy Shop\t ")), QStringLiteral("My Shop"));
    // Newlines are not trimmed, unlike with QString::trimmed(), which removes all outer
    // whitespace.
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral("\nshop\n")), QStringLiteral("\nshop\n"));
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(generatedDomain(QStringLiteral("My Shop")), QStringLiteral("my-shop.test"));
    EXPECT_EQ(generatedDomain(QString()), QStringLiteral("mysite.test"));
    // The run " & " becomes a single hyphen and the final "!" leaves none behind. In the next case
    // accented letters fall back to their base letters and are not dropped.
    EXPECT_EQ(generatedDomain(QStringLiteral("Blog & Shop!")), QStringLiteral("blog-shop.test"));
    EXPECT_EQ(generatedDomain(QStringLiteral("Crème Brûlée")), QStringLiteral("creme-brulee.test"));
}

TEST(SheetSupport, DuplicateNamesAreExactAndSkipTheEditedSite) {
    test::TempHome home;
    auto store =
        ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
    ASSERT_TRUE(store.ok());
    ModelContext& context = store.value()->mainContext();
    auto* site = new ProjectSite(QStringLiteral("Shop"), home.path(), QStringLiteral("shop.test"));
    context.insert(site);
    auto* ruby = new RuntimeEnvironment(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* node = new RuntimeEnvironment(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    context.insert(ruby);
    context.insert(node);

    const auto duplicate = checkDuplicateName(context, QStringLiteral("Shop"));
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error(), QStringLiteral("A site with this name already exists"));
    // The comparison is case sensitive, so "shop" is free beside "Shop".
    EXPECT_TRUE(checkDuplicateName(context, QStringLiteral("shop")).ok());
    // Passing the site's own id leaves it out of the search, so an edited site can be saved under
    // its unchanged name.
    EXPECT_TRUE(checkDuplicateName(context, QStringLiteral("Shop"), site->id()).ok());
    EXPECT_EQ(runtimesOfType(context, RuntimeType::Ruby), QList<RuntimeEnvironment*>{ruby});
}

TEST(SheetSupport, ErrorRowShowsOnlyWithAMessage) {
    ErrorRow row;
    // isHidden() reads the row's own flag, so it can be checked without showing a window around
    // it.
    EXPECT_TRUE(row.isHidden());
    row.setMessage(QStringLiteral("Please enter a site name"));
    EXPECT_FALSE(row.isHidden());
    EXPECT_EQ(row.message(), QStringLiteral("Please enter a site name"));
    row.setMessage({});
    EXPECT_TRUE(row.isHidden());
}
