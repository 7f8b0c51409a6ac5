#pragma once

#include "../../git/views/GitViewSupport.h"
#include "../HatchboxTestSupport.h"

#include "deploy/DeploymentManager.h"
#include "deploy/views/DeployScreenServices.h"

#include <QUrl>

namespace deploy_view_test {

// A deployment manager over a temporary home, a project with a real repository and a fake
// `bundle`, a loopback server standing in for Hatchbox, and screen services that record what the
// desktop was asked to open.
class DeployViewTest : public HatchboxTest {
protected:
    std::unique_ptr<DeploymentManager> manager;
    QList<QUrl> openedUrls;
    QStringList openedFiles;
    QStringList revealedFiles;
    std::unique_ptr<views::DeployScreenServices> services;

    void SetUp() override;
    void TearDown() override;

    // A record of the project's repository, finished with the given status (and URL, logs).
    DeploymentRecord finishedRecord(DeploymentStatus status, std::optional<QString> url = std::nullopt,
                                    QStringList logs = {}, double seconds = 125) const;
};

// The visible control with this accessible name, once rows added by the last redraw are shown.
template <typename T> T* control(const QWidget& root, const QString& name) {
    QApplication::processEvents();
    return velmora::test::named<T>(root, name);
}
template <typename T> bool shows(const QWidget& root, const QString& name) {
    QApplication::processEvents();
    return velmora::test::present<T>(root, name);
}

// The texts of the visible labels under `root`, in creation order.
QStringList labelTexts(const QWidget& root);
bool showsText(const QWidget& root, const QString& text);

} // namespace deploy_view_test

using namespace deploy_view_test;
using test::pressAccessibly;
using test::waitUntil;
