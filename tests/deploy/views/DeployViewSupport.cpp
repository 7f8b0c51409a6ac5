/*
 * Puts a DeploymentManager with short Hatchbox timings, and screen services that only note what
 * they are asked to open, on top of the Hatchbox fixture. The manager is built first, since the
 * services hold a reference to it.
 */
#include "DeployViewSupport.h"

#include "ui/Dialogs.h"

#include <QLabel>

namespace deploy_view_test {

void DeployViewTest::SetUp() {
    HatchboxTest::SetUp();
    DeploymentManager::Options options;
    options.hatchbox = {std::chrono::milliseconds(5), 5, 2000};
    options.processEnvironment = project.processEnvironment();
    manager = std::make_unique<DeploymentManager>(network, home.defaults(), git, home.paths(), options);
    services = std::make_unique<views::DeployScreenServices>(views::DeployScreenServices{
        *manager, git, [this](const QUrl& url) { openedUrls.append(url); },
        [this](const QString& path) { openedFiles.append(path); },
        [this](const QString& file, const QString&) { revealedFiles.append(file); }, {}});
}

void DeployViewTest::TearDown() {
    // Answers a test queued but did not use would otherwise reach the next test's message boxes.
    ui::MessageBox::clearNextAnswers();
    // Sheets left open go before the services they point at.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget))
            delete widget;
}

DeploymentRecord DeployViewTest::finishedRecord(DeploymentStatus status, std::optional<QString> url,
                                                QStringList logs, double seconds) const {
    DeploymentRecord record =
        DeploymentRecord::make(test::kamalTarget(), project.previousCommit(), project.repository());
    record.status = status;
    // Whole milliseconds are added, so the default of 125 seconds ends the record 125000 ms after
    // its start.
    record.completedAt = record.startedAt.addMSecs(qint64(seconds * 1000));
    record.result = DeploymentResult{status == DeploymentStatus::Success, logs, url, seconds, std::nullopt};
    return record;
}

QStringList labelTexts(const QWidget& root) {
    QApplication::processEvents();
    QStringList texts;
    // Visibility is judged relative to `root`, so labels count even when `root` itself is not on
    // screen.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

bool showsText(const QWidget& root, const QString& text) {
    // Compares whole label texts, so a part of a longer label does not match.
    return labelTexts(root).contains(text);
}

} // namespace deploy_view_test
