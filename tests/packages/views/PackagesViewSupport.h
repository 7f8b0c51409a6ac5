#pragma once

#include "../../git/views/GitViewSupport.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "packages/GemMetadataCache.h"
#include "packages/views/PackagesScreenServices.h"
#include "platform/TaskOwner.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QUrl>

namespace velmora::test {

// Copies a committed fixture folder into `to`.
void copyFixture(const QString& fixture, const QString& to);

// A program in `bin` that records its arguments in `<bin>/<name>.args`, prints the captured
// output `outputFile` (none when empty) and exits with `status`.
void writeRecordingStub(const QString& bin, const QString& name, const QString& outputFile, int status);
QStringList recordedArguments(const QString& bin, const QString& name);
// Whether a visible label under `root` shows exactly `text`.
bool showsLabel(const QWidget& root, const QString& text);

// The tab shown at `size`, once its first read has ended.
template <typename View, typename... Args> std::unique_ptr<View> showTab(QSize size, Args&&... args) {
    auto view = std::make_unique<View>(std::forward<Args>(args)...);
    view->resize(size);
    view->show();
    EXPECT_TRUE(waitUntil([&] { return view->state() != View::State::Loading; }));
    return view;
}

// A temporary home, a site in it copied from a fixture, the gem service on loopback and the
// services the tabs take.
class PackagesViewFixture : public ::testing::Test {
protected:
    PackagesViewFixture();
    ~PackagesViewFixture() override;

    QString project() const { return home.file(QStringLiteral("shop")); }
    // The bin folder of a Ruby (or Node.js) runtime of that version under the home.
    QString rubyBin(const QString& version) const;
    QString nodeBin(const QString& version) const;
    void addRuntime(RuntimeType type, const QString& version);

    TempHome home;
    LoopbackHttpServer server;
    QList<QUrl> opened;
    packages::GemMetadataCache cache;
    TaskOwner changes{QStringLiteral("test.packages.changes")};
    packages::views::PackagesScreenServices services;
    ProjectSite site;
    std::vector<std::unique_ptr<RuntimeEnvironment>> runtimes;
};

} // namespace velmora::test
