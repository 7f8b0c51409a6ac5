/*
 * Runs the two import panels, one choosing a file and one a folder, with preset dialog answers
 * through to the manager's outcome. The steps build on each other: the site made by the second is
 * what the third collides with.
 */
#include "settings/views/ConfigImportPanels.h"
#include "../SettingsTestSupport.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "settings/SiteRegistry.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ConfigImportPanelsTest, FileOrFolderPanelsLeadToTheImportOrACancellation) {
    test::SettingsFixture f;
    auto store = ModelStore::open(f.home.file(QStringLiteral("velmora.store")), f.home.secureStore(), f.home.ports());
    ASSERT_TRUE(store.ok());
    StoreSiteRegistry registry(store.value()->mainContext());
    VelmoraConfigManager manager(registry, *f.settings, *f.defaults);
    // An empty optional means the panel was cancelled; a refused import arrives as an Outcome
    // holding an error.
    QList<std::optional<VelmoraConfigManager::Outcome>> outcomes;
    const auto record = [&](const std::optional<VelmoraConfigManager::Outcome>& o) { outcomes.append(o); };

    ui::FileDialog::setNextFileName({}); // cancelled
    importConfiguration(nullptr, manager, record);
    EXPECT_EQ(ui::FileDialog::lastCaption(), QStringLiteral("Import Velmora Configuration"));
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].has_value());

    test::writeFile(f.home.file(QStringLiteral("blog/velmora.yml")),
                    "name: Blog\ndomain: blog.test\nruby: 3.2.0\n");
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("blog/velmora.yml")));
    importConfiguration(nullptr, manager, record);
    // The manager answers later, so each step waits for its own entry before reading it.
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 2; }));
    ASSERT_TRUE(outcomes[1]->ok());
    // Choosing the file makes its parent folder the project path.
    EXPECT_EQ(outcomes[1]->value()->projectPath(), f.home.file(QStringLiteral("blog")));

    // This panel expects the folder itself, not the file inside it.
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("blog")));
    importProject(nullptr, manager, record); // the same domain again
    EXPECT_EQ(ui::FileDialog::lastCaption(), QStringLiteral("Import Project with Velmora Configuration"));
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2]->error().message, QStringLiteral("Domain conflict: blog.test is already in use"));
}
