/*
 * Builds the shared fixture on a real store file in a temporary home, with recorders behind the
 * runner, the opener and the URL callback. Tests add sites through it, can alter the store file by
 * SQL behind the context's back, and can reopen the file to read what was saved.
 */
#include "SiteTabsSupport.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QDir>

namespace velmora::test {

SiteTabsTest::SiteTabsTest()
    : store(std::move(ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports()).value()))
    , context(store->mainContext())
    , runner(controller, std::chrono::milliseconds(0))
    , settings(home.defaults(), notifications, home.paths(), ApplicationLocator({home.path()}))
    , opener(settings, recorder)
    , services{context, appState, runner, streams, [this](const QUrl& url) { opened.append(url); }} {
    // The application's look, so the screenshots show the screens as they appear.
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    services.tools.settings = &settings;
    services.tools.opener = &opener;
}

// Creates the folder on disk and saves at once, so a store opened later on the same file can find
// the site.
ProjectSite* SiteTabsTest::addSite(const QString& name, SiteStatus status) {
    const QString folder = home.file(name);
    QDir().mkpath(folder);
    auto* site = new ProjectSite(name, folder);
    site->setStatus(status);
    context.insert(site);
    EXPECT_TRUE(context.save().ok());
    return site;
}

void SiteTabsTest::execOnStore(const QString& sql) {
    auto db = SqliteDatabase::open(home.paths().storePath());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().exec(sql).ok()) << sql.toStdString();
}

std::unique_ptr<ModelStore> SiteTabsTest::reopenStore() {
    return std::move(ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports()).value());
}

void SiteTabsTest::screenshot(QWidget& widget, const QString& name) {
    // Runs even when no screenshot directory is set, so callers get their pending events handled
    // either way.
    QApplication::processEvents(); // pending layout changes first
    if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + name);
}

} // namespace velmora::test
